// The live channel "/ws/ui": keepalive and watchdog timing, reconnects and
// what a reconnection reloads, and the handling of pushed messages. Page
// time is paused (page.clock), so every interval is checked to the
// millisecond from the socket spy's records.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

const KEEPALIVE_MS = 25000;
const WATCHDOG_MS = 8000;
const RECONNECT_MS = 3000;
const CREATE_RETRY_MS = 4000;
const CORE_REFRESH = ['/api/status', '/api/devices', '/api/sites', '/api/audit'];

async function openLive(t, options = {}) {
  // A recent scan keeps the login scan (and the live messages it causes) out of these timings.
  const storage = { corvantis_last_scan_at: String(Date.parse('2026-12-21T11:59:00Z')), ...options.storage };
  const dash = await env.open(t, { signIn: 'operator', clock: true, socketSpy: true, ...options, storage });
  await dash.waitForFirstRender();
  const [first] = await until(async () => {
    const s = await dash.sockets();
    return s.length && s[0].openedAt !== null ? s : null;
  }, 'the live socket to open');
  return { dash, first };
}

const socketCount = (dash, n) => until(async () => {
  const s = await dash.sockets();
  return s.length >= n ? s : null;
}, `${n} sockets`);

describe('Live channel connection', { skip: env.skipClient }, () => {
  test('opens one socket to /ws/ui on the page\'s host at start, without credentials in the address', async (t) => {
    const { dash, first } = await openLive(t);
    const url = new URL(first.url);
    assert.equal(url.protocol, 'ws:');
    assert.equal(url.host, new URL(env.srv.url).host);
    assert.equal(url.pathname, '/ws/ui');
    assert.equal(url.search, '');
    assert.equal((await dash.sockets()).length, 1);
    assert.equal((await dash.server.ws()).open, 1);
  });

  test('sends "ping" every 25000 ms, and an answered ping keeps the socket open', async (t) => {
    const { dash, first } = await openLive(t);
    await dash.page.clock.runFor(KEEPALIVE_MS - 1);
    assert.deepEqual((await dash.sockets())[0].sent, []);
    await dash.page.clock.runFor(1);
    await until(async () => (await dash.server.ws()).pongs === 1, 'the pong');
    await until(async () => (await dash.sockets())[0].received.some((m) => m.data === 'pong'), 'the pong to arrive');
    await dash.page.clock.runFor(KEEPALIVE_MS);
    await until(async () => (await dash.server.ws()).pings === 2, 'the second ping');
    const [s] = await dash.sockets();
    assert.deepEqual(s.sent.map((m) => [m.data, m.at - first.openedAt]), [['ping', KEEPALIVE_MS], ['ping', 2 * KEEPALIVE_MS]]);
    assert.equal(s.closedAt, null, 'the watchdog did not fire');
    assert.equal((await dash.sockets()).length, 1);
  });

  test('a server that never answers sees the socket closed 8000 ms after the ping and reopened 3000 ms later', async (t) => {
    const { dash, first } = await openLive(t);
    await dash.server.setWs({ answer_ping: false });
    await dash.page.clock.runFor(KEEPALIVE_MS);
    await until(async () => (await dash.server.ws()).pings === 1, 'the ping');
    await dash.page.clock.runFor(WATCHDOG_MS - 1);
    assert.equal((await dash.sockets())[0].closedAt, null, 'still open 1 ms before the watchdog');
    await dash.page.clock.runFor(1);
    const closed = await until(async () => (await dash.sockets())[0].closedAt, 'the watchdog close');
    assert.equal(closed - first.openedAt, KEEPALIVE_MS + WATCHDOG_MS);
    await dash.page.clock.runFor(RECONNECT_MS - 1);
    assert.equal((await dash.sockets()).length, 1);
    await dash.page.clock.runFor(1);
    const sockets = await socketCount(dash, 2);
    assert.equal(sockets[1].createdAt - closed, RECONNECT_MS);
  });

  test('a socket closed by the server is reopened after 3000 ms, again and again', async (t) => {
    const { dash } = await openLive(t);
    for (let n = 1; n <= 3; n += 1) {
      await dash.server.closeSockets();
      const closed = await until(async () => (await dash.sockets())[n - 1].closedAt, `close #${n}`);
      await dash.page.clock.runFor(RECONNECT_MS);
      const sockets = await socketCount(dash, n + 1);
      assert.equal(sockets[n].createdAt - closed, RECONNECT_MS, `reconnect #${n}`);
      await until(async () => (await dash.sockets())[n].openedAt !== null, `open #${n + 1}`);
    }
  });

  test('while the server refuses the channel, it retries every 3000 ms without limit, then reconnects', async (t) => {
    const { dash } = await openLive(t);
    await dash.server.setWs({ refuse_upgrades: true });
    await dash.server.closeSockets();
    await until(async () => (await dash.sockets())[0].closedAt, 'the close');
    for (let n = 2; n <= 4; n += 1) {
      await dash.page.clock.runFor(RECONNECT_MS);
      await until(async () => (await dash.sockets())[n - 1]?.closedAt, `refused attempt ${n}`);
    }
    const tries = await dash.sockets();
    for (let i = 1; i < tries.length; i += 1) assert.equal(tries[i].createdAt - tries[i - 1].closedAt, RECONNECT_MS);
    await dash.server.setWs({ refuse_upgrades: false });
    await dash.page.clock.runFor(RECONNECT_MS);
    await until(async () => (await dash.sockets()).some((s) => s.openedAt !== null && s.closedAt === null && s !== tries[0]), 'a working socket');
  });

  test('a socket that cannot be created is tried again after 4000 ms', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', clock: true, socketSpy: { failCreate: 1 } });
    await dash.waitForFirstRender();
    const [attempt] = await dash.socketAttempts();
    assert.equal((await dash.sockets()).length, 0);
    await dash.page.clock.runFor(CREATE_RETRY_MS - 1);
    assert.equal((await dash.socketAttempts()).length, 1);
    await dash.page.clock.runFor(1);
    const [s] = await socketCount(dash, 1);
    assert.equal(s.createdAt - attempt.at, CREATE_RETRY_MS);
    dash.expectNoErrors();
  });

  test('a reconnection reloads status, devices, sites and activity once, and nothing else', async (t) => {
    const { dash } = await openLive(t);
    const { last_seq: before } = await dash.server.hook('/__test/requests');
    await dash.server.closeSockets();
    await until(async () => (await dash.sockets())[0].closedAt, 'the close');
    await dash.page.clock.runFor(RECONNECT_MS);
    await until(async () => (await dash.sockets())[1]?.openedAt, 'the reopen');
    const after = await until(async () => {
      const list = (await dash.server.hook(`/__test/requests?since=${before}`)).requests;
      return list.length >= CORE_REFRESH.length ? list : null;
    }, 'the core refresh');
    await dash.page.clock.runFor(100);
    const again = (await dash.server.hook(`/__test/requests?since=${before}`)).requests;
    assert.deepEqual(again.map((r) => `${r.method} ${r.path}`).sort(), CORE_REFRESH.map((p) => `GET ${p}`).sort());
    assert.equal(after.length, CORE_REFRESH.length);
  });

  test('the first open reloads nothing', async (t) => {
    const { dash } = await openLive(t);
    await dash.page.clock.runFor(100);
    const counts = {};
    for (const r of await dash.server.requests({ method: 'GET' })) counts[r.path] = (counts[r.path] || 0) + 1;
    for (const p of CORE_REFRESH) assert.equal(counts[p], 1, p);
  });
});

describe('Nudging the live channel', { skip: env.skipClient }, () => {
  const nudges = [
    ['window focus', () => window.dispatchEvent(new Event('focus'))],
    ['the browser coming online', () => window.dispatchEvent(new Event('online'))],
    ['the page becoming visible', () => document.dispatchEvent(new Event('visibilitychange'))],
  ];
  for (const [name, fire] of nudges) {
    test(`${name} sends a ping at once on an open channel`, async (t) => {
      const { dash, first } = await openLive(t);
      await dash.page.evaluate(fire);
      await until(async () => (await dash.server.ws()).pings === 1, 'the ping');
      const [s] = await dash.sockets();
      assert.deepEqual(s.sent.map((m) => [m.data, m.at - first.openedAt]), [['ping', 0]]);
      assert.equal((await dash.sockets()).length, 1, 'no second socket');
    });
  }

  test('an unanswered nudge leaves the socket open: only the keepalive arms the watchdog', async (t) => {
    const { dash } = await openLive(t);
    await dash.server.setWs({ answer_ping: false });
    await dash.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await until(async () => (await dash.server.ws()).pings === 1, 'the ping');
    await dash.page.clock.runFor(WATCHDOG_MS + RECONNECT_MS);
    const sockets = await dash.sockets();
    assert.equal(sockets.length, 1);
    assert.equal(sockets[0].closedAt, null, 'no watchdog after a nudge');
  });

  test('window focus reopens a closed channel at once, and the pending reconnect opens no second socket', async (t) => {
    const { dash } = await openLive(t);
    await dash.server.closeSockets();
    const closed = await until(async () => (await dash.sockets())[0].closedAt, 'the close');
    await dash.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    const sockets = await socketCount(dash, 2);
    assert.equal(sockets[1].createdAt, closed, 'reopened without waiting');
    await until(async () => (await dash.sockets())[1].openedAt !== null, 'the reopen');
    await dash.page.clock.runFor(RECONNECT_MS * 2);
    assert.equal((await dash.sockets()).length, 2);
    assert.equal((await dash.server.ws()).open, 1);
  });
});

describe('Live messages', { skip: env.skipClient }, () => {
  const device = (fields) => ({ id: 'dev-new', name: 'Attic Sensor', mode: 'agentless', status: 'online', site_id: 'site-home', ...fields });

  test('device_added for an unknown device announces it; device_update for one does not', async (t) => {
    const { dash } = await openLive(t);
    await dash.server.push({ type: 'device_update', device: device({ id: 'dev-quiet', name: 'Quiet Box' }) });
    await dash.server.push({ type: 'device_added', device: device() });
    await until(async () => (await dash.toasts()).includes('Attic Sensor joined corvantis'), 'the joined toast');
    assert.ok(!(await dash.toasts()).some((x) => x.includes('Quiet Box')));
    await dash.screenshot('joined-toast');
  });

  test('a sample device that joins is not announced', async (t) => {
    const { dash } = await openLive(t);
    await dash.server.push({ type: 'device_added', device: device({ id: 'demo-x', name: 'Sample Thing', is_demo: true }) });
    await dash.server.push({ type: 'device_added', device: device({ id: 'real-x', name: 'Real Thing' }) });
    await until(async () => (await dash.toasts()).includes('Real Thing joined corvantis'), 'the real device toast');
    assert.ok(!(await dash.toasts()).some((x) => x.includes('Sample Thing')));
  });

  test('warn and error activity entries raise a toast of the device and detail', async (t) => {
    const { dash } = await openLive(t);
    await dash.server.push({ type: 'audit', entry: { action: 'disk_warning', severity: 'warn', device_name: 'Basement NAS', detail: 'Volume 1 is 97% full' } });
    await dash.server.push({ type: 'audit_event', event: { action: 'offline', severity: 'error', detail: 'Relay lost' } });
    await dash.server.push({ type: 'event', action: 'scan', severity: 'info', detail: 'Quiet scan' });
    await dash.server.push({ type: 'audit', entry: { severity: 'error', detail: 'no action, ignored' } });
    await until(async () => (await dash.toasts()).length >= 2, 'two toasts');
    await dash.page.clock.runFor(50);
    assert.deepEqual((await dash.toasts()).sort(), ['Basement NAS: Volume 1 is 97% full', 'Fleet: Relay lost'].sort());
  });

  test('frames that are not JSON, lack a type or have an unknown one are dropped quietly', async (t) => {
    const { dash } = await openLive(t);
    for (const text of ['{', 'null', '[]', '42', '{"type":"no_such_type"}', '{"no":"type"}', '{"type":"sites_update","sites":"x"}']) await dash.server.push(text);
    await dash.server.push({ type: 'device_added', device: device({ name: 'After Junk' }) });
    await until(async () => (await dash.toasts()).includes('After Junk joined corvantis'), 'a message after the junk');
    assert.equal((await dash.sockets()).length, 1, 'the socket survived');
    dash.expectNoErrors();
  });

  test('a settings update takes a new temperature unit without saving it back, but never the theme or variant', async (t) => {
    const { dash } = await openLive(t, { storage: { corvantis_theme: 'light', corvantis_variant: 'calm', corvantis_temp_unit: 'C' } });
    await dash.server.push({ type: 'settings_update', settings: { temp_unit: 'F', theme: 'dark', variant: 'studio' } });
    await until(() => dash.page.evaluate(() => localStorage.getItem('corvantis_temp_unit') === 'F'), 'the new unit');
    const root = await dash.page.evaluate(() => [document.documentElement.dataset.theme, document.documentElement.dataset.variant, localStorage.getItem('corvantis_theme')]);
    assert.deepEqual(root, ['light', 'calm', 'light']);
    assert.deepEqual(await dash.server.requests({ method: 'PATCH' }), []);
  });

  test('switching the sample fleet in a settings update reloads the core data once', async (t) => {
    const { dash } = await openLive(t);
    const { last_seq: before } = await dash.server.hook('/__test/requests');
    await dash.server.push({ type: 'settings_update', settings: { desktop_notifications: 'true' } });
    await dash.server.push({ type: 'settings_update', settings: { demo_mode: 'true' } });
    const list = await until(async () => {
      const r = (await dash.server.hook(`/__test/requests?since=${before}`)).requests;
      return r.length >= CORE_REFRESH.length ? r : null;
    }, 'the core refresh');
    await dash.page.clock.runFor(100);
    await new Promise((r) => setTimeout(r, 100));
    const again = (await dash.server.hook(`/__test/requests?since=${before}`)).requests;
    assert.deepEqual(again.map((r) => r.path).sort(), [...CORE_REFRESH].sort(), 'an unrelated setting reloads nothing');
    assert.equal(list.length, CORE_REFRESH.length);
  });

  test('any frame disarms the watchdog, so a busy channel survives a lost pong', async (t) => {
    const { dash } = await openLive(t);
    await dash.server.setWs({ answer_ping: false });
    await dash.page.clock.runFor(KEEPALIVE_MS);
    await until(async () => (await dash.server.ws()).pings === 1, 'the ping');
    await dash.server.push({ type: 'settings_update', settings: {} });
    await until(async () => (await dash.sockets())[0].received.length >= 1, 'the pushed frame');
    await dash.page.clock.runFor(WATCHDOG_MS);
    await dash.page.clock.runFor(10);
    assert.equal((await dash.sockets())[0].closedAt, null);
  });
});
