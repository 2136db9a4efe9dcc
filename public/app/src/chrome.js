// @ts-check
// The chrome around the current view: the rail (navigation with counts, the
// sites section, the call to action, the account chip), the top bar and the
// maintenance banner; the view switch `navigate`; the collapsed rail with its
// tooltip, and the compact drawer.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { isDiscHidden } from './discovered.js';
import { all, byId } from './dom.js';
import { html, markupText, raw } from './html.js';
import { ICONS } from './icons.js';
import { api } from './api.js';
import { KEYS, storageSet } from './storage.js';
import { showToast } from './toast.js';
import { desktopInvoke, isDesktopAppRuntime } from './bridge.js';
import { isAttentionDevice, isDesktopDurudadazRelay, isFleetDevice } from './devices.js';
import { getOfflineRelayIdSet } from './relay-coverage.js';
import { updateThemeButtons, updateVariantButtons } from './appearance.js';
import { VIEW_NAMES, renderMain } from './router.js';
import { syncCliCopyScrollers } from './markup-sync.js';
import { closeAllModals } from './dialogs.js';
import { CLICK_STEPS, registerActions, registerClickStep } from './clicks.js';
import { SHELL_STEPS, registerShellBinding } from './shell-listeners.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./state.js').State} State */

/** The viewports where the rail is a drawer. */
export const COMPACT_DRAWER_QUERY = '(max-width: 820px), (pointer: coarse) and (max-height: 520px)';
/** Wait before the command boxes are re-measured after the rail changed width, in ms. */
const RAIL_SETTLE_MS = 230;
/** Rail tooltip: open delay, close delay and gap to the trigger. */
const TOOLTIP_OPEN_MS = 60;
const TOOLTIP_CLOSE_MS = 90;
const TOOLTIP_GAP_PX = 10;
/** Sites shown while the workspace has none loaded. */
export const PLACEHOLDER_SITES = Object.freeze([
  { id: 'home', name: 'Home' },
  { id: 'office', name: 'Office' },
  { id: 'lab', name: 'Lab' },
  { id: 'media', name: 'Media' },
]);
/** The account page's name, on the account chip and in the palette. */
export const ACCOUNT_PAGE = 'Account & Profile';

// ---------------------------------------------------------------------------
// What the chrome shows, from the state (pure).

/**
 * The one-line fleet summary of the tray menu.
 * @param {Rec[]} devices
 */
export function traySummary(devices) {
  const fleet = devices.filter(isFleetDevice);
  if (!fleet.length) return 'Fleet: No devices yet';
  const status = (/** @type {Rec} */ d) => String(d.status ?? '').toLowerCase();
  const on = fleet.filter((d) => status(d) === 'online' || status(d) === 'healed').length;
  const off = fleet.filter((d) => status(d) === 'offline').length;
  return `Fleet: ${on} online${off > 0 ? ` · ${off} offline` : ''}`;
}

/**
 * The counts of the navigation badges.
 * @param {State} s
 */
export function navCounts(s) {
  const offline = getOfflineRelayIdSet(s);
  const attention = s.devices.filter((d) => isAttentionDevice(d, offline)).length;
  const visible = s.discovered.filter((r) => !isDiscHidden(r, s)).length;
  const discovered = visible > 0 ? visible : Number(s.status?.counts?.discovered) || 0;
  const favorites = s.devices.filter((d) => isFleetDevice(d) && d.is_favorite).length;
  return { devices: s.devices.length, attention, discovered, favorites };
}

/**
 * The sites section's entries: the shortcuts, then one per site.
 * @param {State} s
 * @returns {Array<{kind: 'attention' | 'favorites' | 'site', id: string, name: string, count: number, dot: string, active: boolean}>}
 */
export function siteEntries(s) {
  const counts = navCounts(s);
  const onDevices = (/** @type {string} */ filter) => s.view === 'devices' && s.siteFilter === filter;
  /** @type {ReturnType<typeof siteEntries>} */
  const out = [];
  if (counts.attention > 0) out.push({ kind: 'attention', id: 'attention', name: 'Needs Attention', count: counts.attention, dot: '', active: onDevices('attention') });
  if (counts.favorites > 0) out.push({ kind: 'favorites', id: 'favorites', name: 'Favorites', count: counts.favorites, dot: '', active: onDevices('favorites') });
  const sites = s.sites.length ? s.sites : PLACEHOLDER_SITES;
  for (const site of sites) {
    const id = String(site.id);
    const mine = s.devices.filter((d) => String(d.site_id) === id);
    const issue = mine.some((d) => d.status === 'offline' || d.status === 'attention');
    out.push({ kind: 'site', id, name: String(site.name ?? id), count: mine.length, dot: issue ? 'attention' : mine.length ? 'healthy' : '', active: onDevices(id) });
  }
  return out;
}

/**
 * The account chip's handle, or null when nobody is signed in.
 * @param {Rec | null} auth
 */
export function accountHandle(auth) {
  if (!auth || auth.authenticated !== true || !auth.user) return null;
  const u = auth.user;
  return String(u.username || u.email || 'corvantis');
}

// ---------------------------------------------------------------------------
// Drawing the chrome.

/** @param {HTMLElement | null} el @param {string} text */
function setRailTip(el, text) {
  if (el) el.setAttribute('data-rail-tip', text);
}

function renderNav() {
  for (const item of all('.sidebar-nav .nav-item')) {
    const nav = item.getAttribute('data-nav');
    item.classList.toggle('active', nav === state.view || (nav === 'devices' && state.view === 'device-detail'));
  }
  const counts = navCounts(state);
  const devBadge = byId('nav-badge-devices');
  if (devBadge) {
    devBadge.hidden = counts.devices === 0;
    devBadge.textContent = String(counts.devices);
    devBadge.classList.toggle('has-attention', counts.attention > 0);
  }
  const devItem = /** @type {HTMLElement | null} */ (document.querySelector('.sidebar-nav [data-nav="devices"]'));
  setRailTip(
    devItem,
    counts.attention > 0 ? `Devices (${counts.devices} · ${counts.attention} attention)` : counts.devices > 0 ? `Devices (${counts.devices})` : 'Devices',
  );
  const discBadge = byId('nav-badge-discover');
  if (discBadge) {
    discBadge.hidden = counts.discovered === 0;
    discBadge.textContent = String(counts.discovered);
  }
  const discItem = /** @type {HTMLElement | null} */ (document.querySelector('.sidebar-nav [data-nav="discover"]'));
  setRailTip(discItem, counts.discovered > 0 ? `Discover (${counts.discovered})` : 'Discover LAN Devices');
}

function sendTraySummary() {
  if (!isDesktopAppRuntime()) return;
  const summary = traySummary(state.devices);
  if (summary === state.lastTraySummary) return;
  state.lastTraySummary = summary;
  desktopInvoke('update_tray_summary', { summary }).catch(() => {});
}

function renderAccountChip() {
  const wrap = byId('sidebar-account-wrap');
  if (!wrap) return;
  const handle = accountHandle(state.auth);
  if (handle === null) {
    wrap.hidden = true;
    wrap.textContent = '';
    return;
  }
  wrap.hidden = false;
  const title = `@${handle} · ${ACCOUNT_PAGE}`;
  wrap.innerHTML = markupText(
    html`<button type="button" class="account-chip-btn${state.view === 'account' ? ' active' : ''}" data-nav="account" title="${title}" aria-label="${title}" data-rail-tip="${title}"><span class="account-chip-left"><span class="account-avatar" aria-hidden="true">${handle.slice(0, 2).toUpperCase()}</span><span class="account-name">@${handle}</span></span><span class="account-chip-chevron" aria-hidden="true">${raw(ICONS.chevronRight)}</span></button>`,
  );
}

function renderTopAndBanners() {
  const pill = byId('demo-mode-pill');
  if (pill) pill.hidden = !(String(state.settings?.demo_mode) === 'true' || state.status?.demo_mode === true);
  const cta = byId('sidebar-desktop-cta');
  if (cta) {
    cta.hidden =
      isDesktopAppRuntime() ||
      state.desktopCtaDismissed ||
      String(state.settings?.desktop_cta_dismissed) === 'true' ||
      state.devices.some(isDesktopDurudadazRelay);
  }
  const admin = byId('nav-item-admin');
  if (admin) admin.hidden = state.auth?.user?.is_admin !== true;
  const banner = byId('platform-announcement-banner');
  if (banner) {
    const text = String(state.auth?.platform?.maintenance_banner ?? '').trim();
    banner.textContent = text;
    banner.hidden = !text;
  }
}

function renderSites() {
  const list = byId('sidebar-sites');
  if (!list) return;
  const items = siteEntries(state).map((e) => {
    const label = `${e.name} (${e.count})`;
    const extra = e.kind === 'attention' ? ' attention-nav-item' : e.kind === 'favorites' ? ' fav-nav-item' : '';
    const mark =
      e.kind === 'attention'
        ? html`<span class="site-nav-alert" aria-hidden="true">${raw(ICONS.alertTriangle)}</span>`
        : e.kind === 'favorites'
          ? html`<span class="site-nav-star" aria-hidden="true">${raw(ICONS.starFilled)}</span>`
          : html`<span class="site-dot${e.dot ? ` ${e.dot}` : ''}" aria-hidden="true"></span>`;
    return html`<button type="button" class="site-nav-item${extra}${e.active ? ' active' : ''}" data-site-nav="${e.id}" title="${label}" aria-label="${label}" data-rail-tip="${label}">${mark}<span class="site-nav-name">${e.name}</span><span class="site-nav-count">${e.count}</span></button>`;
  });
  list.innerHTML = markupText(items);
}

/** Recomputes every dynamic piece of the chrome from the state; idempotent. */
export function renderChrome() {
  if (typeof document === 'undefined') return;
  renderNav();
  sendTraySummary();
  renderAccountChip();
  renderTopAndBanners();
  renderSites();
  hooks.updateHostStatusRow();
  updateThemeButtons();
  updateVariantButtons();
  syncCollapsedNativeTitles();
}

// ---------------------------------------------------------------------------
// Navigation.

/**
 * Switches the current view.
 * @param {string} view
 * @param {import('./hooks.js').NavigateOptions} [opts]
 */
export function navigate(view, opts = {}) {
  if (!VIEW_NAMES.includes(view)) return;
  if (view === 'admin' && state.auth?.user?.is_admin !== true) {
    showToast('Admin access required', 'amber');
    return;
  }
  closeAllModals();
  hooks.closeHostStatusPopover(true);
  state.view = view;
  if (opts.siteFilter !== undefined) state.siteFilter = opts.siteFilter;
  if (opts.deviceId !== undefined) state.selectedDeviceId = opts.deviceId;
  if (opts.detailTab !== undefined) state.detailTab = opts.detailTab;
  closeMobileSidebar();
  renderChrome();
  renderMain({ animate: true, resetScroll: !opts.scrollTo });
  if (view === 'device-detail' && state.selectedDeviceId) hooks.fetchDeviceMetrics(state.selectedDeviceId, state.metricsRange);
  else if (view === 'account') void hooks.fetchTeamData().catch(() => {});
  else if (view === 'admin') void hooks.fetchAdminTabData({ force: true }).catch(() => {});
  const scrollTo = opts.scrollTo;
  if (scrollTo) {
    requestAnimationFrame(() => byId(scrollTo)?.scrollIntoView({ behavior: 'smooth', block: 'start' }));
  } else {
    const scroller = byId('main-scroll');
    if (scroller) scroller.scrollTop = 0;
    else window.scrollTo(0, 0);
  }
}

/** @type {import('./clicks.js').ClickStep} */
function navigationStep(event, target) {
  if (!target) return false;
  const view = target.getAttribute('data-nav') ?? target.getAttribute('data-nav-view');
  if (view !== null) {
    event.preventDefault();
    /** @type {import('./hooks.js').NavigateOptions} */
    const opts = {};
    if (view === 'devices') opts.siteFilter = 'all';
    const scrollTo = target.getAttribute('data-scroll-to');
    if (scrollTo) opts.scrollTo = scrollTo;
    hooks.navigate(view, opts);
    return true;
  }
  const site = target.getAttribute('data-site-nav');
  if (site !== null) {
    event.preventDefault();
    hooks.navigate('devices', { siteFilter: site });
    return true;
  }
  return false;
}

/**
 * `data-open-device`: the device detail on its health tab (the host status
 * popover's relay list, the device rows and cards).
 * @type {import('./clicks.js').ClickStep}
 */
function openDeviceStep(_event, target) {
  const id = target ? target.getAttribute('data-open-device') : null;
  if (!id) return false;
  hooks.navigate('device-detail', { deviceId: id, detailTab: 'health' });
  return true;
}

function dismissDesktopCta() {
  state.desktopCtaDismissed = true;
  storageSet(KEYS.dismissDesktopCta, '1');
  state.settings = { ...state.settings, desktop_cta_dismissed: 'true' };
  api('/api/settings', { method: 'PATCH', body: { desktop_cta_dismissed: true } }).catch(() => {});
  renderChrome();
}

// ---------------------------------------------------------------------------
// Collapsed rail and compact drawer.

/** True where the rail is a drawer (narrow, or short with a touch screen). */
export function isCompactDrawerViewport() {
  try {
    return typeof matchMedia === 'function' && matchMedia(COMPACT_DRAWER_QUERY).matches;
  } catch {
    return false;
  }
}

/**
 * Applies and stores the rail state.
 * @param {boolean} collapsed
 */
export function setSidebarCollapsed(collapsed) {
  state.sidebarCollapsed = Boolean(collapsed);
  document.documentElement.setAttribute('data-sidebar', state.sidebarCollapsed ? 'collapsed' : 'expanded');
  storageSet(KEYS.sidebarCollapsed, state.sidebarCollapsed ? '1' : '0');
  const btn = byId('sidebar-collapse-btn');
  if (btn) {
    const c = state.sidebarCollapsed;
    btn.setAttribute('aria-expanded', c ? 'false' : 'true');
    btn.setAttribute('data-rail-tip', c ? 'Expand sidebar (⌘\\)' : 'Collapse sidebar (⌘\\)');
    btn.removeAttribute('data-orig-title');
    btn.setAttribute('title', c ? 'Expand left rail (⌘\\)' : 'Collapse left rail (⌘\\)');
    btn.setAttribute('aria-label', c ? 'Expand left rail' : 'Collapse left rail');
  }
  syncCollapsedNativeTitles();
  hideRailTooltip();
  setTimeout(syncCliCopyScrollers, RAIL_SETTLE_MS);
}

function railIsMini() {
  return document.documentElement.getAttribute('data-sidebar') === 'collapsed' && !isCompactDrawerViewport();
}

/** While the mini rail shows, native titles make way for the rail tooltip; otherwise they come back. */
export function syncCollapsedNativeTitles() {
  const sidebar = byId('sidebar');
  if (!sidebar) return;
  const mini = railIsMini();
  for (const el of sidebar.querySelectorAll('[data-rail-tip]')) {
    if (mini) {
      const title = el.getAttribute('title');
      if (title !== null) {
        el.setAttribute('data-orig-title', title);
        el.removeAttribute('title');
      }
    } else {
      const orig = el.getAttribute('data-orig-title');
      if (orig !== null) {
        el.setAttribute('title', orig);
        el.removeAttribute('data-orig-title');
      }
    }
  }
}

/** @type {Element | null} */
let drawerReturnFocus = null;

export function openMobileSidebar() {
  const sidebar = byId('sidebar');
  if (!sidebar) return;
  sidebar.classList.add('open');
  byId('sidebar-backdrop')?.classList.add('open');
  if (isCompactDrawerViewport()) {
    sidebar.setAttribute('role', 'dialog');
    sidebar.setAttribute('aria-modal', 'true');
    document.querySelector('.main-column')?.setAttribute('inert', '');
    byId('mobile-menu-btn')?.setAttribute('aria-expanded', 'true');
    drawerReturnFocus = byId('mobile-menu-btn');
    byId('sidebar-close-btn')?.focus({ preventScroll: true });
  }
}

export function closeMobileSidebar() {
  const sidebar = byId('sidebar');
  if (!sidebar) return;
  const wasOpen = sidebar.classList.contains('open');
  const focusInside = sidebar.contains(document.activeElement);
  sidebar.classList.remove('open');
  byId('sidebar-backdrop')?.classList.remove('open');
  sidebar.removeAttribute('role');
  sidebar.removeAttribute('aria-modal');
  document.querySelector('.main-column')?.removeAttribute('inert');
  byId('mobile-menu-btn')?.setAttribute('aria-expanded', 'false');
  if (wasOpen && focusInside && isCompactDrawerViewport() && drawerReturnFocus instanceof HTMLElement) drawerReturnFocus.focus({ preventScroll: true });
  drawerReturnFocus = null;
}

// ---------------------------------------------------------------------------
// Rail tooltip.

/** @type {() => void} */
let hideTooltipNow = () => {};

/** Closes the rail tooltip at once (a no-op until the tooltip is bound). */
export function hideRailTooltip() {
  hideTooltipNow();
}

let tooltipBound = false;

/** Binds the collapsed rail's tooltip once. */
export function initRailTooltips() {
  const sidebar = byId('sidebar');
  const tip = byId('rail-tooltip');
  if (tooltipBound || !sidebar || !tip) return;
  tooltipBound = true;
  const popover = typeof tip.showPopover === 'function';
  if (popover) {
    let kind = 'manual';
    try {
      tip.setAttribute('popover', 'hint');
      if (tip.popover === 'hint') kind = 'hint';
    } catch {
      /* older engines */
    }
    tip.setAttribute('popover', kind);
  }
  /** @type {Element | null} */
  let current = null;
  /** @type {ReturnType<typeof setTimeout> | null} */
  let openTimer = null;
  /** @type {ReturnType<typeof setTimeout> | null} */
  let closeTimer = null;
  const clear = () => {
    if (openTimer) clearTimeout(openTimer);
    if (closeTimer) clearTimeout(closeTimer);
    openTimer = closeTimer = null;
  };
  const isOpen = () => tip.classList.contains('is-open');
  const close = () => {
    clear();
    current = null;
    tip.classList.remove('is-open');
    tip.hidden = true;
    if (popover) {
      try {
        tip.hidePopover();
      } catch {
        /* not showing */
      }
    }
  };
  hideTooltipNow = close;
  /** @param {Element} trigger */
  const show = (trigger) => {
    clear();
    const text = trigger.getAttribute('data-rail-tip') || '';
    if (!railIsMini() || !text) {
      close();
      return;
    }
    current = trigger;
    tip.textContent = text;
    tip.hidden = false;
    if (popover) {
      try {
        tip.showPopover();
      } catch {
        /* already showing */
      }
    }
    const r = trigger.getBoundingClientRect();
    tip.style.left = `${Math.round(r.right + TOOLTIP_GAP_PX)}px`;
    tip.style.top = `${Math.round(r.top + r.height / 2)}px`;
    tip.classList.add('is-open');
  };
  const scheduleClose = () => {
    if (openTimer) clearTimeout(openTimer);
    openTimer = null;
    if (closeTimer) clearTimeout(closeTimer);
    closeTimer = setTimeout(close, TOOLTIP_CLOSE_MS);
  };
  /** @param {EventTarget | null} node */
  const triggerOf = (node) => (node instanceof Element ? node.closest('[data-rail-tip]') : null);
  sidebar.addEventListener(
    'pointerenter',
    (event) => {
      const trigger = triggerOf(event.target);
      if (!trigger || !sidebar.contains(trigger)) return;
      if (isOpen()) show(trigger);
      else {
        clear();
        openTimer = setTimeout(() => show(trigger), TOOLTIP_OPEN_MS);
      }
    },
    true,
  );
  sidebar.addEventListener(
    'pointerleave',
    (event) => {
      const trigger = triggerOf(event.target);
      if (!trigger || event.target !== trigger) return;
      const to = /** @type {PointerEvent} */ (event).relatedTarget;
      if (to instanceof Node && (tip.contains(to) || trigger.contains(to))) return;
      scheduleClose();
    },
    true,
  );
  tip.addEventListener('pointerenter', () => {
    if (closeTimer) clearTimeout(closeTimer);
    closeTimer = null;
  });
  tip.addEventListener('pointerleave', scheduleClose);
  sidebar.addEventListener('focusin', (event) => {
    const trigger = triggerOf(event.target);
    if (trigger && trigger.matches(':focus-visible')) show(trigger);
  });
  sidebar.addEventListener('focusout', (event) => {
    const to = /** @type {FocusEvent} */ (event).relatedTarget;
    if (to instanceof Node && tip.contains(to)) return;
    if (current) scheduleClose();
  });
  sidebar.addEventListener('scroll', close, { passive: true });
  sidebar.addEventListener('click', close);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && isOpen()) close();
  });
}

// ---------------------------------------------------------------------------
// Bindings.

function bindShellControls() {
  byId('sidebar-add-btn')?.addEventListener('click', () => hooks.openAddDeviceModal('agent'));
  byId('sidebar-manage-sites')?.addEventListener('click', () => hooks.navigate('settings'));
  byId('sidebar-collapse-btn')?.addEventListener('click', () => setSidebarCollapsed(!state.sidebarCollapsed));
  byId('mobile-menu-btn')?.addEventListener('click', () => {
    if (byId('sidebar')?.classList.contains('open')) closeMobileSidebar();
    else openMobileSidebar();
  });
  byId('sidebar-close-btn')?.addEventListener('click', closeMobileSidebar);
  byId('sidebar-backdrop')?.addEventListener('click', closeMobileSidebar);
  byId('cmdk-trigger')?.addEventListener('click', () => hooks.openCmdk());
}

function onViewportChange() {
  if (!isCompactDrawerViewport()) closeMobileSidebar();
  hooks.closeHostStatusPopover(false);
  syncCollapsedNativeTitles();
  hideRailTooltip();
}

let installed = false;

/** Installs the chrome: its hooks, click branches and shell bindings. */
export function installChrome() {
  if (installed) return;
  installed = true;
  registerClickStep(CLICK_STEPS.navigation, navigationStep);
  registerClickStep(CLICK_STEPS.openDevice, openDeviceStep);
  registerActions({ 'dismiss-desktop-cta': dismissDesktopCta });
  registerShellBinding(SHELL_STEPS.railTooltip, initRailTooltips);
  registerShellBinding(SHELL_STEPS.shellControls, bindShellControls);
}

/** The chrome's implementations of the page's extension points. */
export const chromeHooks = {
  renderChrome,
  navigate,
  setSidebarCollapsed,
  closeMobileSidebar,
  onViewportChange,
};
