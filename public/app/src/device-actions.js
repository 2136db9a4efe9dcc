// @ts-check
// Operations on one device: the read-only probe of a discovered record and
// its banner, adding a discovered record to the fleet, and every device
// action (edit, remove, agent update, credential revocation, reboot, ping,
// Wake-on-LAN, fingerprint, screen capture...). Inside the desktop program an
// agentless device on this computer's own network is pinged, woken and
// fingerprinted through the native commands.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { api, pathId } from './api.js';
import { desktopInvoke, isDesktopAppRuntime } from './bridge.js';
import { isDesktopDurudadazRelay, isFleetDevice, normalizeDevice, replaceDevice } from './devices.js';
import { findPinnedDevice, suggestSiteForDiscovered } from './discovery.js';
import { formatError, isPlainObject, safeHref } from './text.js';
import { showToast } from './toast.js';
import { html } from './html.js';
import { byId } from './dom.js';
import { openConfirm } from './confirm.js';
import { applyDevicesReply, applyStatusReply, refreshCore } from './data.js';
import { renderMain, renderMainKeepingFocus, renderMainPreserveFocus } from './router.js';
import { registerActions } from './clicks.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */

/** Wait before the core data are reloaded after an agent update, in ms. */
export const AGENT_RELOAD_DELAY_MS = 3500;
export const DEFAULT_LATEST_AGENT = '1.2.8';

/** Progress overlays of the actions that show one. */
export const ACTION_OVERLAYS = Object.freeze({
  peek: { title: 'Capturing Quillview…', sub: 'Requesting compressed frame over outbound tunnel' },
  reload: { title: 'Reloading Display…', sub: 'Sending soft refresh to kiosk process' },
  reboot: { title: 'Rebooting Device…', sub: 'Graceful restart · Tunnel will reconnect automatically' },
  simulate_freeze: { title: 'Simulating Display Freeze (98% RAM)…', sub: 'Local watchdog detecting stall and auto-healing…' },
});

/** Actions the desktop program can run itself on its own network. */
const LOCAL_ACTIONS = new Set(['ping', 'wol', 'fingerprint']);

// ---------------------------------------------------------------------------
// Pure helpers.

/** @param {unknown} text @returns {number[] | null} */
function privateOctets(text) {
  const m = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(String(text ?? '').trim());
  if (!m) return null;
  const o = m.slice(1).map(Number);
  if (o.some((n) => n > 255)) return null;
  const [a, b] = o;
  const isPrivate = a === 10 || (a === 172 && b >= 16 && b <= 31) || (a === 192 && b === 168);
  return isPrivate ? o : null;
}

/**
 * Whether two addresses are private IPv4 addresses of one /24.
 * @param {unknown} a
 * @param {unknown} b
 */
export function samePrivateSubnet24(a, b) {
  const x = privateOctets(a);
  const y = privateOctets(b);
  return Boolean(x && y && x[0] === y[0] && x[1] === y[1] && x[2] === y[2]);
}

/** @type {Readonly<Record<number, string>>} */
const PROBE_PORT_LABELS = Object.freeze({
  22: 'SSH', 53: 'DNS', 80: 'HTTP', 443: 'HTTPS', 445: 'SMB', 548: 'AFP', 5001: 'DSM HTTPS', 7000: 'AirPlay',
  8080: 'HTTP', 8123: 'Home Assistant', 8443: 'HTTPS', 32400: 'Plex',
});

/**
 * The chip text of one open port of a probe reply.
 * @param {number} port
 * @param {number} idx its position in the reply's ports
 * @param {unknown} services the reply's labels, one per port
 * @param {unknown} vendor
 * @param {unknown} ports
 */
export function formatProbePortLabel(port, idx, services, vendor, ports) {
  const given = Array.isArray(services) ? String(services[idx] ?? '').trim() : '';
  if (given) return `:${port} ${given}`;
  const apple = vendor === 'Apple' || (Array.isArray(ports) && ports.map(Number).includes(7000));
  const fallback = port === 5000 ? (apple ? 'AirPlay' : 'DSM') : PROBE_PORT_LABELS[port];
  return fallback ? `:${port} ${fallback}` : `:${port}`;
}

/** @param {Rec} d */
function nameOf(d) {
  return String(d.name || d.addr || 'Device');
}

/** @param {Rec} d */
function isManagedAgent(d) {
  return d.mode === 'agent' && !d.is_demo && !isDesktopDurudadazRelay(d);
}

/**
 * Whether the desktop program runs an action itself rather than the server.
 * @param {Rec} device
 * @param {string} action
 * @param {import('./state.js').State} [s]
 * @param {boolean} [desktop]
 */
export function usesLocalRoute(device, action, s = state, desktop = isDesktopAppRuntime()) {
  if (!LOCAL_ACTIONS.has(action) || !desktop || !(s.status && s.status.cloud_mode) || device.mode !== 'agentless') return false;
  const relays = Array.isArray(s.relays) ? s.relays : [];
  const covered = relays.some((r) => isPlainObject(r) && ((r.site_id && String(r.site_id) === String(device.site_id)) || samePrivateSubnet24(r.addr, device.addr)));
  if (covered) return false;
  return relays.length === 0 || samePrivateSubnet24(s.desktopInfo?.lan_ip, device.addr);
}

/**
 * The request body of a device action: the extra members, then the action,
 * which no extra member can replace.
 * @param {string} action
 * @param {unknown} extraBody
 */
export function actionBody(action, extraBody) {
  return { ...(isPlainObject(extraBody) ? extraBody : {}), action };
}

// ---------------------------------------------------------------------------
// Probes.

/**
 * Probes one discovered record's ports, natively or through the server.
 * @param {Rec} disc
 */
export async function probeDiscovered(disc) {
  if (!isPlainObject(disc)) return;
  const addr = String(disc.addr ?? '');
  state.discoverProbePendingAddr = addr;
  state.discoverProbePendingName = String(disc.name || addr);
  renderMainKeepingFocus();
  requestAnimationFrame(() => byId('discover-probe-banner')?.scrollIntoView({ behavior: 'smooth', block: 'nearest' }));
  try {
    const native = isDesktopAppRuntime() && (disc.source === 'desktop' || !(Array.isArray(state.relays) && state.relays.length));
    const reply = native
      ? await desktopInvoke('fingerprint_local_host', { addr, name: String(disc.name ?? ''), vendor: String(disc.vendor ?? '') })
      : await api('/api/discover/fingerprint', {
          method: 'POST',
          body: { addr, mac: String(disc.mac ?? ''), name: String(disc.name ?? ''), vendor: String(disc.vendor ?? ''), services: Array.isArray(disc.services) ? disc.services : [] },
        });
    if (!isPlainObject(reply)) throw new Error('The probe gave no result');
    if (reply.ok === false) throw new Error(formatError(reply.error, 'The probe failed'));
    state.discoverProbeResult = reply;
    state.discoverProbeAddr = addr;
    state.discoverProbeDevice = disc;
  } catch (err) {
    showToast(`Probe failed: ${formatError(err)}`, 'danger');
  } finally {
    state.discoverProbePendingAddr = '';
    state.discoverProbePendingName = '';
    renderMainKeepingFocus();
  }
}

/** @param {unknown} url */
function webLink(url) {
  const href = safeHref(url);
  return /^https?:\/\//i.test(href) ? href : '';
}

/** The probe banner of the Discover view: progress, or the last result. @returns {Markup} */
export function renderDiscoverProbeBanner() {
  if (state.discoverProbePendingAddr) {
    return html`<section id="discover-probe-banner" class="callout-banner probe-banner is-pending" aria-live="polite"><div class="callout-left"><span class="spinner" aria-hidden="true"></span><div><strong>Probing Device · ${state.discoverProbePendingAddr}</strong><div class="probe-banner-copy">Checking open LAN ports &amp; web services on ${state.discoverProbePendingName}…</div></div></div></section>`;
  }
  const r = state.discoverProbeResult;
  if (!r) return html``;
  const addr = String(state.discoverProbeAddr ?? '');
  const pinned = findPinnedDevice(state.discoverProbeDevice || { addr });
  const title = pinned?.name || r.label || addr;
  const ports = Array.isArray(r.open_ports) ? r.open_ports.map(Number).filter(Number.isFinite) : [];
  const chips = [
    r.vendor ? html`<span class="service-chip">${r.vendor}</span>` : '',
    ...ports.map((p, i) => html`<span class="service-chip mono">${formatProbePortLabel(p, i, r.services, r.vendor, ports)}</span>`),
    r.ssh_open ? html`<span class="service-chip is-ready">SSH Ready</span>` : '',
  ];
  const admin = webLink(r.admin_url);
  const actions = pinned
    ? html`<button type="button" class="btn btn-primary btn-sm" data-open-device="${pinned.id}">Open in Fleet →</button>`
    : html`<button type="button" class="btn btn-primary btn-sm" data-action="pin-probe-result">Add to Fleet</button>${r.ssh_open ? html`<button type="button" class="btn btn-secondary btn-sm" data-action="setup-probe-result">Set Up Agent</button>` : ''}`;
  return html`<section id="discover-probe-banner" class="card probe-banner" aria-label="Probe result">
<div class="probe-banner-head"><div><div class="section-eyebrow">Read-Only Probe Result · ${addr}</div><div class="probe-banner-title">${title}</div></div><button type="button" class="btn btn-ghost btn-xs" data-action="dismiss-probe">Dismiss</button></div>
<p class="probe-banner-copy">${r.suggestion || 'Device probed successfully.'}</p>
<div class="chip-row">${chips}</div>
<div class="probe-banner-actions">${actions}${admin ? html`<a class="btn btn-secondary btn-sm" href="${admin}" target="_blank" rel="noopener noreferrer">Open Admin ↗</a>` : ''}</div>
</section>`;
}

/**
 * The record to add for the probed device: the banner's record completed
 * with what the probe learned.
 * @returns {Rec | null}
 */
export function probedRecord() {
  const r = state.discoverProbeResult;
  if (!r) return null;
  const base = state.discoverProbeDevice || { addr: state.discoverProbeAddr };
  const known = (/** @type {unknown} */ v, /** @type {string[]} */ junk) => (typeof v === 'string' && v && !junk.includes(v) ? v : '');
  return {
    ...base,
    name: base.name || r.label || base.addr,
    vendor: known(r.vendor, ['Unknown']) || base.vendor || '',
    device_type: known(r.device_type, ['network-device']) || base.device_type || 'network-device',
    open_ports: Array.isArray(r.open_ports) ? r.open_ports : Array.isArray(base.open_ports) ? base.open_ports : [],
    services: Array.isArray(r.services) && r.services.length ? r.services : Array.isArray(base.services) ? base.services : [],
    admin_url: typeof r.admin_url === 'string' && r.admin_url ? r.admin_url : base.admin_url || '',
    ai_summary: typeof r.suggestion === 'string' ? r.suggestion : '',
  };
}

// ---------------------------------------------------------------------------
// Adding to the fleet.

/**
 * The body of POST /api/devices that adds a discovered record as an agentless device.
 * @param {Rec} disc
 * @param {string} siteId
 */
export function newDeviceBody(disc, siteId) {
  return {
    name: disc.name || disc.addr,
    addr: disc.addr || '',
    mac: disc.mac || '',
    vendor: disc.vendor || '',
    device_type: disc.device_type || 'network-device',
    site_id: siteId,
    mode: 'agentless',
    status: 'online',
    latency_ms: disc.latency_ms ?? null,
    open_ports: Array.isArray(disc.open_ports) ? disc.open_ports : [],
    services: Array.isArray(disc.services) ? disc.services : [],
    admin_url: disc.admin_url || '',
  };
}

/**
 * Adds a discovered record to the fleet, or opens the fleet device it already is.
 * @param {Rec} disc
 * @param {boolean} [openSetup]
 */
export async function pinDiscoveredDevice(disc, openSetup = false) {
  if (!isPlainObject(disc)) return;
  const pinned = findPinnedDevice(disc);
  if (pinned) {
    hooks.navigate('device-detail', { deviceId: String(pinned.id), detailTab: openSetup ? 'setup' : 'health' });
    return;
  }
  try {
    const reply = await api('/api/devices', { method: 'POST', body: { ...newDeviceBody(disc, suggestSiteForDiscovered(disc)), ai_summary: disc.ai_summary || '' } });
    const device = normalizeDevice(isPlainObject(reply) && isPlainObject(reply.device) ? reply.device : reply);
    if (!device) throw new Error('The server returned no device');
    replaceDevice(device);
    showToast(`Added ${nameOf(device)} to your fleet`, 'calm');
    hooks.renderChrome();
    if (openSetup) hooks.navigate('device-detail', { deviceId: String(device.id), detailTab: 'setup' });
    else renderMainKeepingFocus();
  } catch (err) {
    showToast(`Could not add device: ${formatError(err)}`, 'danger');
  }
}

// ---------------------------------------------------------------------------
// Device actions.

/** @param {Rec} device @param {string} action */
async function runLocally(device, action) {
  if (action === 'ping') {
    const reply = await desktopInvoke('ping_local_host', { addr: String(device.addr ?? '') });
    if (isPlainObject(reply) && reply.ok === true) {
      device.status = reply.reachable ? 'online' : 'offline';
      if (reply.latency_ms !== null && reply.latency_ms !== undefined) device.latency_ms = reply.latency_ms;
    }
    return reply;
  }
  if (action === 'wol') {
    const reply = await desktopInvoke('wol_local_host', { mac: String(device.mac ?? '') });
    if (!isPlainObject(reply) || reply.ok !== true) throw new Error(formatError(isPlainObject(reply) ? reply.error : '', 'Wake-on-LAN failed'));
    return reply;
  }
  const reply = await desktopInvoke('fingerprint_local_host', { addr: String(device.addr ?? ''), name: String(device.name ?? ''), vendor: String(device.vendor ?? '') });
  if (isPlainObject(reply) && reply.ok && Array.isArray(reply.open_ports)) {
    device.open_ports = reply.open_ports;
    if (Array.isArray(reply.services)) device.services = reply.services;
    if (typeof reply.admin_url === 'string') device.admin_url = reply.admin_url;
    if (typeof reply.vendor === 'string' && reply.vendor && reply.vendor !== 'Private / Randomized MAC' && reply.vendor !== 'Unknown') device.vendor = reply.vendor;
  }
  return reply;
}

/**
 * The toast of a finished action.
 * @param {Rec} device
 * @param {string} action
 * @param {Rec} reply
 * @returns {[string, string]} text and tone
 */
export function actionOutcome(device, action, reply) {
  const name = nameOf(device);
  if (action === 'ping') {
    const method = typeof reply.method === 'string' && reply.method ? reply.method : '';
    const note = method && method !== 'icmp' ? ` (${method.toUpperCase()})` : '';
    if (reply.reachable === false) return [String(reply.error || reply.detail || `${name} did not respond to ping`), 'amber'];
    const latency = Number(reply.latency_ms);
    const time = reply.latency_ms !== null && reply.latency_ms !== undefined && Number.isFinite(latency) ? `${latency.toFixed(1)} ms` : 'LAN time';
    return [`${name} responded in ${time}${note}`, 'calm'];
  }
  if (reply.detail) return [String(reply.detail), 'calm'];
  if (action === 'wol') return [`Wake-on-LAN magic packet sent to ${device.mac}`, 'calm'];
  if (action === 'peek') return [`Quillview updated for ${name}`, 'calm'];
  if (action === 'simulate_freeze') return [`${name} auto-healed cleanly`, 'calm'];
  return [`${action} completed on ${name}`, 'calm'];
}

/**
 * Runs an action that needs no confirmation.
 * @param {Rec} device
 * @param {string} action
 * @param {Rec} [extraBody]
 */
export async function executeDeviceAction(device, action, extraBody = {}) {
  if (!isPlainObject(device) || !action) return;
  const id = String(device.id ?? '');
  try {
    const overlay = /** @type {Record<string, {title: string, sub: string}>} */ (ACTION_OVERLAYS)[action];
    if (overlay) {
      state.peekOverlay = { deviceId: id, title: overlay.title, sub: overlay.sub };
      renderMain();
      hooks.syncPeekLightbox();
    }
    if (action === 'ping') state.lastLocalPing = { deviceId: id, at: Date.now() };
    /** @type {Rec} */
    let reply;
    if (usesLocalRoute(device, action)) {
      const r = await runLocally(device, action);
      reply = isPlainObject(r) ? r : {};
    } else {
      const r = await api(`/api/devices/${pathId(id)}/action`, { method: 'POST', body: actionBody(action, extraBody) });
      reply = isPlainObject(r) ? r : {};
      const updated = isPlainObject(reply.device) ? normalizeDevice(reply.device) : null;
      if (updated) replaceDevice(updated);
      else await refreshCore();
      // A refusal is no success, whatever texts the reply carries.
      if (reply.ok === false && action !== 'ping') throw new Error(formatError(reply.error || reply.detail, 'The device refused the action'));
    }
    const [text, tone] = actionOutcome(device, action, reply);
    showToast(text, tone);
  } catch (err) {
    showToast(`${action} failed: ${formatError(err)}`, 'danger');
  } finally {
    state.peekOverlay = null;
    hooks.renderChrome();
    renderMainKeepingFocus();
    hooks.syncPeekLightbox();
  }
}

/** @param {Rec} device @param {string} action @param {string} key @param {string} fallback @param {string} failure */
async function updateAgent(device, action, key, fallback, failure) {
  try {
    const reply = await api(`/api/devices/${pathId(device.id)}/action`, { method: 'POST', body: { action: 'update_agent' } });
    const r = isPlainObject(reply) ? reply : {};
    showToast(r.detail || fallback, r.ok === true ? 'calm' : 'danger', { key });
    setTimeout(() => void refreshCore(), AGENT_RELOAD_DELAY_MS);
  } catch (err) {
    showToast(`${failure}: ${formatError(err)}`, 'danger', { key });
  }
}

/** @param {Rec} device */
async function checkAgentUpdate(device) {
  const key = `chk-upd-${device.id}`;
  const name = nameOf(device);
  showToast('Checking for agent updates…', 'calm', { key });
  try {
    const [status, devices] = await Promise.all([api('/api/status'), api('/api/devices')]);
    applyStatusReply(state, status);
    applyDevicesReply(state, devices);
    const latest = String(state.status?.latest_agent_version || DEFAULT_LATEST_AGENT);
    const fresh = state.devices.find((d) => String(d.id) === String(device.id)) || device;
    const current = String(fresh.agent_version || '1.0.0');
    renderMainPreserveFocus();
    showToast(latest !== current ? `Agent v${latest} is available for ${name}.` : `${name} is up to date (v${current}).`, 'calm', { key });
  } catch (err) {
    showToast(`Could not check for updates: ${formatError(err)}`, 'danger', { key });
  }
}

/** @param {Rec} device */
function confirmRemove(device) {
  const name = nameOf(device);
  const id = String(device.id);
  if (isDesktopDurudadazRelay(device) && isFleetDevice(device)) {
    openConfirm({
      title: `Remove ${name} from Managed Fleet?`,
      message: `${name} will stop being monitored for outages, while its Zorerov Idovi stays active in Zorerov Idovis & Desktop Apps until you remove the relay separately.`,
      confirmLabel: 'Remove from Fleet',
      onConfirm: async () => {
        const rules = isPlainObject(device.watchdog_rules) ? device.watchdog_rules : {};
        const reply = await api(`/api/devices/${pathId(id)}`, { method: 'PATCH', body: { watchdog_rules: { ...rules, fleet_monitored: false, alert_on_offline: false } } });
        const updated = normalizeDevice(isPlainObject(reply) && isPlainObject(reply.device) ? reply.device : reply);
        if (updated) replaceDevice(updated);
        showToast(`Removed ${name} from Managed Fleet (Zorerov Idovi kept active)`, 'calm');
        hooks.renderChrome();
        renderMainKeepingFocus();
      },
    });
    return;
  }
  openConfirm({
    title: `Remove ${name}?`,
    message: 'This removes the device from your corvantis fleet list. You can always re-add or re-enroll it later.',
    confirmLabel: 'Remove Device',
    danger: true,
    onConfirm: async () => {
      await api(`/api/devices/${pathId(id)}`, { method: 'DELETE' });
      delete state.terminals[id];
      hooks.disposeInteractiveTerminal(id);
      state.devices = state.devices.filter((d) => String(d.id) !== id);
      showToast(`Removed ${name}`, 'calm');
      hooks.renderChrome();
      if (state.view === 'device-detail' && String(state.selectedDeviceId) === id) hooks.navigate('devices');
      else renderMainKeepingFocus();
    },
  });
}

/**
 * The entry of every device action.
 * @param {Rec} device
 * @param {string} action
 */
export async function runDeviceAction(device, action) {
  if (!isPlainObject(device)) return;
  const name = nameOf(device);
  const latest = String(state.status?.latest_agent_version || DEFAULT_LATEST_AGENT);
  switch (action) {
    case 'edit':
      hooks.openEditDeviceModal(device);
      return;
    case 'delete':
    case 'remote-uninstall':
      if (isManagedAgent(device)) {
        const uninstall = action === 'remote-uninstall' || String(device.status ?? '').toLowerCase() !== 'offline';
        hooks.openDeleteAgentModal(device, { defaultMode: uninstall ? 'uninstall' : 'fleet-only' });
      } else confirmRemove(device);
      return;
    case 'check_agent_update':
      await checkAgentUpdate(device);
      return;
    case 'reinstall_agent':
      openConfirm({
        title: `Reinstall agent on ${name}?`,
        message: `This re-downloads corvantis agent v${latest} and briefly restarts the background service on ${name}. Your device stays enrolled.`,
        confirmLabel: 'Reinstall Agent',
        onConfirm: () => {
          showToast(`Reinstalling corvantis agent on ${name}…`, 'calm', { key: `upd-${device.id}` });
          return updateAgent(device, action, `upd-${device.id}`, `Agent reinstalled on ${name} — reconnecting…`, 'Agent reinstall failed');
        },
      });
      return;
    case 'update_agent':
      showToast(`Updating corvantis agent on ${name}…`, 'calm', { key: `upd-${device.id}` });
      await updateAgent(device, action, `upd-${device.id}`, `Agent updated on ${name} — reconnecting…`, 'Agent update failed');
      return;
    case 'revoke-token':
      openConfirm({
        title: `Revoke credential for ${name}?`,
        message: 'Immediately disconnects this device and invalidates its unique credential. Other devices in your fleet remain unaffected.',
        confirmLabel: 'Revoke Credential',
        danger: true,
        onConfirm: async () => {
          const reply = await api(`/api/devices/${pathId(device.id)}/revoke-token`, { method: 'POST' });
          const updated = isPlainObject(reply) && isPlainObject(reply.device) ? normalizeDevice(reply.device) : null;
          if (updated) replaceDevice(updated);
          showToast(`Revoked credential for ${name}`, 'amber');
          renderMainKeepingFocus();
        },
      });
      return;
    case 'reboot':
      openConfirm({
        title: `Reboot ${name}?`,
        message: 'Sends a graceful reboot command over the corvantis agent. The device will reconnect automatically once back up.',
        confirmLabel: 'Reboot Device',
        danger: true,
        onConfirm: () => executeDeviceAction(device, 'reboot'),
      });
      return;
    default:
      await executeDeviceAction(device, action);
  }
}

/** @param {boolean} openSetup */
function addProbed(openSetup) {
  const record = probedRecord();
  if (record) void pinDiscoveredDevice(record, openSetup);
}

let installed = false;

export function installDeviceActions() {
  if (installed) return;
  installed = true;
  registerActions({
    'dismiss-probe': () => {
      state.discoverProbeResult = null;
      state.discoverProbeAddr = null;
      state.discoverProbeDevice = null;
      renderMainKeepingFocus();
    },
    'pin-probe-result': () => addProbed(false),
    'setup-probe-result': () => addProbed(true),
  });
}

/** The implementations of the page's extension points. */
export const deviceActionHooks = { executeDeviceAction };
