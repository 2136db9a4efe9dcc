// @ts-check
// What the fleet views count and list: the fleet, what is online, what needs
// attention, which relay sites are down or running on a backup, outdated
// agents and recent recoveries. Pure over the state they are given.
import { state } from './state.js';
import { isAttentionDevice, isDesktopDurudadazRelay, isFleetDevice, siteNameById, sortAttentionDevices } from './devices.js';
import { getOfflineRelayIdSet, getSiteRelaySummary } from './relay-coverage.js';
import { isPlainObject } from './text.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./state.js').State} State */
/** @typedef {import('./relay-coverage.js').SiteRelaySummary} SiteRelaySummary */

/** Agent version assumed when the server names none. */
export const DEFAULT_LATEST_AGENT_VERSION = '1.2.8';
/** Version of an agent that reports none. */
export const UNKNOWN_AGENT_VERSION = '1.0.0';
const WEEK_MS = 7 * 24 * 3600 * 1000;
const RECOVERY_WORDS = ['heal', 'reload', 'reboot', 'wol', 'recover'];

/** @param {Rec} d */
export function isOnline(d) {
  const s = String(d.status ?? '').toLowerCase();
  return s === 'online' || s === 'healed';
}

/** @param {Rec} d */
export function isOffline(d) {
  return String(d.status ?? '').toLowerCase() === 'offline';
}

/** @param {State} [s] */
export function fleetDevices(s = state) {
  return s.devices.filter(isFleetDevice);
}

/**
 * The fleet devices that need a look, in the order they should be shown.
 * @param {State} [s]
 */
export function attentionList(s = state) {
  const offline = getOfflineRelayIdSet(s);
  return sortAttentionDevices(
    fleetDevices(s).filter((d) => isAttentionDevice(d, offline)),
    s,
  );
}

/**
 * A site whose every configured relay is a desktop companion outside the
 * fleet; such a site going quiet is no outage of the fleet.
 * @param {SiteRelaySummary} entry
 * @param {State} s
 */
function onlyUnwatchedDesktopRelays(entry, s) {
  const configured = Array.isArray(entry.configured) ? entry.configured : [];
  if (configured.length === 0) return true;
  return configured.every((item) => {
    const device = s.devices.find((d) => String(d.id) === String(item.id));
    const rec = /** @type {Rec} */ (device ?? item);
    const monitored = device ? isFleetDevice(device) : isPlainObject(rec.watchdog_rules) ? rec.watchdog_rules.fleet_monitored === true : rec.fleet_monitored === true;
    return (isDesktopDurudadazRelay(rec) || rec.is_desktop_relay === true) && !monitored;
  });
}

/**
 * Sites whose relays are all down.
 * @param {State} [s]
 * @returns {SiteRelaySummary[]}
 */
export function offlineRelaySites(s = state) {
  return getSiteRelaySummary(s).filter((e) => e.status === 'offline' && !onlyUnwatchedDesktopRelays(e, s));
}

/**
 * Sites that lost a relay but still have an active one.
 * @param {State} [s]
 * @returns {SiteRelaySummary[]}
 */
export function degradedRelaySites(s = state) {
  return getSiteRelaySummary(s).filter((e) => e.status === 'degraded');
}

/**
 * Names of relay items, each once, in order.
 * @param {SiteRelaySummary[]} entries
 * @param {'offline' | 'active'} which
 * @returns {Array<{id: string, name: string}>}
 */
export function relayItems(entries, which) {
  /** @type {Array<{id: string, name: string}>} */
  const out = [];
  for (const e of entries) {
    for (const item of Array.isArray(e[which]) ? e[which] : []) {
      if (!out.some((x) => x.id === String(item.id))) out.push({ id: String(item.id), name: String(item.name || item.id) });
    }
  }
  return out;
}

/**
 * @param {SiteRelaySummary[]} entries
 * @param {Rec[]} [sites]
 */
export function siteNames(entries, sites = state.sites) {
  return entries.map((e) => siteNameById(e.site_id, sites));
}

/**
 * Activity entries of the last seven days that record a recovery.
 * @param {Rec[]} audit
 * @param {number} now wall-clock milliseconds
 */
export function recoveriesInWeek(audit, now) {
  return audit.filter((e) => {
    const t = Date.parse(String(e.ts ?? ''));
    if (!Number.isFinite(t) || now - t > WEEK_MS) return false;
    const action = String(e.action ?? '').toLowerCase();
    return RECOVERY_WORDS.some((w) => action.includes(w));
  }).length;
}

/** @param {State} [s] */
export function latestAgentVersion(s = state) {
  const v = s.status && s.status.latest_agent_version;
  return typeof v === 'string' && v.trim() ? v.trim() : DEFAULT_LATEST_AGENT_VERSION;
}

/**
 * Agents, fleet or not, whose version text differs from the latest.
 * @param {State} [s]
 */
export function getOutdatedAgents(s = state) {
  const latest = latestAgentVersion(s);
  return s.devices.filter((d) => {
    if (d.mode !== 'agent' || d.is_demo || isDesktopDurudadazRelay(d)) return false;
    const v = typeof d.agent_version === 'string' && d.agent_version.trim() ? d.agent_version.trim() : UNKNOWN_AGENT_VERSION;
    return v !== latest;
  });
}
