// @ts-check
// Classification of discovered LAN records: categories, transports, plain
// words for ports and services, web console address, fleet match and display
// names. Pure over their arguments; the fleet match reads the device list.
import { state } from './state.js';
import { friendlyTypeLabel } from './devices.js';
import { safeHref } from './text.js';

/** @typedef {import('./state.js').Rec} Rec */

export const DISCOVER_CATEGORIES = Object.freeze([
  { id: 'router', label: 'Routers & Wi-Fi' },
  { id: 'computer', label: 'Computers' },
  { id: 'raspberry-pi', label: 'Raspberry Pi' },
  { id: 'linux-host', label: 'Linux & Servers' },
  { id: 'nas', label: 'NAS & Storage' },
  { id: 'media', label: 'TV & Media' },
  { id: 'printer', label: 'Printers' },
  { id: 'smart-home', label: 'Smart Home' },
  { id: 'phone', label: 'Phones & Tablets' },
  { id: 'usb', label: 'USB & Serial' },
  { id: 'bluetooth', label: 'Bluetooth' },
  { id: 'other', label: 'Other' },
]);

export const DISCOVER_TRANSPORTS = Object.freeze([
  { id: 'lan', label: 'Local Network' },
  { id: 'mdns', label: 'mDNS' },
  { id: 'usb', label: 'USB' },
  { id: 'bluetooth', label: 'Bluetooth' },
  { id: 'tailscale', label: 'Tailscale' },
]);

/** @type {Readonly<Record<number, string>>} */
export const PLAIN_PORT_WORDS = Object.freeze({
  22: 'SSH',
  53: 'DNS',
  80: 'Web page',
  443: 'Web page',
  8080: 'Web page',
  8443: 'Web page',
  445: 'File sharing',
  548: 'File sharing',
  631: 'Printing',
  9100: 'Printing',
  3389: 'Remote Desktop',
  5000: 'Web app',
  5001: 'Web app',
  5900: 'Screen sharing',
  7000: 'AirPlay',
  8008: 'Google Cast',
  8009: 'Google Cast',
  8060: 'Roku',
  8123: 'Home Assistant',
  32400: 'Plex',
  62078: 'Apple Durudadaz',
});

/** @type {Readonly<Record<string, string>>} */
const PLAIN_SERVICE_WORDS = Object.freeze({
  smb: 'File sharing',
  http: 'Web page',
  https: 'Web page',
  printer: 'Printing',
  '_airplay._tcp': 'AirPlay',
  '_ssh._tcp': 'SSH',
  '_smb._tcp': 'File sharing',
  '_http._tcp': 'Web page',
  '_https._tcp': 'Web page',
  '_ipp._tcp': 'Printing',
});

const CATEGORY_IDS = new Set(DISCOVER_CATEGORIES.map((c) => c.id));

/** @param {unknown} v @returns {any[]} */
const list = (v) => (Array.isArray(v) ? v : []);
/** @param {unknown} v */
const lower = (v) => String(v ?? '').trim().toLowerCase();
/** @param {Rec} r @returns {number[]} */
const portsOf = (r) => list(r.open_ports).map(Number).filter(Number.isFinite);

/** @param {Rec | null | undefined} record */
export function discoverCategory(record) {
  if (!record) return 'other';
  const given = lower(record.category);
  if (CATEGORY_IDS.has(given)) return given;
  const t = lower(record.device_type);
  const tr = lower(record.transport);
  const s = list(record.services).map((x) => String(x ?? '')).join(' ').toLowerCase();
  const any = (/** @type {string[]} */ words) => words.some((w) => s.includes(w));
  if (t === 'bluetooth' || tr === 'bluetooth') return 'bluetooth';
  if (t === 'serial-device' || t === 'usb' || tr === 'serial' || tr === 'usb') return 'usb';
  if (t === 'router') return 'router';
  if (t === 'raspberry-pi') return 'raspberry-pi';
  if (t === 'nas' || any(['smb', 'file sharing'])) return 'nas';
  if (['computer', 'desktop', 'laptop', 'apple-device'].includes(t)) return 'computer';
  if (['apple-tv', 'media', 'speaker'].includes(t) || any(['airplay', 'chromecast', 'sonos'])) return 'media';
  if (t === 'printer' || s.includes('print')) return 'printer';
  if (['smart-home', 'smart-plug', 'light', 'thermostat', 'camera'].includes(t) || any(['homekit', 'home assistant'])) return 'smart-home';
  if (t === 'phone') return 'phone';
  if (t === 'linux-host' || s.includes('ssh')) return 'linux-host';
  return 'other';
}

/** @param {unknown} id */
export function discoverCategoryLabel(id) {
  return DISCOVER_CATEGORIES.find((c) => c.id === id)?.label ?? 'Other';
}

/**
 * Transport ids of a record, each once, in order of first mention.
 * @param {Rec | null | undefined} record
 * @returns {string[]}
 */
export function discoverTransports(record) {
  if (!record) return ['wired'];
  const raw = [...list(record.transports), record.transport];
  /** @type {string[]} */
  const out = [];
  for (const v of raw) {
    let id = lower(v);
    if (!id) continue;
    if (id === 'serial') id = 'usb';
    else if (id === 'wired' || id === 'wifi' || id === 'arp') id = 'lan';
    if (!out.includes(id)) out.push(id);
  }
  return out.length ? out : ['wired'];
}

/** @param {unknown} transport */
export function formatTransportLabel(transport) {
  const t = String(transport ?? '').trim();
  if (!t) return '';
  switch (t.toLowerCase()) {
    case 'wifi':
    case 'wired':
    case 'lan':
    case 'arp':
      return 'Local Network';
    case 'mdns':
      return 'mDNS';
    case 'usb':
    case 'serial':
      return 'USB';
    case 'bluetooth':
      return 'Bluetooth';
    case 'tailscale':
      return 'Tailscale';
    case 'relay':
      return 'Zorerov Idovi';
    default:
      return t.toUpperCase();
  }
}

/** @param {Rec} record */
function isAirplayCapable(record) {
  return portsOf(record).includes(7000) || list(record.services).some((x) => lower(x).includes('airplay'));
}

/** @param {Rec | null | undefined} record @returns {string[]} */
export function formatPlainServices(record) {
  if (!record) return [];
  const airplay = isAirplayCapable(record);
  const apple = lower(record.vendor) === 'apple' || airplay;
  /** @type {string[]} */
  const out = [];
  /** @param {string} w */
  const add = (w) => {
    if (w && !out.includes(w)) out.push(w);
  };
  for (const port of portsOf(record)) {
    if (port === 5000 && apple) add('AirPlay');
    else if (port === 62078 && airplay) continue;
    else if (PLAIN_PORT_WORDS[port]) add(PLAIN_PORT_WORDS[port]);
  }
  for (const svc of list(record.services)) {
    const name = String(svc ?? '').trim();
    if (!name) continue;
    add(PLAIN_SERVICE_WORDS[name.toLowerCase()] ?? name);
  }
  return out;
}

const IPV4 = /^(?:(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)$/;

/** @param {unknown} v */
export function isDottedIpv4(v) {
  return IPV4.test(String(v ?? '').trim());
}

/** @type {ReadonlyArray<[number, string]>} */
const APPLE_WEB_PORTS = [[8123, 'http'], [32400, 'http'], [80, 'http'], [8080, 'http'], [5001, 'https'], [443, 'https'], [8443, 'https']];
/** @type {ReadonlyArray<[number, string]>} */
const OTHER_WEB_PORTS = [[8123, 'http'], [32400, 'http'], [5000, 'http'], [80, 'http'], [8080, 'http'], [5001, 'https'], [443, 'https'], [8443, 'https']];

/**
 * The web console address of a record, or "". `admin_url` comes from the
 * network (a device's own description), so only an http(s) address of it is
 * taken; any other falls back to the open ports.
 * @param {Rec | null | undefined} record
 */
export function discoverWebUrl(record) {
  if (!record) return '';
  const admin = safeHref(record.admin_url);
  if (/^https?:\/\//i.test(admin)) return admin;
  const addr = String(record.addr ?? '').trim();
  if (!isDottedIpv4(addr)) return '';
  const ports = portsOf(record);
  const apple = ports.includes(7000) || lower(record.vendor) === 'apple';
  for (const [port, scheme] of apple ? APPLE_WEB_PORTS : OTHER_WEB_PORTS) {
    if (!ports.includes(port)) continue;
    return port === 80 || port === 443 ? `${scheme}://${addr}` : `${scheme}://${addr}:${port}`;
  }
  return '';
}

/** @param {unknown} mac */
export function cleanMac(mac) {
  const m = String(mac ?? '').trim();
  return !m || m.toLowerCase() === '(incomplete)' ? '' : m;
}

/**
 * The managed device a discovered record stands for, or null.
 * @param {Rec | null | undefined} record
 * @param {Rec[]} [devices]
 * @returns {Rec | null}
 */
export function findPinnedDevice(record, devices = state.devices) {
  if (!record) return null;
  const candidates = devices.filter((d) => !d.is_demo);
  const mac = cleanMac(record.mac).toUpperCase();
  if (mac) {
    const byMac = candidates.find((d) => String(d.mac ?? '').trim().toUpperCase() === mac);
    if (byMac) return byMac;
  }
  const addr = String(record.addr ?? '').trim();
  if (!addr) return null;
  const sameAddr = candidates.filter((d) => String(d.addr ?? '').trim() === addr);
  if (record.site_id) {
    const atSite = sameAddr.find((d) => String(d.site_id || 'home') === String(record.site_id));
    if (atSite) return atSite;
  }
  return sameAddr[0] ?? null;
}

/** @param {unknown} v */
const trimmed = (v) => String(v ?? '').trim();

/**
 * @param {Rec} record
 * @param {Rec | null | undefined} pinned
 */
export function resolveDiscoveredDisplay(record, pinned) {
  const pinnedName = trimmed(pinned?.name);
  const rawName = trimmed(record.name);
  const addr = trimmed(record.addr);
  const displayName = pinnedName || rawName || addr || 'Device';
  const showRawAlias =
    Boolean(pinnedName && rawName) && pinnedName.toLowerCase() !== rawName.toLowerCase() && rawName !== addr && !isDottedIpv4(rawName);
  const deviceType = trimmed(pinned?.device_type) || trimmed(record.device_type) || 'network-device';
  const mac = cleanMac(record.mac) || trimmed(pinned?.mac);
  /** @param {unknown} v */
  const known = (v) => {
    const t = trimmed(v);
    return t && t !== 'Unknown' ? t : '';
  };
  const vendorLabel = known(record.vendor) || known(pinned?.vendor) || trimmed(pinned?.role) || friendlyTypeLabel(deviceType);
  return { displayName, rawName, showRawAlias, deviceType, mac, vendorLabel };
}

/** @param {Rec | null | undefined} record */
export function suggestSiteForDiscovered(record) {
  const t = lower(record?.device_type);
  if (t === 'apple-tv') return 'media';
  if (t === 'raspberry-pi' || t === 'linux-host' || t === 'serial-device') return 'lab';
  return 'home';
}
