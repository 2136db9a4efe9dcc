// @ts-check
// The device detail view: the header with the device's identity, status,
// site and actions, the bar of four tabs, and the health tab in its two
// layouts (the desktop relay device's relay status; an agent or agentless
// device's snapshot, health figures and diagnostics). The terminal and
// settings tab bodies come from their own areas through the hooks.
import { state } from './state.js';
import { hooks, provide } from './hooks.js';
import { html, raw } from './html.js';
import { api, pathId } from './api.js';
import { byId } from './dom.js';
import { formatError, isPlainObject } from './text.js';
import { showToast } from './toast.js';
import { formatTemp } from './appearance.js';
import { formatPrettyOs, formatRelativeTime, formatShortOs } from './format.js';
import {
  deviceDisplayIcon,
  deviceModeLabel,
  friendlyTypeLabel,
  isDesktopDurudadazRelay,
  isFleetDevice,
  loadedDevice,
  selectedDevice,
  siteNameById,
  sparkbarClass,
} from './devices.js';
import { getOfflineRelayIdSet } from './relay-coverage.js';
import { emptyState, icon, statusPill, tabsBar } from './render-helpers.js';
import { renderDetailHistoryTab } from './activity-view.js';
import { renderPeekCard, syncPeekLightbox, webAdminHref } from './peek.js';
import { renderDetailedTelemetryDrawer, renderSparkRow, metricsData } from './telemetry-drawer.js';
import { CLICK_STEPS, registerClickStep } from './clicks.js';
import { registerView, renderMain } from './router.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */

/** Heartbeat interval of an agentless device when its rules name none, in seconds. */
export const DEFAULT_PING_INTERVAL_SEC = 300;

/** @param {unknown} v */
const present = (v) => v !== null && v !== undefined && v !== '';
/** @param {unknown} v */
const orDash = (v) => (present(v) ? String(v) : '—');
/** @param {Rec} d */
const rulesOf = (d) => (isPlainObject(d.watchdog_rules) ? d.watchdog_rules : {});
/** @param {Rec} d */
const isOffline = (d) => String(d.status ?? '') === 'offline';
/** @param {Rec} d */
const isOnlineOrHealed = (d) => ['online', 'healed'].includes(String(d.status ?? '').toLowerCase());
/** @param {Rec} d */
const nameOf = (d) => String(d.name || d.addr || 'Device');

/**
 * The tab shown: `terminal`, `history` or `settings` as asked, else `health`;
 * the desktop relay device has no terminal.
 * @param {Rec} device
 * @param {unknown} [asked]
 */
export function activeDetailTab(device, asked = state.detailTab) {
  if (asked === 'terminal') return isDesktopDurudadazRelay(device) ? 'health' : 'terminal';
  if (asked === 'history' || asked === 'settings') return asked;
  return 'health';
}

/**
 * A latency in milliseconds to one decimal, or null.
 * @param {unknown} v
 */
function latencyText(v) {
  if (!present(v)) return null;
  const n = Number(v);
  return Number.isFinite(n) ? `${n.toFixed(1)} ms` : null;
}

/**
 * "Off" while heartbeat checks are paused, else "Every {n} min".
 * @param {Rec} device
 */
export function heartbeatCadence(device) {
  const rules = rulesOf(device);
  if (rules.monitor_enabled === false) return 'Off';
  const sec = Number(rules.ping_interval_sec);
  const interval = Number.isFinite(sec) && sec > 0 ? sec : DEFAULT_PING_INTERVAL_SEC;
  return `Every ${Math.round(interval / 60)} min`;
}

/**
 * One labelled percentage bar; its value and fill carry the live-patch markers.
 * @param {string} label
 * @param {unknown} value
 * @returns {Markup}
 */
export function renderHealthBar(label, value) {
  const n = present(value) ? Number(value) : NaN;
  const pct = Number.isFinite(n) ? Math.round(n) : null;
  const key = label.toLowerCase();
  const width = pct === null ? 0 : Math.min(100, Math.max(0, pct));
  const tone = pct === null ? '' : sparkbarClass(pct);
  return html`<div class="health-bar"><div class="health-bar-head"><span class="health-bar-label">${label}</span><span class="health-bar-val" data-live-field="${key}-val">${pct === null ? '—' : `${pct}%`}</span></div><span class="sparkbar-track health-bar-track"><span class="sparkbar-fill${tone ? ` ${tone}` : ''}" data-live-bar="${key}" style="width: ${width}%"></span></span></div>`;
}

/**
 * @param {string} label
 * @param {unknown} value text or markup
 * @param {string} [field] the live-patch marker of the value
 */
function kv(label, value, field = '') {
  return html`<div class="detail-kv"><dt>${label}</dt><dd${field ? html` data-live-field="${field}"` : ''}>${value}</dd></div>`;
}

// ---------------------------------------------------------------------------
// Header.

/** @param {Rec} device */
function relayBadge(device) {
  if (!device.is_site_relay) return '';
  const down = isOffline(device) || getOfflineRelayIdSet().has(String(device.id));
  return down
    ? html`<span class="relay-badge is-offline">Relay Offline</span>`
    : html`<span class="relay-badge">${icon('radar')}Zorerov Idovi</span>`;
}

/** @param {Rec} device */
function metaLine(device) {
  const lead = formatShortOs(device.os) || String(device.vendor || '') || friendlyTypeLabel(device.device_type);
  const sep = html`<span class="detail-meta-sep" aria-hidden="true">·</span>`;
  return html`<div class="detail-meta"><span>${lead}</span>${present(device.addr) ? html`${sep}<span class="mono" data-live-field="addr">${device.addr}</span>` : ''}${present(device.uptime) ? html`${sep}<span data-live-field="uptime-meta">Uptime ${device.uptime}</span>` : ''}</div>`;
}

/** @param {Rec} device */
function sitePicker(device) {
  const open = Boolean(state.siteMenuOpen);
  const current = String(device.site_id ?? '');
  const options = state.sites.map((s) => {
    const on = String(s.id) === current;
    return html`<button type="button" class="site-dropdown-option${on ? ' active' : ''}" role="option" aria-selected="${on ? 'true' : 'false'}" data-pick-site="${s.id}"><span>${s.name || s.id}</span>${on ? html`<span class="site-dropdown-check" aria-hidden="true">${icon('check')}</span>` : ''}</button>`;
  });
  return html`<div class="site-dropdown detail-site-dropdown" id="detail-site-dropdown"><button type="button" id="detail-site-btn" class="site-pill-trigger" data-toggle-site-menu aria-haspopup="listbox" aria-expanded="${open ? 'true' : 'false'}" aria-controls="detail-site-menu" title="Move to another site"${device.is_demo ? html` disabled` : ''}><span class="site-pill-name">${siteNameById(device.site_id)}</span><span class="site-pill-caret" aria-hidden="true">${icon('chevronDown')}</span></button><div id="detail-site-menu" class="site-dropdown-menu" role="listbox" aria-label="Sites"${open ? '' : html` hidden`}>${options}</div></div>`;
}

/** @param {Rec} device */
function favouriteButton(device) {
  const on = Boolean(device.is_favorite);
  const label = on ? `Remove ${nameOf(device)} from favorites` : `Favorite ${nameOf(device)}`;
  return html`<button type="button" class="btn btn-secondary btn-sm detail-fav-btn${on ? ' active' : ''}" data-toggle-fav="${device.id}" aria-pressed="${on ? 'true' : 'false'}" aria-label="${label}" title="${label}"${device.is_demo ? html` disabled` : ''}><span class="detail-fav-star" aria-hidden="true">${icon(on ? 'starFilled' : 'star')}</span>${on ? 'Favorited' : 'Favorite'}</button>`;
}

/**
 * @param {Rec} device
 * @param {boolean} primary
 */
function adminLink(device, primary) {
  const href = webAdminHref(device.admin_url);
  if (!href) return '';
  const label = String(rulesOf(device).admin_label ?? '').trim() || 'Open Admin';
  return html`<a class="btn ${primary ? 'btn-primary' : 'btn-secondary'} btn-sm" href="${href}" target="_blank" rel="noopener noreferrer" title="Open ${href}">${label} ↗</a>`;
}

/**
 * @param {string} action
 * @param {string} label
 * @param {{disabled?: boolean, title?: string, tone?: string}} [opts]
 */
function actionButton(action, label, { disabled = false, title = '', tone = 'btn-secondary' } = {}) {
  return html`<button type="button" class="btn ${tone} btn-sm" data-dev-action="${action}"${title ? html` title="${title}"` : ''}${disabled ? html` disabled` : ''}>${label}</button>`;
}

/**
 * The device's action buttons, by kind.
 * @param {Rec} device
 * @returns {unknown[]}
 */
export function deviceControls(device) {
  if (isDesktopDurudadazRelay(device)) return [adminLink(device, false)].filter(Boolean);
  if (device.mode === 'agent') {
    const off = isOffline(device);
    /** @type {unknown[]} */
    const out = [adminLink(device, false)];
    if (present(device.kiosk_url) || device.is_demo) {
      out.push(actionButton('reload', 'Reload Kiosk', {
        disabled: off,
        title: off ? 'Device is offline — bring it online to reload kiosk' : 'Soft-refresh Chromium kiosk display on this device',
      }));
    }
    out.push(actionButton('reboot', 'Reboot', {
      disabled: off,
      title: off ? 'Device is offline — cannot reboot while unreachable' : 'Gracefully reboot this device (confirmation required)',
    }));
    if (device.is_demo) out.push(actionButton('simulate_freeze', 'Simulate Freeze', { disabled: off, title: off ? 'Device is offline' : '', tone: 'btn-amber' }));
    return out.filter(Boolean);
  }
  /** @type {unknown[]} */
  const out = [actionButton('ping', 'Ping Now'), actionButton('fingerprint', 'Probe Services')];
  if (present(device.mac)) out.push(actionButton('wol', 'Wake on LAN'));
  out.push(adminLink(device, true));
  return out.filter(Boolean);
}

/** @param {Rec} device */
function toolbar(device) {
  const sep = html`<span class="toolbar-sep" aria-hidden="true"></span>`;
  const controls = deviceControls(device);
  /** @type {Markup[]} */
  const groups = [html`<div class="detail-toolbar-group" role="group" aria-label="Device organization">${sitePicker(device)}${favouriteButton(device)}</div>`];
  if (controls.length) groups.push(html`<div class="detail-toolbar-group" role="group" aria-label="Device controls">${controls}</div>`);
  if (!device.is_demo) {
    groups.push(html`<div class="detail-toolbar-group" role="group" aria-label="Remove device"><button type="button" class="icon-btn toolbar-danger-btn" data-dev-action="delete" title="Remove from fleet" aria-label="Remove from fleet">${icon('trash')}</button></div>`);
  }
  return html`<div class="detail-toolbar" role="toolbar" aria-label="Device actions">${groups.map((g, i) => (i ? html`${sep}${g}` : g))}</div>`;
}

/** @param {Rec} device */
function header(device) {
  const sample = Boolean(device.is_demo);
  const glyph = raw(deviceDisplayIcon(device));
  const box = sample
    ? html`<span class="detail-icon-box" aria-hidden="true">${glyph}</span>`
    : html`<button type="button" class="detail-icon-box" data-dev-action="edit" title="Edit name & icon" aria-label="Edit name & icon">${glyph}</button>`;
  const edit = sample
    ? html`<span class="pill pill-amber" title="Sample Fleet demo devices are read-only">Sample · Read-only</span>`
    : html`<button type="button" class="icon-btn icon-btn-xs detail-edit-btn" data-dev-action="edit" title="Edit name & icon" aria-label="Edit name & icon">${icon('pencil')}</button>`;
  return html`<header class="detail-header"><nav class="breadcrumb" aria-label="Breadcrumb"><button type="button" data-nav-view="devices">Devices</button><span aria-hidden="true">/</span><span class="breadcrumb-current">${nameOf(device)}</span></nav><div class="detail-head-row"><div class="detail-ident">${box}<div class="detail-ident-text"><div class="detail-title-row"><h1 class="detail-title">${nameOf(device)}</h1>${edit}${statusPill(device, { extraClass: 'detail-status-pill' })}<span class="pill pill-neutral">${deviceModeLabel(device)}</span>${relayBadge(device)}</div>${metaLine(device)}</div></div>${toolbar(device)}</div></header>`;
}

// ---------------------------------------------------------------------------
// Health tab.

/**
 * @param {Rec} device
 * @param {string} fallback
 */
function diagnosticsCard(device, fallback) {
  const status = String(device.status ?? '').toLowerCase();
  const tone = status === 'offline' || status === 'attention' ? ' tone-danger' : status === 'healed' ? ' tone-amber' : '';
  const text = present(device.ai_summary) ? String(device.ai_summary) : fallback;
  return html`<section class="diag-card${tone}" aria-label="Plain-English Diagnostics"><div class="diag-eyebrow">${icon('sparkle')}Plain-English Diagnostics</div><p class="diag-text" data-live-field="ai-summary">${text}</p></section>`;
}

/** @param {Rec} device */
function tailscaleIp(device) {
  const own = isPlainObject(device.telemetry_detail) ? device.telemetry_detail.tailscale_ip : '';
  if (present(own)) return String(own);
  const detail = metricsData(device.id, state.metricsRange)?.detail ?? metricsData(device.id, '24h')?.detail;
  return isPlainObject(detail) && present(detail.tailscale_ip) ? String(detail.tailscale_ip) : '';
}

/** @param {Rec} device */
function healthCard(device) {
  const agent = device.mode === 'agent';
  const figure = agent ? formatTemp(device.temp) : latencyText(device.latency_ms) ?? 'Unmeasured';
  let body;
  if (agent) {
    const ts = tailscaleIp(device);
    body = html`<div class="health-bars">${renderHealthBar('CPU', device.cpu)}${renderHealthBar('RAM', device.ram)}${renderHealthBar('Disk', device.disk)}</div><dl class="detail-kv-grid">${kv('Uptime', orDash(device.uptime), 'uptime')}${kv('Local IP', orDash(device.addr), 'addr')}${ts ? kv('Tailscale IP', ts, 'tailscale-ip') : ''}</dl>${renderSparkRow(device)}`;
  } else {
    const checked = present(device.last_checked_at) ? formatRelativeTime(device.last_checked_at) : present(device.last_seen) ? formatRelativeTime(device.last_seen) : 'Pending';
    const ports = Array.isArray(device.open_ports) ? device.open_ports.filter(present) : [];
    body = html`<dl class="detail-kv-grid">${kv('IP Address', orDash(device.addr), 'addr')}${kv('MAC Address', orDash(device.mac))}${kv('Vendor', present(device.vendor) ? device.vendor : 'Unknown')}${kv('Ping Latency', latencyText(device.latency_ms) ?? '—')}${kv('Last Checked', checked)}${kv('Heartbeat Cadence', heartbeatCadence(device))}</dl>${renderSparkRow(device)}${ports.length ? html`<div class="detail-ports"><div class="detail-ports-label">Open Ports</div><div class="chip-row">${ports.map((p) => html`<span class="service-chip">:${p}</span>`)}</div></div>` : ''}`;
  }
  return html`<section class="card health-card" aria-label="${agent ? 'System Health' : 'Network Health'}"><div class="health-card-head"><h2 class="health-card-title">${agent ? 'System Health' : 'Network Health'}</h2><span class="health-card-figure" data-live-field="temp">${figure}</span></div>${body}</section>`;
}

/** @param {Rec} device */
function deviceHealthTab(device) {
  const fallback = device.mode === 'agent'
    ? `${nameOf(device)} is connected over the corvantis agent tunnel. Telemetry and watchdog checks are normal.`
    : `${nameOf(device)} is monitored cleanly over your local network. Run Ping Now or Probe Services for an instant check.`;
  return html`<div class="detail-grid"><div class="detail-col">${renderPeekCard(device)}</div><div class="detail-col">${healthCard(device)}${diagnosticsCard(device, fallback)}</div></div>${state.telemetryExpanded ? renderDetailedTelemetryDrawer(device) : ''}`;
}

/** @param {Rec} device */
function relayHealthTab(device) {
  const site = siteNameById(device.site_id);
  const live = isOnlineOrHealed(device);
  const name = nameOf(device);
  const fallback = live
    ? `${name} is actively relaying local LAN scans, pings, and Wake-on-LAN requests for ${site} via the corvantis Desktop App.`
    : `${name} is offline. Open the corvantis Desktop App on this computer (or enable Zorerov Idovi on an always-on Raspberry Pi or Linux host) to keep LAN discovery and appliance checks running.`;
  const relayCard = html`<section class="card relay-status-card" aria-label="Desktop Zorerov Idovi"><div class="health-card-head"><h2 class="health-card-title"><span class="relay-status-icon${live ? ' is-live' : ''}" aria-hidden="true">${icon('radar')}</span>Desktop Zorerov Idovi</h2><span class="health-card-meta">${present(device.last_seen) ? `Updated ${formatRelativeTime(device.last_seen)}` : 'Ready'}</span></div><dl class="detail-kv-grid">${kv('Connection', statusPill(device))}${kv('Assigned Site', site)}${kv('Local IP', orDash(device.addr), 'addr')}${kv('Platform', formatPrettyOs(device.os) || 'Desktop App')}${kv('Uptime', orDash(device.uptime), 'uptime')}</dl><p class="relay-status-note">Runs inside the corvantis Desktop App to scan your local LAN, ping agentless appliances, probe services, and send Wake-on-LAN without opening router ports.</p></section>`;
  const agentCard = html`<section class="card relay-agent-card" aria-label="Need Telemetry, Peek, or Shell Here?"><h2 class="health-card-title">Need Telemetry, Peek, or Shell Here?</h2><p class="relay-card-copy">The corvantis Desktop App runs a lightweight Zorerov Idovi only — it does not collect CPU, RAM, or Disk telemetry, capture screens, or expose a remote shell. Install the headless corvantis agent if you want full monitoring and remote controls on this computer too.</p><div><button type="button" class="btn btn-secondary btn-sm" data-action="open-add-modal">Install Headless Agent</button></div></section>`;
  const inFleet = isFleetDevice(device);
  const fleetCard = inFleet
    ? html`<section class="card relay-fleet-card" aria-label="Fleet Uptime Monitoring"><div class="relay-card-head"><h2 class="health-card-title">Fleet Uptime Monitoring</h2><span class="pill pill-emerald">In Fleet</span></div><p class="relay-card-copy">Monitored in your Managed Fleet — you will be alerted if this computer goes offline. Removing it from Fleet keeps its Zorerov Idovi active.</p><div><button type="button" class="btn btn-secondary btn-sm" data-dev-action="delete"${device.is_demo ? html` disabled` : ''}>Remove from Fleet</button></div></section>`
    : html`<section class="card relay-fleet-card" aria-label="Fleet Uptime Monitoring"><div class="relay-card-head"><h2 class="health-card-title">Fleet Uptime Monitoring</h2><span class="pill pill-neutral">Relay Only</span></div><p class="relay-card-copy">Not monitored in your Managed Fleet — closing your laptop shows calm Standby with zero outage alerts.</p><div><button type="button" class="btn btn-primary btn-sm" data-relay-action="add-to-fleet" data-device-id="${device.id}"${device.is_demo ? html` disabled` : ''}>+ Add to Fleet</button></div></section>`;
  const on = Boolean(device.is_site_relay);
  const relaySwitch = html`<label class="switch${device.is_demo ? ' is-dimmed' : ''}" title="${on ? 'Stop relaying for this site' : 'Relay for this site'}"><input type="checkbox" role="switch" aria-label="Zorerov Idovi for ${site}" data-toggle-relay="${device.id}"${on ? html` checked` : ''}${device.is_demo ? html` disabled` : ''}><span class="switch-track" aria-hidden="true"></span></label>`;
  const siteRelayCard = html`<section class="card relay-site-card" aria-label="Zorerov Idovi for ${site}"><div class="relay-card-head"><div class="relay-card-heading"><h2 class="health-card-title">Zorerov Idovi for ${site}</h2>${on ? html`<span class="relay-badge">Active Relay</span>` : ''}</div><span class="relay-card-control">${relaySwitch}</span></div><p class="relay-card-copy">Lets the corvantis Desktop App discover nearby LAN gear, run pings, and send Wake-on-LAN for devices on its local network.</p></section>`;
  const credentialCard = device.is_demo
    ? ''
    : html`<section class="card relay-credential-card" aria-label="Relay Credential"><h2 class="health-card-title">Relay Credential</h2><p class="relay-card-copy">Revoke this Desktop App's relay credential if you no longer want it connecting to your workspace.</p><div><button type="button" class="btn btn-secondary btn-sm toolbar-danger-btn" data-dev-action="revoke-token">Revoke Device Credential</button></div></section>`;
  return html`<div class="detail-grid"><div class="detail-col">${relayCard}</div><div class="detail-col">${diagnosticsCard(device, fallback)}${agentCard}</div></div><div class="relay-cards">${fleetCard}${siteRelayCard}${credentialCard}</div>`;
}

/**
 * The health tab of a device: relay status for the desktop relay device.
 * @param {Rec} device
 * @returns {Markup}
 */
export function renderDetailHealthTab(device) {
  return isDesktopDurudadazRelay(device) ? relayHealthTab(device) : deviceHealthTab(device);
}

// ---------------------------------------------------------------------------
// The view.

/** @param {Rec} device @param {string} tab */
function tabBody(device, tab) {
  if (tab === 'terminal') return hooks.renderDetailTerminalTab(device);
  if (tab === 'history') return renderDetailHistoryTab(device);
  if (tab === 'settings') return hooks.renderDetailSettingsTab(device);
  return renderDetailHealthTab(device);
}

/** @returns {Markup} */
export function renderDeviceDetailView() {
  const device = selectedDevice();
  if (!device) {
    return html`<div class="page-container" data-view="device-detail">${emptyState({
      title: 'Device not found',
      copy: 'This device may have been removed or Demo Mode was turned off.',
      icon: icon('device'),
      actions: html`<button type="button" class="btn btn-primary" data-nav-view="devices">Back to Devices</button>`,
      extraClass: 'detail-not-found',
    })}</div>`;
  }
  const relay = isDesktopDurudadazRelay(device);
  const tab = activeDetailTab(device);
  const tabs = [
    { value: 'health', label: relay ? 'Relay Status' : 'Health & Peek' },
    ...(relay ? [] : [{ value: 'terminal', label: 'Terminal', live: hooks.hasLivePty(String(device.id)), liveTitle: 'Active shell session running' }]),
    { value: 'history', label: 'History' },
    { value: 'settings', label: 'Settings' },
  ];
  return html`<div class="page-container detail-page" data-view="device-detail" data-detail-device-id="${device.id}">${header(device)}${tabsBar({ tabs, active: tab, attr: 'data-detail-tab', label: 'Device sections', extraClass: 'detail-tabs' })}<div class="detail-tab-body" role="tabpanel" data-detail-tab-body="${tab}">${tabBody(device, tab)}</div></div>`;
}

// ---------------------------------------------------------------------------
// Site picker.

/** Shows or hides the site list as `siteMenuOpen` says, without a redraw. */
function syncSiteMenu() {
  byId('detail-site-btn')?.setAttribute('aria-expanded', state.siteMenuOpen ? 'true' : 'false');
  const menu = byId('detail-site-menu');
  if (menu) menu.hidden = !state.siteMenuOpen;
}

export function closeSiteMenu() {
  state.siteMenuOpen = false;
  renderMain();
}

/**
 * Moves the shown device to a site.
 * @param {string} siteId
 */
export async function pickDetailSite(siteId) {
  state.siteMenuOpen = false;
  const device = selectedDevice();
  if (!device || String(device.site_id ?? '') === siteId) {
    renderMain();
    return;
  }
  syncSiteMenu();
  const name = nameOf(device);
  try {
    const reply = await api(`/api/devices/${pathId(device.id)}`, { method: 'PATCH', body: { site_id: siteId } });
    const r = isPlainObject(reply) ? reply : {};
    const moved = isPlainObject(r.device) && present(r.device.site_id) ? r.device.site_id : present(r.site_id) ? r.site_id : siteId;
    const current = loadedDevice(device.id) ?? device;
    current.site_id = String(moved);
    showToast(`Moved ${name} to ${siteNameById(moved)}`, 'calm');
    hooks.renderChrome();
    renderMain();
  } catch (err) {
    showToast(`Could not move device: ${formatError(err)}`, 'danger');
    renderMain();
  }
}

/** @type {import('./clicks.js').ClickStep} */
function siteMenuOutsideStep(event) {
  if (!state.siteMenuOpen) return false;
  const origin = event.target instanceof Element ? event.target : null;
  if (origin && origin.closest('#detail-site-dropdown')) return false;
  state.siteMenuOpen = false;
  syncSiteMenu();
  return false;
}

/** @type {import('./clicks.js').ClickStep} */
function siteMenuStep(_event, target) {
  if (!target) return false;
  if (target.hasAttribute('data-toggle-site-menu')) {
    state.siteMenuOpen = !state.siteMenuOpen;
    syncSiteMenu();
    return true;
  }
  const site = target.getAttribute('data-pick-site');
  if (site === null) return false;
  void pickDetailSite(site);
  return true;
}

/** @type {import('./clicks.js').ClickStep} */
function detailTabStep(_event, target) {
  const tab = target ? target.getAttribute('data-detail-tab') : null;
  if (tab === null) return false;
  state.detailTab = tab;
  renderMain();
  return true;
}

/** @type {import('./clicks.js').ClickStep} */
function devActionStep(_event, target) {
  const action = target ? target.getAttribute('data-dev-action') : null;
  if (action === null) return false;
  const device = selectedDevice();
  if (device && action) void hooks.runDeviceAction(device, action).catch((err) => console.error('device action failed', err));
  return true;
}

let installed = false;

/** Registers the view and its clicks once. */
export function installDetailView() {
  if (installed) return;
  installed = true;
  registerView('device-detail', renderDeviceDetailView);
  provide({ closeSiteMenu, syncPeekLightbox: () => syncPeekLightbox() });
  registerClickStep(CLICK_STEPS.siteMenuOutside, siteMenuOutsideStep);
  registerClickStep(CLICK_STEPS.siteMenu, siteMenuStep);
  registerClickStep(CLICK_STEPS.detailTabs, detailTabStep);
  registerClickStep(CLICK_STEPS.deviceDetailActions, devActionStep);
}
