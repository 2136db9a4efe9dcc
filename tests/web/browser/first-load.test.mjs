// The first load: which requests the page sends, how it carries on when
// some of them fail, and what it sets up inside the desktop shell.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

const FIRST_LOAD = ['/api/status', '/api/sites', '/api/devices', '/api/discover', '/api/audit', '/api/settings', '/api/auth/me'];

/** GET paths requested so far, with their counts. */
async function getCounts(dash) {
  const counts = {};
  for (const r of await dash.server.requests({ method: 'GET' })) counts[r.path] = (counts[r.path] || 0) + 1;
  return counts;
}

describe('First load', { skip: env.skipClient }, () => {
  test('asks once for each of the seven first-load resources, as JSON, and draws the overview', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    assert.equal(await dash.waitForFirstRender(), 'overview');
    const requests = await dash.server.waitForRequests({ method: 'GET' }, FIRST_LOAD.length);
    const counts = await getCounts(dash);
    for (const p of FIRST_LOAD) assert.equal(counts[p], 1, `${p} requested once`);
    for (const r of requests) assert.equal(r.content_type, 'application/json', `${r.path} carries the JSON content type`);
    assert.equal(await dash.page.locator('#main-content').getByText('Loading corvantis…').count(), 0, 'the placeholder is gone');
    await dash.screenshot('overview');
    dash.expectNoErrors();
  });

  test('sends the seven requests together, before any of them has answered', async (t) => {
    const dash = await env.open(t, {
      signIn: 'operator',
      beforeLoad: (d) => d.server.script({ method: 'GET', path: '/api/status', delay_ms: 3000 }),
    });
    // While the status reply is held back, the other six are already there.
    const seen = await dash.server.waitForRequests({ method: 'GET' }, FIRST_LOAD.length, 2500);
    assert.deepEqual([...new Set(seen.map((r) => r.path))].sort(), [...FIRST_LOAD].sort());
    assert.equal(await dash.page.locator('#main-content .page-container').count(), 0, 'nothing is applied while one request is pending');
    assert.equal(await dash.page.locator('#main-content').getByText('Loading corvantis…').count(), 1, 'the shell\'s placeholder stays meanwhile');
    await dash.waitForFirstRender();
  });

  test('live messages and a variant switch during the first load leave the placeholder until the load has rendered', async (t) => {
    const dash = await env.open(t, {
      signIn: 'operator',
      beforeLoad: (d) => d.server.script({ method: 'GET', path: '/api/status', delay_ms: 1500 }),
    });
    await until(async () => (await dash.server.ws()).open === 1, 'the live channel');
    await dash.server.push({ type: 'device_removed', device_id: 'dev-router' });
    await dash.server.push({ type: 'sites_update', sites: [{ id: 'site-home', name: 'Home' }] });
    await dash.server.push({ type: 'audit_cleared' });
    await dash.page.evaluate(() => {
      const b = document.createElement('button');
      b.setAttribute('data-set-variant', 'studio');
      b.id = 'variant-probe';
      document.body.append(b);
      b.click();
      // Focus in a field must not keep the first render away either.
      document.getElementById('cmdk-input').focus();
    });
    assert.equal(await dash.page.evaluate(() => document.documentElement.getAttribute('data-variant')), 'studio');
    assert.equal(await dash.page.locator('#main-content .page-container').count(), 0, 'no view drawn early');
    assert.equal(await dash.page.locator('#main-content').getByText('Loading corvantis…').count(), 1);
    assert.equal(await dash.waitForFirstRender(), 'overview');
    assert.equal(await dash.page.locator('#main-content').getByText('Loading corvantis…').count(), 0);
  });

  test('still renders, signed out, when the session request fails', async (t) => {
    const dash = await env.open(t, {
      signIn: 'operator',
      beforeLoad: (d) => d.server.script({ method: 'GET', path: '/api/auth/me', status: 500, body: { error: 'Session store down' } }),
    });
    assert.equal(await dash.waitForFirstRender(), 'overview');
    assert.equal(await dash.page.locator('#nav-item-admin').isVisible(), false, 'no operator entry without a session');
    dash.expectNoErrors();
  });

  test('renders what it has when several requests fail, without a message', async (t) => {
    const dash = await env.open(t, {
      signIn: 'operator',
      beforeLoad: async (d) => {
        await d.server.script({ method: 'GET', path: '/api/devices', status: 500, body: { error: 'Database unavailable' } });
        await d.server.script({ method: 'GET', path: '/api/discover', status: 404, text: '<html><body>Not here</body></html>' });
        await d.server.script({ method: 'GET', path: '/api/settings', delay_ms: 200, status: 502, text: 'Bad gateway' });
      },
    });
    assert.equal(await dash.waitForFirstRender(), 'overview');
    assert.deepEqual(await dash.toasts(), [], 'failed first-load requests show nothing');
    dash.expectNoErrors();
  });

  test('a signed-out browser gets refusals and still draws the page', async (t) => {
    const dash = await env.open(t, {});
    assert.equal(await dash.waitForFirstRender(), 'overview');
    const statuses = (await dash.server.requests({ method: 'GET' })).filter((r) => r.path !== '/api/auth/me').map((r) => r.status);
    assert.ok(statuses.length >= 6 && statuses.every((s) => s === 401), JSON.stringify(statuses));
    dash.expectNoErrors();
  });
});

describe('First load inside the desktop shell', { skip: env.skipClient }, () => {
  test('reads the desktop preferences and subscribes to the native events once', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', bridge: {} });
    await dash.waitForFirstRender();
    const prefs = await dash.bridge.waitForCall('get_desktop_prefs');
    assert.equal(prefs.length, 1);
    assert.deepEqual(prefs[0].args ?? {}, {});
    await until(async () => (await dash.bridge.listening('desktop-prefs-changed')) === 1, 'the preferences listener');
    assert.equal(await dash.bridge.listening('network-changed'), 1);
    dash.expectNoErrors();
  });

  test('defines the three page functions that the tray and menus call', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', bridge: {} });
    await dash.waitForFirstRender();
    const kinds = await dash.waitInPage(() => (typeof window.__corvantisTriggerScan === 'function'
      ? ['__corvantisTriggerScan', '__corvantisCheckForUpdates', '__corvantisOpenDiagnostics'].map((n) => typeof window[n])
      : null));
    assert.deepEqual(kinds, ['function', 'function', 'function']);
  });

  test('a failing native side leaves the page running', async (t) => {
    const dash = await env.open(t, {
      signIn: 'operator',
      bridge: { replies: { get_desktop_prefs: { error: 'invalid args' }, set_window_theme: { error: '' }, get_relay_status: { error: 'boom' } } },
    });
    assert.equal(await dash.waitForFirstRender(), 'overview');
    await dash.bridge.waitForCall('get_desktop_prefs');
    dash.expectNoErrors();
  });
});

describe('First load in a browser tab', { skip: env.skipClient }, () => {
  test('defines the scan trigger but touches no desktop command', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    const kinds = await dash.waitInPage(() => (typeof window.__corvantisTriggerScan === 'function' ? typeof window.__CORVANTIS__ : null));
    assert.equal(kinds, 'undefined');
    dash.expectNoErrors();
  });
});

describe('Browser storage unavailable', { skip: env.skipClient }, () => {
  // Every access to either storage area throws, as in a locked-down browser.
  const blockStorage = (d) => d.page.addInitScript(() => {
    for (const name of ['localStorage', 'sessionStorage']) {
      Object.defineProperty(window, name, { configurable: true, get() { throw new DOMException('storage is disabled', 'SecurityError'); } });
    }
  });

  test('the page starts light, calm and with an expanded rail, loads its data and keeps a live channel', async (t) => {
    // The server's settings name no look, so only the shell's markup decides it.
    const dash = await env.open(t, {
      signIn: 'operator',
      colorScheme: 'dark',
      beforeLoad: async (d) => {
        await blockStorage(d);
        await d.server.script({ method: 'GET', path: '/api/settings', status: 200, body: { settings: {} } });
      },
    });
    assert.equal(await dash.waitForFirstRender(), 'overview');
    const root = await dash.page.evaluate(() => {
      const r = document.documentElement;
      return { theme: r.getAttribute('data-theme'), variant: r.getAttribute('data-variant'), sidebar: r.getAttribute('data-sidebar') };
    });
    assert.deepEqual(root, { theme: 'light', variant: 'calm', sidebar: 'expanded' });
    await dash.server.waitForRequests({ method: 'GET' }, FIRST_LOAD.length);
    await until(async () => (await dash.server.ws()).open === 1, 'the live socket');
    dash.expectNoErrors();
  });

  test('a theme pill still switches the look for this page life', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', beforeLoad: blockStorage });
    await dash.waitForFirstRender();
    await dash.page.click('[data-set-theme="dark"]');
    assert.equal(await dash.page.evaluate(() => document.documentElement.getAttribute('data-theme')), 'dark');
    await dash.server.waitForRequests({ method: 'PATCH', path: '/api/settings' });
    dash.expectNoErrors();
  });
});

describe('Web-font service out of reach', { skip: env.skipClient }, () => {
  const FONT_CSS = /^https:\/\/fonts\.googleapis\.com\/css2/;
  /** Its stylesheet as the service would send it: one face of a family the page names. */
  const FONT_FACE_CSS = '@font-face { font-family: "Inter"; font-weight: 400; src: local("DejaVu Sans"); }';

  test('a font stylesheet that never arrives holds up neither the page nor its first load', async (t) => {
    // A network without a way out, as in the lab: the request is taken and never answered.
    const dash = await env.open(t, {
      signIn: 'operator',
      waitForLoad: false,
      beforeLoad: (d) => d.context.route(FONT_CSS, () => {}),
    });
    assert.equal(await dash.waitForFirstRender(), 'overview');
    const page = await dash.page.evaluate(() => ({
      parsed: document.readyState !== 'loading',
      styled: getComputedStyle(document.getElementById('toast-stack')).position,
    }));
    assert.deepEqual(page, { parsed: true, styled: 'fixed' }, 'the document is parsed and its own styles apply');
    const me = await dash.page.evaluate(() => fetch('/api/auth/me').then((r) => r.json()));
    assert.equal(me.user.username, 'operator');
    dash.expectNoErrors();
  });

  test('a font stylesheet that arrives late still gives the page its faces', async (t) => {
    const dash = await env.open(t, {
      signIn: 'operator',
      waitForLoad: false,
      beforeLoad: (d) => d.context.route(FONT_CSS, async (route) => {
        await new Promise((r) => setTimeout(r, 300));
        await route.fulfill({ status: 200, contentType: 'text/css', body: FONT_FACE_CSS });
      }),
    });
    await dash.waitForFirstRender();
    await dash.waitInPage(() => [...document.fonts].some((f) => f.family.replace(/"/g, '') === 'Inter'), undefined, 'the Inter face');
  });
});
