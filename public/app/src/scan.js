// @ts-check
// Network scans: which scanner runs for one request (this computer's native
// scan, the site relays through the server, or both), how their results are
// merged into the discovered list, the outcome toast, and the scans that
// start by themselves (schedule, login, page shown again, network change).
import { state } from './state.js';
import { hooks } from './hooks.js';
import { api, unwrapList } from './api.js';
import { desktopInvoke, isDesktopAppRuntime } from './bridge.js';
import { canScanLocalNetwork, desktopAppLabel } from './env.js';
import { siteNameById } from './devices.js';
import { formatError, isPlainObject } from './text.js';
import { showToast } from './toast.js';
import { AUTO_SCAN_CHOICES, DEFAULT_AUTO_SCAN_MIN, KEYS, storageSet } from './storage.js';
import { recordSite } from './discovered.js';
import { openDesktopPermissionsModal } from './desktop-relay.js';
import { renderMainKeepingFocus, renderMainPreserveFocus } from './router.js';
import { CLICK_STEPS, registerActions, registerClickStep } from './clicks.js';
import { SHELL_STEPS, registerShellBinding } from './shell-listeners.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./state.js').State} State */
/** @typedef {{silent?: boolean, scanAllSites?: boolean}} ScanOptions */

/** Scanner choice that means this computer. */
export const LOCAL_SCANNER = '__local__';
/** Delay of the login scan after the first relay status read, in ms. */
export const LOGIN_SCAN_DELAY_MS = 600;
/** A scan younger than this (with a non-empty list) makes the login scan unnecessary, in ms. */
export const LOGIN_SCAN_FRESH_MS = 120000;
/** Quiet time after the last network change before the scan, in ms. */
export const NETWORK_CHANGE_DEBOUNCE_MS = 4000;

export const NO_SCANNER_TEXT = 'No local scanner connected — open the Desktop App or enable Zorerov Idovi on an enrolled device.';

// ---------------------------------------------------------------------------
// Derived values (pure over the state).

/** Site this computer's scan belongs to. @param {State} [s] */
export function localSiteId(s = state) {
  if (s.desktopRelaySite) return String(s.desktopRelaySite);
  const first = s.sites[0];
  const id = first && first.id !== null && first.id !== undefined ? String(first.id) : '';
  return id || 'home';
}

/** This computer's own relay device id, or "". @param {State} [s] */
export function selfRelayId(s = state) {
  const id = s.desktopRelay && s.desktopRelay.device_id;
  return id === null || id === undefined ? '' : String(id);
}

/** @param {Rec} relay */
export function relaySite(relay) {
  return relay && relay.site_id ? String(relay.site_id) : 'home';
}

/**
 * Active relays other than this computer's own that serve a target: for
 * "all", those away from the local site; else those of the target site.
 * @param {string} target
 * @param {State} [s]
 */
export function remoteRelaysFor(target, s = state) {
  const self = selfRelayId(s);
  const local = localSiteId(s);
  const relays = Array.isArray(s.relays) ? s.relays : [];
  return relays.filter((r) => isPlainObject(r) && !(self && String(r.id) === self) && (target === 'all' ? relaySite(r) !== local : relaySite(r) === target));
}

/** Merge key of a record: "{site}|{addr}". @param {Rec} record */
export function mergeKey(record) {
  const addr = record && record.addr !== null && record.addr !== undefined ? String(record.addr) : '';
  return `${recordSite(record)}|${addr}`;
}

/**
 * The discovered list after a scan: the records of the replaced sites go,
 * the incoming ones join unless their merge key is taken (first one wins);
 * "all" replaces the whole list.
 * @param {Rec[]} existing
 * @param {unknown} incoming
 * @param {string | string[]} replacedSiteIds
 * @returns {Rec[]}
 */
export function mergeDiscoveredDevices(existing, incoming, replacedSiteIds) {
  const list = Array.isArray(incoming) ? incoming : [];
  if (replacedSiteIds === 'all') return list;
  const ids = Array.isArray(replacedSiteIds) ? replacedSiteIds : [replacedSiteIds];
  const drop = new Set(ids.map((id) => (id === null || id === undefined || id === '' ? 'home' : String(id))));
  const kept = (Array.isArray(existing) ? existing : []).filter((r) => !drop.has(recordSite(r)));
  const taken = new Set(kept.map(mergeKey));
  const out = [...kept];
  for (const r of list) {
    if (!isPlainObject(r)) continue;
    const key = mergeKey(r);
    if (taken.has(key)) continue;
    taken.add(key);
    out.push(r);
  }
  return out;
}

/**
 * The relay pill's freshness text.
 * @param {number} [now]
 * @param {State} [s]
 */
export function formatScanFreshness(now = Date.now(), s = state) {
  const auto = s.autoScanIntervalMin > 0 ? `Auto every ${s.autoScanIntervalMin}m` : 'Manual scan';
  if (!s.lastScanAt) return auto;
  const minutes = Math.max(0, Math.round((now - s.lastScanAt) / 60000));
  const ago = minutes < 1 ? 'just now' : minutes < 60 ? `${minutes}m ago` : `${Math.round(minutes / 60)}h ago`;
  return `Scanned ${ago} · ${auto}`;
}

// ---------------------------------------------------------------------------
// One scan.

/** Views that show the discovered list or the scan's state. */
const SCAN_VIEWS = ['discover', 'overview'];

/**
 * Redraws after a scan: the Discover view keeps the field the user is typing
 * in; a view that shows nothing of the scan is left as it is, so a background
 * scan never redraws under the user's hand.
 */
function renderAfterScan() {
  if (state.view === 'discover') renderMainKeepingFocus();
  else if (SCAN_VIEWS.includes(state.view)) renderMainPreserveFocus();
}

/** @param {number} now */
function markScanned(now) {
  state.lastScanAt = now;
  storageSet(KEYS.lastScanAt, String(now));
}

/** @param {unknown} list @param {Rec} extra @returns {Rec[]} */
function tagged(list, extra) {
  return (Array.isArray(list) ? list : []).filter(isPlainObject).map((r) => ({ ...r, site_id: r.site_id || extra.site_id, relay_name: extra.relay_name, source: extra.source }));
}

/** @param {string} target */
function foundWhere(target) {
  return target === 'all' ? 'across all sites' : `at ${siteNameById(target)}`;
}

/**
 * Inside the desktop program: the native scan, the site relays, or both.
 * @param {string} target
 * @param {string} scanner
 * @param {boolean} silent
 * @returns {Promise<boolean>} whether the scan succeeded as a whole
 */
async function runDesktopScan(target, scanner, silent) {
  const local = localSiteId();
  const self = selfRelayId();
  const remote = remoteRelaysFor(target);
  let doLocal;
  let doRemote;
  if (scanner === LOCAL_SCANNER || (scanner && scanner === self)) [doLocal, doRemote] = [true, false];
  else if (scanner) [doLocal, doRemote] = [false, true];
  else [doLocal, doRemote] = [target === 'all' || target === local, remote.length > 0];
  if (!doLocal && !doRemote) {
    showToast(`No active Zorerov Idovi online for ${siteNameById(target)} — enable Zorerov Idovi on a device at that site to scan it.`, 'amber');
    return false;
  }
  /** @type {Rec} */
  const body = { site_id: target, exclude_relay_id: self };
  if (scanner && scanner !== LOCAL_SCANNER) body.relay_id = scanner;
  const [nativeRes, infoRes, remoteRes] = await Promise.allSettled([
    doLocal ? desktopInvoke('scan_local_lan') : Promise.resolve(null),
    doLocal ? (state.desktopInfo ? Promise.resolve(state.desktopInfo) : desktopInvoke('get_durudadaz_info').catch(() => null)) : Promise.resolve(null),
    doRemote ? api('/api/discover/scan', { method: 'POST', body }) : Promise.resolve(null),
  ]);
  if (nativeRes.status === 'rejected') throw nativeRes.reason;
  const info = infoRes.status === 'fulfilled' ? infoRes.value : null;
  if (isPlainObject(info)) state.desktopInfo = info;
  const relayLabel = String(state.desktopInfo?.hostname ?? '').trim() || desktopAppLabel();
  const remoteError = remoteRes.status === 'rejected' ? formatError(remoteRes.reason) : '';
  const reply = remoteRes.status === 'fulfilled' && isPlainObject(remoteRes.value) ? remoteRes.value : {};
  const scanError = typeof reply.scan_error === 'string' ? reply.scan_error.trim() : '';
  const remoteFailed = Boolean(remoteError || scanError);

  const localList = doLocal ? tagged(nativeRes.value, { site_id: local, relay_name: relayLabel, source: 'desktop' }) : [];
  const scanned = [...localList];
  /** @type {string[]} */
  const scannedSites = doLocal ? [local] : [];
  if (Array.isArray(reply.relays)) state.relays = reply.relays;
  if (Array.isArray(reply.site_relays)) state.siteRelays = reply.site_relays;
  const keys = new Set(scanned.map(mergeKey));
  for (const r of unwrapList(reply, 'devices', 'discovered', 'results')) {
    if (!isPlainObject(r) || keys.has(mergeKey(r))) continue;
    keys.add(mergeKey(r));
    scanned.push(r);
  }
  if (Array.isArray(reply.scanned_sites)) {
    for (const id of reply.scanned_sites) if (typeof id === 'string' && id && !scannedSites.includes(id)) scannedSites.push(id);
  } else if (doRemote && target !== 'all' && !scannedSites.includes(target)) scannedSites.push(target);

  if (target === 'all' && doLocal) {
    // A relay that failed leaves its sites' cached records as they were; only
    // this computer's own site takes the fresh local results.
    state.discovered = remoteFailed ? mergeDiscoveredDevices(state.discovered, localList, [local]) : scanned;
  } else if (scannedSites.length && !remoteFailed) {
    state.discovered = mergeDiscoveredDevices(state.discovered, scanned, scannedSites);
  }

  if (doLocal) {
    state.desktopScanRanOnce = true;
    if (localList.length && state.status && state.status.cloud_mode) {
      api('/api/discover/sync', { method: 'POST', body: { site_id: local, relay_device_id: self, relay_name: relayLabel, devices: localList } }).catch(() => {});
    }
  }

  if (!silent) {
    const mac = desktopAppLabel() === 'Mac App';
    const localOnly = doLocal && !doRemote;
    if (remoteFailed) {
      showToast(`Could not scan ${siteNameById(target)}: ${scanError || remoteError}`, 'amber');
    } else if (localOnly && localList.length === 0) {
      showToast('No LAN devices found yet. Check macOS Local Network permission in Permissions settings.', 'amber');
      if (mac) {
        void hooks.refreshDesktopPermissions({ autoPrompt: false }).then(() => {
          if (state.desktopPerms && state.desktopPerms.local_network !== 'granted') openDesktopPermissionsModal();
        });
      }
    } else if (localOnly && mac && localList.length === 1 && !String(localList[0].mac ?? '').trim()) {
      showToast('Found only your router/gateway. Open Permissions or Diagnostics if LAN peers are blocked by macOS.', 'amber');
    } else {
      const relayName = typeof reply.relay_name === 'string' ? reply.relay_name : '';
      const via = localOnly ? ` via ${desktopAppLabel()}` : relayName ? ` via ${relayName}` : '';
      showToast(`Found ${scanned.length} devices ${foundWhere(target)}${via}`, 'calm');
    }
  }
  return !remoteFailed;
}

/**
 * In a browser: the server's relays scan.
 * @param {string} target
 * @param {string} scanner
 * @param {boolean} silent
 * @returns {Promise<boolean>}
 */
async function runServerScan(target, scanner, silent) {
  /** @type {Rec} */
  const body = { site_id: target };
  if (scanner) body.relay_id = scanner;
  const raw = await api('/api/discover/scan', { method: 'POST', body });
  const reply = isPlainObject(raw) ? raw : {};
  if (Array.isArray(reply.relays)) state.relays = reply.relays;
  if (Array.isArray(reply.site_relays)) state.siteRelays = reply.site_relays;
  const scanError = typeof reply.scan_error === 'string' ? reply.scan_error.trim() : '';
  const failed = reply.relay_required === true || Boolean(scanError);
  const scanned = unwrapList(reply, 'devices', 'discovered', 'results').filter(isPlainObject);
  // A refused or failed scan brought no news of the site: its cached records
  // stay. When the server names the sites it reached, the sites it could not
  // reach keep theirs in an all-sites scan too.
  if (!failed) {
    const reached = Array.isArray(reply.scanned_sites) ? reply.scanned_sites.filter((id) => typeof id === 'string' && id) : null;
    state.discovered = Array.isArray(reply.all_devices)
      ? reply.all_devices.filter(isPlainObject)
      : mergeDiscoveredDevices(state.discovered, scanned, target === 'all' ? reached ?? 'all' : [target]);
  }
  if (!silent) {
    if (reply.relay_required === true) {
      showToast('No Zorerov Idovi online — use the Desktop App or enable Zorerov Idovi on an enrolled device to scan your LAN.', 'amber');
    } else if (scanError) {
      showToast(`Scan failed for ${siteNameById(target)}: ${scanError}`, 'amber');
    } else {
      const where = target === 'all' ? 'on your network' : `at ${siteNameById(target)}`;
      const name = reply.via_relay || reply.relay_name;
      showToast(`Found ${scanned.length} devices ${where}${name ? ` via ${name}` : ''}`, 'calm');
    }
  }
  return !failed;
}

/**
 * The one entry of every scan. Never throws.
 * @param {boolean} [goToDiscover]
 * @param {ScanOptions} [opts]
 */
export async function runNetworkScan(goToDiscover = false, opts = {}) {
  const silent = Boolean(opts && opts.silent);
  const allSites = Boolean(opts && opts.scanAllSites);
  if (goToDiscover) hooks.navigate('discover');
  if (!canScanLocalNetwork()) {
    if (!silent) showToast(NO_SCANNER_TEXT, 'amber');
    hooks.renderChrome();
    renderAfterScan();
    return;
  }
  state.discoverScanning = true;
  if (!silent || state.view === 'discover') renderMainKeepingFocus();
  const target = allSites ? 'all' : state.discoverScanSite || 'all';
  const scanner = allSites ? '' : String(state.discoverRelayId || '');
  try {
    const ok = isDesktopAppRuntime() ? await runDesktopScan(target, scanner, silent) : await runServerScan(target, scanner, silent);
    if (ok) markScanned(Date.now());
  } catch (err) {
    if (!silent) showToast(`Scan failed: ${formatError(err)}`, 'danger');
  } finally {
    state.discoverScanning = false;
    hooks.renderChrome();
    renderAfterScan();
  }
}

// ---------------------------------------------------------------------------
// Scans that start by themselves.

const AUTO_OPTS = Object.freeze({ silent: true, scanAllSites: true });

function autoScan() {
  return runNetworkScan(false, AUTO_OPTS);
}

/** Restarts the schedule from the current interval. */
export function scheduleAutoScan() {
  if (state.autoScanTimer) clearInterval(state.autoScanTimer);
  state.autoScanTimer = null;
  const minutes = state.autoScanIntervalMin;
  if (!(minutes > 0)) return;
  state.autoScanTimer = setInterval(() => {
    if (state.discoverScanning || !canScanLocalNetwork()) return;
    if (!isDesktopAppRuntime() && typeof document !== 'undefined' && document.hidden) return;
    void autoScan();
  }, minutes * 60000);
}

/**
 * A new interval in minutes (anything but 0, 5, 15 or 30 reads as 15); with
 * `persistBackend` also the workspace setting.
 * @param {unknown} minutes
 * @param {boolean} [persistBackend]
 */
export function applyAutoScanInterval(minutes, persistBackend = true) {
  const text = String(minutes ?? '').trim();
  const n = AUTO_SCAN_CHOICES.includes(text) ? Number(text) : DEFAULT_AUTO_SCAN_MIN;
  state.autoScanIntervalMin = n;
  storageSet(KEYS.autoScanMin, String(n));
  scheduleAutoScan();
  if (persistBackend) {
    state.settings = { ...state.settings, auto_scan_interval_min: String(n) };
    api('/api/settings', { method: 'PATCH', body: { auto_scan_interval_min: String(n) } }).catch(() => {});
  }
  renderMainPreserveFocus();
}

let loginScanDone = false;

/** The scan after login, at most once per page load. */
export function maybeRunLoginAutoScan() {
  if (loginScanDone) return;
  loginScanDone = true;
  if (!(state.autoScanIntervalMin > 0) || !canScanLocalNetwork() || state.discoverScanning) return;
  if (Date.now() - state.lastScanAt < LOGIN_SCAN_FRESH_MS && state.discovered.length > 0) return;
  setTimeout(() => {
    if (!state.discoverScanning && canScanLocalNetwork()) void autoScan();
  }, LOGIN_SCAN_DELAY_MS);
}

/** The page became visible: scan when the last one is older than the interval. */
export function onPageShown() {
  const minutes = state.autoScanIntervalMin;
  if (!(minutes > 0) || state.discoverScanning || !canScanLocalNetwork()) return;
  if (Date.now() - state.lastScanAt >= minutes * 60000) void autoScan();
}

/** @type {ReturnType<typeof setTimeout> | null} */
let networkChangeTimer = null;

/** The desktop reported a new network: scan once it has settled. */
export function onNetworkChanged() {
  if (!(state.autoScanIntervalMin > 0)) return;
  if (networkChangeTimer) clearTimeout(networkChangeTimer);
  networkChangeTimer = setTimeout(() => {
    networkChangeTimer = null;
    if (canScanLocalNetwork() && !state.discoverScanning) void autoScan();
  }, NETWORK_CHANGE_DEBOUNCE_MS);
}

/** @type {import('./clicks.js').ClickStep} */
function autoScanChoiceStep(_event, target) {
  const value = target ? target.getAttribute('data-set-auto-scan') : null;
  if (value === null) return false;
  applyAutoScanInterval(value, true);
  const n = state.autoScanIntervalMin;
  showToast(n > 0 ? `Auto-scan set to every ${n} minutes` : 'Auto-scan set to manual', 'calm');
  return true;
}

let installed = false;

/** Registers the scan actions, the interval choice and the page-shown trigger. */
export function installScans() {
  if (installed) return;
  installed = true;
  registerActions({
    'scan-and-discover': () => void runNetworkScan(true),
    'rescan-network': () => void runNetworkScan(false),
  });
  registerClickStep(CLICK_STEPS.discover, autoScanChoiceStep);
  registerShellBinding(SHELL_STEPS.windowTriggers, () => {
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible') onPageShown();
    });
  });
}

/** The implementations of the page's extension points. */
export const scanHooks = { runNetworkScan, scheduleAutoScan, maybeRunLoginAutoScan, onNetworkChanged };
