// @ts-check
// The one wrapper of the client's server requests, and the tolerant reader of
// list replies. Uses the global fetch only when called.

/**
 * @typedef {Omit<RequestInit, 'body' | 'method'> & {method?: string, body?: unknown}} ApiOptions
 */

/**
 * An error for a reply outside 200-299.
 * @typedef {Error & {status: number, data: unknown}} ApiError
 */

/**
 * Reads a reply body: empty gives {}, JSON gives its value, anything else an
 * object holding the text as `raw`.
 * @param {string} text
 * @returns {any}
 */
export function parseReplyBody(text) {
  if (text === '') return {};
  try {
    return JSON.parse(text);
  } catch {
    return { raw: text };
  }
}

/**
 * @param {number} status
 * @param {any} data
 * @returns {ApiError}
 */
export function apiError(status, data) {
  /** @param {unknown} v */
  const sentence = (v) => (typeof v === 'string' && v.trim() !== '' ? v : '');
  const message =
    (data && typeof data === 'object' && (sentence(data.error) || sentence(data.message))) || `Request failed (${status})`;
  const err = /** @type {ApiError} */ (new Error(message));
  err.status = status;
  err.data = data;
  return err;
}

/**
 * Sends one request to the server's JSON API on the page's origin.
 * @param {string} path
 * @param {ApiOptions} [options]
 * @returns {Promise<any>}
 */
export async function api(path, options = {}) {
  const { method = 'GET', body, headers, ...rest } = options;
  /** @type {RequestInit} */
  const init = {
    ...rest,
    method,
    headers: { ...(/** @type {Record<string, string>} */ (headers) || {}), 'Content-Type': 'application/json' },
  };
  if (method.toUpperCase() !== 'GET' && body !== undefined) {
    init.body = typeof body === 'string' ? body : JSON.stringify(body);
  }
  const res = await fetch(path, init);
  const data = parseReplyBody(await res.text());
  if (res.status < 200 || res.status > 299) throw apiError(res.status, data);
  return data;
}

/**
 * The list of a reply that may come bare or wrapped under one of `keys`.
 * @param {unknown} data
 * @param {...string} keys
 * @returns {any[]}
 */
export function unwrapList(data, ...keys) {
  if (Array.isArray(data)) return data;
  if (data && typeof data === 'object') {
    const obj = /** @type {Record<string, unknown>} */ (data);
    for (const k of keys) if (Array.isArray(obj[k])) return /** @type {any[]} */ (obj[k]);
  }
  return [];
}

/**
 * One path segment made from an identifier.
 * @param {unknown} id
 */
export function pathId(id) {
  return encodeURIComponent(String(id ?? ''));
}

/**
 * A path with query keys; every value is encoded. An empty text is sent as
 * an empty key ("?q="), as the server's catalogue has it; only null and
 * undefined leave a key out.
 * @param {string} path
 * @param {Record<string, string | number | boolean | null | undefined>} params
 */
export function withQuery(path, params) {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params)) {
    if (v === null || v === undefined) continue;
    q.append(k, String(v));
  }
  const text = q.toString();
  return text ? `${path}?${text}` : path;
}
