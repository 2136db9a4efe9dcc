// @ts-check
// The command palette: a keyboard-first jump list over devices, actions and
// views. Its list is rebuilt from the state on every key and click, and it
// offers only what leads somewhere: entries of views and dialogs that are
// not part of this page yet are left out.
import { state } from './state.js';
import { hooks, isProvided } from './hooks.js';
import { byId } from './dom.js';
import { html, markupText } from './html.js';
import { closeModal, openModal } from './dialogs.js';
import { showToast } from './toast.js';
import { applyTempUnit, applyTheme, applyVariant } from './appearance.js';
import { siteNameById, statusMeta } from './devices.js';
import { canScanLocalNetwork } from './env.js';
import { hasView } from './router.js';
import { ACCOUNT_PAGE } from './chrome.js';
import { CLICK_STEPS, registerClickStep } from './clicks.js';
import { registerInputStep } from './delegation.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {{group: 'Devices' | 'Actions' | 'Navigate', label: string, sub: string, badge?: string, run: () => void}} PaletteItem */

/** Most items the palette shows. */
export const CMDK_LIMIT = 14;
/** Delay before the palette's input takes focus, in ms. */
const CMDK_FOCUS_DELAY_MS = 20;
const NEXT_THEME = /** @type {Record<string, string>} */ ({ system: 'light', light: 'dark', dark: 'system' });
const THEME_NAME = /** @type {Record<string, string>} */ ({ system: 'System', light: 'Light', dark: 'Dark' });

/** @param {string} view @param {import('./hooks.js').NavigateOptions} [opts] */
const go = (view, opts) => () => hooks.navigate(view, opts);

/** @returns {PaletteItem[]} */
function deviceItems() {
  if (!hasView('device-detail')) return [];
  const ordered = [...state.devices.filter((d) => d.is_favorite), ...state.devices.filter((d) => !d.is_favorite)];
  return ordered.map((d) => ({
    group: 'Devices',
    label: String(d.name || d.addr || d.id),
    sub: `${d.is_favorite ? 'Favorite · ' : ''}${d.addr || 'Agent'} · ${siteNameById(d.site_id)}`,
    badge: statusMeta(d).label,
    run: go('device-detail', { deviceId: String(d.id), detailTab: 'health' }),
  }));
}

/** @returns {PaletteItem[]} */
function actionItems() {
  /** @type {PaletteItem[]} */
  const items = [];
  /** @param {string} label @param {string} sub @param {() => void} run */
  const add = (label, sub, run) => items.push({ group: 'Actions', label, sub, run });
  if (isProvided('openAddDeviceModal')) add('Add or Enroll Device', 'Install agent, add IP, or generate cloud-init', () => hooks.openAddDeviceModal('agent'));
  if (hasView('account')) add(ACCOUNT_PAGE, 'Email, password & active sessions', go('account'));
  add(
    state.sidebarCollapsed ? 'Expand Left Sidebar (⌘\\)' : 'Collapse Left Sidebar (⌘\\)',
    'Show or hide the navigation rail',
    () => hooks.setSidebarCollapsed(!state.sidebarCollapsed),
  );
  const canScan = canScanLocalNetwork();
  if (isProvided('runNetworkScan') && (canScan || hasView('discover'))) {
    add(
      'Scan Local Network',
      canScan ? 'Discover Apple TVs, routers, NAS & Linux hosts' : 'Requires Desktop App or active Zorerov Idovi (opens Discover)',
      () => {
        if (canScanLocalNetwork()) void hooks.runNetworkScan(true).catch(() => {});
        else hooks.navigate('discover');
      },
    );
  }
  const otherVariant = state.variant === 'studio' ? 'calm' : 'studio';
  add(otherVariant === 'studio' ? 'Switch to Studio Style' : 'Switch to Calm Style', 'Toggle appearance variant live', () => {
    applyVariant(otherVariant);
    showToast(state.variant === 'studio' ? 'Switched to Studio appearance' : 'Switched to Calm appearance', 'calm');
  });
  const pref = NEXT_THEME[state.themePref] ? state.themePref : 'system';
  add(`Cycle Theme (${THEME_NAME[pref]} → ${THEME_NAME[NEXT_THEME[pref]]})`, 'Switch between System, Light, and Dark', () => applyTheme(NEXT_THEME[pref]));
  add(
    state.tempUnit === 'F' ? 'Switch Temperature Unit (°F → °C)' : 'Switch Temperature Unit (°C → °F)',
    'Display device thermals in Celsius or Fahrenheit',
    () => {
      applyTempUnit(state.tempUnit === 'F' ? 'C' : 'F');
      showToast(state.tempUnit === 'F' ? 'Switched temperatures to °F (Fahrenheit)' : 'Switched temperatures to °C (Celsius)', 'calm');
    },
  );
  if (isProvided('openWelcomeModal')) add('Open Quick Start Guide', 'Welcome walkthrough & Sample Fleet toggle', () => hooks.openWelcomeModal());
  if (isProvided('setDemoMode')) {
    const on = String(state.settings?.demo_mode) === 'true' || state.status?.demo_mode === true;
    add(on ? 'Hide Sample Fleet (Preview)' : 'Explore with Sample Fleet (Preview)', 'Toggle 4 read-only example devices', () => void hooks.setDemoMode(!on).catch(() => {}));
  }
  return items;
}

/** @returns {PaletteItem[]} */
function navigateItems() {
  /** @type {Array<[string, string, string, import('./hooks.js').NavigateOptions | undefined]>} */
  const table = [
    ['Overview', 'Calm fleet health home', 'overview', undefined],
    ['Favorites Dashboard', 'Starred devices & quick actions', 'devices', { siteFilter: 'favorites' }],
    ['Devices', 'All managed devices by site', 'devices', { siteFilter: 'all' }],
    ['Discover & Network Map', 'LAN scanner and radial map', 'discover', undefined],
    ['Activity Log', '90-day SQLite audit timeline', 'activity', undefined],
    ['Settings', 'Appearance, sites, notifications & AI', 'settings', undefined],
  ];
  return table.filter(([, , view]) => hasView(view)).map(([label, sub, view, opts]) => ({ group: 'Navigate', label, sub, run: go(view, opts) }));
}

/**
 * The items for the current search, in the fixed order of the runs, at most 14.
 * @param {string} [query]
 * @returns {PaletteItem[]}
 */
export function getCmdkItems(query = state.cmdkQuery) {
  const all = [...deviceItems(), ...actionItems(), ...navigateItems()];
  const q = String(query ?? '').trim().toLowerCase();
  const shown = q ? all.filter((it) => `${it.label} ${it.sub} ${it.group}`.toLowerCase().includes(q)) : all;
  return shown.slice(0, CMDK_LIMIT);
}

export function renderCmdkResults() {
  const box = byId('cmdk-results');
  if (!box) return;
  const items = getCmdkItems();
  if (!items.length) {
    box.innerHTML = markupText(html`<div class="cmdk-empty">No matching devices or actions.</div>`);
    return;
  }
  if (state.cmdkIndex >= items.length || state.cmdkIndex < 0) state.cmdkIndex = 0;
  /** @type {string | null} */
  let group = null;
  const parts = items.map((it, i) => {
    const head = it.group !== group ? html`<div class="cmdk-group-label" role="presentation">${it.group}</div>` : '';
    group = it.group;
    const on = i === state.cmdkIndex;
    return html`${head}<button type="button" class="cmdk-item${on ? ' selected' : ''}" role="option" aria-selected="${on ? 'true' : 'false'}" id="cmdk-item-${i}" data-cmdk-idx="${i}"><span class="cmdk-item-left"><span class="cmdk-item-text"><span class="cmdk-item-label">${it.label}</span><span class="cmdk-item-sub">${it.sub}</span></span></span>${it.badge ? html`<span class="service-chip cmdk-badge">${it.badge}</span>` : ''}</button>`;
  });
  box.innerHTML = markupText(parts);
  const input = byId('cmdk-input');
  if (input) input.setAttribute('aria-activedescendant', `cmdk-item-${state.cmdkIndex}`);
  byId(`cmdk-item-${state.cmdkIndex}`)?.scrollIntoView({ block: 'nearest' });
}

export function openCmdk() {
  state.cmdkOpen = true;
  state.cmdkQuery = '';
  state.cmdkIndex = 0;
  const input = byId('cmdk-input');
  if (input instanceof HTMLInputElement) input.value = '';
  openModal('cmdk-modal', { focus: '#cmdk-input', focusDelayMs: CMDK_FOCUS_DELAY_MS });
  renderCmdkResults();
}

/** @param {PaletteItem | undefined} item */
function choose(item) {
  if (!item) return;
  closeModal('cmdk-modal');
  item.run();
}

/**
 * The palette's own keys while it is open: arrows move the selection
 * (wrapping), Enter runs the selected item; other keys are the browser's.
 * @param {KeyboardEvent} event
 */
export function handleCmdkKey(event) {
  if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp' && event.key !== 'Enter') return;
  const items = getCmdkItems();
  if (event.key === 'Enter') {
    event.preventDefault();
    choose(items[state.cmdkIndex]);
    return;
  }
  event.preventDefault();
  const n = Math.max(1, items.length);
  state.cmdkIndex = (((state.cmdkIndex + (event.key === 'ArrowDown' ? 1 : -1)) % n) + n) % n;
  renderCmdkResults();
}

let installed = false;

export function installPalette() {
  if (installed) return;
  installed = true;
  registerClickStep(CLICK_STEPS.palette, (_event, target) => {
    const idx = target ? target.getAttribute('data-cmdk-idx') : null;
    if (idx === null) return false;
    choose(getCmdkItems()[Number(idx)]);
    return true;
  });
  registerInputStep(0, (_event, field) => {
    if (field.id !== 'cmdk-input' || !(field instanceof HTMLInputElement)) return false;
    state.cmdkQuery = field.value;
    state.cmdkIndex = 0;
    renderCmdkResults();
    return true;
  });
}
