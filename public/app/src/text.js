// @ts-check
// Escaping and tolerant parsing of outside values. Pure; safe to import anywhere.

const ESCAPES = /** @type {Record<string, string>} */ ({
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
});

/**
 * The one escape for text placed into markup, both between tags and inside
 * quoted attribute values.
 * @param {unknown} value
 * @returns {string}
 */
export function esc(value) {
  if (value === null || value === undefined) return '';
  return String(value).replace(/[&<>"']/g, (ch) => ESCAPES[ch]);
}

/**
 * Parses a member that may arrive either as JSON text or already decoded.
 * @template T
 * @param {unknown} value
 * @param {T} fallback
 * @returns {unknown}
 */
export function parseJsonField(value, fallback) {
  if (value === null || value === undefined || value === '') return fallback;
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value);
  } catch {
    return fallback;
  }
}

/**
 * Parses JSON text; a failure gives `undefined` instead of throwing.
 * @param {string} text
 * @returns {unknown}
 */
export function safeJsonParse(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/**
 * @param {unknown} value
 * @returns {string}
 */
function nonBlank(value) {
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : '';
}

/**
 * The sentence shown to the user for a failure of any shape.
 * @param {unknown} err
 * @param {string} [fallback]
 * @returns {string}
 */
export function formatError(err, fallback = 'Unexpected error') {
  const direct = nonBlank(err);
  if (direct) return direct;
  if (err && typeof err === 'object') {
    const e = /** @type {{message?: unknown, error?: unknown}} */ (err);
    return nonBlank(e.message) || nonBlank(e.error) || fallback;
  }
  return fallback;
}

/**
 * Accepts an address for an href built from outside data: only http(s)
 * addresses and paths rooted at this origin pass; anything else gives "".
 * @param {unknown} url
 * @returns {string}
 */
export function safeHref(url) {
  const text = typeof url === 'string' ? url.trim() : '';
  if (!text) return '';
  if (/^https?:\/\//i.test(text)) return text;
  if (text.startsWith('/') && !text.startsWith('//') && !text.startsWith('/\\')) return text;
  return '';
}

/**
 * True for a plain (non-array) object.
 * @param {unknown} value
 * @returns {value is Record<string, any>}
 */
export function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}
