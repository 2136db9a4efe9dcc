// @ts-check
// Formatting of counts, times, operating-system names and screen snapshots. Pure.
import { safeHref } from './text.js';

/**
 * A count with its noun: `one` for exactly 1, else `many` ("1 device", "3 devices").
 * @param {number} n
 * @param {string} one
 * @param {string} many
 */
export function countOf(n, one, many) {
  return `${n} ${n === 1 ? one : many}`;
}

/**
 * @param {unknown} iso
 * @param {number} now
 * @param {string} justNow
 * @returns {string}
 */
function relative(iso, now, justNow) {
  if (iso === null || iso === undefined || iso === '') return '—';
  const t = iso instanceof Date ? iso.getTime() : typeof iso === 'number' ? iso : Date.parse(String(iso));
  if (!Number.isFinite(t)) return String(iso);
  const secs = Math.max(0, Math.floor((now - t) / 1000));
  if (secs < 10) return justNow;
  if (secs < 60) return `${secs}s ago`;
  if (secs < 3600) return `${Math.floor(secs / 60)}m ago`;
  if (secs < 86400) return `${Math.floor(secs / 3600)}h ago`;
  return `${Math.floor(secs / 86400)}d ago`;
}

/**
 * @param {unknown} iso
 * @param {number} [now] wall-clock milliseconds
 */
export function formatRelativeTime(iso, now = Date.now()) {
  return relative(iso, now, 'just now');
}

/**
 * @param {unknown} iso
 * @param {number} [now] wall-clock milliseconds
 */
export function formatPeekRelativeTime(iso, now = Date.now()) {
  return relative(iso, now, 'Just now');
}

/**
 * Local date and time with the short month, e.g. "Mar 4, 09:05".
 * @param {unknown} iso
 */
export function formatTimestamp(iso) {
  if (iso === null || iso === undefined || iso === '') return '—';
  const t = typeof iso === 'number' ? iso : Date.parse(String(iso));
  if (!Number.isFinite(t)) return String(iso);
  return new Date(t).toLocaleString(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}

const NUMBER = /\d+(?:\.\d+)?/;
const ARCH_WORDS = /\b(?:aarch64|arm64|armv7l|x86_64|amd64|i686|gnu\/linux)\b/gi;
// Architecture names carry digits ("aarch64", "armv7l") that are no version.
const ARCH_TOKENS = /(?:aarch64|arm64|armv\d+l?|x86_64|amd64|i686)/gi;

/** @param {string} s */
function versionText(s) {
  return s.replace(ARCH_TOKENS, ' ');
}

/**
 * @param {string} prefix
 * @param {RegExpMatchArray | null} m
 */
function withNumber(prefix, m) {
  return m ? `${prefix} ${m[0]}` : prefix;
}

/**
 * A short operating-system name such as "Ubuntu 22.04" or "macOS 14.2".
 * @param {unknown} text
 */
export function formatShortOs(text) {
  const s = String(text ?? '').trim();
  if (!s) return '';
  const v = versionText(s);
  if (/raspbian|raspberry ?pi/i.test(s)) return withNumber('Raspberry Pi OS', v.match(NUMBER));
  if (/macos|darwin/i.test(s)) return withNumber('macOS', v.match(NUMBER));
  if (/ubuntu/i.test(s)) return withNumber('Ubuntu', v.match(/\d+\.\d+/));
  if (/debian/i.test(s)) return withNumber('Debian', v.match(/\d+/));
  if (/windows/i.test(s)) {
    const m = s.match(/windows\s+(server\s+\d+|\d+)/i);
    return m ? `Windows ${m[1].replace(/\s+/g, ' ')}` : 'Windows';
  }
  const rest = s.replace(/\([^)]*\)/g, ' ').replace(ARCH_WORDS, ' ').replace(/\s+/g, ' ').trim();
  return rest || s;
}

/** @type {Array<[RegExp, string]>} */
const PRETTY_WHOLE = [
  [/^(?:macos|darwin) ?(?:aarch64|arm64)$/i, 'macOS (Apple Silicon)'],
  [/^(?:macos|darwin) ?(?:x86_64|amd64)$/i, 'macOS (Intel)'],
  [/^windows ?(?:x86_64|amd64)$/i, 'Windows (64-bit)'],
  [/^windows ?(?:aarch64|arm64)$/i, 'Windows (ARM64)'],
  [/^linux ?(?:aarch64|arm64)$/i, 'Linux (ARM64)'],
  [/^linux ?(?:x86_64|amd64)$/i, 'Linux (64-bit)'],
];

/**
 * A platform name for install pickers, e.g. "macOS (Apple Silicon)".
 * @param {unknown} text
 */
export function formatPrettyOs(text) {
  const s = String(text ?? '').trim();
  if (!s) return '';
  for (const [re, label] of PRETTY_WHOLE) if (re.test(s)) return label;
  if (/raspbian|raspberry ?pi/i.test(s)) {
    let out = 'Raspberry Pi OS';
    const n = versionText(s).match(NUMBER);
    if (n) out += ` ${n[0]}`;
    const p = s.match(/\(([^)]*)\)/);
    if (p) out += ` (${p[1].charAt(0).toUpperCase()}${p[1].slice(1)})`;
    if (/aarch64|arm64/i.test(s)) out += ' · ARM64';
    else if (/armv7/i.test(s)) out += ' · ARMv7';
    return out;
  }
  return s;
}

/**
 * @param {{last_peek_b64?: unknown} | null | undefined} device
 */
export function detectPeekSourceLabel(device) {
  const raw = device && typeof device.last_peek_b64 === 'string' ? device.last_peek_b64 : '';
  if (!raw) return 'Ready';
  return raw.startsWith('data:image/svg+xml') ? 'Telemetry snapshot' : 'Display capture';
}

/** Bare base64 text (line breaks allowed), as agents store their captures. */
const BARE_BASE64 = /^[A-Za-z0-9+/\r\n]+={0,2}$/;

/**
 * Turns a stored snapshot into an image source: an image data URL as it
 * stands, bare base64 wrapped as an SVG, PNG or JPEG data URL after a look
 * at its first bytes (JPEG when in doubt), and anything else only as an
 * http(s) or root-relative address. Other data URLs and schemes give "".
 * @param {unknown} raw
 */
export function buildPeekSrc(raw) {
  const s = typeof raw === 'string' ? raw.trim() : '';
  if (!s) return '';
  if (/^data:/i.test(s)) return /^data:image\//i.test(s) ? s : '';
  if (!BARE_BASE64.test(s)) return safeHref(s);
  let head = '';
  try {
    head = atob(s.slice(0, 64).replace(/[\r\n]/g, ''));
  } catch {
    head = '';
  }
  if (head.includes('<svg')) return `data:image/svg+xml;base64,${s}`;
  if (head.charCodeAt(0) === 0x89 && head.slice(1, 4) === 'PNG') return `data:image/png;base64,${s}`;
  return `data:image/jpeg;base64,${s}`;
}
