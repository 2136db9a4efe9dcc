// @ts-check
// Relay coverage per site: which relays each site has configured, which are
// active and which are offline. Pure over the state it is given.
import { state } from './state.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {{id: string, name: string, site_id: string, addr: string, last_seen: string, status: string}} RelayItem */
/** @typedef {{site_id: string, status: string, configured: RelayItem[], active: RelayItem[], offline: RelayItem[]}} SiteRelaySummary */

/**
 * @param {Rec} m
 * @param {string} site
 * @param {string} status
 * @returns {RelayItem}
 */
function relayItem(m, site, status) {
  return {
    id: String(m.id ?? ''),
    name: String(m.name ?? ''),
    site_id: site,
    addr: m.addr ? String(m.addr) : '',
    last_seen: m.last_seen ? String(m.last_seen) : '',
    status,
  };
}

/**
 * The server's per-site summary when it sent one, else one built from the
 * agent devices marked as site relays and the relays that are online.
 * @param {import('./state.js').State} [s]
 * @returns {SiteRelaySummary[]}
 */
export function getSiteRelaySummary(s = state) {
  if (Array.isArray(s.siteRelays) && s.siteRelays.length > 0) return /** @type {SiteRelaySummary[]} */ (s.siteRelays);
  const relays = Array.isArray(s.relays) ? s.relays : [];
  const activeIds = new Set(relays.map((r) => String(r.id)));
  /** @type {Map<string, Rec[]>} */
  const groups = new Map();
  /** @param {string} site */
  const group = (site) => {
    let g = groups.get(site);
    if (!g) {
      g = [];
      groups.set(site, g);
    }
    return g;
  };
  for (const d of s.devices) {
    if (d.is_demo || d.mode !== 'agent' || !d.is_site_relay) continue;
    group(String(d.site_id || 'home')).push(d);
  }
  for (const r of relays) {
    const g = group(String(r.site_id || 'home'));
    if (!g.some((m) => String(m.id) === String(r.id))) g.push({ ...r, status: 'online', is_site_relay: true });
  }
  /** @type {SiteRelaySummary[]} */
  const out = [];
  for (const [site, members] of groups) {
    /** @type {SiteRelaySummary} */
    const summary = { site_id: site, status: 'offline', configured: [], active: [], offline: [] };
    for (const m of members) {
      const own = m.status ? String(m.status) : '';
      const healthy = own !== 'offline' && (activeIds.has(String(m.id)) || (activeIds.size === 0 && own === 'online'));
      const item = relayItem(m, site, healthy ? own || 'online' : 'offline');
      summary.configured.push(item);
      (healthy ? summary.active : summary.offline).push(item);
    }
    if (summary.active.length === 0) summary.status = 'offline';
    else if (summary.offline.length > 0) summary.status = 'degraded';
    else if (summary.active.length >= 2) summary.status = 'redundant';
    else summary.status = 'active';
    out.push(summary);
  }
  return out;
}

/**
 * @param {import('./state.js').State} [s]
 * @returns {Map<string, SiteRelaySummary>}
 */
export function getRelaySiteMap(s = state) {
  return new Map(getSiteRelaySummary(s).map((x) => [String(x.site_id), x]));
}

/**
 * @param {import('./state.js').State} [s]
 * @returns {Set<string>}
 */
export function getOfflineRelayIdSet(s = state) {
  const ids = new Set();
  for (const summary of getSiteRelaySummary(s)) {
    for (const item of Array.isArray(summary.offline) ? summary.offline : []) ids.add(String(item.id));
  }
  return ids;
}
