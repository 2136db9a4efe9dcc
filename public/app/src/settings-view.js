// @ts-check
// The Settings view: the page frame with its four tabs, the General and
// Sites & Alerts tabs, and their handlers on the page's delegated listeners.
import { state } from './state.js';
import { hooks, provide } from './hooks.js';
import { html } from './html.js';
import { api, pathId } from './api.js';
import { byId } from './dom.js';
import { showToast } from './toast.js';
import { formatError, isPlainObject } from './text.js';
import { initials } from './format.js';
import { refreshCore } from './data.js';
import { registerView, renderMain } from './router.js';
import { CLICK_STEPS, registerActions, registerClickStep } from './clicks.js';
import { KEY_STEPS, isPlainEscape, registerChangeStep, registerKeyStep, registerSubmitStep } from './delegation.js';
import { disclosure, settingRow, switchControl, tabsBar } from './render-helpers.js';
import { isFleetDevice } from './devices.js';
import { desktopInvoke, isDesktopAppRuntime } from './bridge.js';
import { storageSet } from './storage.js';
import { openConfirm } from './confirm.js';
import { renderDesktopTab, renderDeveloperTab, installSettingsDesktopHandlers } from './settings-desktop.js';

/** @typedef {import('./html.js').Markup} Markup */

export const SETTINGS_TABS = Object.freeze([
  { value: 'general', label: 'General' },
  { value: 'sites', label: 'Sites & Alerts' },
  { value: 'desktop', label: 'Desktop & Relay' },
  { value: 'developer', label: 'Developer & CLI' },
]);

/** The longest site name the client sends, for new names and renames alike. */
export const SITE_NAME_MAX = 60;

/**
 * Settings that are secrets: the server reports only whether one is stored
 * (`{key}_set`), never its value, and the page sends one only when typed.
 */
export const SECRET_SETTINGS = Object.freeze(['alert_webhook_url', 'gemini_api_key']);

/** The tab to draw: any value outside the four names is General. */
export function activeSettingsTab(value = state.settingsTab) {
  return SETTINGS_TABS.some((t) => t.value === value) ? String(value) : 'general';
}

/**
 * The text sent for a site name: trimmed and cut to the limit; "" for nothing to send.
 * @param {unknown} raw
 */
export function siteNameToSend(raw) {
  return String(raw ?? '').trim().slice(0, SITE_NAME_MAX).trim();
}

/** @param {number} n */
export function deviceCountLabel(n) {
  return `${n} ${n === 1 ? 'device' : 'devices'}`;
}

/**
 * True when the workspace holds a value for a secret setting. The value
 * itself may have come from an older server; it is never shown either way.
 * @param {Record<string, unknown>} settings
 * @param {string} key
 */
export function secretIsSet(settings, key) {
  const flag = settings[`${key}_set`];
  if (flag !== undefined) return flag === true || String(flag) === 'true';
  return typeof settings[key] === 'string' && settings[key] !== '';
}

/**
 * The settings object of a reply, with every secret value dropped so none
 * is held in the page (its `_set` flag stays, or is derived).
 * @param {unknown} reply
 * @returns {Record<string, any>}
 */
export function settingsFromReply(reply) {
  const s = isPlainObject(reply) && isPlainObject(reply.settings) ? reply.settings : isPlainObject(reply) ? reply : {};
  const out = { ...s };
  for (const key of SECRET_SETTINGS) {
    if (key in out) {
      if (out[`${key}_set`] === undefined) out[`${key}_set`] = typeof out[key] === 'string' && out[key] !== '';
      delete out[key];
    }
  }
  return out;
}

/** @param {unknown} reply */
function storeSettingsReply(reply) {
  state.settings = { ...state.settings, ...settingsFromReply(reply) };
}

function redraw() {
  if (state.view === 'settings') renderMain();
}

// --- markup -------------------------------------------------------------------

/**
 * @param {{title: string, sub: string, body: Markup, id?: string, extraClass?: string}} opts
 * @returns {Markup}
 */
export function settingsCard({ title, sub, body, id = '', extraClass = '' }) {
  return html`<section class="card settings-card${extraClass ? ` ${extraClass}` : ''}"${id ? html` id="${id}"` : ''}><div class="section-header"><div><h2 class="section-title">${title}</h2><p class="section-sub">${sub}</p></div></div>${body}</section>`;
}

function renderAccountCard() {
  const auth = state.auth;
  if (!auth || !auth.authenticated) return '';
  const username = String(auth.user?.username ?? '');
  return html`<section class="card settings-account-card"><div class="settings-account-row"><span class="settings-avatar" aria-hidden="true">${initials(username)}</span><div class="settings-account-copy">Signed in as <span class="mono">@${username}</span></div><button type="button" class="btn btn-secondary btn-sm" data-nav="account">Manage Account →</button></div></section>`;
}

/** @param {string} name @param {string} value @param {string} current @param {string} label */
function segButton(name, value, current, label) {
  const on = value === current;
  return html`<button type="button" class="${on ? 'active' : ''}" aria-pressed="${on ? 'true' : 'false'}" ${name === 'theme' ? html`data-set-theme="${value}"` : name === 'unit' ? html`data-set-temp-unit="${value}"` : html`data-set-auto-scan="${value}"`}>${label}</button>`;
}

function renderGeneralTab() {
  const variants = [
    { id: 'calm', name: 'Calm', desc: 'Warm editorial spacing, generous padding, and relaxed typography.' },
    { id: 'studio', name: 'Studio', desc: 'Tight hairline borders and compact scannable tables.' },
  ].map((v) => {
    const on = state.variant === v.id;
    return html`<button type="button" class="variant-choice-card${on ? ' active' : ''}" data-set-variant="${v.id}" aria-pressed="${on ? 'true' : 'false'}"><span class="variant-card-head"><strong>${v.name}</strong>${on ? html`<span class="pill pill-emerald">Active</span>` : ''}</span><span class="variant-preview-bar variant-preview-${v.id}" aria-hidden="true"><span></span><span></span><span></span></span><span class="setting-desc">${v.desc}</span></button>`;
  });
  const theme = String(state.themePref ?? 'system');
  const unit = String(state.tempUnit ?? 'C');
  const scan = String(state.autoScanIntervalMin);
  const body = html`<div class="variant-choice-grid">${variants}</div>
    ${settingRow({ title: 'Color Theme', desc: 'Match your OS automatically with System, or pin Light or Dark mode.', control: html`<div class="segmented" role="group" aria-label="Color Theme">${segButton('theme', 'system', theme, 'System')}${segButton('theme', 'light', theme, 'Light')}${segButton('theme', 'dark', theme, 'Dark')}</div>` })}
    ${settingRow({ title: 'Temperature Unit', desc: 'Choose Celsius (°C) or Fahrenheit (°F) for device thermals.', control: html`<div class="segmented" role="group" aria-label="Temperature Unit">${segButton('unit', 'C', unit, '°C Celsius')}${segButton('unit', 'F', unit, '°F Fahrenheit')}</div>` })}
    ${settingRow({ title: 'Auto-Scan Networks', desc: 'Automatically scan all connected networks on login and in the background while corvantis is open.', control: html`<div class="segmented" role="group" aria-label="Auto-Scan Networks">${segButton('scan', '5', scan, '5m')}${segButton('scan', '15', scan, '15m')}${segButton('scan', '30', scan, '30m')}${segButton('scan', '0', scan, 'Manual')}</div>` })}
    ${settingRow({ title: 'Sample Fleet (Preview Mode)', desc: 'Add 4 read-only example devices to explore corvantis before connecting hardware.', control: switchControl({ id: 'setting-demo-mode', checked: String(state.settings.demo_mode ?? '') === 'true', label: 'Sample Fleet' }) })}`;
  return settingsCard({ title: 'Appearance & Workspace', sub: 'Personalize how corvantis looks and how often it scans your networks.', body: html`<div class="settings-rows">${body}</div>` });
}

/** @param {Record<string, any>} site */
function renderSiteRow(site) {
  const id = String(site.id ?? '');
  const name = String(site.name ?? '');
  if (state.editingSiteId !== undefined && String(state.editingSiteId) === id) {
    return html`<form class="setting-row site-row site-rename-form" data-site-rename-form="${id}"><label class="sr-only" for="site-rename-input">Site name</label><input class="input" id="site-rename-input" name="name" required maxlength="${SITE_NAME_MAX}" enterkeyhint="done" value="${name}"><div class="site-row-actions"><button type="submit" class="btn btn-primary btn-sm">Save</button><button type="button" class="btn btn-secondary btn-sm" data-cancel-rename-site="${id}">Cancel</button></div></form>`;
  }
  const count = state.devices.filter((d) => isFleetDevice(d) && String(d.site_id ?? '') === id).length;
  return html`<div class="setting-row site-row" data-site-row="${id}"><div class="site-row-name"><span class="status-dot status-dot-online" aria-hidden="true"></span><span class="site-name">${name}</span><span class="pill pill-neutral">${deviceCountLabel(count)}</span>${id === 'home' ? html`<span class="pill pill-neutral">Default</span>` : ''}</div><div class="site-row-actions"><button type="button" class="btn btn-secondary btn-sm" data-rename-site="${id}">Rename</button>${id !== 'home' ? html`<button type="button" class="btn btn-ghost btn-sm" data-delete-site="${id}">Remove</button>` : ''}</div></div>`;
}

/** @param {string} key */
function secretField(key) {
  return secretIsSet(state.settings, key);
}

function renderSitesTab() {
  const s = state.settings;
  const sites = html`<div class="settings-rows site-list">${state.sites.map(renderSiteRow)}</div>
    <form id="add-site-form" class="site-add-form"><input class="input" id="new-site-name" name="name" required maxlength="${SITE_NAME_MAX}" placeholder="New site name (e.g. Garage, Studio)" aria-label="New site name"><button type="submit" class="btn btn-primary">Add Site</button></form>`;
  const alertEmail = String(s.alert_email ?? '') || String(state.auth?.user?.email ?? '');
  const webhookSet = secretField('alert_webhook_url');
  const keySet = secretField('gemini_api_key');
  const advanced = disclosure({
    id: 'settings-alert-advanced',
    summary: html`<span>Advanced: Webhook &amp; Optional Gemini API Key</span><span class="disclosure-note">Slack, Discord, ntfy, AI summaries</span>`,
    body: html`<label class="field"><span class="field-label">Alert Webhook URL (Optional)</span><input class="input" type="url" id="setting-webhook" name="alert_webhook_url" autocomplete="off" placeholder="${webhookSet ? 'A webhook is saved — type a new address to replace it' : 'https://hooks.slack.com/services/T000/B000/XXXX'}"></label>
      ${webhookSet ? html`<label class="checkbox-row"><input type="checkbox" id="setting-webhook-clear" name="alert_webhook_url_clear"> Remove the saved webhook</label>` : ''}
      <label class="field"><span class="field-label">Gemini API Key (Optional)</span><input class="input" type="password" id="setting-gemini" name="gemini_api_key" autocomplete="off" placeholder="${keySet ? 'A key is saved — type a new one to replace it' : 'Leave blank for built-in local diagnostics'}"></label>
      ${keySet ? html`<label class="checkbox-row"><input type="checkbox" id="setting-gemini-clear" name="gemini_api_key_clear"> Remove the saved key</label>` : ''}`,
  });
  const alerts = html`<div class="settings-rows">
    ${settingRow({ title: 'Desktop Notifications', desc: 'Receive native macOS, Windows, or browser banners for offline or recovery events.', control: switchControl({ id: 'setting-desktop-notif', checked: String(s.desktop_notifications ?? '') !== 'false', label: 'Desktop Notifications' }) })}
    ${settingRow({ title: 'Email Alerts', desc: 'Send email alerts when a device stays offline or reports sustained high RAM/disk.', control: switchControl({ id: 'setting-email-alerts-on', checked: s.email_alerts_enabled !== false && String(s.email_alerts_enabled ?? '') !== 'false', label: 'Email Alerts' }) })}
    </div>
    <form id="settings-integrations-form" class="settings-alert-form"><label class="field"><span class="field-label">Alert Email Address</span><input class="input" type="email" id="setting-alert-email" name="alert_email" placeholder="you@example.com" value="${alertEmail}"></label>
    ${advanced}
    <div class="settings-form-actions"><button type="submit" class="btn btn-primary">Save Alert Settings</button><button type="button" class="btn btn-secondary" data-action="test-alert">Send Test Alert</button></div></form>`;
  return html`${settingsCard({ title: 'Sites', sub: 'Group devices by home, office, lab, or media room.', body: sites })}${settingsCard({ title: 'Notifications & Alerts', sub: 'Get notified when a device goes offline or hits sustained high load.', body: alerts })}`;
}

export function renderSettingsView() {
  const tab = activeSettingsTab();
  const body = tab === 'sites' ? renderSitesTab() : tab === 'desktop' ? renderDesktopTab() : tab === 'developer' ? renderDeveloperTab() : renderGeneralTab();
  return html`<div class="page-container" data-view="settings"><div class="page-header"><div><h1 class="page-title">Settings</h1><p class="page-subtitle">Workspace preferences, sites, desktop companion, and developer tools.</p></div></div><div class="settings-stack">${renderAccountCard()}${tabsBar({ tabs: [...SETTINGS_TABS], active: tab, attr: 'data-set-settings-tab', label: 'Settings sections', extraClass: 'settings-tabs-bar' })}<div class="settings-tab-body" data-settings-tab="${tab}">${body}</div></div></div>`;
}

// --- actions ------------------------------------------------------------------

/** @param {boolean} on */
export async function toggleDemoMode(on) {
  try {
    storeSettingsReply(await api('/api/settings', { method: 'PATCH', body: { demo_mode: on } }));
  } catch (err) {
    showToast(`Could not update Sample Fleet: ${formatError(err)}`, 'danger');
    hooks.redrawWelcomeModal();
    return;
  }
  hooks.renderChrome();
  hooks.redrawWelcomeModal();
  showToast(
    on
      ? 'Sample Fleet on — 4 example devices added so you can see how corvantis works. Hide anytime from the top bar or Settings.'
      : 'Sample Fleet hidden — showing only your real devices.',
    'calm',
  );
  await refreshCore().catch((err) => console.error('core refresh failed', err));
  hooks.redrawWelcomeModal();
}

/** @param {number} minutes */
export function applyAutoScanInterval(minutes) {
  const n = [0, 5, 15, 30].includes(minutes) ? minutes : 15;
  state.autoScanIntervalMin = n;
  state.settings.auto_scan_interval_min = String(n);
  storageSet('corvantis_auto_scan_min', String(n));
  api('/api/settings', { method: 'PATCH', body: { auto_scan_interval_min: n } }).catch(() => {});
  hooks.scheduleAutoScan();
  showToast(n === 0 ? 'Auto-scan set to manual' : `Auto-scan set to every ${n} minutes`, 'calm');
  redraw();
}

/**
 * A settings switch: sends first and leaves the switch as the user set it.
 * @param {string} key @param {boolean} on @param {string} onText @param {string} offText
 */
async function patchSwitch(key, on, onText, offText) {
  try {
    storeSettingsReply(await api('/api/settings', { method: 'PATCH', body: { [key]: on } }));
    showToast(on ? onText : offText, 'calm');
  } catch (err) {
    showToast(formatError(err), 'danger');
  }
}

function askNotificationPermission() {
  if (isDesktopAppRuntime()) {
    desktopInvoke('request_notification_permission').catch(() => {});
    return;
  }
  if (typeof Notification !== 'undefined' && Notification.permission === 'default') {
    try {
      void Promise.resolve(Notification.requestPermission()).catch(() => {});
    } catch {
      /* an old browser without the promise form */
    }
  }
}

/**
 * The body of the alert form: secrets only when typed (or cleared on purpose).
 * @param {HTMLFormElement} form
 */
export function alertFormBody(form) {
  const value = (/** @type {string} */ name) => {
    const el = form.elements.namedItem(name);
    return el instanceof HTMLInputElement ? el.value.trim() : '';
  };
  const checked = (/** @type {string} */ name) => {
    const el = form.elements.namedItem(name);
    return el instanceof HTMLInputElement && el.checked;
  };
  const emailSwitch = byId('setting-email-alerts-on');
  /** @type {Record<string, unknown>} */
  const body = {
    alert_email: value('alert_email'),
    email_alerts_enabled: emailSwitch instanceof HTMLInputElement ? emailSwitch.checked : true,
  };
  for (const key of SECRET_SETTINGS) {
    const typed = value(key);
    if (typed) body[key] = typed;
    else if (checked(`${key}_clear`)) body[key] = '';
  }
  return body;
}

/** @param {HTMLFormElement} form */
async function saveAlertForm(form) {
  try {
    storeSettingsReply(await api('/api/settings', { method: 'PATCH', body: alertFormBody(form) }));
    showToast('Settings saved', 'calm');
    redraw();
  } catch (err) {
    showToast(`Could not save settings: ${formatError(err)}`, 'danger');
  }
}

async function sendTestAlert() {
  try {
    const r = /** @type {Record<string, any>} */ (await api('/api/settings/test-alert', { method: 'POST' })) ?? {};
    if (r.email_sent === true || r.webhook_sent === true) {
      const parts = [r.email_sent === true && 'Email sent', r.webhook_sent === true && 'Webhook delivered'].filter(Boolean);
      showToast(`Test alert: ${parts.join(' & ')}`, 'calm');
    } else if (r.email_error || r.webhook_error) {
      showToast(`Test alert issue: ${String(r.email_error || r.webhook_error)}`, 'amber');
    } else {
      showToast('Add an Alert Email or Webhook URL above first', 'amber');
    }
  } catch (err) {
    showToast(`Test alert failed: ${formatError(err)}`, 'danger');
  }
}

function focusRenameInput() {
  setTimeout(() => {
    const input = byId('site-rename-input');
    if (input instanceof HTMLInputElement) {
      input.focus();
      input.select();
    }
  }, 20);
}

/** @param {HTMLFormElement} form */
async function submitRename(form) {
  const id = form.getAttribute('data-site-rename-form') ?? '';
  const input = form.elements.namedItem('name');
  const name = siteNameToSend(input instanceof HTMLInputElement ? input.value : '');
  if (!name) {
    if (input instanceof HTMLInputElement) input.focus();
    return;
  }
  try {
    const reply = await api(`/api/sites/${pathId(id)}`, { method: 'PATCH', body: { name } });
    if (isPlainObject(reply) && Array.isArray(reply.sites)) state.sites = reply.sites;
    else {
      const site = state.sites.find((s) => String(s.id) === id);
      if (site) site.name = name;
    }
    state.editingSiteId = undefined;
    showToast(`Renamed site to "${name}"`, 'calm');
    hooks.renderChrome();
    redraw();
  } catch (err) {
    showToast(`Could not rename site: ${formatError(err)}`, 'danger');
  }
}

/** @param {HTMLFormElement} form */
async function submitAddSite(form) {
  const input = form.elements.namedItem('name');
  const name = siteNameToSend(input instanceof HTMLInputElement ? input.value : '');
  if (!name) return;
  try {
    await api('/api/sites', { method: 'POST', body: { name } });
    if (input instanceof HTMLInputElement) input.value = '';
    showToast(`Created site "${name}"`, 'calm');
    await refreshCore();
  } catch (err) {
    showToast(`Could not create site: ${formatError(err)}`, 'danger');
  }
}

/** @param {string} id */
function removeSite(id) {
  const site = state.sites.find((s) => String(s.id) === id);
  openConfirm({
    title: `Remove site "${String(site?.name ?? id)}"?`,
    message: 'Any devices assigned to this site will move cleanly to Home.',
    confirmLabel: 'Remove Site',
    danger: true,
    onConfirm: async () => {
      await api(`/api/sites/${pathId(id)}`, { method: 'DELETE' });
      showToast('Site removed', 'calm');
      await refreshCore();
    },
  });
}

/** @type {import('./clicks.js').ClickStep} */
function settingsClickStep(_event, target) {
  if (!target) return false;
  const tab = target.getAttribute('data-set-settings-tab');
  if (tab !== null) {
    state.settingsTab = activeSettingsTab(tab);
    renderMain();
    return true;
  }
  const scan = target.getAttribute('data-set-auto-scan');
  if (scan !== null) {
    applyAutoScanInterval(Number(scan));
    return true;
  }
  return false;
}

/** @type {import('./clicks.js').ClickStep} */
function renameSiteStep(_event, target) {
  if (!target) return false;
  const rename = target.getAttribute('data-rename-site');
  if (rename !== null) {
    state.editingSiteId = rename;
    redraw();
    focusRenameInput();
    return true;
  }
  if (target.hasAttribute('data-cancel-rename-site')) {
    state.editingSiteId = undefined;
    redraw();
    return true;
  }
  return false;
}

let installed = false;
/** Registers the view and its handlers once. */
export function installSettingsView() {
  if (installed) return;
  installed = true;
  registerView('settings', renderSettingsView);
  provide({ setDemoMode: toggleDemoMode });
  registerClickStep(CLICK_STEPS.detailTabs, settingsClickStep);
  registerClickStep(CLICK_STEPS.renameSite, renameSiteStep);
  registerClickStep(CLICK_STEPS.deleteSite, (_e, target) => {
    const id = target ? target.getAttribute('data-delete-site') : null;
    if (id === null) return false;
    removeSite(id);
    return true;
  });
  registerActions({
    'test-alert': () => void sendTestAlert(),
  });
  registerChangeStep(10, (_event, el) => {
    if (!(el instanceof HTMLInputElement)) return false;
    if (el.id === 'setting-demo-mode') void toggleDemoMode(el.checked);
    else if (el.id === 'setting-desktop-notif') {
      if (el.checked) askNotificationPermission();
      void patchSwitch('desktop_notifications', el.checked, 'Desktop notifications enabled', 'Desktop notifications muted');
    } else if (el.id === 'setting-email-alerts-on') void patchSwitch('email_alerts_enabled', el.checked, 'Email alerts enabled', 'Email alerts paused');
    else return false;
    return true;
  });
  registerSubmitStep(10, (_event, form) => {
    if (form.id === 'settings-integrations-form') void saveAlertForm(form);
    else if (form.id === 'add-site-form') void submitAddSite(form);
    else if (form.hasAttribute('data-site-rename-form')) void submitRename(form);
    else return false;
    return true;
  });
  registerKeyStep(KEY_STEPS.siteRenameEscape, (event, el) => {
    if (!el || el.id !== 'site-rename-input' || !isPlainEscape(event)) return false;
    state.editingSiteId = undefined;
    redraw();
    return true;
  });
  installSettingsDesktopHandlers();
}
