// @ts-check
// The Discover view: the discovered devices of the chosen site with their
// filters and search, the scanners that serve the site and their health,
// the scan button, bulk adding and hiding, the probe banner, the table or
// the network map, and the tray of hidden records.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { api } from './api.js';
import { html, raw } from './html.js';
import { isDesktopAppRuntime } from './bridge.js';
import { canScanLocalNetwork, desktopAppLabel, desktopNetworkLabel } from './env.js';
import { deviceTypeIcon, isAgentVersionAtLeast, isDesktopDurudadazRelay, normalizeDevice, siteNameById } from './devices.js';
import {
  DISCOVER_CATEGORIES,
  DISCOVER_TRANSPORTS,
  cleanMac,
  discoverCategory,
  discoverCategoryLabel,
  discoverTransports,
  discoverWebUrl,
  findPinnedDevice,
  formatPlainServices,
  formatTransportLabel,
  resolveDiscoveredDisplay,
  suggestSiteForDiscovered,
} from './discovery.js';
import {
  discKey,
  findByDiscKey,
  getDiscoveredForSelectedSite,
  getFilteredDiscovered,
  hideDiscovered,
  isDiscHidden,
  persistHiddenDiscovered,
  recordSite,
} from './discovered.js';
import { LOCAL_SCANNER, formatScanFreshness, localSiteId, relaySite, selfRelayId } from './scan.js';
import { getSiteRelaySummary } from './relay-coverage.js';
import { formatError, isPlainObject } from './text.js';
import { showToast } from './toast.js';
import { emptyState, icon } from './render-helpers.js';
import { renderDesktopDownloadActions } from './updates.js';
import { newDeviceBody, pinDiscoveredDevice, probeDiscovered, renderDiscoverProbeBanner } from './device-actions.js';
import { renderMapLayoutControl, renderNetworkMap } from './network-map.js';
import { registerView, renderMain, renderMainKeepingField } from './router.js';
import { CLICK_STEPS, hasAction, registerActions, registerClickStep } from './clicks.js';
import { registerChangeStep, registerInputStep } from './delegation.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */

const DEFAULT_LATEST_COMPANION = '0.1.15';
const DEFAULT_LATEST_AGENT = '1.2.8';
const SHOWN_SERVICES = 3;

// ---------------------------------------------------------------------------
// Derived values of one render.

function siteList() {
  return state.sites.length ? state.sites : [{ id: 'home', name: 'Home' }];
}

function selectedSite() {
  return state.discoverScanSite || 'all';
}

/** @param {string} site */
function siteLabel(site) {
  return site === 'all' ? 'All Sites' : siteNameById(site);
}

/** Active relays other than this computer's own: all for "all", else the selected site's. */
function remoteRelaysOfSite(site = selectedSite()) {
  const self = selfRelayId();
  return (Array.isArray(state.relays) ? state.relays : []).filter(
    (r) => isPlainObject(r) && !(self && String(r.id) === self) && (site === 'all' || relaySite(r) === site),
  );
}

function localScannerAvailable() {
  const site = selectedSite();
  return isDesktopAppRuntime() && (site === 'all' || site === localSiteId());
}

/** @returns {Array<{value: string, label: string}>} */
export function scannerOptions() {
  if (selectedSite() === 'all') return [];
  /** @type {Array<{value: string, label: string}>} */
  const out = [];
  if (localScannerAvailable()) out.push({ value: LOCAL_SCANNER, label: `${desktopAppLabel()} (This Computer)` });
  for (const r of remoteRelaysOfSite()) out.push({ value: String(r.id), label: String(r.name || 'Zorerov Idovi') });
  return out;
}

export function siteCanScan() {
  const site = selectedSite();
  return canScanLocalNetwork() && (site === 'all' || localScannerAvailable() || remoteRelaysOfSite().length > 0);
}

function activeScannerName() {
  const chosen = scannerOptions().find((o) => o.value === state.discoverRelayId);
  if (chosen) return chosen.label;
  const first = remoteRelaysOfSite()[0];
  if (first) return String(first.name || '');
  return localScannerAvailable() ? desktopAppLabel() : '';
}

/** @param {Rec[]} visible */
export function scanButtonLabel(visible) {
  const site = selectedSite();
  if (state.discoverScanning) return site === 'all' ? 'Scanning…' : `Scanning ${siteLabel(site)}…`;
  const verb = visible.length ? 'Rescan' : 'Scan';
  if (site !== 'all') return `${verb} ${siteLabel(site)}`;
  if (siteList().length > 1) return `${verb} All Sites`;
  return visible.length ? 'Rescan Network' : 'Scan Local Network';
}

/** Keys of the filtered records that may be selected (not in the fleet yet). */
function pickableKeys(filtered = getFilteredDiscovered()) {
  return filtered.filter((r) => !findPinnedDevice(r)).map(discKey).filter(Boolean);
}

/** Drops selected keys that no longer stand for a visible record outside the fleet in this site scope. */
export function pruneSelection() {
  if (!state.discoverSelected.size) return;
  const keep = new Set(
    getDiscoveredForSelectedSite()
      .filter((r) => !isDiscHidden(r) && !findPinnedDevice(r))
      .map(discKey)
      .filter(Boolean),
  );
  for (const key of [...state.discoverSelected]) if (!keep.has(key)) state.discoverSelected.delete(key);
}

/** @param {Rec} relay */
function isOutdated(relay) {
  const version = String(relay.agent_version ?? '').trim();
  if (!version) return false;
  const companion = relay.is_desktop_relay === true || isDesktopDurudadazRelay(relay);
  const latest = companion ? String(state.durudadazLatest?.version || DEFAULT_LATEST_COMPANION) : String(state.status?.latest_agent_version || DEFAULT_LATEST_AGENT);
  return !isAgentVersionAtLeast(version, latest);
}

// ---------------------------------------------------------------------------
// Relay pill and popover.

const SEP = html`<span class="discover-relay-pill-sep" aria-hidden="true">·</span>`;

/**
 * @param {{includeThisComputer?: boolean, relays?: Rec[] | null, failover?: boolean}} opts
 * @returns {Markup}
 */
export function renderUnifiedRelayPill({ includeThisComputer = false, relays = null, failover = false } = {}) {
  const site = selectedSite();
  const active = (Array.isArray(state.relays) ? state.relays : []).filter(isPlainObject);
  let shown = relays ?? (site === 'all' ? active : active.filter((r) => relaySite(r) === site));
  if (!relays && !shown.length) shown = active;
  const showFailover = failover || (site !== 'all' && shown.length > 1);
  const online = includeThisComputer ? state.desktopRelay.connected === true || shown.length > 0 : shown.length > 0;
  /** @type {Markup[]} */
  const parts = [];
  if (includeThisComputer) parts.push(html`<span>${desktopNetworkLabel()}</span>`);
  if (shown.length) parts.push(html`<span>${shown.length} ${shown.length === 1 ? 'relay active' : 'relays active'}</span>`);
  if (showFailover) parts.push(html`<span class="discover-relay-failover">Failover Ready</span>`);
  const body = parts.flatMap((p, i) => (i ? [SEP, p] : [p]));
  const open = state.discoverRelayPopoverOpen;
  return html`<div class="discover-relay-inline-wrap"><button type="button" class="discover-relay-pill" data-action="toggle-discover-relay-popover" aria-expanded="${open ? 'true' : 'false'}" aria-haspopup="true"><span class="status-dot ${online ? 'status-dot-online' : 'status-dot-idle'}" aria-hidden="true"></span>${body}${SEP}<span class="discover-relay-freshness">${formatScanFreshness()}</span><span class="discover-relay-chevron" aria-hidden="true">${icon('chevronDown')}</span></button>${open ? relayPopover(shown, includeThisComputer) : ''}</div>`;
}

/** @param {Rec[]} shown @param {boolean} includeThisComputer @returns {Markup} */
function relayPopover(shown, includeThisComputer) {
  const site = selectedSite();
  const self = selfRelayId();
  const relayName = String(state.desktopRelay.device_name || '').trim();
  const mine = shown.find((r) => (self && String(r.id) === self) || (r.is_desktop_relay === true && relayName && String(r.name) === relayName)) ?? null;
  const others = shown.filter((r) => r !== mine);
  const version = (/** @type {Rec} */ r) => (r.agent_version ? ` · v${r.agent_version}` : '');
  const updatePill = (/** @type {Rec} */ r) => (isOutdated(r) ? html`<span class="pill pill-amber">Update</span>` : '');
  /** @type {Markup[]} */
  const rows = [];
  if (includeThisComputer) {
    const name = mine ? String(mine.name || '') : relayName || desktopAppLabel();
    const where = desktopAppLabel() === 'Mac App' ? 'This Mac' : 'This PC';
    const sitePart = mine ? ` · ${siteNameById(relaySite(mine))}` : '';
    let action = html``;
    if (mine) action = html`<button type="button" class="btn btn-ghost btn-xs" data-open-device="${mine.id}">Inspect →</button>`;
    else if (!state.desktopRelay.running) {
      action = html`<button type="button" class="btn btn-secondary btn-xs" data-action="toggle-desktop-relay"${state.desktopRelay.busy ? html` disabled` : ''}>${state.desktopRelay.busy ? 'Working…' : 'Enable Relay'}</button>`;
    }
    rows.push(html`<div class="discover-relay-popover-row"><div><div class="table-cell-primary">${name} ${mine ? updatePill(mine) : ''}</div><div class="table-cell-sub">${where}${sitePart}${mine ? version(mine) : ''}</div></div>${action}</div>`);
  }
  const options = scannerOptions();
  const select =
    options.length >= 2
      ? html`<label class="field discover-relay-select-field"><span class="field-label">Scanner</span><select id="discover-relay-select" class="select"><option value="">Auto (Best Relay)</option>${options.map((o) => html`<option value="${o.value}"${o.value === state.discoverRelayId ? html` selected` : ''}>${o.label}</option>`)}</select></label>`
      : '';
  for (const r of others) {
    rows.push(html`<div class="discover-relay-popover-row"><div><div class="table-cell-primary">${r.name || 'Zorerov Idovi'} ${updatePill(r)}</div><div class="table-cell-sub">${siteNameById(relaySite(r))}${version(r)}</div></div><button type="button" class="btn btn-ghost btn-xs" data-open-device="${r.id}">Inspect →</button></div>`);
  }
  const head = site === 'all' ? 'Active Zorerov Idovis' : `Active Relays · ${siteLabel(site)}`;
  return html`<div class="discover-relay-popover" role="dialog" aria-label="${head}"><div class="discover-relay-popover-head">${head}</div>${includeThisComputer ? rows[0] : ''}${select}${includeThisComputer ? rows.slice(1) : rows}</div>`;
}

// ---------------------------------------------------------------------------
// Scanner banner.

/** @param {Rec[]} visible @returns {Markup} */
function scannerBanner(visible) {
  const site = selectedSite();
  const summaries = getSiteRelaySummary();
  const cached = visible.length ? ' Showing cached devices from the previous scan.' : '';
  /** @param {{id: string, name: string}} relay @param {string} label */
  const inspect = (relay, label) => html`<button type="button" class="btn btn-secondary btn-sm" data-open-device="${relay.id}">${label}</button>`;
  const addRelay = hasAction('open-add-modal') ? html`<button type="button" class="btn btn-primary btn-sm" data-action="open-add-modal">Add Relay</button>` : '';
  if (isDesktopAppRuntime()) {
    if (site !== 'all' && site !== localSiteId()) {
      const remote = remoteRelaysOfSite(site);
      if (remote.length) return renderUnifiedRelayPill({ relays: remote, failover: remote.length > 1 });
      const summary = summaries.find((s) => String(s.site_id) === site);
      if (summary && summary.offline.length) {
        const name = siteLabel(site);
        return html`<section class="callout-banner discover-relay-callout is-danger" role="status"><div class="callout-left"><span class="discovery-strip-icon" aria-hidden="true">${icon('alertTriangle')}</span><div><strong>Zorerov Idovi Offline (${summary.offline.map((r) => r.name).join(', ')} @ ${name})</strong><div>Live LAN scanning for ${name} is paused until this relay reconnects.${cached}</div></div></div><div class="callout-actions">${inspect(summary.offline[0], 'Inspect Relay')}${addRelay}</div></section>`;
      }
      return html``;
    }
    const redundant = summaries.some((s) => s.status === 'redundant');
    const pill = renderUnifiedRelayPill({ includeThisComputer: true, failover: site === 'all' && redundant });
    const local = localSiteId();
    const localVisible = visible.filter((r) => recordSite(r) === local);
    const gatewayOnly =
      desktopAppLabel() === 'Mac App' && state.desktopScanRanOnce && localVisible.length <= 1 && (localVisible.length === 0 || !cleanMac(localVisible[0].mac));
    return html`${pill}${
      gatewayOnly
        ? html`<section class="callout-banner callout-banner-slim discover-relay-callout is-amber"><div class="callout-left"><span>Only the gateway responded. Check System Settings → Privacy &amp; Security → Local Network allows corvantis.</span></div><div class="callout-actions"><button type="button" class="btn btn-secondary btn-sm" data-action="open-desktop-permissions">Permissions…</button><button type="button" class="btn btn-secondary btn-sm" data-action="open-desktop-diagnostics">Diagnostics</button></div></section>`
        : ''
    }`;
  }
  const active = Array.isArray(state.relays) ? state.relays : [];
  if (state.status && state.status.cloud_mode) {
    const offlineSites = summaries.filter((s) => s.status === 'offline');
    const offlineRelays = summaries.flatMap((s) => s.offline);
    if (offlineSites.length && !active.length) {
      const names = offlineRelays.map((r) => `${r.name} @ ${siteNameById(r.site_id)}`).join(', ');
      const first = offlineRelays[0];
      return html`<section class="callout-banner discover-relay-callout is-danger" role="status"><div class="callout-left"><span class="discovery-strip-icon" aria-hidden="true">${icon('alertTriangle')}</span><div><strong>Zorerov Idovi Offline (${names})</strong><div>Live LAN scanning for ${offlineSites.map((s) => siteNameById(s.site_id)).join(', ')} is paused until a relay reconnects.${cached}</div></div></div><div class="callout-actions">${first ? inspect(first, 'Inspect Relay') : ''}${addRelay}</div></section>`;
    }
    const degraded = summaries.filter((s) => s.status === 'degraded');
    if (active.length && (offlineSites.length || degraded.length)) {
      const title = offlineSites.length ? 'Zorerov Idovi Partial Outage' : 'Zorerov Idovi Failover Active';
      const activeText = active.map((r) => `${r.name} (${siteNameById(relaySite(r))})`).join(', ');
      const firstOffline = offlineRelays[0];
      return html`<section class="callout-banner discover-relay-callout is-amber" role="status"><div class="callout-left"><span class="discovery-strip-icon" aria-hidden="true">${icon('alertTriangle')}</span><div><strong>${title}</strong><div>Active: ${activeText} · Offline: ${offlineRelays.map((r) => r.name).join(', ')}.</div></div></div>${firstOffline ? html`<div class="callout-actions">${inspect(firstOffline, `Inspect ${firstOffline.name}`)}</div>` : ''}</section>`;
    }
    if (active.length) return renderUnifiedRelayPill({ failover: site === 'all' && summaries.some((s) => s.status === 'redundant') });
  }
  return html``;
}

// ---------------------------------------------------------------------------
// Regions.

/** @param {Rec[]} visible @returns {Markup} */
function header(visible) {
  const mapShown = state.discoverView === 'map';
  const views = [
    ['table', 'List'],
    ['map', 'Map'],
  ];
  const segmented = html`<div class="segmented" role="group" aria-label="Discover view">${views.map(([value, label]) => {
    const on = (mapShown ? 'map' : 'table') === value;
    return html`<button type="button" class="${on ? 'active' : ''}" data-set-discover-view="${value}" aria-pressed="${on ? 'true' : 'false'}">${label}</button>`;
  })}</div>`;
  let action = html``;
  if (canScanLocalNetwork()) {
    const can = siteCanScan();
    const disabled = state.discoverScanning || !can;
    const tip = can ? '' : `No active Zorerov Idovi online at ${siteLabel(selectedSite())}`;
    action = html`<button type="button" class="btn btn-primary" data-action="rescan-network"${disabled ? html` disabled` : ''}${tip ? html` title="${tip}"` : ''}><span class="btn-icon${state.discoverScanning ? ' btn-icon-spin' : ''}">${icon(state.discoverScanning ? 'spinner' : 'radar')}</span>${scanButtonLabel(visible)}</button>`;
  } else if (hasAction('open-add-modal')) {
    action = html`<button type="button" class="btn btn-primary" data-action="open-add-modal"><span class="btn-icon">${icon('plus')}</span>Add Device</button>`;
  }
  return html`<header class="page-header"><div><h1 class="page-title">Discover</h1><p class="page-subtitle">Real devices detected on your local network. Pin the ones you care about to your Fleet.</p></div><div class="toolbar-controls">${segmented}${mapShown ? renderMapLayoutControl() : ''}${action}</div></header>`;
}

/** @returns {Markup} */
function sitePills() {
  const sites = siteList();
  const recordSites = new Set(state.discovered.map(recordSite));
  if (sites.length <= 1 && recordSites.size <= 1) return html``;
  const visibleAll = state.discovered.filter((r) => !isDiscHidden(r));
  const current = selectedSite();
  const pill = (/** @type {string} */ value, /** @type {unknown} */ label, /** @type {number} */ count) => {
    const on = current === value;
    return html`<button type="button" class="filter-pill${on ? ' active' : ''}" data-discover-site="${value}" aria-pressed="${on ? 'true' : 'false'}">${label}<span class="filter-pill-count">${count}</span></button>`;
  };
  return html`<div class="filter-pills discover-site-pills" role="group" aria-label="Site">${pill('all', 'All Sites', visibleAll.length)}${sites.map((s) => pill(String(s.id), s.name || s.id, visibleAll.filter((r) => recordSite(r) === String(s.id)).length))}</div>`;
}

/** @param {Rec[]} visible @returns {Markup} */
function filterBar(visible) {
  const counts = new Map();
  for (const r of visible) counts.set(discoverCategory(r), (counts.get(discoverCategory(r)) ?? 0) + 1);
  const transportCounts = new Map();
  for (const r of visible) for (const t of discoverTransports(r)) transportCounts.set(t, (transportCounts.get(t) ?? 0) + 1);
  const transports = DISCOVER_TRANSPORTS.filter((t) => transportCounts.has(t.id));
  const opt = (/** @type {string} */ value, /** @type {string} */ label, /** @type {string} */ current) => html`<option value="${value}"${value === current ? html` selected` : ''}>${label}</option>`;
  return html`<div class="discover-filter-bar"><label class="search-box"><span class="search-box-icon" aria-hidden="true">${icon('search')}</span><input id="discover-search-input" class="input" type="search" placeholder="Search name, maker, IP, service…" aria-label="Search discovered devices" autocomplete="off" spellcheck="false" value="${state.discoverQuery}"></label><select id="discover-category-select" class="select" aria-label="Category">${opt('all', `All (${visible.length})`, state.discoverFilter)}${DISCOVER_CATEGORIES.filter((c) => counts.has(c.id)).map((c) => opt(c.id, `${c.label} (${counts.get(c.id)})`, state.discoverFilter))}</select>${
    transports.length > 1
      ? html`<select id="discover-transport-select" class="select" aria-label="Connection">${opt('all', 'All connections', state.discoverTransportFilter)}${transports.map((t) => opt(t.id, `${t.label} (${transportCounts.get(t.id)})`, state.discoverTransportFilter))}</select>`
      : ''
  }</div>`;
}

/** @returns {Markup} */
function bulkBar() {
  const n = state.discoverSelected.size;
  const busy = state.discoverBulkBusy;
  const dis = busy ? html` disabled` : '';
  return html`<div class="discover-bulk-bar" role="region" aria-label="Selection"><div class="discover-bulk-left"><strong>${n} selected</strong><select id="discover-bulk-site-select" class="select select-sm" aria-label="Site for added devices"><option value="">Auto site</option>${siteList().map((s) => html`<option value="${s.id}"${String(s.id) === state.discoverBulkSite ? html` selected` : ''}>Site: ${s.name || s.id}</option>`)}</select></div><div class="discover-bulk-actions"><button type="button" class="btn btn-primary btn-sm" data-action="discover-bulk-add"${dis}>${busy ? 'Adding…' : `+ Add ${n} to Fleet`}</button><button type="button" class="btn btn-secondary btn-sm" data-action="discover-bulk-hide"${dis}>Hide ${n}</button><button type="button" class="btn btn-ghost btn-sm" data-action="discover-select-none"${dis}>Clear</button></div></div>`;
}

/** @param {Rec} r @returns {Markup} */
function tableRow(r) {
  const pinned = findPinnedDevice(r);
  const d = resolveDiscoveredDisplay(r, pinned);
  const key = discKey(r);
  const selected = key && state.discoverSelected.has(key);
  const maker = [d.vendorLabel];
  const model = String(r.model ?? '').trim();
  if (model && model.toLowerCase() !== d.displayName.toLowerCase()) maker.push(model);
  if (d.showRawAlias) maker.push(d.rawName);
  const siteNote = selectedSite() === 'all' && siteList().length > 1 && r.site_id ? html` · <span class="discover-site-note">${siteNameById(r.site_id)}</span>` : '';
  const connection = discoverTransports(r).map(formatTransportLabel).join(' · ');
  const words = formatPlainServices(r).slice(0, SHOWN_SERVICES);
  const latency = r.latency_ms !== null && r.latency_ms !== undefined && Number.isFinite(Number(r.latency_ms)) ? `${Number(r.latency_ms).toFixed(1)} ms` : '';
  const web = discoverWebUrl(r);
  const probing = Boolean(state.discoverProbePendingAddr) && state.discoverProbePendingAddr === String(r.addr ?? '');
  const rowKey = key ? html` data-disc-key="${key}"` : '';
  /** @type {Markup[]} */
  const actions = [];
  if (/^https?:\/\//i.test(web)) actions.push(html`<a class="btn btn-ghost btn-xs" href="${web}" target="_blank" rel="noopener noreferrer" title="Open ${web}">Open ↗</a>`);
  if (key) actions.push(html`<button type="button" class="btn btn-secondary btn-xs" data-probe-disc="${key}"${probing ? html` disabled` : ''}>${probing ? 'Probing…' : 'Probe'}</button>`);
  if (pinned) {
    actions.push(html`<button type="button" class="btn btn-ghost btn-xs" data-remove-fleet-id="${pinned.id}" title="Remove ${d.displayName} from Fleet">Remove</button><button type="button" class="btn btn-secondary btn-xs" data-open-device="${pinned.id}">Open →</button>`);
  } else if (key) {
    actions.push(html`<button type="button" class="btn btn-ghost btn-xs" data-hide-disc="${key}" title="Hide noisy LAN device">Hide</button><button type="button" class="btn btn-primary btn-xs" data-pin-disc="${key}">Add</button>`);
  }
  return html`<tr class="${selected ? 'row-selected' : ''}"${rowKey}>
<td class="discover-check-col">${!pinned && key ? html`<input type="checkbox" class="discover-checkbox" data-discover-pick="${key}" aria-label="Select ${d.displayName}"${selected ? html` checked` : ''}>` : ''}</td>
<td><div class="device-cell"><span class="device-icon-box device-icon-box-sm" aria-hidden="true">${raw(deviceTypeIcon(d.deviceType))}</span><div class="device-cell-text"><div class="device-cell-name"><span class="table-cell-primary" title="${d.displayName}">${d.displayName}</span>${pinned ? html`<span class="pill pill-emerald">In Fleet</span>` : ''}</div><div class="table-cell-sub">${maker.join(' · ')}${siteNote}</div></div></div></td>
<td>${discoverCategoryLabel(discoverCategory(r))}</td>
<td><span class="mono">${r.addr || '—'}</span><div class="table-cell-sub">${connection}${d.mac ? html` · <span class="mono">${d.mac}</span>` : ''}</div></td>
<td>${words.length || latency ? html`<div class="chip-row">${words.map((w) => html`<span class="service-chip">${w}</span>`)}${latency ? html`<span class="service-chip mono">${latency}</span>` : ''}</div>` : '—'}</td>
<td class="text-right"><div class="table-actions">${actions}</div></td>
</tr>`;
}

/** @param {Rec[]} filtered @returns {Markup} */
export function renderDiscoverTable(filtered) {
  if (!filtered.length) return emptyState({ title: 'No devices match this filter', copy: 'Try switching back to All or clearing the search box.' });
  const keys = pickableKeys(filtered);
  const all = keys.length > 0 && keys.every((k) => state.discoverSelected.has(k));
  return html`<div class="table-card"><div class="table-scroll"><table class="data-table discover-table">
<thead><tr><th class="discover-check-col">${keys.length ? html`<input type="checkbox" id="discover-select-all" class="discover-checkbox" aria-label="Select all"${all ? html` checked` : ''}>` : ''}</th><th>Device</th><th>Category</th><th>Connection</th><th>Answers on</th><th class="text-right">Actions</th></tr></thead>
<tbody>${filtered.map(tableRow)}</tbody></table></div></div>`;
}

/** @param {number} hidden @returns {Markup} */
function discoverEmptyState(hidden) {
  const site = selectedSite();
  const name = siteLabel(site);
  if (!state.discoverScanning && hidden === 0 && !canScanLocalNetwork()) {
    return html`<div class="empty-state discover-empty"><div class="empty-state-title">Connect a local scanner to discover your LAN</div><p class="empty-state-copy">corvantis Cloud runs in your browser and can't reach private LAN IPs (192.168.x.x) directly. Choose either option below—or enroll a device directly without scanning:</p><div class="discover-setup-grid"><div class="discover-setup-card"><div><div class="discover-setup-card-title">1. Desktop App (Mac &amp; Windows)</div><p class="discover-setup-card-copy">Scan your local Wi-Fi or Ethernet natively for Apple TVs, routers, NAS boxes, and Pis with zero terminal commands.</p></div>${renderDesktopDownloadActions()}</div><div class="discover-setup-card"><div><div class="discover-setup-card-title">2. Enroll a Host or Zorerov Idovi</div><p class="discover-setup-card-copy">Run one command on any Raspberry Pi, Mac, or Linux host to join your fleet immediately, then toggle Zorerov Idovi under its Health tab to scan its LAN.</p></div>${hasAction('open-add-modal') ? html`<div class="empty-state-actions"><button type="button" class="btn btn-primary btn-sm" data-action="open-add-modal">+ Enroll a Device</button></div>` : ''}</div></div></div>`;
  }
  const cannot = !siteCanScan();
  let title;
  if (state.discoverScanning) {
    const via = activeScannerName();
    title = site === 'all' ? 'Scanning your local network…' : `Scanning ${name}${via ? ` via ${via}` : ''}…`;
  } else if (hidden === 1) title = 'The discovered device is hidden';
  else if (hidden > 1) title = 'All discovered devices are hidden';
  else if (cannot) title = `No active Zorerov Idovi at ${name}`;
  else title = site === 'all' ? 'Ready to scan your local network' : `Ready to scan ${name}`;
  let copy;
  if (cannot) copy = `Enable Zorerov Idovi on an enrolled device at ${name} to discover LAN devices at this property.`;
  else if (state.discoverScanning) copy = 'Running a read-only sweep (ARP, Bonjour/mDNS, SSDP & serial) to find routers, Apple TVs, NAS boxes, and Linux hosts.';
  else copy = `Click ${scanButtonLabel([])} above to run a quick read-only sweep (ARP, Bonjour/mDNS, SSDP & serial).`;
  const remote = remoteRelaysOfSite(site);
  /** @type {Markup[]} */
  const actions = [];
  if (cannot && hasAction('open-add-modal')) actions.push(html`<button type="button" class="btn btn-primary btn-sm" data-action="open-add-modal">+ Enroll a Relay</button>`);
  else if (!cannot && site !== 'all' && site !== localSiteId() && remote.length && !state.discoverScanning) {
    actions.push(html`<button type="button" class="btn btn-secondary btn-sm" data-open-device="${remote[0].id}">Inspect ${remote[0].name || 'Zorerov Idovi'}</button>`);
  }
  if (hidden > 0) actions.push(html`<button type="button" class="btn btn-secondary btn-sm" data-action="restore-all-disc">Restore ${hidden} hidden</button>`);
  return emptyState({
    title,
    copy,
    icon: state.discoverScanning ? html`<span class="spinner" aria-hidden="true"></span>` : icon('radar'),
    actions: actions.length ? html`${actions}` : undefined,
    extraClass: 'discover-empty',
  });
}

/** The whole view. @returns {Markup} */
export function renderDiscoverView() {
  pruneSelection();
  const scoped = getDiscoveredForSelectedSite();
  const visible = scoped.filter((r) => !isDiscHidden(r));
  const hidden = scoped.length - visible.length;
  const filtered = getFilteredDiscovered();
  const probe = state.discoverProbePendingAddr || state.discoverProbeResult ? renderDiscoverProbeBanner() : '';
  let content;
  if (!visible.length) content = discoverEmptyState(hidden);
  else if (state.discoverView === 'map') content = renderNetworkMap(filtered);
  else content = renderDiscoverTable(filtered);
  return html`<div class="page-container discover-view" data-view="discover">
${header(visible)}
${sitePills()}
${scannerBanner(visible)}
${visible.length ? filterBar(visible) : ''}
${visible.length && state.discoverSelected.size && state.discoverView !== 'map' ? bulkBar() : ''}
${probe}
${content}
${hidden > 0 && visible.length ? html`<div class="hidden-tray-card"><span>${hidden} noisy or unpinned LAN ${hidden === 1 ? 'device' : 'devices'} hidden from this view.</span><button type="button" class="btn btn-ghost btn-xs" data-action="restore-all-disc">Restore all</button></div>` : ''}
</div>`;
}

// ---------------------------------------------------------------------------
// Bulk add.

export async function bulkAddSelected() {
  if (state.discoverBulkBusy) return;
  const toAdd = getDiscoveredForSelectedSite().filter((r) => !findPinnedDevice(r) && state.discoverSelected.has(discKey(r)));
  if (!toAdd.length) return;
  state.discoverBulkBusy = true;
  renderMain();
  let added = 0;
  /** @type {string[]} */
  const skipped = [];
  for (const r of toAdd) {
    try {
      const reply = await api('/api/devices', { method: 'POST', body: newDeviceBody(r, state.discoverBulkSite || suggestSiteForDiscovered(r)) });
      const device = isPlainObject(reply) && isPlainObject(reply.device) ? normalizeDevice(reply.device) : null;
      if (device && !state.devices.some((x) => String(x.id) === String(device.id))) state.devices.unshift(device);
      added += 1;
    } catch {
      skipped.push(String(r.name || r.addr || ''));
    }
  }
  state.discoverSelected.clear();
  state.discoverBulkBusy = false;
  hooks.renderChrome();
  renderMain();
  if (skipped.length) showToast(`Added ${added} of ${toAdd.length} devices (${skipped.length} skipped)`, 'amber');
  else showToast(`Added ${added} ${added === 1 ? 'device' : 'devices'} to your fleet`, 'calm');
}

// ---------------------------------------------------------------------------
// Handlers.

function bulkHide() {
  let n = 0;
  for (const key of state.discoverSelected) {
    if (!state.hiddenDiscovered.includes(key)) {
      state.hiddenDiscovered = [...state.hiddenDiscovered, key];
      n += 1;
    }
  }
  state.discoverSelected.clear();
  persistHiddenDiscovered();
  showToast(n === 1 ? `Hidden ${n} device` : `Hidden ${n} devices`, 'calm');
  hooks.renderChrome();
  renderMain();
}

function restoreAll() {
  state.hiddenDiscovered = [];
  persistHiddenDiscovered();
  showToast('Restored all hidden LAN devices', 'calm');
  hooks.renderChrome();
  renderMain();
}

/** @type {import('./clicks.js').ClickStep} */
function discoverClickStep(_event, target) {
  if (!target) return false;
  const site = target.getAttribute('data-discover-site');
  if (site !== null) {
    state.discoverScanSite = site || 'all';
    state.discoverRelayId = '';
    renderMain();
    return true;
  }
  const view = target.getAttribute('data-set-discover-view');
  if (view !== null) {
    state.discoverView = view === 'map' ? 'map' : 'table';
    renderMain();
    return true;
  }
  // Row buttons carry the discovery key of the record they were drawn for,
  // so a list that changed since the render cannot point them at another row.
  for (const [attr, run] of /** @type {Array<[string, (r: Rec) => void]>} */ ([
    ['data-hide-disc', hideOne],
    ['data-pin-disc', (r) => void pinDiscoveredDevice(r, false)],
    ['data-probe-disc', (r) => void probeDiscovered(r)],
  ])) {
    const key = target.getAttribute(attr);
    if (key === null) continue;
    const record = findByDiscKey(getFilteredDiscovered(), key);
    if (record) run(record);
    return true;
  }
  return false;
}

/** @param {Rec} record */
function hideOne(record) {
  if (!hideDiscovered(record)) return;
  state.discoverSelected.delete(discKey(record));
  persistHiddenDiscovered();
  showToast(`Hidden ${record.name || record.addr}`, 'calm');
  hooks.renderChrome();
  renderMain();
}

/** @type {import('./delegation.js').FieldStep} */
function discoverChangeStep(_event, field) {
  const value = field instanceof HTMLSelectElement || field instanceof HTMLInputElement ? field.value : '';
  switch (field.id) {
    case 'discover-category-select':
      state.discoverFilter = value || 'all';
      renderMain();
      return true;
    case 'discover-transport-select':
      state.discoverTransportFilter = value || 'all';
      renderMain();
      return true;
    case 'discover-relay-select':
      state.discoverRelayId = value;
      renderMain();
      return true;
    case 'discover-bulk-site-select':
      state.discoverBulkSite = value;
      return true;
    case 'discover-select-all': {
      const checked = field instanceof HTMLInputElement && field.checked;
      for (const key of pickableKeys()) {
        if (checked) state.discoverSelected.add(key);
        else state.discoverSelected.delete(key);
      }
      renderMain();
      return true;
    }
    default:
      break;
  }
  const pick = field.getAttribute('data-discover-pick');
  if (pick !== null && field instanceof HTMLInputElement) {
    if (field.checked) state.discoverSelected.add(pick);
    else state.discoverSelected.delete(pick);
    renderMain();
    return true;
  }
  return false;
}

/** @param {Event} event @param {Element} field */
function searchStep(event, field) {
  if (field.id !== 'discover-search-input' || !(field instanceof HTMLInputElement)) return false;
  state.discoverQuery = field.value;
  if (/** @type {InputEvent} */ (event).isComposing) return true;
  renderMainKeepingField(field);
  return true;
}

/** Closes the relay popover on a click outside it (capturing, ahead of the dispatch). @param {MouseEvent} event */
function popoverOutsideClick(event) {
  if (!state.discoverRelayPopoverOpen) return;
  const inside = event.target instanceof Element && event.target.closest('.discover-relay-inline-wrap');
  if (inside) return;
  state.discoverRelayPopoverOpen = false;
  if (state.view === 'discover') renderMain();
}

/** @param {KeyboardEvent} event */
function popoverEscape(event) {
  if (event.key !== 'Escape' || !state.discoverRelayPopoverOpen) return;
  state.discoverRelayPopoverOpen = false;
  if (state.view === 'discover') renderMain();
}

let installed = false;

export function installDiscoverView() {
  if (installed) return;
  installed = true;
  registerView('discover', renderDiscoverView);
  registerClickStep(CLICK_STEPS.discover, discoverClickStep);
  registerActions({
    'discover-select-none': () => {
      state.discoverSelected.clear();
      renderMain();
    },
    'discover-bulk-hide': bulkHide,
    'discover-bulk-add': () => void bulkAddSelected().catch((err) => showToast(formatError(err), 'danger')),
    'restore-all-disc': restoreAll,
    'toggle-discover-relay-popover': () => {
      state.discoverRelayPopoverOpen = !state.discoverRelayPopoverOpen;
      renderMain();
    },
  });
  registerChangeStep(30, discoverChangeStep);
  registerInputStep(12, searchStep);
  document.addEventListener('click', popoverOutsideClick, true);
  document.addEventListener('keydown', popoverEscape);
  document.addEventListener('compositionend', (event) => {
    const field = event.target;
    if (field instanceof HTMLInputElement && field.id === 'discover-search-input') {
      state.discoverQuery = field.value;
      renderMainKeepingField(field);
    }
  });
}
