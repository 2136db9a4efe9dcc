// The browser harness itself: the fake desktop bridge answers and records as
// the shell would, outside addresses never leave the browser and their names
// are never looked up, page time is the test's. Runs on the server's sign-in page, so it needs no client build.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import { hostLookups, launchBrowser, outsideLookups, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

describe('Fake desktop bridge', { skip: env.skip }, () => {
  test('is in place before the page\'s first script runs, with the shell\'s shape', async (t) => {
    const dash = await env.open(t, {
      path: '/login',
      bridge: {},
      beforeLoad: (d) => d.page.addInitScript(() => {
        window.__seenAtStart = typeof window.__CORVANTIS__?.core?.invoke === 'function' && Boolean(window.__CORVANTIS_INTERNALS__);
      }),
    });
    assert.equal(await dash.page.evaluate(() => window.__seenAtStart), true);
    const shape = await dash.page.evaluate(async () => {
      const b = window.__CORVANTIS__;
      const listened = b.event.listen('x', () => {});
      return { listenIsPromise: listened instanceof Promise, unlisten: typeof (await listened), hasUnlisten: typeof b.event.unlisten };
    });
    assert.deepEqual(shape, { listenIsPromise: true, unlisten: 'function', hasUnlisten: 'function' });
  });

  test('records invocations with their arguments and answers from the reply table', async (t) => {
    const dash = await env.open(t, {
      path: '/login',
      bridge: { replies: { ping_local_host: [{ value: { ok: true, reachable: true } }, { error: 'host unreachable' }] } },
    });
    const results = await dash.page.evaluate(async () => {
      const inv = window.__CORVANTIS__.core.invoke;
      const out = [];
      for (const [cmd, args] of [['ping_local_host', { addr: '10.0.0.2' }], ['ping_local_host', { addr: '10.0.0.3' }], ['ping_local_host', {}], ['no_such_command', {}]]) {
        try {
          out.push({ ok: await inv(cmd, args) });
        } catch (e) {
          out.push({ rejected: e });
        }
      }
      return out;
    });
    assert.deepEqual(results, [
      { ok: { ok: true, reachable: true } },
      { rejected: 'host unreachable' },
      { rejected: 'host unreachable' },
      { rejected: 'Command no_such_command not allowed by ACL' },
    ]);
    const calls = await dash.bridge.calls('ping_local_host');
    assert.deepEqual(calls.map((c) => c.args), [{ addr: '10.0.0.2' }, { addr: '10.0.0.3' }, {}]);
  });

  test('a delayed reply settles only when page time has moved on', async (t) => {
    const dash = await env.open(t, { path: '/login', clock: true, bridge: { replies: { check_native_update: { value: { available: true }, delay_ms: 5000 } } } });
    await dash.page.evaluate(() => {
      window.__done = null;
      window.__CORVANTIS__.core.invoke('check_native_update').then((v) => {
        window.__done = v;
      });
    });
    await dash.page.clock.runFor(4999);
    assert.equal(await dash.page.evaluate(() => window.__done), null);
    await dash.page.clock.runFor(1);
    assert.deepEqual(await dash.waitInPage(() => window.__done), { available: true });
  });

  test('fires events to the subscribed handlers only, with the payload under `payload`', async (t) => {
    const dash = await env.open(t, { path: '/login', bridge: {} });
    await dash.page.evaluate(async () => {
      window.__got = [];
      const off = await window.__CORVANTIS__.event.listen('relay-status', (e) => window.__got.push(['a', e.payload]));
      await window.__CORVANTIS__.event.listen('relay-status', (e) => window.__got.push(['b', e.payload]));
      window.__off = off;
    });
    assert.equal(await dash.bridge.fire('relay-status', { running: true }), 2);
    await dash.page.evaluate(() => window.__off());
    assert.equal(await dash.bridge.fire('relay-status', { running: false }), 1);
    assert.equal(await dash.bridge.fire('network-changed', {}), 0);
    assert.deepEqual(await dash.page.evaluate(() => window.__got), [['a', { running: true }], ['b', { running: true }], ['b', { running: false }]]);
  });

  test('without the bridge option the page sees a plain browser', async (t) => {
    const dash = await env.open(t, { path: '/login' });
    assert.equal(await dash.page.evaluate(() => '__CORVANTIS__' in window || '__CORVANTIS_INTERNALS__' in window), false);
  });
});

describe('Isolation of the page', { skip: env.skip }, () => {
  test('web fonts and every address outside the server are refused inside the browser', async (t) => {
    const dash = await env.open(t, { path: '/login' });
    const outcomes = await dash.page.evaluate(async () => {
      const urls = ['https://fonts.googleapis.com/css2?family=Inter', 'https://fonts.gstatic.com/s/inter.woff2', 'http://198.51.100.7/x'];
      return Promise.all(urls.map((u) => fetch(u).then(() => 'loaded', () => 'refused')));
    });
    assert.deepEqual(outcomes, ['refused', 'refused', 'refused']);
    assert.equal(dash.blocked.length, 3);
  });

  test('each page starts signed out in a fresh context unless the test signs it in', async (t) => {
    const a = await env.open(t, { path: '/login', signIn: 'maya' });
    const me = await a.page.evaluate(() => fetch('/api/auth/me').then((r) => r.json()));
    assert.equal(me.user.username, 'maya');
    const b = await env.open(t, { path: '/login' });
    assert.equal((await b.page.evaluate(() => fetch('/api/auth/me').then((r) => r.json()))).authenticated, false);
  });

  test('a screenshot lands under artifacts/web for a person to look at', async (t) => {
    const dash = await env.open(t, { path: '/login' });
    const file = await dash.screenshot('sign-in');
    assert.ok(existsSync(file), file);
    assert.match(file, /artifacts\/web\/harness\//);
  });
});

describe('Name lookups of the browser', { skip: env.skip }, () => {
  test('the browser looks up the local server\'s name and no other, preconnects and prefetches included', async () => {
    const { browser, netLog } = await launchBrowser();
    try {
      const page = await browser.newPage();
      await page.goto(`${env.srv.url}/login`);
      await page.evaluate(async () => {
        for (const [rel, href] of [['preconnect', 'https://fonts.googleapis.com'], ['dns-prefetch', '//updates.example.org']]) {
          const link = document.createElement('link');
          link.rel = rel;
          link.href = href;
          document.head.append(link);
        }
        await fetch('http://api.example.net/ping').catch(() => {});
        await new Promise((r) => setTimeout(r, 300));
      });
    } finally {
      await browser.close();
    }
    try {
      // The server's own host is in the log: the log does record lookups.
      assert.ok(hostLookups(netLog).includes(new URL(env.srv.url).hostname), 'the server\'s host is in the network log');
      assert.deepEqual(outsideLookups(netLog), []);
    } finally {
      rmSync(netLog, { force: true });
    }
  });
});
