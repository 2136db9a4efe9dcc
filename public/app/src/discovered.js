// @ts-check
// The discovered-device list as the views read it: each record's discovery
// key, the user's hidden records, the site scope and the filters and search
// of the Discover view. Pure over the state it is given.
import { state } from './state.js';
import { KEYS, storageSet } from './storage.js';
import { siteNameById } from './devices.js';
import { discoverCategory, discoverCategoryLabel, discoverTransports, findPinnedDevice, formatPlainServices } from './discovery.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./state.js').State} State */

/** @param {unknown} v */
const lowerTrim = (v) => String(v ?? '').trim().toLowerCase();

/** The site a record belongs to: its `site_id`, else "home". @param {Rec} record */
export function recordSite(record) {
  const site = record && record.site_id;
  return site === null || site === undefined || site === '' ? 'home' : String(site);
}

/**
 * The key of a record without its site: the MAC, else the address, lower-cased.
 * Pages before the site part stored this alone.
 * @param {Rec | null | undefined} record
 */
export function discBaseKey(record) {
  if (!record) return '';
  return lowerTrim(record.mac) || lowerTrim(record.addr);
}

/**
 * Selection and hiding key of a record: "{site}:{mac or address}", or "" when
 * the record has neither.
 * @param {Rec | null | undefined} record
 */
export function discKey(record) {
  const base = discBaseKey(record);
  if (!base || !record) return '';
  return `${lowerTrim(recordSite(record)) || 'home'}:${base}`;
}

/**
 * @param {Rec} record
 * @param {State} [s]
 */
export function isDiscHidden(record, s = state) {
  if (!s.hiddenDiscovered.length) return false;
  const key = discKey(record);
  if (!key) return false;
  return s.hiddenDiscovered.includes(key) || s.hiddenDiscovered.includes(discBaseKey(record));
}

/** Stores the hidden list; a failed write leaves the choice for this page's life. */
export function persistHiddenDiscovered(s = state) {
  storageSet(KEYS.hiddenDiscovered, JSON.stringify(s.hiddenDiscovered));
}

/**
 * Hides a record when it has a key and is not hidden yet.
 * @param {Rec} record
 * @param {State} [s]
 * @returns {boolean} whether it was hidden now
 */
export function hideDiscovered(record, s = state) {
  const key = discKey(record);
  if (!key || isDiscHidden(record, s)) return false;
  s.hiddenDiscovered = [...s.hiddenDiscovered, key];
  return true;
}

/** @param {State} [s] */
export function getDiscoveredForSelectedSite(s = state) {
  const site = s.discoverScanSite;
  if (!site || site === 'all') return s.discovered;
  return s.discovered.filter((r) => recordSite(r) === site);
}

/**
 * The text a search matches against.
 * @param {Rec} record
 * @param {State} [s]
 */
export function discoverSearchText(record, s = state) {
  const pinned = findPinnedDevice(record, s.devices);
  const parts = [
    record.name,
    pinned?.name,
    pinned?.role,
    record.addr,
    record.mac,
    pinned?.mac,
    record.vendor,
    record.model,
    record.device_type,
    discoverCategoryLabel(discoverCategory(record)),
    record.network_label,
    discoverTransports(record).join(' '),
    siteNameById(recordSite(record), s.sites),
    formatPlainServices(record).join(' '),
  ];
  return parts.map((p) => (p === null || p === undefined ? '' : String(p))).join(' ').toLowerCase();
}

/** @param {State} [s] */
export function getFilteredDiscovered(s = state) {
  const query = lowerTrim(s.discoverQuery);
  return getDiscoveredForSelectedSite(s).filter((r) => {
    if (isDiscHidden(r, s)) return false;
    if (s.discoverFilter !== 'all' && discoverCategory(r) !== s.discoverFilter) return false;
    if (s.discoverTransportFilter !== 'all' && !discoverTransports(r).includes(s.discoverTransportFilter)) return false;
    return !query || discoverSearchText(r, s).includes(query);
  });
}

/**
 * The first record of a list with that discovery key: row buttons name the
 * record they were drawn for by key, so a list that moved since keeps them
 * on the same device.
 * @param {Rec[]} list
 * @param {unknown} key
 */
export function findByDiscKey(list, key) {
  const k = String(key ?? '');
  if (!k) return null;
  return list.find((r) => discKey(r) === k) ?? null;
}
