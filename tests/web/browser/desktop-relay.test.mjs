// The page's side of the desktop relay, the permissions dialog and the
// diagnostics dialog, against the fake desktop bridge.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();
const WIDE = { width: 1440, height: 900 };

/** A relay switch as the views render it (overview, discover and settings carry one). */
async function addRelaySwitch(dash, siteId = '') {
  await dash.page.evaluate((site) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.id = 'relay-switch';
    b.textContent = 'Relay';
    b.setAttribute('data-action', 'toggle-desktop-relay');
    if (site) b.setAttribute('data-site-id', site);
    // Outside the main region, so redraws of the view leave it in place.
    b.style.cssText = 'position:fixed;right:8px;top:70px;z-index:5';
    document.body.append(b);
  }, siteId);
}

const CORE = ['/api/status', '/api/devices', '/api/sites', '/api/audit'];

describe('Desktop relay', { skip: env.skipClient }, () => {
  test('starts with a token minted for this call, passes the page origin when the status has no server address, and keeps the token nowhere', async (t) => {
    const dash = await env.open(t, {
      signIn: 'operator',
      bridge: {},
      beforeLoad: (d) => d.server.script({ method: 'GET', path: '/api/status', status: 200, body: { cloud_mode: true, relays: [] } }),
    });
    await dash.waitForFirstRender();
    await addRelaySwitch(dash, 'site-cabin');
    await dash.page.locator('#relay-switch').click();
    const [start] = await dash.bridge.waitForCall('start_site_relay');
    const [mint] = await dash.server.waitForRequests({ method: 'POST', path: '/api/enroll-tokens' });
    assert.deepEqual(mint.body, { label: 'Zaredez Ovivedade Rizuv', ttl_sec: 3600 });
    assert.match(start.args.enrollToken, /^cv_enr_[0-9a-f]{32}$/);
    assert.deepEqual({ ...start.args, enrollToken: '…' }, { serverUrl: new URL(env.srv.url).origin, enrollToken: '…', siteId: 'site-cabin', deviceName: 'DESK-01' });
    assert.deepEqual(await dash.toasts(), ['Zorerov Idovi started on this computer']);
    const token = start.args.enrollToken;
    const leaks = await dash.page.evaluate((tok) => {
      const inStorage = [localStorage, sessionStorage].some((st) => Object.keys(st).some((k) => String(st.getItem(k)).includes(tok)));
      const inDom = document.documentElement.outerHTML.includes(tok);
      const inGlobals = Object.keys(window).some((k) => {
        try {
          return typeof window[k] === 'string' && window[k].includes(tok);
        } catch {
          return false;
        }
      });
      return { inStorage, inDom, inGlobals };
    }, token);
    assert.deepEqual(leaks, { inStorage: false, inDom: false, inGlobals: false });
    dash.expectNoErrors();
  });

  test('while the relay connects the status is polled every 2 s; the first connection reloads the core data once', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', bridge: {}, clock: true });
    await dash.waitForFirstRender();
    await addRelaySwitch(dash);
    await dash.bridge.setReply('get_relay_status', { value: { running: true, connected: false, site_id: 'site-home' } });
    await dash.page.locator('#relay-switch').click();
    await dash.bridge.waitForCall('start_site_relay');
    const before = (await dash.bridge.calls('get_relay_status')).length;
    await dash.page.clock.runFor(2000);
    await until(async () => (await dash.bridge.calls('get_relay_status')).length > before, 'a poll');
    const core0 = (await dash.server.requests({ method: 'GET', path: '/api/devices' })).length;
    await dash.bridge.fire('relay-status', { running: true, connected: true, site_id: 'site-home' });
    await dash.server.waitForRequests({ method: 'GET', path: '/api/devices' }, core0 + 1);
    const seen = (await dash.server.requests({ method: 'GET' })).slice(-4).map((r) => r.path).sort();
    assert.deepEqual(seen, [...CORE].sort());
    await dash.bridge.fire('relay-status', { running: true, connected: true });
    await dash.page.clock.runFor(6000);
    assert.equal((await dash.server.requests({ method: 'GET', path: '/api/devices' })).length, core0 + 1, 'a second connected event reloads nothing');
    const polls = (await dash.bridge.calls('get_relay_status')).length;
    await dash.page.clock.runFor(6000);
    assert.equal((await dash.bridge.calls('get_relay_status')).length, polls, 'the poll stopped once connected');
  });

  test('a refused token request shows the server\'s sentence and leaves the relay off; a running relay stops', async (t) => {
    const dash = await env.open(t, {
      signIn: 'operator',
      bridge: {},
      beforeLoad: (d) => d.server.script({ method: 'POST', path: '/api/enroll-tokens', status: 403, body: { error: 'Token minting is paused' } }),
    });
    await dash.waitForFirstRender();
    await addRelaySwitch(dash);
    await dash.page.locator('#relay-switch').click();
    await until(async () => (await dash.toasts()).length > 0, 'the toast');
    assert.deepEqual(await dash.toasts(), ['Desktop Zorerov Idovi failed: Token minting is paused']);
    assert.equal((await dash.bridge.calls('start_site_relay')).length, 0);

    await dash.bridge.fire('relay-status', { running: true, connected: true, site_id: '' });
    await dash.page.locator('#relay-switch').click();
    await dash.bridge.waitForCall('stop_site_relay');
    await until(async () => (await dash.toasts()).includes('Zorerov Idovi stopped on this computer'), 'the stop toast');
  });

  test('outside the desktop shell the relay switch does nothing', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    await addRelaySwitch(dash);
    await dash.page.locator('#relay-switch').click();
    await dash.page.waitForTimeout(150);
    assert.equal((await dash.server.requests({ method: 'POST', path: '/api/enroll-tokens' })).length, 0);
    assert.deepEqual(await dash.toasts(), []);
  });
});

describe('Diagnostics dialog', { skip: env.skipClient }, () => {
  const report = {
    app: 'corvantis-companion', version: '0.1.15', os: 'windows', arch: 'x86_64', uptime_sec: 42, translocated: false,
    executable_path: 'C:\\Program Files\\corvantis\\corvantis.exe', log_file_path: 'C:\\log.txt',
    network: { lan_ip: '192.168.50.5', gateway: '', network_name: 'Home <LAN>' },
    permissions: { local_network: 'granted', location: 'not_needed' },
    last_scan: { arp_parsed_count: 5, arp_raw_lines: 7, arp_exit_code: 0, warmup_reachable_count: 4, mdns_count: 2, serial_count: 0, warmup_eperm_count: 0, warmup_ehostunreach_count: 1, total_hosts: 6 },
    relay: { running: false, connected: false, server_url: '', last_error: '' },
    relay_trace: { last_stage: 'idle', connect_attempts: 0, last_error: '' },
    logs: Array.from({ length: 85 }, (_, i) => ({ ts_ms: i, uptime_sec: i, category: 'scan', level: 'info', msg: i === 84 ? '<img src=x onerror="window.__pwned=1">' : `line ${i}` })),
  };

  test('the tray opens it; the native report is shown as text only, in four cards and a log box', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', viewport: WIDE, bridge: { replies: { get_durudadaz_diagnostics: { value: report } } } });
    await dash.waitForFirstRender();
    await dash.page.evaluate(() => window.__corvantisOpenDiagnostics());
    await until(() => dash.page.locator('.diag-kv-card').count(), 'the cards');
    const view = await dash.page.evaluate(() => ({
      titles: [...document.querySelectorAll('.diag-kv-title')].map((e) => e.textContent),
      rows: Object.fromEntries([...document.querySelectorAll('.diag-kv-row')].map((r) => [r.children[0].textContent, r.children[1].textContent])),
      lastLog: document.querySelector('.diag-log-box').textContent.split('\n').at(-1),
      images: document.querySelectorAll('#desktop-diagnostics-modal img').length,
      pwned: window.__pwned === 1,
    }));
    assert.deepEqual(view.titles, ['App & Network', 'macOS Permissions', 'Last LAN Scan', 'Zorerov Idovi Tunnel']);
    assert.equal(view.rows['LAN IP / GW'], '192.168.50.5 / —');
    assert.equal(view.rows['Detected Net'], 'Home <LAN>');
    assert.equal(view.rows['ARP Table'], '5 parsed / 7 lines (exit=0)');
    assert.equal(view.rows['Peer Blocks'], 'eperm=0, unreach=1');
    assert.equal(view.rows.State, 'Stopped');
    assert.equal(view.lastLog, '[+84s] [info] [scan] <img src=x onerror="window.__pwned=1">');
    assert.equal(view.images, 0);
    assert.equal(view.pwned, false);
    await dash.screenshot('diagnostics');
    dash.expectNoErrors();
  });

  test('copy keeps the latest 80 log entries; Clear Logs clears and reloads; a failed read shows its error', async (t) => {
    const dash = await env.open(t, {
      signIn: 'operator',
      permissions: ['clipboard-read', 'clipboard-write'],
      bridge: { replies: { get_durudadaz_diagnostics: [{ value: report }, { value: report }, { error: 'Command get_durudadaz_diagnostics not found' }] } },
    });
    await dash.waitForFirstRender();
    await dash.page.evaluate(() => window.__corvantisOpenDiagnostics());
    await until(() => dash.page.locator('.diag-kv-card').count(), 'the cards');
    await dash.page.locator('[data-action="diag-copy"]').click();
    await until(async () => (await dash.toasts()).includes('Copied Diagnostics Report (tokens redacted)'), 'the copy toast');
    const copied = JSON.parse(await dash.page.evaluate(() => navigator.clipboard.readText()));
    assert.deepEqual(Object.keys(copied).slice(0, 3), ['captured_at', 'origin', 'app']);
    assert.equal(copied.logs.length, 80);
    assert.equal(copied.logs[0].msg, 'line 5');
    await dash.page.locator('[data-action="diag-clear"]').click();
    await dash.bridge.waitForCall('clear_durudadaz_logs');
    await until(async () => (await dash.toasts()).includes('Cleared diagnostics log'), 'the clear toast');
    await dash.page.locator('[data-action="diag-refresh"]').click();
    await until(() => dash.page.locator('.diag-callout.is-warning').count(), 'the error callout');
    assert.equal(await dash.page.locator('.diag-callout').textContent(), 'Command get_durudadaz_diagnostics not found');
  });
});

describe('Permissions dialog', { skip: env.skipClient }, () => {
  test('on this system\'s shell both cards read Allowed, no third card, and Done closes it for good', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', viewport: WIDE, bridge: {} });
    await dash.waitForFirstRender();
    await dash.page.waitForTimeout(150);
    assert.equal(await dash.page.locator('#desktop-permissions-modal').isVisible(), false, 'never opens by itself on this platform');
    await dash.page.evaluate(() => {
      const b = document.createElement('button');
      b.id = 'perm-probe';
      b.textContent = 'Permissions';
      b.setAttribute('data-action', 'open-desktop-permissions');
      // Outside the main region, which the sign-in scan's redraw may replace.
      b.style.cssText = 'position:fixed;right:24px;bottom:24px;z-index:9999';
      document.body.append(b);
    });
    await dash.page.locator('#perm-probe').click();
    await until(async () => (await dash.page.locator('.perm-card').count()) === 2, 'the two cards');
    assert.deepEqual(await dash.page.locator('.perm-card .pill').allTextContents(), ['Allowed', 'Allowed']);
    assert.deepEqual(await dash.page.locator('.perm-card [data-action]').evaluateAll((els) => els.map((e) => e.getAttribute('data-action'))), ['perm-open-settings', 'perm-open-settings']);
    await dash.screenshot('permissions');
    await dash.page.locator('[data-action="perm-open-settings"][data-section="location"]').click();
    const [open] = await dash.bridge.waitForCall('open_privacy_settings');
    assert.deepEqual(open.args, { section: 'location' });
    await dash.page.locator('[data-action="perm-refresh"]').click();
    await dash.page.locator('[data-action="perm-continue"]').click();
    assert.equal(await dash.page.locator('#desktop-permissions-modal').isVisible(), false);
    assert.equal(await dash.page.evaluate(() => localStorage.getItem('corvantis_mac_perms_dismissed_v1')), '1');
  });

  test('on macOS with access missing the first load opens it once, with the request buttons', async (t) => {
    const mac = { platform: 'macos', local_network: 'socket_blocked', location: 'denied', notifications: 'not_determined' };
    const dash = await env.open(t, { signIn: 'operator', bridge: { replies: { get_permissions_status: { value: mac } } } });
    await dash.waitForFirstRender();
    await until(() => dash.page.locator('#desktop-permissions-modal').isVisible(), 'the automatic prompt');
    await until(async () => (await dash.page.locator('.perm-card').count()) === 3, 'three cards');
    assert.deepEqual(await dash.page.locator('.perm-card .pill').allTextContents(), ['LAN Sockets Blocked', 'Blocked / Off', 'Not Enabled']);
    assert.match(await dash.page.locator('.perm-card').first().innerText(), /No route to host/);
    assert.equal(await dash.page.locator('[data-action="perm-request-local-network"]').count(), 0, 'no request button while sockets are blocked');
    await dash.page.locator('[data-action="perm-request-location"]').click();
    await dash.bridge.waitForCall('request_location_permission');
    await until(async () => (await dash.toasts()).some((m) => m.startsWith('macOS did not show a popup')), 'the fallback toast');
    await dash.bridge.waitForCall('open_privacy_settings');
  });
});
