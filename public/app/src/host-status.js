// @ts-check
// The host status row near the bottom of the rail and its popover: where the
// dashboard's local-network powers come from (the desktop program, the cloud
// service through site relays, or a local control plane), with the live
// channel's dot.
import { state } from './state.js';
import { byId } from './dom.js';
import { hooks } from './hooks.js';
import { anyModalOpen } from './dialogs.js';
import { html, markupText } from './html.js';
import { isDesktopAppRuntime } from './bridge.js';
import { desktopAppLabel, desktopNetworkLabel } from './env.js';
import { siteNameById } from './devices.js';
import { getSiteRelaySummary } from './relay-coverage.js';
import { PRODUCTION_HOST } from './state.js';
import { SHELL_STEPS, registerShellBinding } from './shell-listeners.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */

/** Hover close delay, in ms. */
const HOVER_CLOSE_MS = 140;
/** Popover width, margin to the viewport edges and gap above the row, in px. */
const POPOVER_WIDTH_PX = 276;
const VIEWPORT_MARGIN_PX = 12;
const ROW_GAP_PX = 8;
/** Height assumed before the popover has been laid out, in px. */
const FALLBACK_HEIGHT_PX = 180;

/**
 * @typedef {object} HostStatusView
 * @property {string} text        the row's text
 * @property {string | null} tip  the row's rail tip (null: unchanged)
 * @property {string} title
 * @property {string} version
 * @property {string} body
 * @property {Array<{key: string, value: string, danger?: boolean, sep?: boolean}>} rows
 * @property {{head: string, items: Array<{id: string, name: string, site: string, offline: boolean}>} | null} relays
 * @property {string} note
 * @property {Array<{action: string, label: string}>} actions
 */

/** The page's host, or the production domain when it has none. */
function hostLabel() {
  const host = typeof location !== 'undefined' ? location.host : '';
  return host || PRODUCTION_HOST;
}

/**
 * What the row and popover show, from the state. Pure but for the page address.
 * @param {import('./state.js').State} s
 * @param {{desktop: boolean, host: string, hostname: string}} env
 * @returns {HostStatusView}
 */
export function hostStatusView(s, env) {
  if (env.desktop) return desktopView(s, env.host);
  if (s.status && s.status.cloud_mode === true) return cloudView(s, env.host);
  return localView(s, env.hostname);
}

/** @param {import('./state.js').State} s @param {string} host @returns {HostStatusView} */
function desktopView(s, host) {
  const app = desktopAppLabel(s);
  const net = desktopNetworkLabel(s);
  const info = s.desktopInfo || {};
  const ready = s.desktopInfoState === 'ready' && Boolean(s.desktopInfo);
  const failed = s.desktopInfoState === 'error';
  const name = String(info.network_name ?? '').trim();
  const text = ready && name ? name : failed ? `${app} · Update Needed` : `${app} · ${net}`;
  const relay = s.desktopRelay || {};
  const site = siteNameById(String(relay.site_id || '') || 'home', s.sites);
  const relayLine = relay.connected
    ? `Active (${site})`
    : relay.running
      ? relay.last_error
        ? `Error: ${relay.last_error}`
        : 'Connecting…'
      : 'Off (local scan still works)';
  const localIp = ready ? String(info.lan_ip || 'Unavailable') : failed ? 'Unavailable' : 'Detecting…';
  const subnet = ready ? String(info.subnet || 'Local LAN') : failed ? 'IPC Blocked' : 'Local LAN';
  const rows = [
    { key: 'Network', value: net },
    { key: 'Local IP', value: localIp },
    { key: 'Subnet', value: subnet },
  ];
  if (ready && info.gateway) rows.push({ key: 'Gateway', value: String(info.gateway) });
  rows.push({ key: 'Zorerov Idovi', value: relayLine }, { key: 'Cloud', value: host });
  const actions = app === 'Mac App' ? [{ action: 'open-desktop-permissions', label: 'Permissions' }] : [];
  actions.push({ action: 'open-desktop-diagnostics', label: 'Diagnostics' });
  return {
    text,
    tip: `corvantis ${app} · ${net}`,
    title: `corvantis ${app}`,
    version: info.version ? `v${info.version}` : '',
    body: failed
      ? `Desktop bridge could not read local network details (${s.desktopInfoError}). Install the latest Desktop App from /download.`
      : 'Native local LAN scanning, ping, and Wake-on-LAN are enabled directly from this computer.',
    rows,
    relays: null,
    note: ready && info.ssid_redacted ? 'macOS hides Wi-Fi SSID names without Location Services.' : '',
    actions,
  };
}

/** @param {import('./state.js').State} s @param {string} host @returns {HostStatusView} */
function cloudView(s, host) {
  const summary = getSiteRelaySummary(s);
  const connected = s.relays.length > 0;
  const offlineSite = summary.some((e) => e.status === 'offline');
  const degraded = summary.some((e) => e.status === 'degraded');
  const configured = summary.length > 0;
  const base = {
    version: '',
    note: '',
    actions: [],
  };
  if (connected) {
    const siteOf = (/** @type {Rec} */ r) => siteNameById(r.site_id, s.sites);
    const online = [...s.relays]
      .map((r) => ({ id: String(r.id), name: String(r.name ?? r.id), site: siteOf(r), offline: false }))
      .sort((a, b) => a.site.localeCompare(b.site) || a.name.localeCompare(b.name));
    const offline = summary.flatMap((e) =>
      (e.offline || []).map((r) => ({ id: String(r.id), name: String(r.name ?? r.id), site: siteOf(r), offline: true })),
    );
    return {
      ...base,
      text: degraded ? 'corvantis Cloud · Relay Degraded' : 'corvantis Cloud · Relay',
      tip: degraded ? 'corvantis Cloud · Relay Failover Active' : 'corvantis Cloud · Relay Active',
      title: degraded ? 'corvantis Cloud · Relay Failover' : 'corvantis Cloud · Relay Active',
      body: degraded
        ? 'One backup Zorerov Idovi is offline, while another active relay keeps LAN scanning and appliance checks online.'
        : 'Remote LAN scanning, ping, and Wake-on-LAN are bridged through your online Zorerov Idovis.',
      rows: [{ key: 'Control Plane', value: host, sep: true }],
      relays: { head: s.relays.length === 1 ? 'Active Relay' : `Active Relays (${s.relays.length})`, items: [...online, ...offline] },
    };
  }
  if (configured && offlineSite) {
    const names = summary.flatMap((e) => (e.offline || []).map((r) => String(r.name ?? r.id))).join(', ') || 'Relay';
    return {
      ...base,
      text: 'corvantis Cloud · Relay Offline',
      tip: 'corvantis Cloud · Zorerov Idovi Offline',
      title: 'corvantis Cloud · Zorerov Idovi Offline',
      body: `Your configured Zorerov Idovi (${names}) is currently offline. LAN discovery, appliance pings, and Wake-on-LAN are paused until it reconnects.`,
      rows: [
        { key: 'Control Plane', value: host },
        { key: 'LAN Scanner', value: 'Relay offline', danger: true },
      ],
      relays: null,
    };
  }
  return {
    ...base,
    text: offlineSite ? 'corvantis Cloud · Relay Offline' : 'corvantis Cloud',
    tip: 'corvantis Cloud',
    title: 'corvantis Cloud',
    body: 'Browser sessions cannot scan private local networks (192.168.x.x) directly. Open the Mac or Windows Desktop App, or enable Zorerov Idovi on an enrolled device, to unlock LAN discovery.',
    rows: [
      { key: 'Control Plane', value: host },
      { key: 'LAN Scanner', value: 'None connected' },
    ],
    relays: null,
  };
}

/** @param {import('./state.js').State} s @param {string} hostname @returns {HostStatusView} */
function localView(s, hostname) {
  const os = String(s.status?.host_os ?? '').toLowerCase();
  const system = os.includes('darwin') || os.includes('mac') ? 'Mac' : os.includes('linux') ? 'Linux' : 'Host';
  const address = String(s.status?.lan_ip || '') || hostname;
  return {
    text: `${system} · ${address}`,
    tip: null,
    title: 'Local Control Plane',
    version: '',
    body: `Running directly on your ${system} host with local ARP, Bonjour/mDNS, and USB serial discovery.`,
    rows: [{ key: 'LAN Address', value: address }],
    relays: null,
    note: '',
    actions: [],
  };
}

/** @param {HostStatusView} v @returns {Markup} */
function popoverMarkup(v) {
  const rows = v.rows.map(
    (r) =>
      html`<div class="host-popover-row${r.sep ? ' host-popover-row-sep' : ''}"><span class="host-popover-key">${r.key}</span><span class="host-popover-val${r.danger ? ' is-danger' : ''}" title="${r.value}">${r.value}</span></div>`,
  );
  const relays = v.relays
    ? html`<div class="host-popover-meta"><div class="host-popover-relay-head">${v.relays.head}</div><div class="host-popover-relay-list">${v.relays.items.map(
        (r) =>
          html`<button type="button" class="host-popover-relay-item${r.offline ? ' is-offline' : ''}" data-open-device="${r.id}" title="${r.offline ? `${r.name} (${r.site}) — Offline` : `${r.name} (${r.site})`}"><span class="host-popover-relay-left"><span class="status-dot ${r.offline ? 'status-dot-offline' : 'status-dot-online'}" aria-hidden="true"></span><span class="host-popover-relay-name">${r.name}</span></span><span class="host-popover-relay-site">${r.offline ? `${r.site} · Offline` : r.site}</span></button>`,
      )}</div></div>`
    : '';
  const actions = v.actions.length
    ? html`<div class="host-popover-actions${v.actions.length === 1 ? ' is-single' : ''}">${v.actions.map(
        (a) => html`<button type="button" class="btn btn-secondary btn-xs" data-action="${a.action}">${a.label}</button>`,
      )}</div>`
    : '';
  return html`<div class="host-popover-title"><span>${v.title}</span>${v.version ? html`<span class="host-popover-version">${v.version}</span>` : ''}</div><p class="host-popover-body">${v.body}</p>${relays}<div class="host-popover-meta">${rows}</div>${v.note ? html`<p class="host-popover-note">${v.note}</p>` : ''}${actions}`;
}

/** Refills the row and the popover from the state. */
export function updateHostStatusRow() {
  if (typeof document === 'undefined') return;
  const dot = byId('ws-live-dot');
  if (dot) {
    dot.classList.toggle('status-dot-online', state.wsConnected);
    dot.classList.toggle('status-dot-offline', !state.wsConnected);
  }
  const v = hostStatusView(state, { desktop: isDesktopAppRuntime(), host: hostLabel(), hostname: location.hostname || PRODUCTION_HOST });
  const text = byId('host-status-text');
  if (text) text.textContent = v.text;
  const row = byId('sidebar-host-status');
  if (row && v.tip !== null) row.setAttribute('data-rail-tip', v.tip);
  const pop = byId('host-status-popover');
  if (pop) pop.innerHTML = markupText(popoverMarkup(v));
  if (pop && pop.classList.contains('is-open')) positionHostStatusPopover();
}

/**
 * Where the popover goes: above the row, 12 px inside the viewport. Pure.
 * @param {{left: number, top: number}} row
 * @param {{width: number, height: number}} viewport
 * @param {number} popoverHeight 0 when not laid out yet
 */
export function hostPopoverPlacement(row, viewport, popoverHeight) {
  const w = Math.min(POPOVER_WIDTH_PX, viewport.width - 2 * VIEWPORT_MARGIN_PX);
  const left = Math.max(VIEWPORT_MARGIN_PX, Math.min(row.left, viewport.width - w - VIEWPORT_MARGIN_PX));
  const h = popoverHeight || FALLBACK_HEIGHT_PX;
  const top = Math.max(VIEWPORT_MARGIN_PX, row.top - h - ROW_GAP_PX);
  return { width: Math.round(w), left: Math.round(left), top: Math.round(top) };
}

export function positionHostStatusPopover() {
  const pop = byId('host-status-popover');
  const row = byId('sidebar-host-status');
  if (!pop || !row) return;
  const r = row.getBoundingClientRect();
  const place = hostPopoverPlacement({ left: r.left, top: r.top }, { width: window.innerWidth, height: window.innerHeight }, pop.offsetHeight);
  pop.style.width = `${place.width}px`;
  pop.style.left = `${place.left}px`;
  pop.style.top = `${place.top}px`;
}

/** @type {ReturnType<typeof setTimeout> | null} */
let closeTimer = null;

function cancelClose() {
  if (closeTimer) clearTimeout(closeTimer);
  closeTimer = null;
}

function railIsMini() {
  let compact = false;
  try {
    compact = matchMedia('(max-width: 820px), (pointer: coarse) and (max-height: 520px)').matches;
  } catch {
    compact = false;
  }
  return document.documentElement.getAttribute('data-sidebar') === 'collapsed' && !compact;
}

function wrap() {
  return byId('sidebar-host-status')?.closest('.host-status-wrap') ?? null;
}

/**
 * Shows or hides the popover. With `dismissHover` a closed popover does not
 * reopen on hover until the pointer has left the row.
 * @param {boolean} open
 * @param {{dismissHover?: boolean}} [opts]
 */
export function setHostStatusPopoverOpen(open, { dismissHover = false } = {}) {
  cancelClose();
  const pop = byId('host-status-popover');
  const row = byId('sidebar-host-status');
  const w = wrap();
  if (!pop || !row) return;
  if (open) {
    if (railIsMini()) return;
    w?.classList.remove('is-dismissed');
    w?.classList.add('is-open');
    pop.hidden = false;
    positionHostStatusPopover();
    pop.classList.add('is-open');
    row.setAttribute('aria-expanded', 'true');
    return;
  }
  w?.classList.remove('is-open');
  pop.classList.remove('is-open');
  pop.hidden = true;
  if (dismissHover) w?.classList.add('is-dismissed');
  row.setAttribute('aria-expanded', 'false');
  if (document.activeElement === row) row.blur();
}

/** @param {boolean} [dismissHover] */
export function closeHostStatusPopover(dismissHover = false) {
  setHostStatusPopoverOpen(false, { dismissHover });
}

function isOpen() {
  return Boolean(byId('host-status-popover')?.classList.contains('is-open'));
}

function bindHostStatus() {
  const row = byId('sidebar-host-status');
  const pop = byId('host-status-popover');
  const w = wrap();
  if (!row || !pop) return;
  const toggle = () => {
    if (isOpen()) setHostStatusPopoverOpen(false, { dismissHover: true });
    else setHostStatusPopoverOpen(true);
  };
  row.addEventListener('click', (event) => {
    if (event.target instanceof Node && pop.contains(event.target)) return;
    toggle();
  });
  row.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    toggle();
  });
  let hoverable = false;
  try {
    hoverable = matchMedia('(hover: hover) and (pointer: fine)').matches;
  } catch {
    hoverable = false;
  }
  const scheduleClose = () => {
    cancelClose();
    closeTimer = setTimeout(() => setHostStatusPopoverOpen(false), HOVER_CLOSE_MS);
  };
  if (hoverable && w) {
    w.addEventListener('pointerenter', () => {
      if (!w.classList.contains('is-dismissed')) setHostStatusPopoverOpen(true);
      else cancelClose();
    });
    w.addEventListener('pointerleave', (event) => {
      w.classList.remove('is-dismissed');
      const to = /** @type {PointerEvent} */ (event).relatedTarget;
      if (to instanceof Node && pop.contains(to)) return;
      if (isOpen()) scheduleClose();
    });
    pop.addEventListener('pointerenter', cancelClose);
    pop.addEventListener('pointerleave', (event) => {
      const to = /** @type {PointerEvent} */ (event).relatedTarget;
      if (to instanceof Node && w.contains(to)) return;
      if (isOpen()) scheduleClose();
    });
  }
  pop.addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target.closest('[data-action]') : null;
    if (target) setHostStatusPopoverOpen(false, { dismissHover: true });
  });
  document.addEventListener('click', (event) => {
    if (!isOpen()) return;
    const t = event.target;
    if (t instanceof Node && ((w && w.contains(t)) || pop.contains(t))) return;
    setHostStatusPopoverOpen(false);
  });
  byId('sidebar')?.addEventListener('scroll', () => isOpen() && setHostStatusPopoverOpen(false), { passive: true });
  byId('main-scroll')?.addEventListener('scroll', () => isOpen() && setHostStatusPopoverOpen(false), { passive: true });
  // Escape here as well: closes an open popover, else the drawer when no dialog is open.
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    if (isOpen()) setHostStatusPopoverOpen(false, { dismissHover: true });
    else if (!anyModalOpen()) hooks.closeMobileSidebar();
  });
}

let installed = false;

export function installHostStatus() {
  if (installed) return;
  installed = true;
  registerShellBinding(SHELL_STEPS.hostStatus, bindHostStatus);
}
