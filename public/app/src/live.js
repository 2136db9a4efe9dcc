// @ts-check
// The live channel "/ws/ui": one websocket for the page's whole life, with a
// keepalive, a reply watchdog and reconnects. Only the current socket may
// change the connection state or schedule anything.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { unwrapList } from './api.js';
import { normalizeDevice } from './devices.js';
import { isPlainObject, safeJsonParse } from './text.js';
import { showToast } from './toast.js';
import { applyTempUnit } from './appearance.js';
import { deliverDesktopNotification } from './desktop.js';
import { refreshCore } from './data.js';
import { renderMain, renderMainPreserveFocus } from './router.js';
import { patchDeviceDetailTelemetryInPlace } from './live-patch.js';

/** @typedef {import('./state.js').Rec} Rec */

export const KEEPALIVE_MS = 25000;
export const PONG_WATCHDOG_MS = 8000;
export const RECONNECT_MS = 3000;
export const CREATE_RETRY_MS = 4000;
export const BG_RENDER_MS = 900;
/** Activity entries kept in memory. */
export const AUDIT_LIMIT = 250;
/** A ping entry this soon after a local ping of the same device shows no toast. */
export const LOCAL_PING_QUIET_MS = 8000;

const OPEN = 1;
const CONNECTING = 0;

/**
 * The live channel's address for a page location.
 * @param {{protocol: string, host: string}} loc
 */
export function liveChannelUrl(loc) {
  return `${loc.protocol === 'https:' ? 'wss:' : 'ws:'}//${loc.host}/ws/ui`;
}

export function clearWsTimers() {
  if (state.wsPingTimer) clearInterval(state.wsPingTimer);
  if (state.wsPongTimer) clearTimeout(state.wsPongTimer);
  state.wsPingTimer = null;
  state.wsPongTimer = null;
}

/** @param {number} ms */
function scheduleReconnect(ms) {
  if (state.wsRetryTimer) clearTimeout(state.wsRetryTimer);
  state.wsRetryTimer = setTimeout(() => {
    state.wsRetryTimer = null;
    connectWS();
  }, ms);
}

/**
 * Ends a socket's turn as the current one: stops its timers, marks the
 * channel down and schedules the reconnect. A socket that is no longer
 * current is ignored, so it can never schedule a second reconnect.
 * @param {WebSocket} ws
 */
function retire(ws) {
  if (state.ws !== ws) return;
  clearWsTimers();
  state.ws = null;
  state.wsConnected = false;
  hooks.updateHostStatusRow();
  scheduleReconnect(RECONNECT_MS);
}

/** @param {WebSocket} ws */
function armWatchdog(ws) {
  if (state.wsPongTimer) clearTimeout(state.wsPongTimer);
  state.wsPongTimer = setTimeout(() => {
    if (state.ws !== ws) return;
    // The close handshake of a dead peer can take long; the channel is
    // treated as closed at once and the late close event is ignored.
    try {
      ws.close();
    } catch {
      /* already closing */
    }
    retire(ws);
  }, PONG_WATCHDOG_MS);
}

/** @param {WebSocket} ws */
function startKeepalive(ws) {
  clearWsTimers();
  const timer = setInterval(() => {
    if (state.ws !== ws || ws.readyState !== OPEN) {
      clearInterval(timer);
      return;
    }
    try {
      ws.send('ping');
      armWatchdog(ws);
    } catch {
      try {
        ws.close();
      } catch {
        /* nothing more to do */
      }
    }
  }, KEEPALIVE_MS);
  state.wsPingTimer = timer;
}

/** Opens (or reopens) the live channel. */
export function connectWS() {
  if (state.wsRetryTimer) clearTimeout(state.wsRetryTimer);
  state.wsRetryTimer = null;
  clearWsTimers();
  const old = state.ws;
  state.ws = null;
  if (old && (old.readyState === OPEN || old.readyState === CONNECTING)) {
    try {
      old.close();
    } catch {
      /* already gone */
    }
  }
  // The replaced socket's close event is ignored (it is no longer current),
  // so the channel is marked down here until the new one opens.
  if (old && state.wsConnected) {
    state.wsConnected = false;
    hooks.updateHostStatusRow();
  }
  /** @type {WebSocket} */
  let ws;
  try {
    ws = new WebSocket(liveChannelUrl(location));
  } catch {
    scheduleReconnect(CREATE_RETRY_MS);
    return;
  }
  state.ws = ws;
  ws.addEventListener('open', () => {
    if (state.ws !== ws) return;
    const reconnected = state.wsHasConnectedOnce;
    state.wsHasConnectedOnce = true;
    state.wsConnected = true;
    hooks.updateHostStatusRow();
    startKeepalive(ws);
    if (reconnected) refreshCore().catch((err) => console.error('core refresh failed', err));
  });
  ws.addEventListener('close', () => retire(ws));
  ws.addEventListener('error', () => {
    if (state.ws !== ws) return;
    state.wsConnected = false;
    hooks.updateHostStatusRow();
  });
  ws.addEventListener('message', (event) => {
    if (state.ws !== ws) return;
    if (state.wsPongTimer) clearTimeout(state.wsPongTimer);
    state.wsPongTimer = null;
    if (typeof event.data !== 'string' || event.data === 'pong') return;
    const msg = safeJsonParse(event.data);
    if (isPlainObject(msg)) handleWsMessage(msg);
  });
}

/**
 * Nudges the channel: reopens a missing or closed one, pings an open one.
 * The nudge arms no watchdog: only the keepalive judges a silent peer.
 */
export function ensureWsConnected() {
  const ws = state.ws;
  if (!ws || ws.readyState > OPEN) {
    connectWS();
    return;
  }
  if (ws.readyState !== OPEN) return;
  try {
    ws.send('ping');
  } catch {
    connectWS();
  }
}

/**
 * Sends one JSON message while the channel is open.
 * @param {Rec} msg
 * @returns {boolean} whether it was sent
 */
export function sendWsMessage(msg) {
  const ws = state.ws;
  if (!ws || ws.readyState !== OPEN) return false;
  try {
    ws.send(JSON.stringify(msg));
    return true;
  } catch {
    return false;
  }
}

/** At most one background redraw per 900 ms. */
export function scheduleThrottledMainRender() {
  if (state.bgRenderTimer) return;
  state.bgRenderTimer = setTimeout(() => {
    state.bgRenderTimer = null;
    renderMainPreserveFocus();
  }, BG_RENDER_MS);
}

/** @param {Rec} d */
function peekEnabled(d) {
  return !(isPlainObject(d.watchdog_rules) && d.watchdog_rules.screen_peek_enabled === false);
}

/** @param {Rec} d */
function peekMode(d) {
  return (isPlainObject(d.watchdog_rules) && d.watchdog_rules.screen_peek_mode) || 'auto';
}

const STRUCTURAL_FIELDS = ['name', 'site_id', 'mode', 'is_site_relay', 'last_peek_at', 'last_peek_b64', 'agent_version'];

/**
 * Whether a device update changes what the detail view lays out.
 * @param {Rec | undefined} before
 * @param {Rec} after
 */
export function isStructuralChange(before, after) {
  if (!before) return true;
  if (STRUCTURAL_FIELDS.some((f) => before[f] !== after[f])) return true;
  return peekEnabled(before) !== peekEnabled(after) || peekMode(before) !== peekMode(after);
}

/**
 * Writes a device message into the state. Returns what the redraw needs.
 * @param {import('./state.js').State} s
 * @param {Rec} msg
 * @returns {{device: Rec, before: Rec | undefined, isNew: boolean} | null}
 */
export function upsertDevice(s, msg) {
  if (!isPlainObject(msg.device) || msg.device.id === undefined || msg.device.id === null) return null;
  const id = String(msg.device.id);
  const idx = s.devices.findIndex((d) => String(d.id) === id);
  const before = idx >= 0 ? s.devices[idx] : undefined;
  const isNew = msg.is_new === true || idx < 0;
  const device = normalizeDevice(before ? { ...before, ...msg.device } : msg.device);
  if (!device) return null;
  // A device already listed is merged in place even when the server calls it
  // new, so the list never holds one id twice.
  if (idx >= 0) s.devices[idx] = device;
  else s.devices.unshift(device);
  return { device, before, isNew };
}

/**
 * @param {string} type
 * @param {Rec} msg
 */
function onDeviceMessage(type, msg) {
  const result = upsertDevice(state, msg);
  if (!result) return;
  const { device, before, isNew } = result;
  hooks.checkWizardEnrolledDevice([device], {
    isExplicitEnroll: type === 'agent_enrolled' || isNew,
    authKind: typeof msg.auth_kind === 'string' ? msg.auth_kind : '',
    enrollTokenPrefix: typeof msg.enroll_token_prefix === 'string' ? msg.enroll_token_prefix : '',
  });
  if (isNew && !device.is_demo && type !== 'device_update') {
    showToast(`${device.name || device.addr || 'A device'} joined corvantis`, 'calm');
  }
  hooks.renderChrome();
  // The snapshot viewer follows its device whatever the view does (a dropped snapshot closes it).
  if (state.peekLightboxDeviceId !== null && state.peekLightboxDeviceId !== undefined && String(state.peekLightboxDeviceId) === String(device.id)) hooks.syncPeekLightbox();

  if (state.view === 'device-detail') {
    if (String(state.selectedDeviceId) !== String(device.id)) return;
    if (state.detailTab === 'terminal' || state.detailTab === 'history') {
      patchDeviceDetailTelemetryInPlace(device);
      return;
    }
    if (!isStructuralChange(before, device) && patchDeviceDetailTelemetryInPlace(device)) return;
    renderMainPreserveFocus();
  } else if (state.view === 'overview' || state.view === 'devices') {
    if (isNew || !before || before.status !== device.status || before.name !== device.name) renderMainPreserveFocus();
    else scheduleThrottledMainRender();
  }
}

/** @param {Rec} msg */
function onDeviceRemoved(msg) {
  const raw = msg.device_id ?? msg.id;
  if (raw === undefined || raw === null) return;
  const id = String(raw);
  state.devices = state.devices.filter((d) => String(d.id) !== id);
  hooks.disposeInteractiveTerminal(id);
  if (state.view === 'device-detail' && String(state.selectedDeviceId) === id) {
    state.view = 'devices';
    state.selectedDeviceId = null;
  }
  hooks.renderChrome();
  renderMain();
}

/**
 * @param {Rec} msg
 * @returns {Rec | null}
 */
export function activityEntryOf(msg) {
  for (const candidate of [msg.entry, msg.event, msg]) {
    if (isPlainObject(candidate)) return candidate.action ? candidate : null;
  }
  return null;
}

/**
 * Puts an activity entry first, keeping at most 250.
 * @param {import('./state.js').State} s
 * @param {Rec} entry
 */
export function pushAuditEntry(s, entry) {
  s.audit.unshift(entry);
  if (s.audit.length > AUDIT_LIMIT) s.audit.pop();
}

/**
 * Whether an entry echoes a ping the user just ran locally on that device.
 * @param {Rec} entry
 * @param {{deviceId: string, at: number} | undefined} lastLocalPing
 * @param {number} now
 */
export function isEchoOfLocalPing(entry, lastLocalPing, now) {
  if (!lastLocalPing || String(entry.action).toLowerCase() !== 'ping') return false;
  return String(entry.device_id) === String(lastLocalPing.deviceId) && now - lastLocalPing.at < LOCAL_PING_QUIET_MS;
}

/** @param {Rec} msg */
function onActivity(msg) {
  const entry = activityEntryOf(msg);
  if (!entry) return;
  pushAuditEntry(state, entry);
  const severity = String(entry.severity ?? '').toLowerCase();
  if ((severity === 'warn' || severity === 'error') && !isEchoOfLocalPing(entry, state.lastLocalPing, Date.now())) {
    showToast(`${entry.device_name || 'Fleet'}: ${entry.detail || entry.action}`, severity === 'warn' ? 'amber' : 'danger');
  }
  if (state.view === 'activity' || state.view === 'overview' || (state.view === 'device-detail' && state.detailTab === 'history')) {
    renderMainPreserveFocus();
  }
}

/** @param {Rec} msg */
function onDiscovery(msg) {
  const list = unwrapList(msg, 'devices', 'discovered');
  if (Array.isArray(msg.relays)) state.relays = msg.relays;
  if (Array.isArray(msg.site_relays)) state.siteRelays = msg.site_relays;
  if (list.length === 0) return;
  state.discovered = list;
  state.discoverScanning = false;
  hooks.renderChrome();
  if (state.view === 'discover' || state.view === 'overview') renderMainPreserveFocus();
}

/** @param {Rec} msg */
function onSettings(msg) {
  if (!isPlainObject(msg.settings)) return;
  const wasDemo = String(state.settings.demo_mode ?? '') === 'true';
  state.settings = { ...state.settings, ...msg.settings };
  const unit = msg.settings.temp_unit;
  if ((unit === 'C' || unit === 'F') && unit !== state.tempUnit) applyTempUnit(unit, false);
  if ((String(state.settings.demo_mode ?? '') === 'true') !== wasDemo) {
    // The guide reads the status too, which the reload brings up to date.
    hooks.redrawWelcomeModal();
    refreshCore().then(() => hooks.redrawWelcomeModal(), (err) => console.error('core refresh failed', err));
  }
}

/**
 * Dispatches one message of the live channel by its type.
 * @param {Rec} msg
 */
export function handleWsMessage(msg) {
  const type = typeof msg.type === 'string' ? msg.type : '';
  switch (type) {
    case 'pty_output':
    case 'pty_exit':
    case 'pty_error':
      hooks.handlePtyWsMessage(msg);
      break;
    case 'device_update':
    case 'device_added':
    case 'device_registered':
    case 'agent_enrolled':
      onDeviceMessage(type, msg);
      break;
    case 'device_removed':
    case 'device_deleted':
      onDeviceRemoved(msg);
      break;
    case 'sites_update':
      if (!Array.isArray(msg.sites)) break;
      state.sites = msg.sites;
      hooks.renderChrome();
      if (state.view === 'settings' || state.view === 'devices') renderMainPreserveFocus();
      break;
    case 'audit_cleared':
      state.audit = [];
      if (state.view === 'activity' || (state.view === 'device-detail' && state.detailTab === 'history')) renderMainPreserveFocus();
      break;
    case 'alert_notify':
      void deliverDesktopNotification({ title: msg.title, body: msg.body });
      break;
    case 'audit':
    case 'audit_event':
    case 'event':
      onActivity(msg);
      break;
    case 'relays_update':
      if (!Array.isArray(msg.relays)) break;
      state.relays = msg.relays;
      if (Array.isArray(msg.site_relays)) state.siteRelays = msg.site_relays;
      hooks.renderChrome();
      if (['overview', 'devices', 'discover', 'device-detail'].includes(state.view)) renderMainPreserveFocus();
      break;
    case 'discover_update':
    case 'scan_complete':
      onDiscovery(msg);
      break;
    case 'settings_update':
      onSettings(msg);
      break;
    default:
      break;
  }
}

