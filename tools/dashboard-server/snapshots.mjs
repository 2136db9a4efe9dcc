// Screen snapshots of the sample agents: a captured "display" drawn as a
// small PNG (a desktop with a window and a task bar, coloured by the device)
// and the telemetry card an agent without a display renders as SVG. Both are
// made here, deterministically, so nothing binary is committed.
import { crc32, deflateSync } from 'node:zlib';

const WIDTH = 320;
const HEIGHT = 200;

/** The capture modes an agent understands. */
export const PEEK_MODES = new Set(['auto', 'display', 'telemetry']);

/** Device types whose agents have a screen attached. */
const DISPLAY_TYPES = new Set(['desktop', 'laptop', 'apple-tv', 'tv']);

/** A small deterministic hash of a text, for the device's colours. */
function hashOf(text) {
  let h = 2166136261;
  for (const ch of String(text)) h = Math.imul(h ^ ch.codePointAt(0), 16777619) >>> 0;
  return h;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}

/** Encodes rows of RGB pixels as a PNG file. */
export function encodePng(width, height, pixel) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  let o = 0;
  for (let y = 0; y < height; y += 1) {
    raw[o++] = 0;
    for (let x = 0; x < width; x += 1) {
      const [r, g, b] = pixel(x, y);
      raw[o++] = r;
      raw[o++] = g;
      raw[o++] = b;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // colour type: RGB
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([signature, chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

const inside = (x, y, l, t, r, b) => x >= l && x < r && y >= t && y < b;

/** Captures drawn so far, by device: a reset of the server reseeds without redrawing them. */
const captures = new Map();

/** The display capture of a device: bare base64 of a PNG, as agents send it. */
export function displayCapture(device) {
  const key = String(device.id || device.name || 'device');
  if (!captures.has(key)) captures.set(key, drawCapture(key));
  return captures.get(key);
}

function drawCapture(key) {
  const h = hashOf(key);
  const hue = [40 + (h & 0x3f), 70 + ((h >> 6) & 0x5f), 120 + ((h >> 12) & 0x7f)];
  const png = encodePng(WIDTH, HEIGHT, (x, y) => {
    if (y >= HEIGHT - 16) return inside(x, y, 8, HEIGHT - 12, 20, HEIGHT - 4) ? [16, 185, 129] : [17, 24, 39];
    if (inside(x, y, 40, 28, 250, 150)) {
      if (y < 42) return [226, 232, 240];
      if (inside(x, y, 52, 54, 238, 62) || inside(x, y, 52, 70, 200, 78) || inside(x, y, 52, 86, 220, 94)) return [148, 163, 184];
      if (inside(x, y, 52, 108, 120, 138)) return hue;
      return [248, 250, 252];
    }
    if (inside(x, y, 264, 28, 300, 64)) return [hue[2], hue[0], hue[1]];
    const shade = Math.round((y / HEIGHT) * 40);
    return [hue[0] - 20 + shade, hue[1] - 30 + shade, hue[2] - 10 + shade].map((c) => Math.max(0, Math.min(255, c)));
  });
  return png.toString('base64');
}

const escapeXml = (s) => String(s ?? '').replace(/[<&>"']/g, (c) => `&#${c.charCodeAt(0)};`);

/** The telemetry card of a device without a display, as an SVG data URL. */
export function telemetryCard(device, at) {
  const figure = (v, unit) => (v === null || v === undefined || v === '' ? '—' : `${v}${unit}`);
  const rows = [['CPU', figure(device.cpu, '%')], ['RAM', figure(device.ram, '%')], ['Disk', figure(device.disk, '%')], ['Temp', figure(device.temp, '°C')]];
  const cells = rows.map(([k, v], i) => `<g transform="translate(${24 + i * 148} 96)"><rect width="136" height="84" rx="10" fill="#162033"/><text x="14" y="30" fill="#94a3b8" font-family="sans-serif" font-size="14">${k}</text><text x="14" y="64" fill="#f8fafc" font-family="sans-serif" font-size="26" font-weight="700">${escapeXml(v)}</text></g>`).join('');
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="640" height="400" viewBox="0 0 640 400"><rect width="640" height="400" fill="#0b1120"/><text x="24" y="48" fill="#e2e8f0" font-family="sans-serif" font-size="22" font-weight="600">${escapeXml(device.name)}</text><text x="24" y="74" fill="#6ee7b7" font-family="monospace" font-size="13">telemetry snapshot · uptime ${escapeXml(device.uptime || '—')}</text>${cells}<text x="24" y="370" fill="#64748b" font-family="monospace" font-size="12">${escapeXml(at)}</text></svg>`;
  return `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`;
}

/** Whether an agent has a screen it can capture. */
export function hasDisplay(device) {
  return Boolean(device.kiosk_url) || DISPLAY_TYPES.has(String(device.device_type || ''));
}

/**
 * The snapshot a capture gives: the display in "display" mode (or "auto" with
 * a screen attached), else the telemetry card.
 */
export function snapshotFor(device, mode, at) {
  const wanted = PEEK_MODES.has(mode) ? mode : 'auto';
  const display = wanted === 'display' || (wanted === 'auto' && hasDisplay(device));
  return display ? displayCapture(device) : telemetryCard(device, at);
}
