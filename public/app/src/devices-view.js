// @ts-check
// The devices view: the directory of the managed fleet with its site,
// attention and favourite filters, the mode switch and the search box; the
// attention and favourites dashboards; the device table the overview shares;
// the list of desktop companions that relay outside the fleet. Handlers hang
// off the page's delegated listeners.
import { state } from './state.js';
import { hooks, isProvided } from './hooks.js';
import { api, pathId } from './api.js';
import { html, raw } from './html.js';
import { ICONS } from './icons.js';
import { formatError, isPlainObject, safeHref } from './text.js';
import { showToast } from './toast.js';
import { countOf, formatPrettyOs, formatRelativeTime, formatShortOs } from './format.js';
import { formatTemp } from './appearance.js';
import { KEYS, storageSet } from './storage.js';
import {
  deviceDisplayIcon,
  friendlyTypeLabel,
  isAttentionDevice,
  isDesktopDurudadazRelay,
  isFleetDevice,
  normalizeDevice,
  siteNameById,
  sparkbarClass,
} from './devices.js';
import { getOfflineRelayIdSet, getRelaySiteMap } from './relay-coverage.js';
import { attentionList, fleetDevices, isOffline, isOnline } from './fleet-summary.js';
import { disclosure, emptyState, icon, statusPill } from './render-helpers.js';
import { openConfirm } from './confirm.js';
import { CLICK_STEPS, hasAction, registerActions, registerClickStep } from './clicks.js';
import { registerInputStep } from './delegation.js';
import { registerView, renderMain, renderMainKeepingField, renderMainPreserveFocus } from './router.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */

/** Usage at or above which the attention card names it as the reason. */
const ELEVATED_PCT = 75;
/** Services shown on a row or a card. */
const SHOWN_SERVICES = 3;

// ---- matching --------------------------------------------------------------

/**
 * Whether a device passes the mode switch and the search box.
 * @param {Rec} d
 * @param {{mode?: string, search?: string}} [filters]
 */
export function matchesDeviceFilters(d, { mode = state.deviceModeFilter, search = state.deviceSearch } = {}) {
  if (mode !== 'all' && d.mode !== mode) return false;
  const q = String(search ?? '').trim().toLowerCase();
  if (!q) return true;
  const services = Array.isArray(d.services) ? d.services.map((x) => String(x ?? '')).join(' ') : '';
  const text = [d.name, d.addr, d.mac, d.vendor, d.os, d.role, services].map((v) => (v === null || v === undefined ? '' : String(v))).join(' ');
  return text.toLowerCase().includes(q);
}

/**
 * The devices that need attention first, each group in its loaded order.
 * @param {Rec[]} list
 * @param {Set<string>} offline ids of offline relays
 */
function attentionFirst(list, offline) {
  return [...list.filter((d) => isAttentionDevice(d, offline)), ...list.filter((d) => !isAttentionDevice(d, offline))];
}

/** Relay companions that are not fleet devices. */
function relayNodes() {
  return state.devices.filter((d) => !d.is_demo && isDesktopDurudadazRelay(d) && !isFleetDevice(d));
}

// ---- small pieces ----------------------------------------------------------

/** @param {unknown} v */
function percent(v) {
  if (v === null || v === undefined || v === '') return null;
  const n = Number(v);
  return Number.isFinite(n) ? Math.round(n) : null;
}

/** @param {unknown} v */
function percentText(v) {
  const p = percent(v);
  return p === null ? '—' : `${p}%`;
}

/** @param {unknown} v */
function latencyText(v) {
  if (v === null || v === undefined || v === '') return '';
  const n = Number(v);
  return Number.isFinite(n) ? `${n.toFixed(1)} ms` : '';
}

/** @param {Rec} d */
function knownTemp(d) {
  const t = formatTemp(d.temp);
  return t === '—' ? '' : t;
}

/** @param {Rec} d */
function servicesOf(d) {
  return (Array.isArray(d.services) ? d.services : []).map((x) => String(x ?? '')).filter(Boolean);
}

/** @param {Rec} d */
function isAgent(d) {
  return d.mode === 'agent';
}

/** @param {Rec} d */
function deviceName(d) {
  return String(d.name || d.addr || 'Device');
}

/**
 * @param {Rec} d
 * @param {{small?: boolean}} [opts]
 */
function deviceIconBox(d, { small = false } = {}) {
  return html`<span class="device-icon-box${small ? ' device-icon-box-sm' : ''}" aria-hidden="true">${raw(deviceDisplayIcon(d))}</span>`;
}

/** The favourite star of a device. @param {Rec} d */
function favStar(d) {
  const on = Boolean(d.is_favorite);
  const label = on ? `Remove ${deviceName(d)} from favorites` : `Favorite ${deviceName(d)}`;
  return html`<button type="button" class="fav-btn${on ? ' active' : ''}" data-toggle-fav="${d.id}" aria-pressed="${on ? 'true' : 'false'}" aria-label="${label}" title="${label}">${icon(on ? 'starFilled' : 'star')}</button>`;
}

/** @param {Rec} d */
function isDownSiteRelay(d, offline = getOfflineRelayIdSet()) {
  return Boolean(d.is_site_relay) && (isOffline(d) || offline.has(String(d.id)));
}

/** @param {Rec} d */
function relayBadge(d) {
  if (!d.is_site_relay) return '';
  return isDownSiteRelay(d)
    ? html`<span class="relay-badge is-offline" title="Zorerov Idovi is offline">Relay Offline</span>`
    : html`<span class="relay-badge" title="Active Zorerov Idovi for local LAN discovery">Zorerov Idovi</span>`;
}

/** Relative last-seen, else the uptime, as the table's and cards' time. @param {Rec} d */
function seenText(d) {
  if (isOffline(d)) return formatRelativeTime(d.last_seen);
  return d.uptime ? String(d.uptime) : formatRelativeTime(d.last_seen);
}

/** @param {Rec} d */
function healthCell(d) {
  if (isDesktopDurudadazRelay(d)) return '';
  if (isAgent(d)) {
    const temp = knownTemp(d);
    return html`<span class="table-cell-sub">CPU ${percentText(d.cpu)} · RAM ${percentText(d.ram)}${temp ? ` · ${temp}` : ''}</span>`;
  }
  const latency = latencyText(d.latency_ms);
  const services = servicesOf(d).slice(0, SHOWN_SERVICES);
  if (!latency && services.length === 0) return html`<span class="table-cell-sub">Ready to probe</span>`;
  return html`<div class="chip-row">${latency && html`<span class="service-chip">${latency}</span>`}${services.map((s) => html`<span class="service-chip">${s}</span>`)}</div>`;
}

/**
 * The device table shared by the overview and the devices view.
 * @param {Rec[]} devices
 * @returns {Markup}
 */
export function renderDevicesTable(devices) {
  const offline = getOfflineRelayIdSet();
  const rows = devices.map((d) => {
    const sub = formatShortOs(d.os) || d.vendor || friendlyTypeLabel(d.device_type);
    return html`<tr class="clickable-row${isAttentionDevice(d, offline) ? ' row-attention' : ''}" data-open-device="${d.id}">
<td class="fav-col">${favStar(d)}</td>
<td><div class="device-cell">${deviceIconBox(d, { small: true })}<div class="device-cell-text"><div class="device-cell-name"><span class="table-cell-primary" title="${deviceName(d)}">${deviceName(d)}</span>${relayBadge(d)}</div><div class="table-cell-sub">${sub}</div></div></div></td>
<td>${statusPill(d)}</td>
<td>${healthCell(d)}</td>
<td><span class="mono">${d.addr || '—'}</span>${d.mac ? html`<div class="table-cell-sub mono">${d.mac}</div>` : ''}</td>
<td><span class="pill pill-neutral site-pill" title="${siteNameById(d.site_id)}">${siteNameById(d.site_id)}</span></td>
<td class="text-right table-cell-sub">${seenText(d)}</td>
</tr>`;
  });
  return html`<div class="table-card"><div class="table-scroll"><table class="data-table device-table">
<thead><tr><th class="fav-col"><span class="sr-only">Favorite</span></th><th>Device</th><th>Status</th><th>Health / Services</th><th>Address</th><th>Site</th><th class="text-right">Seen</th></tr></thead>
<tbody>${rows}</tbody></table></div></div>`;
}

// ---- quick actions -----------------------------------------------------------

/**
 * @param {Rec} d
 * @param {string} action
 * @param {string} label
 * @param {{iconName?: import('./icons.js').IconName, disabled?: boolean}} [opts]
 */
function quickButton(d, action, label, { iconName, disabled = false } = {}) {
  return html`<button type="button" class="btn btn-secondary btn-xs" data-fav-action="${action}" data-fav-device="${d.id}"${disabled ? html` disabled title="Device is offline"` : ''}>${iconName ? html`<span class="btn-icon">${icon(iconName)}</span>` : ''}${label}</button>`;
}

/**
 * The one-click actions of a favourite or attention card.
 * @param {Rec} d
 * @returns {Markup | ''}
 */
export function renderDeviceQuickActions(d) {
  if (isDesktopDurudadazRelay(d)) return '';
  // Actions that run on the device need the device action runner.
  const canRun = isProvided('executeDeviceAction');
  if (isAgent(d)) {
    const off = isOffline(d);
    return html`<div class="fav-card-action-group">${canRun && quickButton(d, 'peek', 'Peek', { iconName: 'eye', disabled: off })}${quickButton(d, 'shell', 'Shell', { iconName: 'terminal', disabled: off })}${canRun && quickButton(d, 'reload', 'Reload', { disabled: off })}</div>`;
  }
  const admin = /^https?:\/\//i.test(String(d.admin_url ?? '').trim()) ? safeHref(d.admin_url) : '';
  const label = (isPlainObject(d.watchdog_rules) && String(d.watchdog_rules.admin_label ?? '').trim()) || 'Admin';
  return html`<div class="fav-card-action-group">${canRun && quickButton(d, 'ping', 'Ping', { iconName: 'radar' })}${canRun && d.mac && quickButton(d, 'wol', 'Wake')}${admin && html`<a class="btn btn-secondary btn-xs" href="${admin}" target="_blank" rel="noopener noreferrer">${label} ↗</a>`}</div>`;
}

// ---- dashboards --------------------------------------------------------------

/**
 * How a device on the attention dashboard is counted and shown.
 * @param {Rec} d
 * @param {Map<string, import('./relay-coverage.js').SiteRelaySummary>} relayMap
 * @param {Set<string>} offline
 * @returns {'outage' | 'backup' | 'backup-unlisted' | 'offline' | 'load'}
 */
function attentionKind(d, relayMap, offline) {
  if (isDownSiteRelay(d, offline)) {
    const entry = relayMap.get(String(d.site_id || 'home'));
    if (!entry) return 'backup-unlisted';
    return entry.active.length > 0 ? 'backup' : 'outage';
  }
  return isOffline(d) ? 'offline' : 'load';
}

/**
 * @param {Rec} d
 * @param {Map<string, import('./relay-coverage.js').SiteRelaySummary>} relayMap
 */
export function renderAttentionDeckCard(d, relayMap) {
  const kind = attentionKind(d, relayMap, getOfflineRelayIdSet());
  const site = siteNameById(d.site_id);
  let pill;
  let reason;
  if (kind === 'outage') {
    pill = html`<span class="pill pill-danger">Relay Offline</span>`;
    reason = `LAN discovery & appliance checks paused for ${site}.`;
  } else if (kind === 'backup') {
    const entry = relayMap.get(String(d.site_id || 'home'));
    const names = (entry ? entry.active : []).map((r) => r.name).join(', ');
    pill = html`<span class="pill pill-amber">Backup Offline</span>`;
    reason = `Redundancy reduced — ${names} is covering ${site}.`;
  } else if (kind === 'offline' || (kind === 'backup-unlisted' && isOffline(d))) {
    pill = html`<span class="pill pill-offline">Offline</span>`;
    reason = d.last_seen ? `Unreachable · Last seen ${formatRelativeTime(d.last_seen)}` : 'Device is currently unreachable.';
  } else {
    pill = html`<span class="pill pill-danger">Needs Attention</span>`;
    const ram = percent(d.ram);
    const cpu = percent(d.cpu);
    const parts = [];
    if (ram !== null && ram >= ELEVATED_PCT) parts.push(`RAM ${ram}%`);
    if (cpu !== null && cpu >= ELEVATED_PCT) parts.push(`CPU ${cpu}%`);
    reason = parts.length ? `Elevated load (${parts.join(' · ')})` : String(d.ai_summary || '') || 'Reported elevated load or watchdog alert.';
  }
  const tone = kind === 'backup' ? 'state-amber' : 'state-danger';
  const actions = isAgent(d) && isOffline(d) ? '' : renderDeviceQuickActions(d);
  return html`<article class="fav-card ${tone}" data-device-card="${d.id}">
<div class="fav-card-header"><div class="fav-card-ident">${deviceIconBox(d, { small: true })}<div class="fav-card-ident-text"><button type="button" class="fav-card-name-btn" data-open-device="${d.id}" title="${deviceName(d)}">${deviceName(d)}</button><div class="fav-card-sub">${site}${d.addr ? ` · ${d.addr}` : ''}</div></div></div><div class="fav-card-controls">${pill}</div></div>
<p class="attention-card-reason">${reason}</p>
<div class="fav-card-actions">${actions}<button type="button" class="btn btn-ghost btn-xs" data-open-device="${d.id}">Inspect →</button></div>
</article>`;
}

/**
 * @param {{fullMode: boolean, kind: 'attention' | 'favorites', collapsed: boolean}} opts
 * @param {Markup} emblem
 * @param {string} title
 * @param {string} sub
 * @param {Markup} chips
 * @param {Markup[]} cards
 */
function dashboardFrame({ fullMode, kind, collapsed }, emblem, title, sub, chips, cards) {
  const box = kind === 'attention' ? 'attention-dashboard' : 'fav-dashboard';
  const controls =
    !fullMode &&
    html`<div class="fav-dashboard-header-actions"><button type="button" class="btn btn-ghost btn-xs" data-set-site-filter="${kind}">Focus view →</button><button type="button" class="btn btn-secondary btn-xs" data-action="${kind === 'attention' ? 'toggle-attention-collapse' : 'toggle-favs-collapse'}" aria-expanded="${collapsed ? 'false' : 'true'}">${collapsed ? 'Expand' : 'Collapse'}</button></div>`;
  const showCards = fullMode || !collapsed;
  return html`<section class="${box}" aria-label="${title}">
<div class="fav-dashboard-header"><div class="fav-dashboard-title-wrap">${emblem}<div><h2 class="fav-dashboard-title">${title}</h2><div class="fav-dashboard-sub">${sub}</div></div></div>${controls}</div>
<div class="fav-summary-chips">${chips}</div>
${showCards && html`<div class="fav-deck-grid">${cards}</div>`}
</section>`;
}

/**
 * @param {Rec[]} list
 * @param {{fullMode?: boolean}} [opts]
 */
export function renderAttentionDashboard(list, { fullMode = true } = {}) {
  const relayMap = getRelaySiteMap();
  const offline = getOfflineRelayIdSet();
  const counts = { outage: 0, backup: 0, offline: 0, load: 0 };
  for (const d of list) {
    const kind = attentionKind(d, relayMap, offline);
    counts[kind === 'backup-unlisted' ? 'backup' : kind] += 1;
  }
  const parts = [
    counts.outage && countOf(counts.outage, 'network relay outage', 'network relay outages'),
    counts.backup && `${counts.backup} backup relay offline`,
    counts.offline && `${counts.offline} offline`,
    counts.load && `${counts.load} elevated load`,
  ].filter(Boolean);
  const sub = `${countOf(list.length, 'device', 'devices')} · ${parts.length ? parts.join(' · ') : 'Action recommended'}`;
  const chips = html`${counts.outage > 0 && html`<span class="pill pill-danger">${counts.outage} relay outage</span>`}${counts.offline > 0 && html`<span class="pill pill-offline">${counts.offline} offline</span>`}${counts.load > 0 && html`<span class="pill pill-danger">${counts.load} high load</span>`}${counts.backup > 0 && html`<span class="pill pill-amber">${counts.backup} backup relay</span>`}`;
  const emblem = html`<span class="attention-emblem" aria-hidden="true">${icon('alertTriangle')}</span>`;
  return dashboardFrame(
    { fullMode, kind: 'attention', collapsed: state.attentionCollapsed },
    emblem,
    'Needs Attention',
    sub,
    chips,
    list.map((d) => renderAttentionDeckCard(d, relayMap)),
  );
}

/** @param {Rec} d */
function timeOnCard(d) {
  if (isOffline(d)) return formatRelativeTime(d.last_seen);
  return d.uptime ? `Up ${d.uptime}` : formatRelativeTime(d.last_seen);
}

/**
 * @param {string} label
 * @param {unknown} value
 */
function sparkbar(label, value) {
  const p = percent(value);
  const width = p === null ? 0 : Math.min(Math.max(p, 0), 100);
  const cls = p === null ? '' : sparkbarClass(p);
  return html`<div class="sparkbar-row"><span class="sparkbar-label">${label}</span><span class="sparkbar-track"><span class="sparkbar-fill${cls ? ` ${cls}` : ''}" style="width: ${width}%"></span></span><span class="sparkbar-val">${p === null ? '—' : `${p}%`}</span></div>`;
}

/** @param {Rec} d */
export function renderFavoriteDeckCard(d) {
  const status = String(d.status ?? '').toLowerCase();
  const tone = status === 'offline' || status === 'attention' ? ' state-danger' : status === 'healed' ? ' state-amber' : '';
  const name = deviceName(d);
  let figures;
  if (isDesktopDurudadazRelay(d)) {
    figures = html`<div class="fav-card-metrics"><div class="chip-row"><span class="service-chip">Desktop App</span></div><div class="fav-card-meta-strip"><span>${formatPrettyOs(d.os) || 'Desktop App'}</span><span>${timeOnCard(d)}</span></div></div>`;
  } else if (isAgent(d)) {
    const temp = knownTemp(d);
    figures = html`<div class="fav-card-metrics device-card-telemetry">${sparkbar('CPU', d.cpu)}${sparkbar('RAM', d.ram)}${sparkbar('DISK', d.disk)}<div class="fav-card-meta-strip"><span>${temp ? `Temp ${temp}` : 'Agent connected'}</span><span>${timeOnCard(d)}</span></div></div>`;
  } else {
    const services = servicesOf(d).slice(0, SHOWN_SERVICES);
    figures = html`<div class="fav-card-metrics"><div class="fav-card-latency-row"><span class="fav-card-latency-label">Latency</span><span class="fav-card-latency-val">${latencyText(d.latency_ms) || 'Ready'}</span></div><div class="chip-row">${services.length ? services.map((s) => html`<span class="service-chip">${s}</span>`) : html`<span class="service-chip">${friendlyTypeLabel(d.device_type)}</span>`}</div><div class="fav-card-meta-strip"><span>${d.vendor || 'LAN Appliance'}</span><span>${formatRelativeTime(d.last_seen)}</span></div></div>`;
  }
  return html`<article class="fav-card${tone}" data-device-card="${d.id}">
<div class="fav-card-header"><div class="fav-card-ident">${deviceIconBox(d, { small: true })}<div class="fav-card-ident-text"><button type="button" class="fav-card-name-btn" data-open-device="${d.id}" title="${name}">${name}</button><div class="fav-card-sub">${siteNameById(d.site_id)}${d.addr ? ` · ${d.addr}` : ''}</div></div></div><div class="fav-card-controls">${favStar(d)}${statusPill(d)}</div></div>
${figures}
<div class="fav-card-actions">${renderDeviceQuickActions(d)}<button type="button" class="btn btn-ghost btn-xs" data-open-device="${d.id}">Open →</button></div>
</article>`;
}

/**
 * @param {Rec[]} list
 * @param {{fullMode?: boolean}} [opts]
 */
export function renderFavoritesDashboard(list, { fullMode = true } = {}) {
  const online = list.filter(isOnline).length;
  const issues = list.filter((d) => ['offline', 'attention'].includes(String(d.status ?? '').toLowerCase())).length;
  const cpus = list.filter((d) => isAgent(d) && percent(d.cpu) !== null).map((d) => Number(d.cpu));
  const avg = cpus.length ? Math.round(cpus.reduce((a, b) => a + b, 0) / cpus.length) : null;
  const chips = html`<span class="pill pill-online">${online} online</span>${issues > 0 && html`<span class="pill pill-danger">${countOf(issues, 'issue', 'issues')}</span>`}${avg !== null && html`<span class="pill pill-neutral">Avg CPU ${avg}%</span>`}`;
  const emblem = html`<span class="fav-emblem" aria-hidden="true">${icon('starFilled')}</span>`;
  return dashboardFrame(
    { fullMode, kind: 'favorites', collapsed: state.favoritesCollapsed },
    emblem,
    'Favorites Dashboard',
    `${countOf(list.length, 'pinned device', 'pinned devices')} · Live status & one-click controls`,
    chips,
    list.map(renderFavoriteDeckCard),
  );
}

// ---- relays ----------------------------------------------------------------

/** @param {Rec[]} nodes */
export function renderRelaysSection(nodes) {
  const anyOffline = nodes.some((d) => !isOnline(d));
  const rows = nodes.map((d) => {
    const active = isOnline(d);
    const lastActive = !active && d.last_seen ? ` · Last active ${formatRelativeTime(d.last_seen)}` : '';
    return html`<div class="relay-row" data-relay-row="${d.id}">
<div class="relay-row-ident">${deviceIconBox(d, { small: true })}<div class="device-cell-text"><div class="device-cell-name"><button type="button" class="table-cell-primary fav-card-name-btn" data-open-device="${d.id}">${deviceName(d)}</button></div><div class="chip-row"><span class="pill pill-neutral">${siteNameById(d.site_id)}</span><span class="pill pill-neutral">Desktop App</span>${active ? html`<span class="pill pill-online">Active</span>` : html`<span class="pill pill-neutral">Standby</span>`}</div><div class="table-cell-sub mono">${d.addr || 'LAN relay'}${lastActive}</div></div></div>
<div class="relay-row-actions"><button type="button" class="btn btn-secondary btn-sm" data-relay-action="add-to-fleet" data-device-id="${d.id}">+ Add to Fleet</button><button type="button" class="btn btn-danger btn-sm" data-relay-action="remove-relay" data-device-id="${d.id}">Remove Relay</button></div>
</div>`;
  });
  const stored = state.disclosureStates['devices-relays'];
  return disclosure({
    id: 'devices-relays',
    extraClass: 'relays-section',
    open: stored === undefined ? anyOffline : Boolean(stored),
    summary: html`Desktop Apps &amp; Relays <span class="filter-pill-count">${nodes.length}</span>`,
    body: html`<div class="card relays-list-card">${rows}</div>`,
  });
}

// ---- the view --------------------------------------------------------------

function addDeviceButton() {
  return hasAction('open-add-modal') ? html`<button type="button" class="btn btn-primary" data-action="open-add-modal"><span class="btn-icon">${icon('plus')}</span>Add Device</button>` : '';
}

function browseAllButton() {
  return html`<button type="button" class="btn btn-secondary" data-set-site-filter="all">Browse All Devices</button>`;
}

/**
 * @param {Rec[]} fleet
 * @param {Set<string>} offline
 */
function filterPills(fleet, offline) {
  const attention = fleet.filter((d) => isAttentionDevice(d, offline));
  const favourites = fleet.filter((d) => d.is_favorite);
  /**
   * @param {string} value
   * @param {unknown} label
   * @param {number} count
   * @param {string} [extra]
   */
  const pill = (value, label, count, extra = '') => {
    const on = state.siteFilter === value;
    return html`<button type="button" class="filter-pill${extra}${on ? ' active' : ''}" data-set-site-filter="${value}" aria-pressed="${on ? 'true' : 'false'}">${label}<span class="filter-pill-count">${count}</span></button>`;
  };
  return html`<div class="filter-pills" role="group" aria-label="Site filter">
${pill('all', 'All Sites', fleet.length)}
${attention.length > 0 && pill('attention', html`<span class="attention-pill-icon" aria-hidden="true">${icon('alertTriangle')}</span>Needs Attention`, attention.length, ' filter-pill-attention')}
${pill('favorites', html`<span class="fav-pill-star" aria-hidden="true">${icon('starFilled')}</span>Favorites`, favourites.length)}
${state.sites.map((s) => pill(String(s.id), String(s.name ?? s.id), fleet.filter((d) => String(d.site_id) === String(s.id)).length))}
</div>`;
}

function modeControl() {
  const modes = [
    ['all', 'All'],
    ['agent', 'Agent'],
    ['agentless', 'Agentless'],
  ];
  return html`<div class="segmented" role="group" aria-label="Device mode filter">${modes.map(([value, label]) => {
    const on = state.deviceModeFilter === value;
    return html`<button type="button" class="${on ? 'active' : ''}" data-set-mode-filter="${value}" aria-pressed="${on ? 'true' : 'false'}">${label}</button>`;
  })}</div>`;
}

function searchBox() {
  return html`<label class="search-box"><span class="search-box-icon" aria-hidden="true">${icon('search')}</span><input id="devices-search-input" class="input" type="search" placeholder="Filter devices…" aria-label="Filter devices" autocomplete="off" spellcheck="false" value="${state.deviceSearch}"></label>`;
}

/**
 * @param {Rec[]} fleet
 * @param {Set<string>} offline
 */
function body(fleet, offline) {
  const matches = (/** @type {Rec} */ d) => matchesDeviceFilters(d);
  if (state.siteFilter === 'attention') {
    const all = attentionList();
    if (all.length === 0) {
      return emptyState({
        icon: icon('check'),
        title: fleet.length === 1 ? 'Your device is healthy' : 'All devices are healthy',
        copy: 'No devices are currently offline, elevated, or missing a Zorerov Idovi.',
        actions: browseAllButton(),
      });
    }
    const shown = all.filter(matches);
    if (shown.length === 0) return emptyState({ title: 'No matching devices with issues', copy: 'Try clearing your search or mode filter.' });
    return renderAttentionDashboard(shown, { fullMode: true });
  }
  if (state.siteFilter === 'favorites') {
    const all = fleet.filter((d) => d.is_favorite);
    if (all.length === 0) {
      return emptyState({
        icon: icon('star'),
        title: 'No favorite devices yet',
        copy: 'Click the star on any device in All Sites or Overview to pin it to your Favorites Dashboard for instant live telemetry and one-click actions.',
        actions: browseAllButton(),
      });
    }
    const shown = all.filter(matches);
    if (shown.length === 0) return emptyState({ title: 'No matching favorites', copy: 'Try clearing your search or mode filter.' });
    return renderFavoritesDashboard(shown, { fullMode: true });
  }
  const list = fleet.filter((d) => (state.siteFilter === 'all' || String(d.site_id) === state.siteFilter) && matches(d));
  if (list.length === 0) {
    const none = state.devices.length === 0;
    return emptyState({
      title: none ? 'No devices in your fleet yet' : 'No matching devices',
      copy: none
        ? 'Pin an Apple TV, router, or NAS from Discover, or enroll a Raspberry Pi or Mac with a single command.'
        : 'Try clearing your search or switching to All Sites.',
      actions: html`${addDeviceButton()}<button type="button" class="btn btn-secondary" data-nav-view="discover">Discover Local Network</button>`,
    });
  }
  // The compact dashboards sit above the whole directory, without a search.
  const compact = state.siteFilter === 'all' && !String(state.deviceSearch).trim();
  const attention = compact ? attentionList().filter(matches) : [];
  const favourites = compact ? list.filter((d) => d.is_favorite) : [];
  return html`${attention.length > 0 && renderAttentionDashboard(attention, { fullMode: false })}${favourites.length > 0 && renderFavoritesDashboard(favourites, { fullMode: false })}${renderDevicesTable(attentionFirst(list, offline))}`;
}

/** The devices view's markup. */
export function renderDevicesView() {
  const fleet = fleetDevices();
  const offline = getOfflineRelayIdSet();
  const nodes = relayNodes();
  const showRelays = state.siteFilter !== 'attention' && state.siteFilter !== 'favorites' && nodes.length > 0;
  return html`<div class="page-container" data-view="devices">
<header class="page-header"><div><h1 class="page-title">Devices</h1><p class="page-subtitle">Your managed agent nodes and pinned LAN appliances, organized by site and favorites.</p></div><div class="toolbar-controls"><button type="button" class="btn btn-secondary" data-nav-view="discover"><span class="btn-icon">${icon('radar')}</span>Discover LAN</button>${addDeviceButton()}</div></header>
<div class="toolbar">${filterPills(fleet, offline)}<div class="toolbar-controls">${modeControl()}${searchBox()}</div></div>
${body(fleet, offline)}
${showRelays && renderRelaysSection(nodes)}
</div>`;
}

// ---- changes -------------------------------------------------------------------

/**
 * Puts a server reply's device in place of the loaded one.
 * @param {unknown} reply
 * @returns {Rec | null}
 */
export function adoptDeviceReply(reply) {
  const raw = isPlainObject(reply) && isPlainObject(reply.device) ? reply.device : reply;
  const device = normalizeDevice(raw);
  if (!device || device.id === undefined || device.id === null) return null;
  const i = state.devices.findIndex((d) => String(d.id) === String(device.id));
  if (i >= 0) state.devices[i] = device;
  else state.devices.unshift(device);
  return device;
}

/** @param {unknown} id */
function loadedDevice(id) {
  return state.devices.find((d) => String(d.id) === String(id)) ?? null;
}

/** @param {string} deviceId */
export async function toggleDeviceFavorite(deviceId) {
  const d = loadedDevice(deviceId);
  if (!d) return;
  const before = Boolean(d.is_favorite);
  const wanted = !before;
  d.is_favorite = wanted;
  hooks.renderChrome();
  renderMain();
  try {
    const reply = await api(`/api/devices/${pathId(deviceId)}`, { method: 'PATCH', body: { is_favorite: wanted } });
    if (isPlainObject(reply) && isPlainObject(reply.device)) adoptDeviceReply(reply);
    const name = deviceName(loadedDevice(deviceId) ?? d);
    showToast(wanted ? `Added ${name} to Favorites` : `Removed ${name} from Favorites`, 'calm');
    hooks.renderChrome();
    renderMainPreserveFocus();
  } catch (err) {
    const current = loadedDevice(deviceId);
    if (current) current.is_favorite = before;
    hooks.renderChrome();
    renderMain();
    showToast(`Could not update favorite: ${formatError(err)}`, 'danger');
  }
}

/**
 * @param {string} deviceId
 * @param {string} action
 */
export function runFavoriteQuickAction(deviceId, action) {
  const d = loadedDevice(deviceId);
  if (!d) return;
  if (action === 'shell') {
    hooks.navigate('device-detail', { deviceId: String(d.id), detailTab: 'terminal' });
    return;
  }
  if (action === 'peek') {
    hooks.navigate('device-detail', { deviceId: String(d.id), detailTab: 'health' });
    void hooks.executeDeviceAction(d, 'peek');
    return;
  }
  void hooks.executeDeviceAction(d, action);
}

/** @param {Rec} d */
async function addRelayToFleet(d) {
  const rules = { ...(isPlainObject(d.watchdog_rules) ? d.watchdog_rules : {}), fleet_monitored: true, alert_on_offline: true };
  try {
    const reply = await api(`/api/devices/${pathId(d.id)}`, { method: 'PATCH', body: { watchdog_rules: rules } });
    const device = adoptDeviceReply(reply) ?? d;
    showToast(`Added ${deviceName(device)} to your Managed Fleet — you'll be alerted if it goes offline.`, 'calm');
    hooks.renderChrome();
    renderMain();
  } catch (err) {
    showToast(`Could not add to fleet: ${formatError(err)}`, 'danger');
  }
}

/** @param {Rec} d */
function removeRelay(d) {
  const name = deviceName(d);
  openConfirm({
    title: `Remove ${name} relay?`,
    message: `This revokes ${name}'s Zorerov Idovi credential and removes it from Zorerov Idovis & Desktop Apps. You can re-enable Zorerov Idovi in the Desktop App anytime.`,
    confirmLabel: 'Remove Relay',
    danger: true,
    onConfirm: async () => {
      await api(`/api/devices/${pathId(d.id)}`, { method: 'DELETE' });
      state.devices = state.devices.filter((x) => String(x.id) !== String(d.id));
      showToast(`Removed ${name} relay`, 'calm');
      hooks.renderChrome();
      renderMain();
    },
  });
}

// ---- delegated handlers --------------------------------------------------------

/** @type {import('./clicks.js').ClickStep} */
function favouritesStep(event, target) {
  if (!target) return false;
  const fav = target.getAttribute('data-toggle-fav');
  if (fav !== null) {
    event.stopPropagation();
    void toggleDeviceFavorite(fav);
    return true;
  }
  const action = target.getAttribute('data-fav-action');
  const device = target.getAttribute('data-fav-device');
  if (action !== null && device !== null) {
    event.stopPropagation();
    runFavoriteQuickAction(device, action);
    return true;
  }
  return false;
}

/** @type {import('./clicks.js').ClickStep} */
function siteFilterStep(_event, target) {
  if (!target) return false;
  const site = target.getAttribute('data-set-site-filter');
  if (site !== null) {
    state.siteFilter = site;
    hooks.renderChrome();
    renderMain();
    return true;
  }
  const mode = target.getAttribute('data-set-mode-filter');
  if (mode !== null) {
    state.deviceModeFilter = ['agent', 'agentless'].includes(mode) ? mode : 'all';
    renderMain();
    return true;
  }
  return false;
}

/** @type {import('./clicks.js').ClickStep} */
function relayActionStep(_event, target) {
  const action = target ? target.getAttribute('data-relay-action') : null;
  if (action === null || !target) return false;
  const d = loadedDevice(target.getAttribute('data-device-id'));
  if (!d) return true;
  if (action === 'add-to-fleet') void addRelayToFleet(d);
  else if (action === 'remove-relay') removeRelay(d);
  return true;
}

/**
 * @param {'attentionCollapsed' | 'favoritesCollapsed'} field
 * @param {string} key
 */
function toggleCollapsed(field, key) {
  state[field] = !state[field];
  storageSet(key, state[field] ? 'true' : 'false');
  renderMain();
}

/** @type {import('./delegation.js').FieldStep} */
function searchInputStep(event, field) {
  if (field.id !== 'devices-search-input' || !(field instanceof HTMLInputElement)) return false;
  state.deviceSearch = field.value;
  if (/** @type {InputEvent} */ (event).isComposing) return true;
  renderMainKeepingField(field);
  return true;
}

let installed = false;

/** Registers the view and its delegated handlers once. */
export function installDevicesView() {
  if (installed) return;
  installed = true;
  registerView('devices', renderDevicesView);
  registerClickStep(CLICK_STEPS.favourites, favouritesStep);
  registerClickStep(CLICK_STEPS.siteFilters, siteFilterStep);
  registerClickStep(CLICK_STEPS.relayAction, relayActionStep);
  registerActions({
    'toggle-attention-collapse': () => toggleCollapsed('attentionCollapsed', KEYS.attentionCollapsed),
    'toggle-favs-collapse': () => toggleCollapsed('favoritesCollapsed', KEYS.favsCollapsed),
  });
  registerInputStep(10, searchInputStep);
}
