// @ts-check
// Quillview, the screen snapshot of a device: the card of the health tab with
// its frame (capture, sample screen, placeholder or the agentless services
// card), the capture mode, and the full-size viewer with refresh and download.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { html } from './html.js';
import { api, pathId } from './api.js';
import { byId } from './dom.js';
import { formatError, isPlainObject, safeHref } from './text.js';
import { showToast } from './toast.js';
import { formatTemp } from './appearance.js';
import { buildPeekSrc, detectPeekSourceLabel, formatPeekRelativeTime, formatRelativeTime } from './format.js';
import { friendlyTypeLabel, isAgentVersionAtLeast, loadedDevice, selectedDevice } from './devices.js';
import { adoptDeviceReply } from './devices-view.js';
import { releaseFocus } from './dialogs.js';
import { icon } from './render-helpers.js';
import { CLICK_STEPS, registerActions, registerClickStep } from './clicks.js';
import { renderMain } from './router.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */

/** The capture modes, in the order the segmented control shows them. */
export const PEEK_MODES = Object.freeze([
  { value: 'auto', label: 'Auto', title: 'Use physical display when attached, otherwise telemetry card' },
  { value: 'display', label: 'Display', title: 'Capture physical HDMI or desktop display' },
  { value: 'telemetry', label: 'Telemetry', title: 'Always render live telemetry card' },
]);

/** The first agent version that captures in a chosen mode. */
export const PEEK_MODE_MIN_AGENT = '1.2.5';

/** @param {Rec} d */
const rulesOf = (d) => (isPlainObject(d.watchdog_rules) ? d.watchdog_rules : {});
/** @param {Rec} d */
export const isPeekEnabled = (d) => rulesOf(d).screen_peek_enabled !== false;
/** @param {Rec} d */
const isOffline = (d) => String(d.status ?? '') === 'offline';
/** @param {Rec} d */
const snapshotOf = (d) => (typeof d.last_peek_b64 === 'string' ? d.last_peek_b64 : '');
/** @param {unknown} v */
const present = (v) => v !== null && v !== undefined && v !== '';
/** @param {Rec} d */
const nameOf = (d) => String(d.name || d.addr || 'Device');

/**
 * The device's capture mode: one of the three, compared without regard to case.
 * @param {Rec} device
 */
export function peekModeOf(device) {
  const mode = String(rulesOf(device).screen_peek_mode ?? '').trim().toLowerCase();
  return PEEK_MODES.some((m) => m.value === mode) ? mode : 'auto';
}

/**
 * "Captured {local date and time}" for a capture time, else "".
 * @param {unknown} at
 */
function capturedTitle(at) {
  if (!present(at)) return '';
  const t = Date.parse(String(at));
  return Number.isFinite(t) ? `Captured ${new Date(t).toLocaleString()}` : '';
}

/**
 * The relative time of the last capture, else of the last contact.
 * @param {Rec} device
 * @param {string} none the text when neither is known
 */
function captureAge(device, none) {
  if (present(device.last_peek_at)) return formatPeekRelativeTime(device.last_peek_at);
  if (present(device.last_seen)) return formatPeekRelativeTime(device.last_seen);
  return none;
}

/**
 * An admin address that opens in a new tab: http or https only.
 * @param {unknown} url
 */
export function webAdminHref(url) {
  const href = safeHref(url);
  return /^https?:\/\//i.test(href) ? href : '';
}

// ---------------------------------------------------------------------------
// Sample screens.

const CAFE_MENU = [
  ['Flat White', '4.20'],
  ['Oat Cortado', '4.50'],
  ['Cold Brew', '4.80'],
  ['Almond Croissant', '3.90'],
  ['Avocado Toast', '9.50'],
  ['Banana Bread', '3.60'],
];

/** @param {string[][]} items */
function menuColumn(items, extra = '') {
  return html`<div class="demo-menu-col${extra}">${items.map(([name, price]) => html`<div class="demo-menu-item"><span>${name}</span><span class="demo-menu-price">${price}</span></div>`)}</div>`;
}

/**
 * The mock screen of a sample-fleet device.
 * @param {Rec} device
 * @returns {Markup}
 */
export function renderDemoScreen(device) {
  const id = String(device.id ?? '');
  if (id === 'demo-cafe-menu') {
    return html`<div class="demo-screen demo-screen-cafe"><div class="demo-screen-top"><strong class="demo-screen-brand">Harbor Beans</strong><span class="demo-screen-tag">HDMI-0 · 4K</span></div><div class="demo-menu-grid">${menuColumn(CAFE_MENU.slice(0, 3))}${menuColumn(CAFE_MENU.slice(3), ' demo-menu-col-right')}</div><div class="demo-screen-foot">Order at the counter · Oat milk at no extra charge</div></div>`;
  }
  if (id === 'demo-dental-tv') {
    return html`<div class="demo-screen demo-screen-dental"><div class="demo-screen-top"><strong class="demo-screen-brand">Bright Smile Dental</strong><span class="demo-screen-tag">Lobby Display</span></div><div class="demo-screen-welcome"><div class="demo-screen-headline">Welcome! Please check in at the front desk.</div><div class="demo-screen-sub">Now seeing: Dr. Patel · Room 2</div></div><div class="demo-screen-foot">Free Wi-Fi: BrightSmile-Guest</div></div>`;
  }
  if (id === 'demo-warehouse-print') {
    const ram = present(device.ram) && Number.isFinite(Number(device.ram)) ? Math.round(Number(device.ram)) : 86;
    const head = formatTemp(present(device.temp) ? device.temp : 66);
    return html`<div class="demo-screen demo-screen-print"><div class="demo-screen-top"><strong>LABEL-PRN-04 · headless</strong><span class="demo-screen-tag">READY</span></div><div class="demo-print-rows"><div>queue ........ 3 jobs</div><div>memory ....... ${ram}%</div><div>thermal head . ${head}</div><div>last label ... SKU-88412 · 4x6</div></div><div class="demo-screen-foot">cups · zebra-zpl · corvantis agent</div></div>`;
  }
  const uptime = present(device.uptime) ? String(device.uptime) : '27d 11h';
  const temp = formatTemp(present(device.temp) ? device.temp : 43);
  return html`<div class="demo-screen demo-screen-pi"><div class="demo-screen-top"><strong>pi@homehub:~ $</strong><span class="demo-screen-tag">tty1</span></div><div class="demo-print-rows"><div>● home-assistant.service - Home Assistant</div><div>&nbsp;&nbsp;Active: active (running)</div><div>&nbsp;&nbsp;Automations: 24 loaded · 0 errors</div></div><div class="demo-screen-foot">up ${uptime} · ${temp} · corvantis agent</div></div>`;
}

// ---------------------------------------------------------------------------
// The card.

/**
 * The services and reachability card of an agentless device.
 * @param {Rec} device
 * @returns {Markup}
 */
function agentlessSnapshot(device) {
  const latency = Number(device.latency_ms);
  const rtt = present(device.latency_ms) && Number.isFinite(latency) ? `${latency.toFixed(1)} ms RTT` : 'LAN Monitored';
  const services = Array.isArray(device.services) ? device.services.filter(present) : [];
  const ports = Array.isArray(device.open_ports) ? device.open_ports.filter(present) : [];
  const chips = services.length || ports.length
    ? [...services.map((s) => html`<span class="service-chip">${s}</span>`), ...ports.map((p) => html`<span class="service-chip">port ${p}</span>`)]
    : html`<span class="service-chip">Click Probe Services to discover open ports</span>`;
  const admin = webAdminHref(device.admin_url);
  return html`<div class="agentless-peek"><div class="agentless-peek-top"><span class="agentless-peek-type">${friendlyTypeLabel(device.device_type)}</span><span class="agentless-peek-rtt">${rtt}</span></div><div class="agentless-peek-body"><div class="agentless-peek-name">${nameOf(device)}</div><div class="agentless-peek-addr mono">${present(device.addr) ? device.addr : 'No IP'}${present(device.mac) ? ` · ${device.mac}` : ''}</div><div class="chip-row">${chips}</div></div><div class="agentless-peek-foot"><span>${present(device.vendor) ? device.vendor : 'Local Network Device'}</span>${admin ? html`<a href="${admin}" target="_blank" rel="noopener noreferrer">Open Web Admin ↗</a>` : html`<span>No agent required</span>`}</div></div>`;
}

/**
 * What the frame shows: the capture, a sample screen, the placeholder or the agentless card.
 * @param {Rec} device
 * @returns {Markup}
 */
export function renderPeekViewport(device) {
  const src = buildPeekSrc(snapshotOf(device));
  if (src) {
    return html`<img class="peek-img" src="${src}" alt="Screen snapshot of ${nameOf(device)}"><button type="button" class="peek-expand-btn" data-action="open-peek-lightbox" data-device-id="${device.id}" title="Expand to full view">${icon('expand')}Expand</button>`;
  }
  if (device.is_demo) return renderDemoScreen(device);
  if (device.mode === 'agent') {
    const off = isOffline(device);
    return html`<div class="peek-placeholder"><span class="peek-placeholder-icon" aria-hidden="true">${icon('eye')}</span><strong class="peek-placeholder-title">Quillview Ready</strong><p class="peek-placeholder-copy">Capture a real-time frame from ${nameOf(device)} without interrupting the screen.</p><button type="button" class="btn btn-primary btn-sm" data-dev-action="peek"${off ? html` disabled title="Device is offline — cannot capture screen peek"` : html` title="Capture a fresh screen peek"`}>Capture Frame</button></div>`;
  }
  return agentlessSnapshot(device);
}

/**
 * The snapshot card of the health tab.
 * @param {Rec} device
 * @returns {Markup}
 */
export function renderPeekCard(device) {
  const agent = device.mode === 'agent';
  const sample = Boolean(device.is_demo);
  const enabled = isPeekEnabled(device);
  const managed = agent && !sample;
  const title = html`<div class="peek-card-title"><span class="peek-eye${enabled ? ' is-on' : ''}" aria-hidden="true">${icon('eye')}</span><h2 class="peek-card-heading">${agent ? 'Quillview' : 'Service & Reachability Snapshot'}</h2></div>`;
  /** @type {unknown[]} */
  const controls = [];
  if (!agent) {
    controls.push(html`<span class="peek-ts" data-live-field="peek-ts">${present(device.last_seen) ? `Updated ${formatRelativeTime(device.last_seen)}` : 'Ready'}</span>`);
  } else if (!enabled) {
    controls.push(html`<span class="pill pill-neutral">Off</span>`);
  }
  if (managed && enabled) {
    const off = isOffline(device);
    controls.push(html`<button type="button" class="btn btn-secondary btn-xs" data-dev-action="peek"${off ? html` disabled title="Device is offline — cannot capture screen peek"` : html` title="Capture a fresh screen peek"`}>${icon('refresh')}Refresh</button>`);
    if (snapshotOf(device)) controls.push(html`<button type="button" class="btn btn-ghost btn-xs" data-dev-action="clear_peek" title="Clear cached snapshot">Clear</button>`);
  }
  if (managed) {
    const label = enabled ? 'Turn off Quillview for this device' : 'Turn on Quillview for this device';
    controls.push(html`<label class="switch" title="${label}"><input type="checkbox" role="switch" aria-label="${label}" data-watchdog-key="screen_peek_enabled" data-device-id="${device.id}"${enabled ? html` checked` : ''}><span class="switch-track" aria-hidden="true"></span></label>`);
  }
  const header = html`<div class="peek-card-header">${title}<div class="peek-header-actions">${controls}</div></div>`;
  if (managed && !enabled) {
    return html`<section class="card peek-card" aria-label="Quillview">${header}<div class="peek-disabled-box"><strong>Quillview is off</strong><p>Screen captures are disabled on ${nameOf(device)} and any cached snapshot has been cleared. Quillview captures the device's physical HDMI/desktop display or a live telemetry snapshot.</p></div></section>`;
  }
  const overlay = state.peekOverlay && String(state.peekOverlay.deviceId) === String(device.id)
    ? html`<div class="peek-overlay" role="status"><span class="spinner" aria-hidden="true"></span><strong>${state.peekOverlay.title}</strong><span class="peek-overlay-sub">${state.peekOverlay.sub}</span></div>`
    : '';
  const frame = html`<div class="peek-frame">${renderPeekViewport(device)}${overlay}</div>`;
  let footer = html``;
  if (managed) {
    const mode = peekModeOf(device);
    const buttons = PEEK_MODES.map((m) => html`<button type="button" class="${m.value === mode ? 'active' : ''}" aria-pressed="${m.value === mode ? 'true' : 'false'}" data-peek-mode="${m.value}" title="${m.title}">${m.label}</button>`);
    const when = capturedTitle(device.last_peek_at);
    footer = html`<div class="peek-card-footer"><div class="peek-footer-meta"><span class="peek-source-label" data-live-field="peek-source">${detectPeekSourceLabel(device)}</span><span class="peek-meta-sep" aria-hidden="true">·</span><span class="peek-ts" data-live-field="peek-ts"${when ? html` title="${when}"` : ''}>${captureAge(device, 'No snapshot yet')}</span></div><div class="segmented segmented-xs" role="group" aria-label="Quillview capture mode">${buttons}</div></div>`;
  }
  return html`<section class="card peek-card" aria-label="${agent ? 'Quillview' : 'Service & Reachability Snapshot'}">${header}${frame}${footer}</section>`;
}

// ---------------------------------------------------------------------------
// Capture mode.

/**
 * Saves the capture mode of the selected device and, where its agent can,
 * captures a fresh snapshot in it.
 * @param {unknown} value
 */
export async function setPeekMode(value) {
  const device = selectedDevice();
  if (!device) return;
  const wanted = String(value ?? '');
  const mode = PEEK_MODES.some((m) => m.value === wanted) ? wanted : 'auto';
  const rules = { ...rulesOf(device), screen_peek_mode: mode };
  try {
    const reply = await api(`/api/devices/${pathId(device.id)}`, { method: 'PATCH', body: { watchdog_rules: rules } });
    const adopted = isPlainObject(reply) && isPlainObject(reply.device) ? adoptDeviceReply(reply) : null;
    if (!adopted) device.watchdog_rules = rules;
    renderMain();
    const current = loadedDevice(device.id) ?? device;
    if (isOffline(current)) {
      showToast(`Peek mode saved (${mode})`, 'calm');
    } else if (!isAgentVersionAtLeast(current.agent_version, PEEK_MODE_MIN_AGENT)) {
      showToast(`Saved peek mode. Click "Update Agent to v${PEEK_MODE_MIN_AGENT}" to apply on this device.`, 'amber');
    } else {
      await hooks.executeDeviceAction(current, 'peek', { peek_mode: mode });
    }
  } catch (err) {
    showToast(`Could not update peek mode: ${formatError(err)}`, 'danger');
  }
}

// ---------------------------------------------------------------------------
// The viewer.

function lightbox() {
  const el = byId('peek-lightbox');
  return el instanceof HTMLDialogElement ? el : null;
}

/** The device the viewer shows, as currently loaded. */
function lightboxDevice() {
  return state.peekLightboxDeviceId === null || state.peekLightboxDeviceId === undefined ? null : loadedDevice(state.peekLightboxDeviceId);
}

export function closePeekLightbox() {
  const dialog = lightbox();
  if (dialog?.open) dialog.close();
  else onLightboxClosed();
}

function onLightboxClosed() {
  state.peekLightboxDeviceId = null;
  releaseFocus();
}

/**
 * Brings the open viewer in line with its device: title, sub-line, image,
 * refresh button and loading overlay. A device without a snapshot closes it.
 * @param {Rec | null} [given]
 */
export function syncPeekLightbox(given) {
  const dialog = lightbox();
  if (!dialog || state.peekLightboxDeviceId === null || state.peekLightboxDeviceId === undefined) return;
  const device = given ?? lightboxDevice();
  const src = device ? buildPeekSrc(snapshotOf(device)) : '';
  if (!device || !src) {
    closePeekLightbox();
    return;
  }
  const name = String(device.name || '');
  const title = byId('peek-lightbox-title');
  if (title) title.textContent = name || 'Quillview';
  const sub = byId('peek-lightbox-sub');
  if (sub) {
    const label = detectPeekSourceLabel(device);
    const age = captureAge(device, '');
    sub.textContent = age ? `${label} · ${age}` : label;
    const when = capturedTitle(device.last_peek_at);
    if (when) sub.setAttribute('title', when);
    else sub.removeAttribute('title');
  }
  const img = byId('peek-lightbox-img');
  if (img instanceof HTMLImageElement) {
    if (img.getAttribute('src') !== src) img.src = src;
    img.alt = `Screen snapshot of ${nameOf(device)}`;
  }
  const busy = Boolean(state.peekOverlay && String(state.peekOverlay.deviceId) === String(device.id));
  const refresh = byId('peek-lightbox-refresh');
  if (refresh instanceof HTMLButtonElement) {
    refresh.hidden = !(device.mode === 'agent' && !device.is_demo && isPeekEnabled(device));
    refresh.disabled = isOffline(device) || busy;
  }
  const loading = byId('peek-lightbox-loading');
  if (loading) loading.hidden = !busy;
}

/**
 * Opens the viewer on a device's snapshot; nothing without one.
 * @param {Rec | null | undefined} device
 */
export function openPeekLightbox(device) {
  const dialog = lightbox();
  if (!dialog || !device || !buildPeekSrc(snapshotOf(device))) return;
  state.peekLightboxDeviceId = String(device.id);
  syncPeekLightbox(device);
  if (dialog.open) return;
  if (typeof dialog.showModal === 'function') dialog.showModal();
  else dialog.setAttribute('open', '');
}

/**
 * The download name of a snapshot: "corvantis-peek-{slug}-{UTC time}.{ext}".
 * @param {Rec} device
 * @param {string} src the image address
 * @param {Date} [now]
 */
export function peekDownloadName(device, src, now = new Date()) {
  const base = String(device.name || device.id || 'device').toLowerCase();
  const slug = base.replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '') || 'device';
  const type = /^data:image\/([a-z+.-]+)/i.exec(src)?.[1]?.toLowerCase() ?? /\.([a-z]+)(?:[?#]|$)/i.exec(src)?.[1]?.toLowerCase() ?? '';
  const ext = type.startsWith('svg') ? 'svg' : type === 'png' ? 'png' : 'jpg';
  const time = now.toISOString().replace(/[:.]/g, '-').slice(0, 19);
  return `corvantis-peek-${slug}-${time}.${ext}`;
}

/**
 * Saves the device's snapshot through a temporary link.
 * @param {Rec | null | undefined} device
 */
export function downloadPeekSnapshot(device) {
  const src = device ? buildPeekSrc(snapshotOf(device)) : '';
  if (!device || !src) return;
  const link = document.createElement('a');
  link.href = src;
  link.download = peekDownloadName(device, src);
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
}

/**
 * Closes the viewer on a pointer pressed and released outside its box, where
 * the browser does not dismiss it by itself.
 * @param {HTMLDialogElement} dialog
 */
function bindOutsideDismiss(dialog) {
  if ('closedBy' in HTMLDialogElement.prototype) return;
  let downOutside = false;
  /** @param {PointerEvent} e */
  const outside = (e) => {
    const r = dialog.getBoundingClientRect();
    return e.clientX < r.left || e.clientX > r.right || e.clientY < r.top || e.clientY > r.bottom;
  };
  dialog.addEventListener('pointerdown', (e) => {
    downOutside = e.target === dialog && outside(e);
  });
  dialog.addEventListener('pointerup', (e) => {
    if (downOutside && e.target === dialog && outside(e)) dialog.close();
    downOutside = false;
  });
}

let installed = false;

/** Registers the snapshot clicks and binds the viewer's own close once. */
export function installPeek() {
  if (installed) return;
  installed = true;
  registerClickStep(CLICK_STEPS.detailTabs, (_event, target) => {
    const mode = target ? target.getAttribute('data-peek-mode') : null;
    if (mode === null) return false;
    void setPeekMode(mode);
    return true;
  });
  registerActions({
    'open-peek-lightbox': (target) => openPeekLightbox(loadedDevice(target.getAttribute('data-device-id') || state.selectedDeviceId)),
    'peek-lightbox-refresh': () => {
      const device = lightboxDevice();
      if (device && !isOffline(device)) void hooks.executeDeviceAction(device, 'peek');
    },
    'peek-lightbox-download': () => downloadPeekSnapshot(lightboxDevice()),
  });
  const dialog = lightbox();
  if (dialog) {
    dialog.addEventListener('close', onLightboxClosed);
    bindOutsideDismiss(dialog);
  }
}
