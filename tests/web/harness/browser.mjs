// Browser tests of the web client: node's test runner drives Debian's
// chromium through playwright-core against the local dashboard server.
//
//   import { useDashboardBrowser } from '../harness/browser.mjs';
//   const env = useDashboardBrowser();            // one server + browser per file
//   describe('Feature', { skip: env.skip }, () => {
//     test('case', async (t) => {
//       const dash = await env.open(t, { signIn: 'operator', bridge: {}, clock: true });
//       await dash.page.locator('[data-nav="devices"]').click();
//       await dash.screenshot('devices');
//     });
//   });
//
// Every page gets a fresh browser context (storage, cookies), the server is
// reset to its seed, web fonts and every address outside the server are
// refused, and page errors are collected in `dash.errors`. The browser looks
// up no name but the local server's: every other host is "not found" inside
// the browser (preconnects and DNS prefetches included, which no route
// sees), and each file ends by checking the browser's network log for it.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { accessSync, constants, mkdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startDashboardServer } from '../../../tools/dashboard-server/app.mjs';
import { DEFAULT_BRIDGE_REPLIES, installFakeBridge } from './fake-bridge.mjs';
import { installSocketSpy } from './socket-spy.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const ARTIFACTS_DIR = path.join(repoRoot, 'artifacts/web');

/** The names the browser may look up: the local server's (it listens on 127.0.0.1). */
export const LOCAL_HOSTS = Object.freeze(['localhost', '127.0.0.1']);
/** What the browser's host rules turn every other name into; it fails without a lookup. */
const NOT_FOUND_HOST = '~notfound';
/** Chromium flags: quiet, no GPU, no traffic and no name lookups of the browser's own. */
export const CHROMIUM_ARGS = Object.freeze([
  '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-domain-reliability', '--disable-client-side-phishing-detection', '--no-pings',
  `--host-resolver-rules=MAP * ${NOT_FOUND_HOST.toUpperCase()}, ${LOCAL_HOSTS.map((h) => `EXCLUDE ${h}`).join(', ')}`,
]);
/** Fixed page time for tests that install the clock (a Monday noon, UTC). */
export const DEFAULT_CLOCK_TIME = '2026-12-21T12:00:00Z';
/** How long `until` and the request waits poll before they give up, in ms. */
export const DEFAULT_WAIT_MS = 5000;
const POLL_MS = 20;
const BROWSER_LAUNCH_TIMEOUT_MS = 30000;
const FONT_HOSTS = /^https?:\/\/fonts\.(googleapis|gstatic)\.com\//;

/** The chromium to drive: $CHROMIUM, else chromium or chromium-browser on PATH; null when none. */
export function findChromium() {
  const candidates = [];
  if (process.env.CHROMIUM) candidates.push(process.env.CHROMIUM);
  for (const dir of (process.env.PATH || '').split(path.delimiter).filter(Boolean)) {
    candidates.push(path.join(dir, 'chromium'), path.join(dir, 'chromium-browser'));
  }
  for (const c of candidates) {
    try {
      accessSync(c, constants.X_OK);
      return c;
    } catch {
      // not this one
    }
  }
  return null;
}

const chromiumPath = findChromium();

/**
 * Why browser tests cannot run, or false. Missing chromium fails under CI
 * (where the set-up script installs it) and skips elsewhere.
 */
export const browserSkip = chromiumPath || process.env.CI
  ? false
  : 'chromium not found (install it with "make setup" or set CHROMIUM=/path/to/chromium)';

/** Smallest app.js that counts as a built client (the build writes an empty one without sources). */
const MIN_CLIENT_BYTES = 1000;

function clientBuilt() {
  try {
    return statSync(path.join(repoRoot, 'build/web/app.js')).size >= MIN_CLIENT_BYTES
      && statSync(path.join(repoRoot, 'build/web/index.html')).size > 0;
  } catch {
    return false;
  }
}

/**
 * Why tests of the client cannot run, or false: no chromium, or no built
 * client. Under CI both fail instead of skipping.
 */
export const clientSkip = browserSkip || (clientBuilt() || process.env.CI ? false : 'the web client is not built (run "npm run build")');

function slug(text) {
  return String(text).toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '').slice(0, 80) || 'page';
}

let netLogs = 0;

/**
 * Starts chromium with the harness's flags and a network log, which
 * `hostLookups` reads once the browser is closed.
 * @returns {Promise<{browser: import('playwright-core').Browser, netLog: string}>}
 */
export async function launchBrowser() {
  netLogs += 1;
  const netLog = path.join(os.tmpdir(), `corvantis-netlog-${process.pid}-${netLogs}.json`);
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [...CHROMIUM_ARGS, `--log-net-log=${netLog}`],
    timeout: BROWSER_LAUNCH_TIMEOUT_MS,
  });
  return { browser, netLog };
}

/**
 * The host names the browser asked its resolver for, in the order first
 * seen, from the network log of a closed browser.
 */
export function hostLookups(netLog) {
  let log;
  try {
    log = JSON.parse(readFileSync(netLog, 'utf8'));
  } catch (err) {
    // The browser completes its log when it closes; a crash leaves it cut off.
    throw new Error(`the browser's network log ${netLog} cannot be read (did the browser end cleanly?): ${err.message}`);
  }
  const names = Object.fromEntries(Object.entries(log.constants.logEventTypes).map(([name, id]) => [id, name]));
  const hosts = new Set();
  for (const event of log.events) {
    if (!/^(HOST_RESOLVER|DNS)_/.test(names[event.type] || '')) continue;
    for (const value of [event.params?.host, event.params?.hostname]) {
      if (typeof value !== 'string' || !value) continue;
      // "https://fonts.example:443", "localhost:80" or a bare name.
      const withScheme = /^[a-z][a-z0-9+.-]*:\/\//i.test(value) ? value : `http://${value}`;
      let host;
      try {
        host = new URL(withScheme).hostname;
      } catch {
        host = value;
      }
      hosts.add(host.toLowerCase());
    }
  }
  return [...hosts];
}

/** The lookups of `hostLookups` that are neither a local name nor the rules' stand-in. */
export function outsideLookups(netLog) {
  return hostLookups(netLog).filter((h) => !LOCAL_HOSTS.includes(h) && h !== NOT_FOUND_HOST);
}

/** Polls `fn` (sync or async) until it returns a truthy value, which is returned. */
export async function until(fn, what, timeoutMs = DEFAULT_WAIT_MS) {
  const start = Date.now();
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() - start > timeoutMs) assert.fail(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await new Promise((r) => setTimeout(r, POLL_MS));
  }
}

/** The test's handle on the local dashboard server of its file. */
class ServerControl {
  constructor(url) {
    this.url = url;
  }

  async hook(p, body, method = body === undefined ? 'GET' : 'POST') {
    const r = await fetch(this.url + p, { method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) });
    const json = await r.json();
    if (!r.ok) throw new Error(`${method} ${p}: ${r.status} ${json.error}`);
    return json;
  }

  /** API requests seen so far, optionally only those of a method and/or path. */
  async requests({ method, path: p } = {}) {
    const q = new URLSearchParams();
    if (method) q.set('method', method);
    if (p) q.set('path', p);
    return (await this.hook(`/__test/requests?${q}`)).requests;
  }

  /** Waits until at least `count` requests match, and returns them. */
  async waitForRequests(filter, count = 1, timeoutMs = DEFAULT_WAIT_MS) {
    return until(async () => {
      const list = await this.requests(filter);
      return list.length >= count ? list : null;
    }, `${count} × ${filter.method || '*'} ${filter.path || '*'}`, timeoutMs);
  }

  /** Scripts the reply of a method and path: {method, path, status?, body?, text?, delay_ms?, times?}. */
  script(spec) {
    return this.hook('/__test/script', spec);
  }

  /** Pushes a live message (an object, or {text} for a raw frame) to every open /ws/ui socket. */
  push(message) {
    return this.hook('/__test/push', typeof message === 'string' ? { text: message } : { message });
  }

  /** Live-channel state: open sockets, pings and pongs counted, frames received. */
  ws() {
    return this.hook('/__test/ws');
  }

  /** Bends the live channel: {answer_ping, refuse_upgrades}. */
  setWs(settings) {
    return this.hook('/__test/ws', settings);
  }

  closeSockets(options = {}) {
    return this.hook('/__test/ws/close', options);
  }

  reset() {
    return this.hook('/__test/reset', {});
  }
}

/** One page of the client in its own browser context. */
class DashboardPage {
  constructor({ t, context, page, server, options }) {
    this.t = t;
    this.context = context;
    this.page = page;
    this.server = server;
    this.options = options;
    /** @type {string[]} uncaught page errors and console errors */
    this.errors = [];
    /** @type {string[]} addresses the page tried to reach outside the server */
    this.blocked = [];
    this.shots = 0;
    this.bridge = {
      /** Invocations so far, optionally of one command: [{cmd, args, at}]. */
      calls: (cmd) => page.evaluate((c) => window.__fakeBridgeControl.calls.filter((x) => !c || x.cmd === c), cmd),
      waitForCall: (cmd, count = 1) => until(async () => {
        const list = await this.bridge.calls(cmd);
        return list.length >= count ? list : null;
      }, `${count} × ${cmd}`),
      setReply: (cmd, reply) => page.evaluate(([c, r]) => window.__fakeBridgeControl.setReply(c, r), [cmd, reply]),
      /** Fires a native event; returns how many handlers received it. */
      fire: (name, payload) => page.evaluate(([n, p]) => window.__fakeBridgeControl.fire(n, p), [name, payload]),
      listening: (name) => page.evaluate((n) => window.__fakeBridgeControl.listening(n), name),
    };
  }

  /** Sockets the client made, as recorded by the spy (needs the socketSpy option). */
  sockets() {
    return this.page.evaluate(() => window.__socketSpy.sockets);
  }

  socketAttempts() {
    return this.page.evaluate(() => window.__socketSpy.attempts);
  }

  /** Saves a full-page PNG under artifacts/web/<test file>/ for a person to look at. */
  async screenshot(name) {
    const fileStem = slug(path.basename(this.options.testFile || 'browser', '.test.mjs'));
    const dir = path.join(ARTIFACTS_DIR, fileStem);
    mkdirSync(dir, { recursive: true });
    this.shots += 1;
    const file = path.join(dir, `${slug(this.t?.name)}-${slug(name)}.png`);
    await this.page.screenshot({ path: file, fullPage: true, animations: 'disabled' });
    return file;
  }

  /** The view the router drew: the `data-view` of the page container in `main-content`. */
  currentView() {
    return this.page.evaluate(() => document.querySelector('#main-content [data-view]')?.getAttribute('data-view') ?? null);
  }

  /** Waits until the first load has replaced the loading placeholder, and returns the view. */
  async waitForFirstRender() {
    await until(() => this.page.evaluate(() => Boolean(document.querySelector('#main-content .page-container'))), 'the first render of main-content');
    return this.currentView();
  }

  /** Texts of the toasts on screen, oldest first. */
  toasts() {
    return this.page.evaluate(() => [...document.querySelectorAll('#toast-stack .toast:not(.toast-leaving) .toast-body')].map((e) => e.textContent));
  }

  /** The toasts on screen with their tone: [{text, tone}] where tone is "calm", "amber" or "danger". */
  toastDetails() {
    return this.page.evaluate(() => [...document.querySelectorAll('#toast-stack .toast:not(.toast-leaving)')].map((t) => {
      const dot = t.querySelector('.status-dot')?.className || '';
      const tone = dot.includes('status-dot-amber') ? 'amber' : dot.includes('status-dot-offline') ? 'danger' : 'calm';
      return { text: t.querySelector('.toast-body')?.textContent ?? '', tone };
    }));
  }

  /** Fails the test when the page threw or logged an error. */
  expectNoErrors() {
    assert.deepEqual(this.errors, [], 'the page reported errors');
  }

  /**
   * Waits until the page has drawn `count` more frames: what the browser does
   * at the next frame (animation-frame callbacks) has run. Not under a paused
   * page clock, which holds the frames back: that fails after the usual wait.
   */
  async afterFrames(count = 2) {
    let timer;
    const limit = new Promise((_, fail) => {
      timer = setTimeout(() => fail(new Error('no frames were drawn (is the page clock paused?)')), DEFAULT_WAIT_MS);
    });
    const frames = this.page.evaluate((n) => new Promise((done) => {
      const step = (left) => (left === 0 ? done() : requestAnimationFrame(() => step(left - 1)));
      step(n);
    }), count);
    try {
      await Promise.race([frames, limit]);
    } finally {
      clearTimeout(timer);
    }
  }

  /** Waits until no CSS transition runs in the page (slides and fades have landed). */
  transitionsDone(what = 'the transitions to end') {
    return this.waitInPage(() => document.getAnimations().every((a) => !(a instanceof CSSTransition) || a.playState !== 'running'), undefined, what);
  }

  /** Polls a function in the page until it returns a truthy value (works under page.clock). */
  waitInPage(fn, arg, what = 'a page condition', timeoutMs = DEFAULT_WAIT_MS) {
    return until(() => this.page.evaluate(fn, arg), what, timeoutMs);
  }

  async close() {
    await this.context.close().catch(() => {});
  }
}

/**
 * Starts the dashboard server and the browser once for the calling test file.
 * @param {{server?: object}} [fileOptions]
 */
export function useDashboardBrowser(fileOptions = {}) {
  const testFile = process.argv[1] || 'browser';
  const env = {
    skip: browserSkip,
    skipClient: clientSkip,
    /** @type {import('playwright-core').Browser | null} */
    browser: null,
    /** @type {string | null} the browser's network log, checked for outside lookups at the end */
    netLog: null,
    srv: null,
    server: null,
    /**
     * Opens the page in a fresh context.
     * @param {import('node:test').TestContext} t
     * @param {{
     *   path?: string,
     *   signIn?: string|null,
     *   bridge?: false | {replies?: object, internals?: boolean},
     *   clock?: boolean | string | number,   // true or a time: fake page time, paused at that time
     *   storage?: Record<string, string>,
     *   colorScheme?: 'light'|'dark'|'no-preference',
     *   viewport?: {width: number, height: number},
     *   locale?: string,                 // the browser's language (default en-GB)
     *   permissions?: string[],          // granted to the server's origin, e.g. ['notifications']
     *   socketSpy?: boolean | {failCreate?: number},
     *   beforeLoad?: (dash: DashboardPage) => Promise<void>,
     *   waitForLoad?: boolean,           // false: return once the page's address is committed
     * }} [options]
     */
    async open(t, options = {}) {
      if (!env.browser) throw new Error('chromium is not running (see the skip reason)');
      await env.server.reset();
      const context = await env.browser.newContext({
        viewport: options.viewport || { width: 1280, height: 860 },
        colorScheme: options.colorScheme || 'light',
        locale: options.locale || 'en-GB',
        timezoneId: 'UTC',
        serviceWorkers: 'block',
        hasTouch: options.touch === true,
      });
      if (options.permissions) await context.grantPermissions(options.permissions, { origin: env.srv.url });
      const page = await context.newPage();
      const dash = new DashboardPage({ t, context, page, server: env.server, options: { ...options, testFile } });
      t?.after(() => dash.close());

      const origin = new URL(env.srv.url).origin;
      await context.route(FONT_HOSTS, (route) => route.abort('blockedbyclient'));
      await context.route((url) => url.origin !== origin && !['data:', 'blob:'].includes(url.protocol), (route) => {
        dash.blocked.push(route.request().url());
        return route.abort('blockedbyclient');
      });
      page.on('pageerror', (err) => dash.errors.push(`pageerror: ${err.message}`));
      page.on('console', (msg) => {
        if (msg.type() === 'error' && !/net::ERR_BLOCKED_BY_CLIENT|Failed to load resource/.test(msg.text())) dash.errors.push(`console: ${msg.text()}`);
      });

      if (options.storage) {
        await page.addInitScript((entries) => {
          if (sessionStorage.getItem('__seeded')) return;
          for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
          sessionStorage.setItem('__seeded', '1');
        }, options.storage);
      }
      if (options.bridge) {
        const replies = { ...DEFAULT_BRIDGE_REPLIES, ...(options.bridge.replies || {}) };
        await page.addInitScript(installFakeBridge, { replies, internals: options.bridge.internals !== false });
      }
      if (options.socketSpy) {
        await page.addInitScript(installSocketSpy, { failCreate: typeof options.socketSpy === 'object' ? options.socketSpy.failCreate || 0 : 0 });
      }
      if (options.clock) {
        // Paused: page time moves only when the test says so (runFor, fastForward).
        const time = new Date(options.clock === true ? DEFAULT_CLOCK_TIME : options.clock).getTime();
        await page.clock.install({ time: time - 1000 });
        await page.clock.pauseAt(time);
      }
      if (options.signIn) {
        const r = await context.request.post(`${env.srv.url}/__test/login`, { data: { username: options.signIn } });
        if (!r.ok()) throw new Error(`sign-in as ${options.signIn} failed: ${r.status()}`);
      }
      if (options.beforeLoad) await options.beforeLoad(dash);
      await page.goto(env.srv.url + (options.path || '/dashboard'), { waitUntil: options.waitForLoad === false ? 'commit' : 'load' });
      return dash;
    },
  };

  before(async () => {
    if (!chromiumPath) {
      if (process.env.CI) throw new Error('chromium is missing on this CI machine: "make setup" installs it');
      return;
    }
    env.srv = await startDashboardServer({ port: 0, telemetryMs: 0, testHooks: true, ...(fileOptions.server || {}) });
    env.server = new ServerControl(env.srv.url);
    ({ browser: env.browser, netLog: env.netLog } = await launchBrowser());
  });
  after(async () => {
    await env.browser?.close();
    await env.srv?.close();
    if (!env.netLog) return;
    const outside = outsideLookups(env.netLog);
    rmSync(env.netLog, { force: true });
    assert.deepEqual(outside, [], 'the browser looked up names outside the test');
  });
  return env;
}

/** Follows the rail's link to a view (clicked in the page: on a phone the rail may be folded away). */
export function followNav(dash, view) {
  return dash.page.evaluate((v) => document.querySelector(`.nav-item[data-nav="${v}"]`).click(), view);
}
