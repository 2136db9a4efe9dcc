// @ts-check
// The page's side of the desktop relay, the permissions record and the
// diagnostics report: keeps `state.desktopRelay` and `state.desktopInfo` in
// step with the native side, starts and stops the relay, and draws the
// permissions and diagnostics dialogs. Outside the desktop shell every entry
// returns at once.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { byId } from './dom.js';
import { html, markupText } from './html.js';
import { api } from './api.js';
import { KEYS, storageGet, storageSet } from './storage.js';
import { showToast } from './toast.js';
import { copyText } from './clipboard.js';
import { formatError, isPlainObject } from './text.js';
import { canListen, desktopInvoke, desktopListen, isDesktopAppRuntime } from './bridge.js';
import { desktopAppLabel } from './env.js';
import { formatPrettyOs } from './format.js';
import { refreshCore } from './data.js';
import { renderMainPreserveFocus } from './router.js';
import { closeModal, isModalOpen, openModal } from './dialogs.js';
import { registerActions } from './clicks.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */

/** Status poll while the relay connects, in ms. */
export const RELAY_POLL_MS = 2000;
/** Wait after a start before the status is read again, in ms. */
const RELAY_SETTLE_MS = 700;
/** Quiet time after a window focus before the permissions are re-read, in ms. */
const PERMS_FOCUS_SETTLE_MS = 250;
/** Log entries a copied diagnostics report keeps (the latest). */
export const REPORT_LOG_LIMIT = 80;
/** Lifetime of the enrollment token a relay start mints, in seconds. */
const RELAY_TOKEN_TTL_SEC = 3600;
const RELAY_TOKEN_LABEL = 'Zaredez Ovivedade Rizuv';

/** Members of the native relay status record; nothing else of a reply is kept. */
const RELAY_MEMBERS = ['running', 'connected', 'server_url', 'site_id', 'device_id', 'device_name', 'last_error'];

/**
 * Merges a relay status record member by member and ends a pending toggle.
 * @param {unknown} reply
 */
export function mergeRelayStatus(reply) {
  if (!isPlainObject(reply)) return;
  const next = { ...state.desktopRelay };
  for (const k of RELAY_MEMBERS) if (k in reply) next[k] = reply[k];
  next.busy = false;
  state.desktopRelay = next;
}

const VIEWS_SHOWING_RELAY = ['settings', 'discover', 'overview'];

/** @param {boolean} wasConnected */
function afterRelayChange(wasConnected) {
  if (!wasConnected && state.desktopRelay.connected === true) {
    refreshCore().catch((err) => console.error('core refresh failed', err));
  } else if (VIEWS_SHOWING_RELAY.includes(state.view)) {
    renderMainPreserveFocus();
  }
}

/** Keeps one 2 s status poll while the relay runs and has not connected yet. */
export function syncDesktopRelayPolling() {
  const wanted = isDesktopAppRuntime() && state.desktopRelay.running === true && state.desktopRelay.connected !== true;
  if (wanted && !state.desktopRelayPollTimer) {
    const timer = setInterval(() => {
      if (state.desktopRelay.running !== true || state.desktopRelay.connected === true) {
        clearInterval(timer);
        if (state.desktopRelayPollTimer === timer) state.desktopRelayPollTimer = null;
        return;
      }
      void refreshDesktopRelayStatus();
    }, RELAY_POLL_MS);
    state.desktopRelayPollTimer = timer;
  } else if (!wanted && state.desktopRelayPollTimer) {
    clearInterval(state.desktopRelayPollTimer);
    state.desktopRelayPollTimer = null;
  }
}

/** Reads the relay status and the companion info together. */
export async function refreshDesktopRelayStatus() {
  if (!isDesktopAppRuntime()) return;
  bindDesktopRelayEvents();
  try {
    if (!state.desktopInfo && state.desktopInfoState === 'idle') state.desktopInfoState = 'loading';
    const wasConnected = state.desktopRelay.connected === true;
    const [relay, info] = await Promise.allSettled([desktopInvoke('get_relay_status'), desktopInvoke('get_durudadaz_info')]);
    if (relay.status === 'fulfilled') mergeRelayStatus(relay.value);
    if (info.status === 'fulfilled') {
      if (isPlainObject(info.value)) {
        state.desktopInfo = info.value;
        state.desktopInfoState = 'ready';
        state.desktopInfoError = '';
      }
    } else {
      state.desktopInfoState = 'error';
      state.desktopInfoError = formatError(info.reason, 'Desktop IPC rejected');
    }
    syncDesktopRelayPolling();
    hooks.updateHostStatusRow();
    afterRelayChange(wasConnected);
  } catch (err) {
    state.desktopInfoState = 'error';
    state.desktopInfoError = formatError(err, 'Desktop IPC unavailable');
    syncDesktopRelayPolling();
    hooks.updateHostStatusRow();
  }
}

/** @type {ReturnType<typeof setTimeout> | null} */
let permsFocusTimer = null;

/** Installs the relay and permission listeners once per page life. */
export function bindDesktopRelayEvents() {
  if (state.desktopRelayListenerBound || !isDesktopAppRuntime() || !canListen()) return;
  state.desktopRelayListenerBound = true;
  const reread = () => {
    void refreshDesktopPermissions({ autoPrompt: false });
    void refreshDesktopRelayStatus();
  };
  void desktopListen('permissions-changed', reread);
  if (!state.desktopPermsFocusBound) {
    state.desktopPermsFocusBound = true;
    window.addEventListener('focus', () => {
      if (!isDesktopAppRuntime() || !isModalOpen('desktop-permissions-modal')) return;
      if (permsFocusTimer) clearTimeout(permsFocusTimer);
      permsFocusTimer = setTimeout(() => {
        permsFocusTimer = null;
        reread();
      }, PERMS_FOCUS_SETTLE_MS);
    });
  }
  void desktopListen('relay-status', (payload) => {
    if (!isPlainObject(payload)) return;
    const wasConnected = state.desktopRelay.connected === true;
    mergeRelayStatus(payload);
    syncDesktopRelayPolling();
    hooks.updateHostStatusRow();
    afterRelayChange(wasConnected);
  });
}

/**
 * The site a relay start serves.
 * @param {string} siteId the site asked for ("" for none)
 */
export function relaySiteFor(siteId) {
  const given = String(siteId ?? '').trim();
  if (given) {
    state.desktopRelaySite = given;
    return given;
  }
  if (state.desktopRelaySite) return state.desktopRelaySite;
  if (state.sites.length && state.sites[0].id !== undefined && state.sites[0].id !== null) return String(state.sites[0].id);
  return 'home';
}

/**
 * Starts the relay for a site, or stops a running one. The enrollment token
 * is minted for this call and lives only in it: it is passed to the native
 * side and kept nowhere in the page.
 * @param {string} [siteId]
 */
export async function toggleDesktopRelay(siteId = '') {
  if (!isDesktopAppRuntime() || state.desktopRelay.busy) return;
  state.desktopRelay = { ...state.desktopRelay, busy: true };
  renderMainPreserveFocus();
  try {
    if (state.desktopRelay.running === true) {
      mergeRelayStatus(await desktopInvoke('stop_site_relay'));
      syncDesktopRelayPolling();
      showToast('Zorerov Idovi stopped on this computer', 'calm');
    } else {
      const minted = await api('/api/enroll-tokens', { method: 'POST', body: { label: RELAY_TOKEN_LABEL, ttl_sec: RELAY_TOKEN_TTL_SEC } });
      const token = isPlainObject(minted) && typeof minted.token === 'string' ? minted.token : '';
      if (!token) throw new Error('The server minted no enrollment token');
      const site = relaySiteFor(siteId);
      /** @type {Rec} */
      let info;
      try {
        info = await desktopInvoke('get_durudadaz_info');
      } catch {
        info = state.desktopInfo || {};
      }
      if (isPlainObject(info) && 'lan_ip' in info) {
        state.desktopInfo = info;
        state.desktopInfoState = 'ready';
        state.desktopInfoError = '';
      }
      const hostname = isPlainObject(info) && typeof info.hostname === 'string' ? info.hostname.trim() : '';
      const reply = await desktopInvoke('start_site_relay', {
        serverUrl: String(state.status?.server_url || '') || location.origin,
        enrollToken: token,
        siteId: site,
        deviceName: hostname || desktopAppLabel(),
      });
      mergeRelayStatus(reply);
      syncDesktopRelayPolling();
      showToast('Zorerov Idovi started on this computer', 'calm');
      setTimeout(() => void refreshDesktopRelayStatus(), RELAY_SETTLE_MS);
    }
  } catch (err) {
    state.desktopRelay = { ...state.desktopRelay, busy: false };
    syncDesktopRelayPolling();
    showToast(`Desktop Zorerov Idovi failed: ${formatError(err)}`, 'danger');
  } finally {
    hooks.updateHostStatusRow();
    renderMainPreserveFocus();
  }
}

// ---------------------------------------------------------------------------
// Permissions.

/**
 * Reads the permissions record; with `autoPrompt`, the first load may open
 * the dialog once on macOS when access is missing.
 * @param {{autoPrompt?: boolean}} [opts]
 * @returns {Promise<Rec | null>}
 */
export async function refreshDesktopPermissions({ autoPrompt = false } = {}) {
  if (!isDesktopAppRuntime()) return null;
  let perms;
  try {
    perms = await desktopInvoke('get_permissions_status');
  } catch {
    return null;
  }
  if (!isPlainObject(perms)) return null;
  state.desktopPerms = perms;
  const ssid = typeof perms.ssid === 'string' ? perms.ssid.trim() : '';
  if (ssid && state.desktopInfo) state.desktopInfo = { ...state.desktopInfo, network_name: ssid, ssid_redacted: false };
  hooks.updateHostStatusRow();
  if (isModalOpen('desktop-permissions-modal')) renderDesktopPermissionsModal();
  if (autoPrompt && !state.desktopPermsPrompted && perms.platform === 'macos') {
    const missing = perms.local_network !== 'granted' || perms.location !== 'authorized';
    if (storageGet(KEYS.macPermsDismissed) !== '1' && missing) {
      state.desktopPermsPrompted = true;
      openDesktopPermissionsModal();
    }
  }
  return perms;
}

/**
 * The pill of one permission's state.
 * @param {unknown} value
 * @param {'local_network' | 'location' | 'notifications'} kind
 * @returns {Markup}
 */
export function permBadgeHtml(value, kind) {
  const v = String(value ?? '');
  /** @type {[string, string]} */
  let pill;
  if (kind === 'local_network') {
    pill =
      v === 'granted'
        ? ['pill-emerald', 'Allowed']
        : v === 'socket_blocked'
          ? ['pill-amber', 'LAN Sockets Blocked']
          : v === 'denied'
            ? ['pill-danger', 'Blocked in Settings']
            : ['pill-amber', 'Permission Needed'];
  } else {
    pill =
      v === 'authorized' || v === 'not_needed'
        ? ['pill-emerald', 'Allowed']
        : v === 'denied' || v === 'restricted' || v === 'disabled'
          ? ['pill-amber', 'Blocked / Off']
          : ['pill-neutral', 'Not Enabled'];
  }
  return html`<span class="pill ${pill[0]}">${pill[1]}</span>`;
}

/** @param {unknown} v */
const isAllowed = (v) => v === 'authorized' || v === 'not_needed';

export function renderDesktopPermissionsModal() {
  const body = byId('desktop-permissions-modal-body');
  if (!body) return;
  const p = state.desktopPerms || {};
  const ln = String(p.local_network ?? 'unknown');
  const loc = String(p.location ?? 'not_determined');
  const notif = String(p.notifications ?? '');
  const busy = state.desktopPermsBusy;
  const lnGranted = ln === 'granted';
  const blocked = ln === 'socket_blocked';
  /** @param {string} title @param {Markup} pill @param {Markup} desc @param {Markup} buttons @param {boolean} granted */
  const card = (title, pill, desc, buttons, granted) =>
    html`<div class="perm-card${granted ? ' is-granted' : ''}"><div class="perm-card-head"><span class="perm-card-title">${title}</span>${pill}</div><p class="perm-card-desc">${desc}</p><div class="perm-card-actions">${buttons}</div></div>`;
  const lnDesc = blocked
    ? html`macOS allowed Bonjour discovery, but is currently blocking direct IPv4 LAN sockets (<code>No route to host</code>) — this commonly happens after replacing an app binary on macOS Sequoia. <strong>How to fix:</strong> Click <strong>Open System Settings</strong> below, open <strong>Privacy &amp; Security → Local Network</strong>, switch corvantis <strong>OFF</strong>, wait 2 seconds, switch it back <strong>ON</strong>, then completely quit (⌘Q) and reopen corvantis.`
    : html`Required by macOS to scan your subnet, read Bonjour/mDNS devices (Apple TV, NAS, Raspberry Pi), and send Wake-on-LAN packets. <em>If you just updated corvantis and the toggle is already on, switch it OFF and back ON once.</em>`;
  const cards = [
    card(
      '1. Local Network Access',
      permBadgeHtml(ln, 'local_network'),
      lnDesc,
      html`${!lnGranted && !blocked ? html`<button type="button" class="btn btn-primary btn-sm" data-action="perm-request-local-network"${busy ? html` disabled` : ''}>Allow Local Network</button>` : ''}<button type="button" class="btn ${blocked ? 'btn-primary' : 'btn-secondary'} btn-sm" data-action="perm-open-settings" data-section="local_network">Open System Settings</button>`,
      lnGranted,
    ),
    card(
      '2. Wi-Fi Network Name (Location Services)',
      permBadgeHtml(loc, 'location'),
      html`Optional — macOS hides your Wi-Fi SSID name unless Location Services is allowed for corvantis. <em>If you just updated corvantis and it was already checked, toggle corvantis OFF and back ON in Location Services, then click Refresh Status.</em>`,
      html`${!isAllowed(loc) ? html`<button type="button" class="btn btn-primary btn-sm" data-action="perm-request-location"${busy ? html` disabled` : ''}>Enable Wi-Fi Name Access</button>` : ''}<button type="button" class="btn btn-secondary btn-sm" data-action="perm-open-settings" data-section="location">Open Location Settings</button>`,
      isAllowed(loc),
    ),
  ];
  if (p.platform === 'macos' && notif && notif !== 'unavailable') {
    cards.push(
      card(
        '3. Desktop Notifications',
        permBadgeHtml(notif, 'notifications'),
        html`Optional — receive native macOS banners when a device goes offline, comes back online, or triggers a health alert (even when corvantis is closed to the menu bar).`,
        html`${!isAllowed(notif) ? html`<button type="button" class="btn btn-primary btn-sm" data-action="perm-request-notifications"${busy ? html` disabled` : ''}>Allow Notifications</button>` : ''}<button type="button" class="btn btn-secondary btn-sm" data-action="perm-open-settings" data-section="notifications">Open Notification Settings</button>`,
        isAllowed(notif),
      ),
    );
  }
  body.innerHTML = markupText(
    html`<div class="perm-card-list">${cards}</div><div class="perm-footer"><div class="perm-footer-left"><button type="button" class="btn btn-secondary btn-sm" data-action="perm-refresh"${busy ? html` disabled` : ''}>Refresh Status</button><button type="button" class="btn btn-ghost btn-sm" data-action="open-desktop-diagnostics">Diagnostics &amp; Logs…</button></div><button type="button" class="btn btn-primary btn-sm" data-action="perm-continue">Done</button></div>`,
  );
}

export function openDesktopPermissionsModal() {
  renderDesktopPermissionsModal();
  openModal('desktop-permissions-modal');
  if (isDesktopAppRuntime() && !state.desktopPerms) void refreshDesktopPermissions({ autoPrompt: false });
}

/**
 * Runs one permission action with the dialog's buttons held, then re-reads.
 * @param {() => Promise<void>} work
 */
async function withPermsBusy(work) {
  state.desktopPermsBusy = true;
  renderDesktopPermissionsModal();
  try {
    await work();
  } finally {
    state.desktopPermsBusy = false;
    renderDesktopPermissionsModal();
  }
}

/** @param {unknown} reply */
function adoptPermissions(reply) {
  if (isPlainObject(reply) && isPlainObject(reply.permissions)) state.desktopPerms = reply.permissions;
}

function requestLocalNetwork() {
  return withPermsBusy(async () => {
    try {
      adoptPermissions(await desktopInvoke('request_local_network_permission'));
    } catch (err) {
      showToast(formatError(err, 'Could not request Local Network access'), 'amber');
    }
    await refreshDesktopPermissions({ autoPrompt: false });
  });
}

function requestLocation() {
  return withPermsBusy(async () => {
    try {
      const reply = await desktopInvoke('request_location_permission');
      adoptPermissions(reply);
      const r = isPlainObject(reply) ? reply : {};
      const outcome = r.state ?? (isPlainObject(r.permissions) ? r.permissions.location : undefined);
      if (outcome === 'authorized') showToast('Wi-Fi network name access enabled', 'calm');
      else if (r.opened_settings === true) showToast('Opened Location Services Settings — toggle corvantis ON (or OFF then ON if already listed).', 'amber');
      else if (r.prompt_shown !== true) {
        desktopInvoke('open_privacy_settings', { section: 'location' }).catch(() => {});
        showToast('macOS did not show a popup (common after an update) — opened Location Services Settings. Toggle corvantis ON (or OFF then ON).', 'amber');
      }
    } catch (err) {
      showToast(formatError(err, 'Could not request Location Services'), 'amber');
    }
    await refreshDesktopRelayStatus();
    await refreshDesktopPermissions({ autoPrompt: false });
  });
}

function requestNotifications() {
  return withPermsBusy(async () => {
    try {
      const reply = await desktopInvoke('request_notification_permission');
      adoptPermissions(reply);
      if (isPlainObject(reply) && reply.state === 'authorized') {
        try {
          const saved = await api('/api/settings', { method: 'PATCH', body: { desktop_notifications: true } });
          state.settings = isPlainObject(saved) && isPlainObject(saved.settings) ? saved.settings : isPlainObject(saved) ? saved : state.settings;
          showToast('Desktop notifications enabled', 'calm');
        } catch {
          /* the setting stays as it was */
        }
      }
    } catch (err) {
      showToast(formatError(err, 'Could not request notification permission'), 'amber');
    }
    await refreshDesktopPermissions({ autoPrompt: false });
  });
}

/** @param {Element} target */
function openPrivacySettings(target) {
  const section = target.getAttribute('data-section') || 'privacy';
  desktopInvoke('open_privacy_settings', { section }).catch((err) => showToast(formatError(err, 'Could not open System Settings'), 'amber'));
}

function refreshPermissionsNow() {
  return withPermsBusy(async () => {
    await Promise.allSettled([refreshDesktopRelayStatus(), refreshDesktopPermissions({ autoPrompt: false })]);
  });
}

// ---------------------------------------------------------------------------
// Diagnostics.

export function openDesktopDiagnosticsModal() {
  renderDesktopDiagnosticsModal();
  openModal('desktop-diagnostics-modal');
  if (isDesktopAppRuntime()) void refreshDesktopDiagnostics();
}

/** @returns {Promise<Rec | null>} */
export async function refreshDesktopDiagnostics() {
  if (!isDesktopAppRuntime()) return null;
  state.desktopDiagBusy = true;
  renderDesktopDiagnosticsModal();
  try {
    const report = await desktopInvoke('get_durudadaz_diagnostics');
    state.desktopDiag = isPlainObject(report) ? report : { error: 'Failed to read companion diagnostics (update to v0.1.3+)' };
  } catch (err) {
    state.desktopDiag = { error: formatError(err, 'Failed to read companion diagnostics (update to v0.1.3+)') };
  } finally {
    state.desktopDiagBusy = false;
    renderDesktopDiagnosticsModal();
  }
  return state.desktopDiag;
}

const REPORT_MEMBERS = ['app', 'version', 'os', 'arch', 'uptime_sec', 'executable_path', 'translocated', 'log_file_path', 'network', 'permissions', 'last_scan', 'relay', 'relay_trace'];

/**
 * The report as JSON text for support: the report's members in a fixed
 * order, the capture time and origin, and the latest 80 log entries.
 * @param {unknown} report
 * @param {{now?: Date, origin?: string}} [opts]
 */
export function buildDiagnosticsReportText(report, { now = new Date(), origin = typeof location !== 'undefined' ? location.origin : '' } = {}) {
  if (!isPlainObject(report)) return 'No diagnostics collected yet.';
  /** @type {Rec} */
  const out = { captured_at: now.toISOString(), origin };
  for (const k of REPORT_MEMBERS) if (k in report) out[k] = report[k];
  out.logs = Array.isArray(report.logs) ? report.logs.slice(-REPORT_LOG_LIMIT) : [];
  return JSON.stringify(out, null, 2);
}

/** @param {unknown} v @param {string} fallback */
const orText = (v, fallback) => (v === undefined || v === null || v === '' ? fallback : String(v));

/**
 * The four cards of a report, as label and value rows. Pure.
 * @param {Rec} d
 * @returns {Array<{title: string, rows: Array<[string, string]>, empty?: string}>}
 */
export function diagnosticsCards(d) {
  const net = isPlainObject(d.network) ? d.network : {};
  const perms = isPlainObject(d.permissions) ? d.permissions : {};
  const wifi = isPlainObject(perms.wifi_debug) ? perms.wifi_debug : {};
  const scan = isPlainObject(d.last_scan) ? d.last_scan : null;
  const relay = isPlainObject(d.relay) ? d.relay : {};
  const trace = isPlainObject(d.relay_trace) ? d.relay_trace : {};
  const os = [d.os, d.arch].filter((x) => x !== undefined && x !== null && x !== '').join(' ');
  const platform = formatPrettyOs(os) || [d.os, d.arch].filter(Boolean).join('/');
  const cards = [
    {
      title: 'App & Network',
      rows: /** @type {Array<[string, string]>} */ ([
        ['Version', `v${orText(d.version, '?')}${platform ? ` (${platform})` : ''}`],
        ['LAN IP / GW', `${orText(net.lan_ip, '—')} / ${orText(net.gateway, '—')}`],
        ['Detected Net', orText(net.network_name, '—')],
        ['Translocated', d.translocated === true ? 'YES (move to /Applications)' : 'No'],
      ]),
    },
    {
      title: 'macOS Permissions',
      rows: /** @type {Array<[string, string]>} */ ([
        ['Local Network', `${orText(perms.local_network, 'unknown')} (nw=${orText(perms.nw_error_code, '0')})`],
        ['Location Auth', `${orText(perms.location, 'unknown')} (code=${orText(wifi.location_auth_code, '?')})`],
        ['CoreWLAN Iface', `${orText(wifi.cw_iface, 'none')} (ssid=${wifi.cw_ssid_present ? 'yes' : 'no'})`],
        ['Global Loc Svcs', wifi.location_services_enabled === false ? 'Off' : 'On'],
      ]),
    },
    scan
      ? {
          title: 'Last LAN Scan',
          rows: /** @type {Array<[string, string]>} */ ([
            ['ARP Table', `${orText(scan.arp_parsed_count, '0')} parsed / ${orText(scan.arp_raw_lines, '0')} lines (exit=${orText(scan.arp_exit_code, 'err')})`],
            ['Ping / mDNS / Serial', `${orText(scan.warmup_reachable_count, '0')} ping / ${orText(scan.mdns_count, '0')} mDNS / ${orText(scan.serial_count, '0')} ser`],
            ['Peer Blocks', `eperm=${orText(scan.warmup_eperm_count, '0')}, unreach=${orText(scan.warmup_ehostunreach_count, '0')}`],
            ['Total Found', `${orText(scan.total_hosts, '0')} hosts`],
          ]),
        }
      : { title: 'Last LAN Scan', rows: [], empty: 'No scan executed yet in this session.' },
    {
      title: 'Zorerov Idovi Tunnel',
      rows: /** @type {Array<[string, string]>} */ ([
        ['State', relay.connected ? 'Connected' : relay.running ? 'Running (Connecting)' : 'Stopped'],
        ['Stage / Tries', `${orText(trace.last_stage, 'idle')} (#${orText(trace.connect_attempts, '0')})`],
        ['Server', orText(relay.server_url, '—')],
        ['Last Error', orText(relay.last_error, '') || orText(trace.last_error, 'None')],
      ]),
    },
  ];
  return cards;
}

/**
 * The log box's text: one line per entry.
 * @param {unknown} logs
 */
export function diagnosticsLogText(logs) {
  if (!Array.isArray(logs) || !logs.length) return 'No runtime events logged yet. Run Rescan Network or Enable Zorerov Idovi to capture trace lines.';
  return logs
    .filter(isPlainObject)
    .map((e) => `[+${orText(e.uptime_sec, '0')}s] [${orText(e.level, '')}] [${orText(e.category, '')}] ${orText(e.msg, '')}`)
    .join('\n');
}

/**
 * Draws the diagnostics dialog. Everything of the native report is shown as
 * text: it passes through the escaping template and never becomes markup.
 */
export function renderDesktopDiagnosticsModal() {
  const body = byId('desktop-diagnostics-modal-body');
  if (!body) return;
  const d = state.desktopDiag;
  const busy = state.desktopDiagBusy;
  if (!d) {
    body.innerHTML = markupText(html`<div class="diag-loading">Loading companion diagnostics…</div>`);
    return;
  }
  const footer = html`<div class="diag-footer"><div class="diag-footer-left"><button type="button" class="btn btn-secondary btn-sm" data-action="diag-refresh"${busy ? html` disabled` : ''}>Refresh</button><button type="button" class="btn btn-ghost btn-sm" data-action="diag-clear"${busy ? html` disabled` : ''}>Clear Logs</button></div><button type="button" class="btn btn-primary btn-sm" data-action="diag-copy">Copy Diagnostics Report</button></div>`;
  if (typeof d.error === 'string' || d.error) {
    body.innerHTML = markupText(html`<div class="diag-callout is-warning" role="alert">${orText(d.error, 'Diagnostics unavailable')}</div>${footer}`);
    return;
  }
  const translocated =
    d.translocated === true
      ? html`<div class="diag-callout is-warning">corvantis is running from a read-only or translocated path (<code>${orText(d.executable_path, '')}</code>). Move the application into <code>/Applications</code> so macOS keeps its permissions across launches.</div>`
      : '';
  const cards = diagnosticsCards(d).map(
    (c) =>
      html`<div class="diag-kv-card"><div class="diag-kv-title">${c.title}</div>${c.empty ? html`<div class="diag-kv-empty">${c.empty}</div>` : c.rows.map(([k, v]) => html`<div class="diag-kv-row"><span class="diag-kv-key">${k}</span><span class="diag-kv-val">${v}</span></div>`)}</div>`,
  );
  body.innerHTML = markupText(html`${translocated}<div class="diag-grid">${cards}</div><pre class="diag-log-box">${diagnosticsLogText(d.logs)}</pre>${footer}`);
}

async function clearDiagnosticsLogs() {
  try {
    await desktopInvoke('clear_durudadaz_logs');
    showToast('Cleared diagnostics log', 'calm');
    await refreshDesktopDiagnostics();
  } catch (err) {
    showToast(formatError(err, 'Could not clear logs'), 'amber');
  }
}

let installed = false;

/** Registers the relay, permission and diagnostics actions once. */
export function installDesktopRelay() {
  if (installed) return;
  installed = true;
  registerActions({
    'toggle-desktop-relay': (target) => void toggleDesktopRelay(target.getAttribute('data-site-id') ?? ''),
    'open-desktop-permissions': () => openDesktopPermissionsModal(),
    'open-desktop-diagnostics': () => openDesktopDiagnosticsModal(),
    'diag-refresh': () => void refreshDesktopDiagnostics(),
    'diag-copy': () => void copyText(buildDiagnosticsReportText(state.desktopDiag), 'Copied Diagnostics Report (tokens redacted)'),
    'diag-clear': () => void clearDiagnosticsLogs(),
    'perm-request-local-network': () => void requestLocalNetwork(),
    'perm-request-location': () => void requestLocation(),
    'perm-request-notifications': () => void requestNotifications(),
    'perm-open-settings': (target) => openPrivacySettings(target),
    'perm-refresh': () => void refreshPermissionsNow(),
    'perm-continue': () => {
      storageSet(KEYS.macPermsDismissed, '1');
      closeModal('desktop-permissions-modal');
    },
  });
}

/** The implementations of the page's extension points. */
export const desktopRelayHooks = {
  bindDesktopRelayEvents,
  refreshDesktopRelayStatus,
  refreshDesktopPermissions,
  openDesktopDiagnosticsModal,
};
