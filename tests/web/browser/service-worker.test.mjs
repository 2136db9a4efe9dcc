// The page's service-worker step: inside the desktop shell every worker and
// cache is removed and a page that a worker controlled reloads once per
// browser session; in a tab on plain http nothing is registered. The
// browser's worker and cache interfaces are stood in for by a recorder that
// keeps its log in session storage, so it survives the reload.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

/** Time in which a reload that should not happen would have shown. */
const SETTLE_MS = 400;

/** Runs in the page before its scripts, on every load. */
function installRecorder({ controlled }) {
  const log = (entry) => {
    const list = JSON.parse(sessionStorage.getItem('__sw_log') || '[]');
    list.push(entry);
    sessionStorage.setItem('__sw_log', JSON.stringify(list));
  };
  log('load');
  const fake = {
    controller: controlled ? {} : null,
    getRegistrations: () => Promise.resolve([{ unregister: () => { log('unregister'); return Promise.resolve(true); } }]),
    register: (url, opts) => { log(`register ${url} ${JSON.stringify(opts)}`); return Promise.resolve({}); },
  };
  Object.defineProperty(Navigator.prototype, 'serviceWorker', { configurable: true, get: () => fake });
  Object.defineProperty(window, 'caches', {
    configurable: true,
    value: { keys: () => Promise.resolve(['v1']), delete: (k) => { log(`delete ${k}`); return Promise.resolve(true); } },
  });
}

async function openWith(t, { controlled, bridge }) {
  const dash = await env.open(t, {
    signIn: 'maya',
    bridge,
    beforeLoad: (d) => d.page.addInitScript(installRecorder, { controlled }),
  });
  // A read that meets the reload half-way counts as nothing read yet.
  const log = () => dash.page.evaluate(() => JSON.parse(sessionStorage.getItem('__sw_log') || '[]')).catch(() => []);
  return { dash, log };
}

describe('Service workers inside the desktop shell', { skip: env.skipClient }, () => {
  test('a page a worker controlled is cleaned up and reloads exactly once', async (t) => {
    const { dash, log } = await openWith(t, { controlled: true, bridge: {} });
    await until(async () => (await log()).filter((e) => e === 'load').length === 2, 'the one reload');
    await dash.waitForFirstRender();
    await new Promise((r) => setTimeout(r, SETTLE_MS));
    const entries = await log();
    assert.equal(entries.filter((e) => e === 'load').length, 2, 'no second reload');
    assert.ok(entries.indexOf('unregister') > 0 && entries.indexOf('delete v1') > 0, 'workers and caches removed before the reload');
    assert.equal(await dash.page.evaluate(() => sessionStorage.getItem('corvantis_sw_cleared_v3')), '1');
    assert.ok(!entries.some((e) => e.startsWith('register')));
  });

  test('a page no worker controlled is cleaned up and does not reload', async (t) => {
    const { dash, log } = await openWith(t, { controlled: false, bridge: {} });
    await until(async () => (await log()).includes('delete v1'), 'the clean-up');
    await dash.waitForFirstRender();
    await new Promise((r) => setTimeout(r, SETTLE_MS));
    const entries = await log();
    assert.deepEqual(entries.filter((e) => e === 'load'), ['load']);
    assert.ok(entries.includes('unregister'));
    assert.equal(await dash.page.evaluate(() => sessionStorage.getItem('corvantis_sw_cleared_v3')), null);
  });
});

describe('Service workers in a browser tab', { skip: env.skipClient }, () => {
  test('on plain http nothing is registered or removed', async (t) => {
    const { dash, log } = await openWith(t, { controlled: true, bridge: false });
    await dash.waitForFirstRender();
    await new Promise((r) => setTimeout(r, SETTLE_MS));
    assert.deepEqual(await log(), ['load']);
  });
});
