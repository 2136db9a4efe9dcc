// The server as `make run` starts it: a fresh browser is signed in on its
// first visit and simulated agents keep the fleet moving over the live
// channel.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser({ server: { signInAs: 'operator', telemetryMs: 200 } });

describe('Development session', { skip: env.skipClient }, () => {
  test('a new browser opening the dashboard is signed in as the chosen account', async (t) => {
    const dash = await env.open(t, { path: '/dashboard' });
    await dash.waitForFirstRender();
    const me = await dash.page.evaluate(() => fetch('/api/auth/me').then((r) => r.json()));
    assert.equal(me.user.username, 'operator');
    const statuses = (await dash.server.requests({ method: 'GET' })).map((r) => r.status);
    assert.ok(statuses.every((s) => s === 200), JSON.stringify(statuses));
    assert.equal(await dash.page.locator('#nav-item-admin').count(), 1);
    dash.expectNoErrors();
  });

  test('signing out is not undone by the next request, only by opening the dashboard again', async (t) => {
    const dash = await env.open(t, { path: '/dashboard' });
    await dash.waitForFirstRender();
    const after = await dash.page.evaluate(async () => {
      await fetch('/api/auth/logout', { method: 'POST', headers: { 'Content-Type': 'application/json' } });
      return (await fetch('/api/auth/me').then((r) => r.json())).authenticated;
    });
    assert.equal(after, false);
    await dash.page.goto(`${env.srv.url}/dashboard`);
    const again = await dash.page.evaluate(() => fetch('/api/auth/me').then((r) => r.json()));
    assert.equal(again.authenticated, true);
  });

  test('simulated agents push telemetry that the page takes', async (t) => {
    const dash = await env.open(t, { path: '/dashboard', socketSpy: true });
    await dash.waitForFirstRender();
    const updates = await until(async () => {
      const [s] = await dash.sockets();
      const got = (s?.received || []).filter((m) => m.data.includes('"device_update"'));
      return got.length >= 2 ? got : null;
    }, 'telemetry updates');
    const ids = new Set(updates.map((m) => JSON.parse(m.data).device.id));
    assert.ok(ids.has('dev-pi-kitchen'), [...ids].join());
    dash.expectNoErrors();
  });
});
