// Starts the local dashboard server on a free loopback port for one test
// file, and gives plain-node tests a small fetch client with a cookie jar.
import { after, before } from 'node:test';
import { startDashboardServer } from '../../../tools/dashboard-server/app.mjs';
import { SESSION_COOKIE } from '../../../tools/dashboard-server/app.mjs';
import { DEFAULT_SAMPLE_PASSWORD, OPERATOR_USERNAME, PLAIN_USERNAME } from '../../../tools/dashboard-server/seed.mjs';

export { DEFAULT_SAMPLE_PASSWORD, OPERATOR_USERNAME, PLAIN_USERNAME, SESSION_COOKIE };

/**
 * Starts one server before the file's tests and stops it after them.
 * @param {import('../../../tools/dashboard-server/app.mjs').ServerOptions} [options]
 * @returns {{readonly url: string, readonly srv: Awaited<ReturnType<typeof startDashboardServer>>}}
 */
export function useDashboardServer(options = {}) {
  const holder = { srv: null };
  before(async () => {
    holder.srv = await startDashboardServer({ port: 0, telemetryMs: 0, testHooks: true, ...options });
  });
  after(async () => {
    await holder.srv?.close();
  });
  return {
    get url() {
      return holder.srv.url;
    },
    get srv() {
      return holder.srv;
    },
  };
}

/** A fetch client bound to one server with its own session cookie. */
export class ApiClient {
  constructor(baseUrl) {
    this.baseUrl = baseUrl;
    this.cookie = '';
  }

  /**
   * @param {string} path
   * @param {{method?: string, body?: unknown, raw?: string|Buffer, headers?: Record<string,string>}} [options]
   * @returns {Promise<{status: number, headers: Headers, text: string, json: any}>}
   */
  async request(path, { method = 'GET', body, raw, headers = {} } = {}) {
    const init = { method, headers: { 'Content-Type': 'application/json', ...headers } };
    if (this.cookie) init.headers.Cookie = this.cookie;
    if (raw !== undefined) init.body = raw;
    else if (body !== undefined) init.body = JSON.stringify(body);
    const res = await fetch(this.baseUrl + path, init);
    const set = res.headers.getSetCookie?.() || [];
    for (const c of set) {
      const [pair] = c.split(';');
      if (pair.startsWith(`${SESSION_COOKIE}=`)) this.cookie = pair.endsWith('=') ? '' : pair;
    }
    const text = await res.text();
    let json = null;
    try {
      json = text ? JSON.parse(text) : null;
    } catch {
      json = null;
    }
    return { status: res.status, headers: res.headers, text, json };
  }

  get(path) {
    return this.request(path);
  }

  async signIn(username, password = DEFAULT_SAMPLE_PASSWORD) {
    const r = await this.request('/api/auth/login', { method: 'POST', body: { username, password } });
    if (r.status !== 200) throw new Error(`sign-in as ${username} failed: ${r.status} ${r.text}`);
    return r.json;
  }
}

/** Sends the test hook reset, so each test starts from the seeded world. */
export async function resetServer(url) {
  const r = await fetch(`${url}/__test/reset`, { method: 'POST', headers: { 'Content-Type': 'application/json' } });
  if (!r.ok) throw new Error(`reset failed: ${r.status}`);
}

/**
 * Takes the first message of `type` out of `messages` (a list a socket keeps
 * filling), waiting up to `timeoutMs` for it to arrive.
 * @param {{type?: string}[]} messages
 */
export function takeMessage(messages, type, timeoutMs = 2000) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const poll = () => {
      const i = messages.findIndex((m) => m.type === type);
      if (i >= 0) resolve(messages.splice(i, 1)[0]);
      else if (Date.now() - started > timeoutMs) reject(new Error(`no ${type} message within ${timeoutMs} ms; got ${JSON.stringify(messages)}`));
      else setTimeout(poll, 10);
    };
    poll();
  });
}
