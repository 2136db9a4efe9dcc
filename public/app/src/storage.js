// @ts-check
// Guarded browser storage: a read that throws counts as an absent key and a
// write that throws is ignored. Importable without a browser.

/** Every browser storage key the client uses. */
export const KEYS = Object.freeze({
  theme: 'corvantis_theme',
  themeLegacy: 'ventholm_theme',
  variant: 'corvantis_variant',
  variantLegacy: 'ventholm_variant',
  tempUnit: 'corvantis_temp_unit',
  mapLayout: 'corvantis_map_layout',
  lastScanAt: 'corvantis_last_scan_at',
  autoScanMin: 'corvantis_auto_scan_min',
  hiddenDiscovered: 'corvantis_hidden_discovered',
  verifyCooldownUntil: 'corvantis_verify_cooldown_until',
  welcomeDismissed: 'corvantis_welcome_dismissed',
  sidebarCollapsed: 'corvantis_sidebar_collapsed',
  attentionCollapsed: 'corvantis_attention_collapsed',
  favsCollapsed: 'corvantis_favs_collapsed',
  dismissDesktopCta: 'corvantis_dismiss_desktop_cta',
  macPermsDismissed: 'corvantis_mac_perms_dismissed_v1',
  swCleared: 'corvantis_sw_cleared_v3',
});

/**
 * Storage key that hides the update banner for one version.
 * @param {string} version
 */
export function dismissedUpdateKey(version) {
  return `corvantis_dismissed_update_${version}`;
}

/** @typedef {Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>} StorageLike */
/** @typedef {(key: string) => string | null} StorageGetter */

/** @returns {StorageLike | null} */
function localArea() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** @returns {StorageLike | null} */
function sessionArea() {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

/**
 * @param {StorageLike | null} area
 * @param {string} key
 * @returns {string | null}
 */
function read(area, key) {
  try {
    const v = area ? area.getItem(key) : null;
    return typeof v === 'string' ? v : null;
  } catch {
    return null;
  }
}

/**
 * @param {StorageLike | null} area
 * @param {string} key
 * @param {string} value
 */
function write(area, key, value) {
  try {
    area?.setItem(key, value);
  } catch {
    /* storage full or disabled: the choice lives until reload */
  }
}

/** @param {string} key */
export function storageGet(key) {
  return read(localArea(), key);
}

/**
 * @param {string} key
 * @param {string} value
 */
export function storageSet(key, value) {
  write(localArea(), key, value);
}

/** @param {string} key */
export function storageRemove(key) {
  try {
    localArea()?.removeItem(key);
  } catch {
    /* ignored as for writes */
  }
}

/** @param {string} key */
export function sessionGet(key) {
  return read(sessionArea(), key);
}

/**
 * @param {string} key
 * @param {string} value
 */
export function sessionSet(key, value) {
  write(sessionArea(), key, value);
}

// Readers of stored values. Each takes the getter so tests can hand in a table.

/**
 * A stored number of milliseconds; anything unparsable reads as 0.
 * @param {StorageGetter} get
 * @param {string} key
 */
export function readStoredNumber(get, key) {
  const raw = get(key);
  if (raw === null || raw.trim() === '') return 0;
  const n = Number(raw);
  return Number.isFinite(n) ? n : 0;
}

/** Allowed automatic scan intervals in minutes, as stored texts. */
export const AUTO_SCAN_CHOICES = Object.freeze(['0', '5', '15', '30']);
export const DEFAULT_AUTO_SCAN_MIN = 15;

/** @param {StorageGetter} get */
export function readAutoScanMin(get) {
  const raw = get(KEYS.autoScanMin);
  return raw !== null && AUTO_SCAN_CHOICES.includes(raw) ? Number(raw) : DEFAULT_AUTO_SCAN_MIN;
}

/**
 * Keys of hidden discovered devices. Damaged JSON, or JSON that is not an
 * array, reads as an empty list; non-text entries are dropped.
 * @param {StorageGetter} get
 * @returns {string[]}
 */
export function readHiddenDiscovered(get) {
  const raw = get(KEYS.hiddenDiscovered);
  if (raw === null) return [];
  let parsed;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return [];
  }
  return Array.isArray(parsed) ? parsed.filter((k) => typeof k === 'string') : [];
}

/** @param {StorageGetter} get */
export function readMapLayout(get) {
  return get(KEYS.mapLayout) === 'radial' ? 'radial' : 'tree';
}

/**
 * @param {StorageGetter} get
 * @param {string} key
 * @param {string} expected
 */
export function readFlag(get, key, expected) {
  return get(key) === expected;
}

const FAHRENHEIT_REGIONS = /-(?:US|BS|BZ|KY|PW)$/i;

/**
 * "F" or "C": the stored unit, else the browser language's region.
 * @param {StorageGetter} get
 * @param {{language?: string, languages?: readonly string[]} | undefined} nav
 */
export function detectDefaultTempUnit(get, nav) {
  const stored = get(KEYS.tempUnit);
  if (stored === 'F' || stored === 'C') return stored;
  const lang = (nav && (nav.language || (nav.languages && nav.languages[0]))) || '';
  return FAHRENHEIT_REGIONS.test(lang) ? 'F' : 'C';
}
