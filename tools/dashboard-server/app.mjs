// The local dashboard server: one HTTP server on loopback that serves the
// web client, its JSON API, the live channel and the test hooks.
//
//   const srv = await startDashboardServer({ port: 0 });
//   ... srv.url ...
//   await srv.close();
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { HttpError, parseCookies, parseJsonBody, readBodyText, refuseForeignWrite, sendJson, sendSpread, sendText } from './http-util.mjs';
import { ADMIN_PREFIX, matchRoute } from './routes.mjs';
import { sessionRecord } from './routes-account.mjs';
import { Store } from './store.mjs';
import { AgentChannel } from './agents.mjs';
import { LiveChannel } from './live.mjs';
import { siteRelaySummary } from './routes-core.mjs';
import { HOOK_PREFIX, TestHooks } from './hooks.mjs';
import { isDashboardPath, servePage } from './pages.mjs';
import { loadReleases, loadUpdaterKeys } from './updates.mjs';

export const DEFAULT_PORT = 8787;
/** Only loopback: the sample data and the test hooks are for this machine alone. */
export const LISTEN_HOST = '127.0.0.1';
export const SESSION_COOKIE = 'corvantis_session';
/** Lifetime of the session cookie, in seconds (30 days). */
const SESSION_MAX_AGE_SEC = 30 * 24 * 3600;

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

function cookieHeader(token) {
  return token
    ? `${SESSION_COOKIE}=${token}; Path=/; HttpOnly; SameSite=Lax; Max-Age=${SESSION_MAX_AGE_SEC}`
    : `${SESSION_COOKIE}=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0`;
}

const sleep = (ms) => new Promise((resolve) => {
  setTimeout(resolve, ms);
});

/**
 * @typedef {object} ServerOptions
 * @property {number} [port] 0 picks a free port
 * @property {string} [webRoot] folder of the built client (default build/web)
 * @property {boolean} [testHooks] serve /__test/ (default false: only tests and `make run` ask for them)
 * @property {string} [signInAs] username a browser without a session is signed in as when it loads the page
 * @property {number} [telemetryMs] simulated agent telemetry period; 0 = off
 * @property {string} [password] password of the sample accounts
 * @property {string[]} [testEmailAllowlist] addresses outside the service's domain that test e-mails may go to
 * @property {{keyDir: string, releasesDir: string, packageMs?: number}} [updates] native update packages
 *   offered at /api/durudadaz/updater.json, signed at start with the key pair in keyDir; each download
 *   spread over about packageMs (default 0: at once)
 * @property {(line: string) => void} [log]
 */

/** @param {ServerOptions} [options] */
export async function startDashboardServer(options = {}) {
  const webRoot = path.resolve(options.webRoot || path.join(repoRoot, 'build/web'));
  const testHooks = options.testHooks === true;
  const store = new Store({ password: options.password, testEmailAllowlist: options.testEmailAllowlist });
  if (options.signInAs && !store.userByName(options.signInAs)) throw new Error(`no sample account "${options.signInAs}" to sign in as`);
  const live = new LiveChannel(store, { telemetryMs: options.telemetryMs || 0 });
  const agents = new AgentChannel(store, live, siteRelaySummary);
  const hooks = new TestHooks();
  const log = options.log || (() => {});
  const updates = options.updates ? loadReleases(options.updates.releasesDir, loadUpdaterKeys(options.updates.keyDir)) : null;
  const packageMs = options.updates?.packageMs || 0;
  let serverUrl = '';

  // The origin the page used, so addresses in replies work for it; a Host
  // header that is not a plain host[:port] falls back to the listening one.
  function originOf(req) {
    const host = String(req.headers.host || '');
    return /^[A-Za-z0-9.-]+(:\d{1,5})?$|^\[[0-9A-Fa-f:]+\](:\d{1,5})?$/.test(host) ? `http://${host}` : serverUrl;
  }

  function sessionOf(req) {
    const token = parseCookies(req.headers.cookie)[SESSION_COOKIE] || null;
    const user = store.sessionUser(token);
    return { token: user ? token : null, user };
  }

  async function handleApi(req, res, url, setCookie) {
    refuseForeignWrite(req, originOf(req));
    const bodyText = req.method === 'GET' || req.method === 'HEAD' ? '' : await readBodyText(req);
    const entry = hooks.record(req, url, bodyText);
    res.on('finish', () => {
      entry.status = res.statusCode;
    });
    const script = hooks.takeScript(req.method, url);
    if (script) {
      if (script.delay_ms) await sleep(script.delay_ms);
      if (script.status !== null) {
        if (script.text !== null) sendText(res, script.status, script.text, script.content_type || 'text/html; charset=utf-8');
        else sendJson(res, script.status, script.body === undefined ? {} : script.body);
        return;
      }
    }
    const { token, user } = sessionOf(req);
    if (url.pathname.startsWith(ADMIN_PREFIX) || url.pathname === ADMIN_PREFIX.slice(0, -1)) {
      if (!user) throw new HttpError(401, 'Sign in to continue');
      if (!user.is_admin) throw new HttpError(403, 'Operator access required');
    }
    const match = matchRoute(req.method, url.pathname);
    if (!match) throw new HttpError(404, `No such endpoint: ${req.method} ${url.pathname}`);
    if ('allowed' in match) throw new HttpError(405, `${req.method} is not allowed on ${url.pathname}`, { allowed: match.allowed });
    const { route, params } = match;
    if (route.access !== 'public' && !user) throw new HttpError(401, 'Sign in to continue');
    const ctx = {
      req, params, query: url.searchParams, store, live, agents, user, token, serverUrl: originOf(req),
      ws: user ? store.currentWorkspace(user)?.id : null,
      body: parseJsonBody(bodyText),
      updates,
      packageMs,
      setSession: setCookie,
    };
    if (user && !ctx.ws && route.access !== 'public' && !route.path.startsWith('/api/account') && !url.pathname.startsWith(ADMIN_PREFIX)) {
      throw new HttpError(409, 'You are not a member of any workspace');
    }
    const result = await route.handler(ctx);
    if (route.raw && result.spreadMs) await sendSpread(res, result.status, result.text, result.type, result.headers, result.spreadMs);
    else if (route.raw) sendText(res, result.status, result.text, result.type, result.headers);
    else sendJson(res, 200, result === undefined ? { ok: true } : result);
  }

  async function onRequest(req, res) {
    const cookies = [];
    const setCookie = (token) => {
      cookies.push(cookieHeader(token));
      res.setHeader('Set-Cookie', cookies);
    };
    let url;
    try {
      url = new URL(req.url, 'http://localhost');
    } catch {
      sendJson(res, 400, { error: 'Malformed request address' });
      return;
    }
    try {
      if (url.pathname.startsWith('/api/') || url.pathname === '/api') {
        await handleApi(req, res, url, setCookie);
      } else if (url.pathname.startsWith(`${HOOK_PREFIX}agents`) && testHooks) {
        refuseForeignWrite(req, originOf(req));
        const text = req.method === 'GET' ? '' : await readBodyText(req);
        await agents.handleHook(req, res, url, parseJsonBody(text));
      } else if (url.pathname.startsWith(HOOK_PREFIX) && testHooks) {
        refuseForeignWrite(req, originOf(req));
        const text = req.method === 'GET' ? '' : await readBodyText(req);
        if (url.pathname === `${HOOK_PREFIX}reset`) agents.resetBehaviour();
        hooks.handle(req, res, url, parseJsonBody(text), { store, live, setSession: setCookie, sessionRecord });
      } else {
        if (options.signInAs && isDashboardPath(url.pathname) && !sessionOf(req).user) {
          const user = store.userByName(options.signInAs);
          if (user) setCookie(store.openSession(user.id));
        }
        const scripted = testHooks ? hooks.pages.get(url.pathname) : undefined;
        if (scripted !== undefined) sendText(res, 200, scripted, 'text/html; charset=utf-8');
        else if (!(await servePage(req, res, url.pathname, { webRoot, serverUrl: originOf(req), release: store.world.release, updates: options.updates }))) sendText(res, 404, 'Not found\n');
      }
    } catch (err) {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (err instanceof HttpError) {
        sendJson(res, err.status, { ok: false, error: err.message, ...err.extra });
      } else {
        log(`error: ${req.method} ${url.pathname}: ${err?.stack || err}`);
        sendJson(res, 500, { ok: false, error: 'Internal error of the local dashboard server' });
      }
    }
  }

  const server = http.createServer((req, res) => {
    onRequest(req, res).catch((err) => {
      log(`error: ${err?.stack || err}`);
      res.destroy();
    });
  });
  server.on('clientError', (_err, socket) => {
    if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
  });
  server.on('upgrade', (req, socket, head) => {
    socket.on('error', () => socket.destroy());
    let pathname = '';
    try {
      pathname = new URL(req.url, 'http://localhost').pathname;
    } catch {
      pathname = '';
    }
    if (pathname === '/ws/agent') {
      agents.handleUpgrade(req, socket, head);
      return;
    }
    if (pathname !== '/ws/ui') {
      socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    live.handleUpgrade(req, socket, head, sessionOf(req).user);
  });

  const port = options.port ?? DEFAULT_PORT;
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, LISTEN_HOST, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const actualPort = /** @type {import('node:net').AddressInfo} */ (server.address()).port;
  serverUrl = `http://localhost:${actualPort}`;

  return {
    url: `http://${LISTEN_HOST}:${actualPort}`,
    port: actualPort,
    server, store, live, agents, hooks,
    async close() {
      live.close();
      agents.close();
      server.closeAllConnections?.();
      await new Promise((resolve) => {
        server.close(() => resolve());
      });
    },
  };
}
