// @ts-check
// Classification of managed devices: icons, type labels, modes, fleet and
// attention tests, status pills. Pure functions over their arguments; the few
// that need the device list take it with the page state as default.
import { ICONS } from './icons.js';
import { isPlainObject } from './text.js';
import { state } from './state.js';
import { getOfflineRelayIdSet, getRelaySiteMap } from './relay-coverage.js';

/** @typedef {import('./state.js').Rec} Rec */

/** @type {ReadonlyArray<{id: string, label: string, icon: import('./icons.js').IconName}>} */
export const DEVICE_ICON_CATALOG = Object.freeze([
  { id: 'raspberry-pi', label: 'Raspberry Pi', icon: 'pi' },
  { id: 'apple-tv', label: 'TV & Media', icon: 'tv' },
  { id: 'nas', label: 'NAS / Server', icon: 'nas' },
  { id: 'router', label: 'Router / Wi-Fi', icon: 'router' },
  { id: 'smart-plug', label: 'Smart Plug', icon: 'plug' },
  { id: 'speaker', label: 'Speaker / Audio', icon: 'speaker' },
  { id: 'camera', label: 'Camera', icon: 'camera' },
  { id: 'printer', label: 'Printer / Label', icon: 'printer' },
  { id: 'desktop', label: 'Mac / Desktop', icon: 'desktop' },
  { id: 'laptop', label: 'Laptop', icon: 'laptop' },
  { id: 'phone', label: 'Phone / Tablet', icon: 'phone' },
  { id: 'game-console', label: 'Game Console', icon: 'gamepad' },
  { id: 'light', label: 'Smart Light', icon: 'lightbulb' },
  { id: 'thermostat', label: 'Climate / Sensor', icon: 'thermometer' },
  { id: 'usb', label: 'USB / Serial', icon: 'usb' },
  { id: 'network-device', label: 'Generic Device', icon: 'device' },
]);

const CATALOG_IDS = new Set(DEVICE_ICON_CATALOG.map((e) => e.id));

/** @type {ReadonlyArray<[string[], string]>} substring rules, first match wins */
const ICON_RULES = [
  [['plug', 'outlet', 'switch'], 'smart-plug'],
  [['speaker', 'sonos', 'homepod', 'audio'], 'speaker'],
  [['camera', 'cam'], 'camera'],
  [['print'], 'printer'],
  [['game', 'console'], 'game-console'],
  [['light', 'bulb'], 'light'],
  [['thermostat', 'climate', 'sensor'], 'thermostat'],
  [['phone', 'tablet', 'ipad', 'iphone'], 'phone'],
  [['desktop', 'mac-mini', 'imac'], 'desktop'],
  [['apple-tv', 'tv', 'media'], 'apple-tv'],
  [['raspberry', 'pi', 'linux'], 'raspberry-pi'],
  [['nas', 'storage', 'server'], 'nas'],
  [['mac', 'apple-device', 'laptop'], 'laptop'],
];

/** @param {unknown} type */
export function canonicalIconId(type) {
  const t = String(type ?? '').toLowerCase();
  if (CATALOG_IDS.has(t)) return t;
  for (const [needles, id] of ICON_RULES) if (needles.some((n) => t.includes(n))) return id;
  if (t.includes('router') || t.includes('gateway') || t === 'ap' || t.includes('access-point') || t.includes('eero')) return 'router';
  if (t.includes('serial') || t.includes('usb')) return 'usb';
  return 'network-device';
}

/** @param {unknown} type */
export function deviceTypeIcon(type) {
  const id = canonicalIconId(type);
  const entry = DEVICE_ICON_CATALOG.find((e) => e.id === id);
  return entry ? ICONS[entry.icon] : ICONS.device;
}

const RELAY_LAPTOP_TYPES = new Set(['', 'router', 'network-device', 'host', 'linux-host']);

/** @param {Rec | null | undefined} device */
export function deviceDisplayIcon(device) {
  if (device && isDesktopDurudadazRelay(device)) {
    const t = String(device.device_type ?? '').trim().toLowerCase();
    if (RELAY_LAPTOP_TYPES.has(t)) return ICONS.laptop;
  }
  return deviceTypeIcon(device?.device_type);
}

/** @type {Readonly<Record<string, string>>} */
const TYPE_LABELS = Object.freeze({
  'apple-tv': 'Apple TV & Media',
  'raspberry-pi': 'Raspberry Pi',
  nas: 'NAS / Server',
  router: 'Router / Gateway',
  'smart-plug': 'Smart Plug',
  speaker: 'Speaker / Audio',
  camera: 'Camera',
  printer: 'Printer / Label',
  desktop: 'Mac / Desktop',
  laptop: 'Laptop',
  phone: 'Phone / Tablet',
  'game-console': 'Game Console',
  light: 'Smart Light',
  thermostat: 'Climate / Sensor',
  usb: 'USB / Serial',
  'apple-device': 'Apple Device',
  'linux-host': 'Linux Host',
  'serial-device': 'Serial / USB',
  'network-device': 'Network Appliance',
});

/** @param {unknown} type */
export function friendlyTypeLabel(type) {
  const t = String(type ?? '').trim();
  if (!t) return 'Device';
  const known = TYPE_LABELS[t.toLowerCase()];
  return known ?? t.replace(/-/g, ' ');
}

/**
 * A flag from the server, which may come as a boolean, a number or a text.
 * @param {unknown} v
 */
function flag(v) {
  if (typeof v === 'string') return v.trim().toLowerCase() === 'true' || v.trim() === '1';
  return Boolean(v);
}

/**
 * @param {unknown} v
 * @returns {any[]}
 */
function listField(v) {
  if (Array.isArray(v)) return v;
  if (typeof v === 'string' && v.trim()) {
    try {
      const parsed = JSON.parse(v);
      return Array.isArray(parsed) ? parsed : [];
    } catch {
      return [];
    }
  }
  return [];
}

/**
 * @param {unknown} v
 * @returns {Rec}
 */
function objectField(v) {
  if (isPlainObject(v)) return v;
  if (typeof v === 'string' && v.trim()) {
    try {
      const parsed = JSON.parse(v);
      return isPlainObject(parsed) ? parsed : {};
    } catch {
      return {};
    }
  }
  return {};
}

/**
 * The shape every device record has inside the client.
 * @param {unknown} d
 * @returns {Rec | null}
 */
export function normalizeDevice(d) {
  if (!isPlainObject(d)) return null;
  return {
    ...d,
    open_ports: listField(d.open_ports),
    services: listField(d.services),
    watchdog_rules: objectField(d.watchdog_rules),
    is_favorite: flag(d.is_favorite),
    is_site_relay: flag(d.is_site_relay),
    is_demo: flag(d.is_demo),
    token_revoked_at: d.token_revoked_at === null || d.token_revoked_at === undefined ? '' : String(d.token_revoked_at),
  };
}

/** Role text the server gives the desktop companion's own device. */
export const DESKTOP_RELAY_ROLE = 'zaredez ovivedade rizuv';

/** @param {Rec | null | undefined} device */
export function isDesktopDurudadazRelay(device) {
  if (!device) return false;
  return Boolean(device.is_desktop_relay) || String(device.role ?? '').trim().toLowerCase() === DESKTOP_RELAY_ROLE;
}

/** @param {Rec} device */
export function deviceModeLabel(device) {
  if (isDesktopDurudadazRelay(device)) return 'Desktop App';
  return device.mode === 'agent' ? 'Agent' : 'Agentless';
}

/** @param {Rec} device */
export function isFleetDevice(device) {
  if (!isDesktopDurudadazRelay(device)) return true;
  return isPlainObject(device.watchdog_rules) && device.watchdog_rules.fleet_monitored === true;
}

const ATTENTION_STATUSES = new Set(['offline', 'attention', 'warning', 'degraded']);

/**
 * @param {Rec} device
 * @param {Set<string>} [offlineRelayIds]
 */
export function isAttentionDevice(device, offlineRelayIds = getOfflineRelayIdSet()) {
  if (!isFleetDevice(device)) return false;
  if (ATTENTION_STATUSES.has(String(device.status ?? '').toLowerCase())) return true;
  return Boolean(device.is_site_relay) && offlineRelayIds.has(String(device.id));
}

/**
 * @param {Rec} device
 * @returns {{pill: string, dot: string, label: string}}
 */
export function statusMeta(device) {
  const status = String(device.status ?? 'offline').toLowerCase();
  if (isDesktopDurudadazRelay(device) && !isFleetDevice(device)) {
    return status === 'online' || status === 'healed'
      ? { pill: 'pill-online', dot: 'status-dot-online', label: 'Active' }
      : { pill: 'pill-neutral', dot: 'status-dot-idle', label: 'Standby' };
  }
  if (status === 'healed') return { pill: 'pill-healed', dot: 'status-dot-amber', label: 'Auto-Healed' };
  if (status === 'attention' || status === 'warning' || status === 'degraded') {
    return { pill: 'pill-danger', dot: 'status-dot-offline', label: 'Needs Attention' };
  }
  if (status === 'online') return { pill: 'pill-online', dot: 'status-dot-online', label: 'Online' };
  return { pill: 'pill-offline', dot: 'status-dot-offline', label: 'Offline' };
}

/** @param {number} percent */
export function sparkbarClass(percent) {
  if (percent >= 88) return 'high';
  if (percent >= 72) return 'warn';
  return '';
}

/**
 * Attention list order: site relays whose site lost every relay first, then
 * other offline devices, then the rest, then relays that have a backup.
 * @param {Rec[]} list
 * @param {import('./state.js').State} [s]
 */
export function sortAttentionDevices(list, s = state) {
  const offline = getOfflineRelayIdSet(s);
  const siteMap = getRelaySiteMap(s);
  /** @param {Rec} d */
  const rank = (d) => {
    const isOffline = String(d.status ?? '').toLowerCase() === 'offline';
    if (d.is_site_relay && (isOffline || offline.has(String(d.id)))) {
      const summary = siteMap.get(String(d.site_id || 'home'));
      return summary && summary.active.length > 0 ? 3 : 0;
    }
    return isOffline ? 1 : 2;
  };
  return list
    .map((d, i) => ({ d, i, r: rank(d) }))
    .sort((a, b) => a.r - b.r || a.i - b.i)
    .map((e) => e.d);
}

/**
 * The loaded device of an id, or null.
 * @param {unknown} id
 * @param {import('./state.js').State} [s]
 * @returns {Rec | null}
 */
export function loadedDevice(id, s = state) {
  if (id === null || id === undefined) return null;
  return s.devices.find((d) => String(d.id) === String(id)) ?? null;
}

/**
 * The device the detail view shows, or null.
 * @param {import('./state.js').State} [s]
 */
export function selectedDevice(s = state) {
  return loadedDevice(s.selectedDeviceId, s);
}

/**
 * @param {unknown} siteId
 * @param {Rec[]} [sites]
 */
export function siteNameById(siteId, sites = state.sites) {
  const key = siteId === null || siteId === undefined ? '' : String(siteId);
  const lower = key.toLowerCase();
  const site = sites.find((s) => String(s.id) === key || (typeof s.name === 'string' && s.name.toLowerCase() === lower && key !== ''));
  if (site && site.name) return String(site.name);
  return key || 'Home';
}

/** @param {unknown} v */
function versionParts(v) {
  const text = String(v ?? '').trim().replace(/^v/i, '') || '0.0.0';
  return text.split('.').map((p) => {
    const n = parseInt(p, 10);
    return Number.isFinite(n) ? n : 0;
  });
}

/**
 * @param {unknown} version
 * @param {unknown} minimum
 */
export function isAgentVersionAtLeast(version, minimum) {
  const a = versionParts(version);
  const b = versionParts(minimum);
  for (let i = 0; i < 3; i += 1) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (x !== y) return x > y;
  }
  return true;
}
