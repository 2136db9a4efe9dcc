// Small HTTP helpers shared by the routes: bounded body reading, JSON
// replies and a typed error that the dispatcher turns into a 4xx/5xx reply.

/** Largest request body accepted, in bytes. */
export const MAX_BODY_BYTES = 1024 * 1024;

/** A failure with an HTTP status and a sentence the client shows as it stands. */
export class HttpError extends Error {
  /**
   * @param {number} status
   * @param {string} message
   * @param {object} [extra] further members of the JSON error body
   */
  constructor(status, message, extra = {}) {
    super(message);
    this.status = status;
    this.extra = extra;
  }
}

/**
 * Reads the whole body as text, refusing bodies above `limit` bytes with 413.
 * The connection is drained, not reset, so the client still reads the reply.
 */
export function readBodyText(req, limit = MAX_BODY_BYTES) {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers['content-length']);
    if (Number.isFinite(declared) && declared > limit) {
      req.resume();
      reject(new HttpError(413, `Request body is larger than ${limit} bytes`));
      return;
    }
    const chunks = [];
    let size = 0;
    let tooLarge = false;
    req.on('data', (chunk) => {
      if (tooLarge) return;
      size += chunk.length;
      if (size > limit) {
        tooLarge = true;
        chunks.length = 0;
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => {
      if (tooLarge) reject(new HttpError(413, `Request body is larger than ${limit} bytes`));
      else resolve(Buffer.concat(chunks).toString('utf8'));
    });
    req.on('error', (err) => reject(new HttpError(400, `Could not read request body: ${err.message}`)));
  });
}

/** Methods that change nothing; every other request is a write. */
const SAFE_METHODS = new Set(['GET', 'HEAD', 'OPTIONS']);

/**
 * Refuses a write that a page of another site could have sent: it must come
 * as application/json (which a cross-site form or "simple" fetch cannot
 * send without a preflight this server never grants) and, when the browser
 * names its origin, from `ownOrigin`.
 * @param {import('node:http').IncomingMessage} req
 * @param {string} ownOrigin the origin of the page this server serves, as "http://host:port"
 */
export function refuseForeignWrite(req, ownOrigin) {
  if (SAFE_METHODS.has(String(req.method))) return;
  const origin = req.headers.origin;
  if (origin !== undefined && origin !== ownOrigin) throw new HttpError(403, 'Cross-origin request refused');
  const site = req.headers['sec-fetch-site'];
  if (site !== undefined && site !== 'same-origin' && site !== 'none') throw new HttpError(403, 'Cross-origin request refused');
  const type = String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
  if (type !== 'application/json') throw new HttpError(415, 'Requests that change data must be sent as application/json');
}

/** Parses a JSON body: empty gives {}, anything unparsable a 400. */
export function parseJsonBody(text) {
  if (!text.trim()) return {};
  try {
    return JSON.parse(text);
  } catch {
    throw new HttpError(400, 'Request body is not valid JSON');
  }
}

/** The body as an object, or a 400 when it is a list, a number or null. */
export function objectBody(body) {
  if (!body || typeof body !== 'object' || Array.isArray(body)) throw new HttpError(400, 'Request body must be a JSON object');
  return body;
}

export function sendJson(res, status, value, headers = {}) {
  const text = JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store', ...headers });
  res.end(text);
}

export function sendText(res, status, text, type = 'text/plain; charset=utf-8', headers = {}) {
  res.writeHead(status, { 'Content-Type': type, ...headers });
  res.end(text);
}

/** Pieces a spread reply is sent in. */
const SPREAD_PIECES = 50;

/**
 * Sends `bytes` in SPREAD_PIECES pieces over about `spreadMs`, as a slow
 * network would; stops when the client goes away.
 */
export async function sendSpread(res, status, bytes, type, headers, spreadMs) {
  res.writeHead(status, { 'Content-Type': type, ...headers });
  const piece = Math.max(1, Math.ceil(bytes.length / SPREAD_PIECES));
  for (let at = 0; at < bytes.length && !res.destroyed; at += piece) {
    res.write(bytes.subarray(at, at + piece));
    await new Promise((resolve) => { setTimeout(resolve, spreadMs / SPREAD_PIECES); });
  }
  res.end();
}

export function parseCookies(header) {
  const out = {};
  for (const part of String(header || '').split(';')) {
    const i = part.indexOf('=');
    if (i <= 0) continue;
    const name = part.slice(0, i).trim();
    const raw = part.slice(i + 1).trim();
    try {
      out[name] = decodeURIComponent(raw);
    } catch {
      out[name] = raw;
    }
  }
  return out;
}

/** Text of a body member: trimmed, `fallback` when absent or not text-like. */
export function textField(body, key, fallback = '') {
  const v = body[key];
  if (v === undefined || v === null) return fallback;
  if (typeof v === 'object') return fallback;
  return String(v).trim();
}

export function requireText(body, key, label = key, maxLength = 200) {
  const v = textField(body, key);
  if (!v) throw new HttpError(400, `${label} is required`);
  if (v.length > maxLength) throw new HttpError(400, `${label} is longer than ${maxLength} characters`);
  return v;
}
