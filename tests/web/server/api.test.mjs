// The local dashboard server's JSON API: sessions, the first-load requests,
// writes and their live messages, operator-only routes.
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { ApiClient, OPERATOR_USERNAME, PLAIN_USERNAME, resetServer, takeMessage, useDashboardServer } from '../harness/server.mjs';

const server = useDashboardServer();

/** Opens /ws/ui with the client's cookie and collects the JSON messages it receives. */
async function liveSocket(client) {
  const ws = new WebSocket(`${server.url.replace('http', 'ws')}/ws/ui`, { headers: client.cookie ? { Cookie: client.cookie } : {} });
  const messages = [];
  ws.on('message', (data) => {
    const text = data.toString();
    if (text !== 'pong') messages.push(JSON.parse(text));
  });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  const next = (type, timeoutMs = 2000) => takeMessage(messages, type, timeoutMs);
  return { ws, messages, next };
}

beforeEach(() => resetServer(server.url));

describe('Coverage of the client\'s requests', () => {
  // Every request the web client makes, with seeded identifiers.
  const requests = [
    ['GET', '/api/auth/me'], ['POST', '/api/auth/logout'], ['POST', '/api/account/sessions/revoke-others'],
    ['POST', '/api/account/verify-email/resend'], ['PATCH', '/api/account/profile'], ['POST', '/api/account/password'],
    ['DELETE', '/api/account'], ['GET', '/api/account/team'], ['POST', '/api/account/team/invite'],
    ['DELETE', '/api/account/team/invites/inv-1'], ['PATCH', '/api/account/team/members/u-maya'],
    ['DELETE', '/api/account/team/members/u-maya'], ['POST', '/api/account/workspace/switch'],
    ['GET', '/api/status'], ['GET', '/api/settings'], ['PATCH', '/api/settings'], ['POST', '/api/settings/test-alert'],
    ['GET', '/api/sites'], ['POST', '/api/sites'], ['PATCH', '/api/sites/site-home'], ['DELETE', '/api/sites/site-cabin'],
    ['GET', '/api/devices'], ['POST', '/api/devices'], ['PATCH', '/api/devices/dev-router'], ['DELETE', '/api/devices/dev-router'],
    ['POST', '/api/devices/dev-router/action'], ['POST', '/api/devices/dev-nas/uninstall'], ['POST', '/api/devices/dev-nas/revoke-token'],
    ['GET', '/api/devices/dev-nas/metrics?range=24h'], ['GET', '/api/discover'], ['POST', '/api/discover/scan'],
    ['POST', '/api/discover/sync'], ['POST', '/api/discover/fingerprint'], ['GET', '/api/audit'], ['DELETE', '/api/audit'],
    ['POST', '/api/provision/bundle'], ['POST', '/api/provision/overlay'], ['POST', '/api/provision/deliver'],
    ['POST', '/api/enroll-tokens'], ['GET', '/api/durudadaz/latest'],
    ['GET', '/api/admin/overview'], ['GET', '/api/admin/customers?q=&status=all&marketing=all'],
    ['GET', '/api/admin/customers.csv?q=&status=all&marketing=all'], ['PATCH', '/api/admin/customers/u-jonas'],
    ['DELETE', '/api/admin/customers/u-jonas'], ['POST', '/api/admin/customers/u-jonas/revoke-sessions'],
    ['POST', '/api/admin/customers/u-jonas/send-reset'], ['GET', '/api/admin/emails'], ['POST', '/api/admin/emails/verify-email/test'],
    ['GET', '/api/admin/tokens?q='], ['DELETE', '/api/admin/tokens/enroll/et-1'], ['GET', '/api/admin/settings'],
    ['PATCH', '/api/admin/settings'], ['GET', '/api/admin/audit?q=&limit=120'],
  ];

  test('each has a route that answers an empty body with JSON and without a server error', async () => {
    for (const [method, path] of requests) {
      await resetServer(server.url);
      const c = new ApiClient(server.url);
      await c.signIn(OPERATOR_USERNAME);
      const r = await c.request(path, { method, body: method === 'GET' ? undefined : {} });
      assert.ok(r.status < 500, `${method} ${path}: ${r.status} ${r.text}`);
      assert.notEqual(r.status, 405, `${method} ${path}`);
      assert.ok(!(r.status === 404 && /No such endpoint/.test(r.json?.error)), `${method} ${path} has no route`);
      if (!path.includes('.csv')) assert.equal(typeof r.json, 'object', `${method} ${path} answers JSON`);
    }
  });
});

describe('Sessions', () => {
  test('a browser without a session is signed out and data requests are refused with 401', async () => {
    const c = new ApiClient(server.url);
    assert.deepEqual((await c.get('/api/auth/me')).json, { authenticated: false });
    const r = await c.get('/api/devices');
    assert.equal(r.status, 401);
    assert.equal(r.json.error, 'Sign in to continue');
  });

  test('signing in sets an HttpOnly session cookie and /api/auth/me describes the user', async () => {
    const c = new ApiClient(server.url);
    const r = await c.request('/api/auth/login', { method: 'POST', body: { username: PLAIN_USERNAME, password: 'corvantis-sample' } });
    assert.equal(r.status, 200);
    assert.match(r.headers.get('set-cookie'), /corvantis_session=[0-9a-f]+;.*HttpOnly/);
    const me = (await c.get('/api/auth/me')).json;
    assert.equal(me.authenticated, true);
    assert.equal(me.user.username, PLAIN_USERNAME);
    assert.equal(me.user.is_admin, false);
    assert.equal(me.user.password, undefined, 'the password never leaves the server');
    assert.equal(me.workspace.name, 'Harbor Home');
    assert.equal(me.workspace.role, 'member');
    assert.equal(me.verify_cooldown_sec, 0);
    assert.ok(Array.isArray(me.workspaces) && me.workspaces.length === 2);
    assert.equal(typeof me.providers, 'object');
  });

  test('a wrong password, an unknown user and a suspended account are refused alike', async () => {
    const cases = [
      { username: PLAIN_USERNAME, password: 'nope' },
      { username: 'nobody', password: 'corvantis-sample' },
      { username: 'jonas', password: 'corvantis-sample' },
      { username: PLAIN_USERNAME },
    ];
    for (const body of cases) {
      const r = await new ApiClient(server.url).request('/api/auth/login', { method: 'POST', body });
      assert.equal(r.status, 401, JSON.stringify(body));
      assert.equal(r.json.error, 'Wrong username or password');
    }
  });

  test('logout ends the session on the server, not just in the browser', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    const stolen = c.cookie;
    await c.request('/api/auth/logout', { method: 'POST' });
    const replay = new ApiClient(server.url);
    replay.cookie = stolen;
    assert.equal((await replay.get('/api/auth/me')).json.authenticated, false);
  });
});

describe('First load', () => {
  test('the seven first-load requests answer with the members the client reads', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    const [status, sites, devices, discover, audit, settings] = await Promise.all(
      ['/api/status', '/api/sites', '/api/devices', '/api/discover', '/api/audit', '/api/settings'].map((p) => c.get(p)),
    );
    for (const r of [status, sites, devices, discover, audit, settings]) assert.equal(r.status, 200);
    assert.equal(status.json.cloud_mode, true);
    assert.equal(status.json.server_url, server.url);
    assert.ok(Array.isArray(status.json.relays) && status.json.relays.length > 0);
    assert.ok(sites.json.sites.some((s) => s.name === 'Home'));
    const modes = new Set(devices.json.devices.map((d) => d.mode));
    assert.deepEqual([...modes].sort(), ['agent', 'agentless']);
    assert.ok(devices.json.devices.some((d) => d.is_site_relay));
    assert.ok(discover.json.devices.length > 0);
    assert.ok(Array.isArray(discover.json.relays));
    assert.ok(discover.json.site_relays.every((s) => ['offline', 'degraded', 'redundant', 'active'].includes(s.status)));
    assert.ok(audit.json.entries.every((e) => e.ts && e.action && ['info', 'warn', 'error'].includes(e.severity)));
    assert.equal(settings.json.settings.temp_unit, 'C');
  });

  test('the release record is public and carries a version and downloads', async () => {
    const r = await new ApiClient(server.url).get('/api/durudadaz/latest');
    assert.equal(r.status, 200);
    assert.match(r.json.version, /^\d+\.\d+\.\d+$/);
    assert.ok(r.json.downloads.windows_exe.startsWith('/downloads/'));
  });

  test('the two accounts see the workspace they are in, and a switch changes the data', async () => {
    const maya = new ApiClient(server.url);
    await maya.signIn(PLAIN_USERNAME);
    const before = (await maya.get('/api/devices')).json.devices.length;
    const sw = await maya.request('/api/account/workspace/switch', { method: 'POST', body: { workspace_id: 'ws-flat' } });
    assert.equal(sw.json.workspace.name, "Maya's Flat");
    const after = (await maya.get('/api/devices')).json.devices;
    assert.notEqual(after.length, before);
    assert.ok(after.every((d) => d.site_id === 'site-flat'));
    const foreign = await maya.request('/api/account/workspace/switch', { method: 'POST', body: { workspace_id: 'ws-jonas' } });
    assert.equal(foreign.status, 404, 'a workspace the user is not in cannot be entered');
  });
});

describe('Writes and live messages', () => {
  test('a settings change is stored as text and pushed to the workspace as settings_update', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    const live = await liveSocket(c);
    const r = await c.request('/api/settings', { method: 'PATCH', body: { temp_unit: 'F', demo_mode: true } });
    assert.equal(r.json.settings.temp_unit, 'F');
    assert.equal(r.json.settings.demo_mode, 'true');
    assert.equal((await live.next('settings_update')).settings.temp_unit, 'F');
    const devices = (await c.get('/api/devices')).json.devices;
    assert.ok(devices.some((d) => d.is_demo), 'the sample fleet joins the list');
    live.ws.close();
  });

  test('stored secret settings are reported only as set, in replies and on the live channel', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    const live = await liveSocket(c);
    const secrets = { alert_webhook_url: 'https://hooks.example.test/T/B/s3cr3t', gemini_api_key: 'k3y-s3cr3t' };
    const patched = await c.request('/api/settings', { method: 'PATCH', body: secrets });
    const pushed = await live.next('settings_update');
    const read = await c.get('/api/settings');
    for (const [what, settings] of [['reply', patched.json.settings], ['push', pushed.settings], ['read', read.json.settings]]) {
      assert.equal(JSON.stringify(settings).includes('s3cr3t'), false, `${what} holds no secret`);
      assert.deepEqual([settings.alert_webhook_url_set, settings.gemini_api_key_set], [true, true], what);
    }
    await c.request('/api/settings', { method: 'PATCH', body: { gemini_api_key: '' } });
    assert.equal((await c.get('/api/settings')).json.settings.gemini_api_key_set, false);
    live.ws.close();
  });

  test('adding, patching and removing a device each push their message', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    const live = await liveSocket(c);
    const added = await c.request('/api/devices', { method: 'POST', body: { name: 'Garage Plug', addr: '192.168.50.99', mode: 'agentless', site_id: 'site-home', open_ports: 'junk' } });
    assert.equal(added.status, 200);
    const id = added.json.device.id;
    assert.deepEqual(added.json.device.open_ports, [], 'a non-list port value is not stored');
    const pushed = await live.next('device_added');
    assert.equal(pushed.device.id, id);
    const patched = await c.request(`/api/devices/${encodeURIComponent(id)}`, { method: 'PATCH', body: { is_favorite: true, status: 'offline', id: 'hijack' } });
    assert.equal(patched.json.device.is_favorite, true);
    assert.equal(patched.json.device.status, 'online', 'status is the server\'s, not the client\'s');
    assert.equal(patched.json.device.id, id);
    assert.equal((await live.next('device_update')).device.is_favorite, true);
    assert.equal((await c.request(`/api/devices/${id}`, { method: 'DELETE' })).status, 200);
    assert.equal((await live.next('device_removed')).device_id, id);
    assert.equal((await c.request(`/api/devices/${id}`, { method: 'DELETE' })).status, 404);
    live.ws.close();
  });

  test('sample devices are read-only', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    await c.request('/api/settings', { method: 'PATCH', body: { demo_mode: true } });
    const writes = [
      ['PATCH', '/api/devices/demo-pi', { name: 'x' }],
      ['POST', '/api/devices/demo-pi/action', { action: 'reboot' }],
      ['POST', '/api/devices/demo-pi/action', { action: 'exec', cmd: 'uptime' }],
      ['DELETE', '/api/devices/demo-pi', undefined],
    ];
    for (const [method, p, body] of writes) {
      const r = await c.request(p, { method, body });
      assert.equal(r.status, 403, `${method} ${p} ${JSON.stringify(body)}`);
      assert.match(r.json.error, /read-only/);
    }
  });

  test('the status carries the same relay summary as the discovered list, so neither wipes it', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    const [status, discover] = await Promise.all([c.get('/api/status'), c.get('/api/discover')]);
    assert.ok(status.json.site_relays.length > 0);
    assert.deepEqual(status.json.site_relays, discover.json.site_relays);
  });

  test('device actions answer with the members the client reads', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    const cases = [
      { id: 'dev-router', body: { action: 'ping' }, check: (j) => j.ok && j.reachable === true && typeof j.latency_ms === 'number' },
      { id: 'dev-printer', body: { action: 'ping' }, check: (j) => j.ok && j.reachable === false },
      { id: 'dev-pi-kitchen', body: { action: 'exec', cmd: 'whoami' }, check: (j) => j.ok && j.stdout === 'corvantis' && j.stderr === '' && j.exit_code === 0 },
      { id: 'dev-router', body: { action: 'exec', cmd: 'ls' }, check: (j) => j.ok === false && /agent/.test(j.error) },
      { id: 'dev-cabin-relay', body: { action: 'update_agent' }, check: (j) => j.ok && j.device.agent_version === '1.2.8' },
      // A kiosk has a display: captured as bare base64 of a PNG; the telemetry mode renders the SVG card.
      { id: 'dev-pi-kitchen', body: { action: 'peek' }, check: (j) => j.ok && Buffer.from(j.device.last_peek_b64, 'base64').subarray(1, 4).toString() === 'PNG' && j.device.last_peek_at },
      { id: 'dev-pi-kitchen', body: { action: 'peek', peek_mode: 'telemetry' }, check: (j) => j.ok && j.device.last_peek_b64.startsWith('data:image/svg+xml;base64,') },
      { id: 'dev-loft-relay-a', body: { action: 'peek' }, check: (j) => j.ok && j.device.last_peek_b64.startsWith('data:image/svg+xml;base64,') },
      { id: 'dev-nas', body: { action: 'peek' }, check: (j) => j.ok === false && /turned off/.test(j.error) },
      { id: 'dev-loft-mac', body: { action: 'clear_peek' }, check: (j) => j.ok && j.device.last_peek_b64 === '' && j.device.last_peek_at === '' },
      { id: 'dev-cabin-relay', body: { action: 'peek' }, check: (j) => j.ok === false && /offline/.test(j.error) },
      { id: 'dev-router', body: { action: 'fingerprint' }, check: (j) => j.ok && j.open_ports.includes(443) && j.ssh_open === false && typeof j.suggestion === 'string' },
    ];
    for (const { id, body, check } of cases) {
      const r = await c.request(`/api/devices/${id}/action`, { method: 'POST', body });
      assert.equal(r.status, 200, `${id} ${body.action}`);
      assert.ok(check(r.json), `${id} ${body.action}: ${r.text}`);
    }
    const bad = await c.request('/api/devices/dev-router/action', { method: 'POST', body: { action: 'format_disk' } });
    assert.equal(bad.status, 400);
  });

  test('metrics come as points in time order for each range, and an unknown range is refused', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    const r = await c.get('/api/devices/dev-nas/metrics?range=7d');
    assert.equal(r.status, 200);
    const ts = r.json.points.map((p) => Date.parse(p.ts));
    assert.deepEqual(ts, [...ts].sort((a, b) => a - b));
    assert.ok(r.json.points.every((p) => typeof p.cpu === 'number' && typeof p.temp_c === 'number'));
    assert.equal((await c.get('/api/devices/dev-nas/metrics?range=1y')).status, 400);
  });

  test('every range has enough samples to scrub, the same on each call; an offline device has a silent stretch', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    for (const range of ['1h', '24h', '7d', '30d', '90d']) {
      const [a, b] = [await c.get(`/api/devices/dev-loft-mac/metrics?range=${range}`), await c.get(`/api/devices/dev-loft-mac/metrics?range=${range}`)];
      assert.ok(a.json.points.length >= 12, range);
      assert.deepEqual(a.json.points.map((p) => p.cpu), b.json.points.map((p) => p.cpu), `${range} is deterministic`);
    }
    const offline = (await c.get('/api/devices/dev-printer/metrics?range=24h')).json.points;
    assert.ok(offline.every((p) => p.latency_ms === null), 'an unmeasured appliance has no latency samples');
    const relay = (await c.get('/api/devices/dev-cabin-relay/metrics?range=24h')).json.points;
    assert.deepEqual([relay[0].cpu !== null, relay.at(-1).cpu], [true, null]);
  });

  test('turning snapshots off clears the cached one', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    const before = (await c.get('/api/devices')).json.devices.find((d) => d.id === 'dev-loft-mac');
    assert.ok(before.last_peek_b64);
    const r = await c.request('/api/devices/dev-loft-mac', { method: 'PATCH', body: { watchdog_rules: { ...before.watchdog_rules, screen_peek_enabled: false } } });
    assert.deepEqual([r.json.device.last_peek_b64, r.json.device.last_peek_at, r.json.device.watchdog_rules.screen_peek_enabled], ['', '', false]);
  });

  test('enrollment tokens carry the desktop prefix and refuse an absurd lifetime', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    const r = await c.request('/api/enroll-tokens', { method: 'POST', body: { label: 'UI Device Setup', ttl_sec: 86400 } });
    assert.match(r.json.token, /^cv_enr_[0-9a-f]{32}$/);
    assert.ok(r.json.token.startsWith(r.json.prefix));
    assert.ok(r.json.install_cmd.includes(r.json.token));
    for (const ttl of [-5, 0, 1.5, 'soon', 10 ** 9]) {
      assert.equal((await c.request('/api/enroll-tokens', { method: 'POST', body: { ttl_sec: ttl } })).status, 400, String(ttl));
    }
  });

  test('private-link files: a WireGuard config with a fresh key pair, a Tailscale script, bad keys refused', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    const home = Buffer.alloc(32, 7).toString('base64');
    const wg = await c.request('/api/provision/overlay', { method: 'POST', body: { kind: 1, home_public_key: home, home_endpoint: 'home.example.net', hostname: 'Attic Pi!' } });
    assert.equal(wg.status, 200);
    assert.equal(wg.json.filename, 'attic-pi-wg0.conf');
    const priv = /PrivateKey = (\S+)/.exec(wg.json.config)[1];
    assert.equal(Buffer.from(priv, 'base64').length, 32);
    assert.match(wg.json.config, new RegExp(`PublicKey = ${home.replace(/[+/]/g, '\\$&')}`));
    assert.match(wg.json.config, /Endpoint = home\.example\.net:51820/);
    const again = await c.request('/api/provision/overlay', { method: 'POST', body: { kind: 1 } });
    assert.notEqual(/PrivateKey = (\S+)/.exec(again.json.config)[1], priv, 'every request makes a new key');
    const ts = await c.request('/api/provision/overlay', { method: 'POST', body: { kind: 0, auth_key: 'tskey-auth-abc123', hostname: '' } });
    assert.equal(ts.json.filename, 'tailscale-setup.sh');
    assert.match(ts.json.config, /tailscale up --hostname=corvantis-node --authkey=tskey-auth-abc123/);
    for (const body of [{ kind: 2 }, { kind: 0, auth_key: 'x; rm -rf /' }, { kind: 1, home_public_key: 'short' }, { kind: 1, home_endpoint: 'a b' }]) {
      assert.equal((await c.request('/api/provision/overlay', { method: 'POST', body })).status, 400, JSON.stringify(body));
    }
  });

  test('a remote scan without an online relay for the site fails with the server\'s sentence', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    const ok = await c.request('/api/discover/scan', { method: 'POST', body: { site_id: 'site-home' } });
    assert.equal(ok.status, 200);
    assert.ok(ok.json.devices.every((d) => d.site_id === 'site-home'));
    const none = await c.request('/api/discover/scan', { method: 'POST', body: { site_id: 'site-cabin' } });
    assert.equal(none.status, 409);
    assert.equal(none.json.error, 'No relay is online for this site');
  });

  test('a desktop sync merges by site and address', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    const devices = [{ addr: '192.168.50.1', name: 'Renamed Gateway' }, { addr: '192.168.50.200', name: 'New Box' }, { name: 'no address' }, 'junk'];
    const r = await c.request('/api/discover/sync', { method: 'POST', body: { site_id: 'site-home', relay_name: 'Desk', devices } });
    assert.equal(r.json.stored, 2);
    const list = (await c.get('/api/discover')).json.devices.filter((d) => d.site_id === 'site-home');
    assert.equal(list.filter((d) => d.addr === '192.168.50.1').length, 1);
    assert.equal(list.find((d) => d.addr === '192.168.50.1').name, 'Renamed Gateway');
    assert.ok(list.some((d) => d.addr === '192.168.50.200' && d.source === 'desktop'));
  });

  test('the verification resend honours its cooldown with 429 and retry_after_sec', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(PLAIN_USERNAME);
    await c.request('/api/account/profile', { method: 'PATCH', body: { email: 'maya.new@example.org' } });
    const first = await c.request('/api/account/verify-email/resend', { method: 'POST' });
    assert.equal(first.status, 200);
    assert.equal(first.json.email, 'maya.new@example.org');
    const second = await c.request('/api/account/verify-email/resend', { method: 'POST' });
    assert.equal(second.status, 429);
    assert.ok(second.json.retry_after_sec > 0 && second.json.retry_after_sec <= 60);
    assert.ok((await c.get('/api/auth/me')).json.verify_cooldown_sec > 0);
  });

  test('a plain member may not invite; the owner may', async () => {
    const maya = new ApiClient(server.url);
    await maya.signIn(PLAIN_USERNAME);
    assert.equal((await maya.request('/api/account/team/invite', { method: 'POST', body: { email: 'x@example.org' } })).status, 403);
    const op = new ApiClient(server.url);
    await op.signIn(OPERATOR_USERNAME);
    const r = await op.request('/api/account/team/invite', { method: 'POST', body: { email: 'x@example.org', role: 'member' } });
    assert.equal(r.status, 200);
    assert.equal((await op.get('/api/account/team')).json.invites.length, 1);
  });
});

describe('Operator console', () => {
  const adminRequests = [
    ['GET', '/api/admin/overview'],
    ['GET', '/api/admin/customers?q=&status=all&marketing=all'],
    ['GET', '/api/admin/customers.csv'],
    ['PATCH', '/api/admin/customers/u-jonas'],
    ['DELETE', '/api/admin/customers/u-jonas'],
    ['POST', '/api/admin/customers/u-jonas/revoke-sessions'],
    ['POST', '/api/admin/customers/u-jonas/send-reset'],
    ['GET', '/api/admin/emails'],
    ['POST', '/api/admin/emails/verify-email/test'],
    ['GET', '/api/admin/tokens?q='],
    ['DELETE', '/api/admin/tokens/device/dt-1'],
    ['GET', '/api/admin/settings'],
    ['PATCH', '/api/admin/settings'],
    ['GET', '/api/admin/audit?q=&limit=120'],
    ['GET', '/api/admin/no-such-thing'],
  ];

  test('every /api/admin/ request of a plain user is refused with 403 and changes nothing', async () => {
    const maya = new ApiClient(server.url);
    await maya.signIn(PLAIN_USERNAME);
    for (const [method, path] of adminRequests) {
      const r = await maya.request(path, { method, body: method === 'GET' ? undefined : { status: 'active', is_admin: true } });
      assert.equal(r.status, 403, `${method} ${path}`);
      assert.equal(r.json.error, 'Operator access required');
    }
    const op = new ApiClient(server.url);
    await op.signIn(OPERATOR_USERNAME);
    const customers = (await op.get('/api/admin/customers')).json.customers;
    assert.ok(customers.some((u) => u.id === 'u-jonas'), 'the refused delete did not happen');
    assert.equal(customers.find((u) => u.id === 'u-maya').is_admin, false);
  });

  test('signed out, /api/admin/ answers 401', async () => {
    assert.equal((await new ApiClient(server.url).get('/api/admin/overview')).status, 401);
  });

  test('the operator gets the console data', async () => {
    const op = new ApiClient(server.url);
    await op.signIn(OPERATOR_USERNAME);
    const overview = (await op.get('/api/admin/overview')).json;
    assert.equal(overview.kpis.total_users, 4);
    assert.ok(Array.isArray(overview.recent_audit));
    const filtered = (await op.get('/api/admin/customers?q=&status=suspended&marketing=all')).json.customers;
    assert.deepEqual(filtered.map((u) => u.username), ['jonas']);
    const platform = (await op.get('/api/admin/settings')).json;
    assert.equal(platform.settings.signups_enabled, true);
    assert.equal(typeof platform.integrations.email_configured, 'boolean');
    const tokens = (await op.get('/api/admin/tokens?q=cabin')).json;
    assert.deepEqual(tokens.device_tokens.map((t) => t.id), ['dt-3']);
  });

  test('the CSV export neutralises cells that a spreadsheet would run as formulas', async () => {
    const op = new ApiClient(server.url);
    await op.signIn(OPERATOR_USERNAME);
    await op.request('/api/account/profile', { method: 'PATCH', body: { display_name: '=HYPERLINK("x")' } });
    const r = await op.get('/api/admin/customers.csv');
    assert.equal(r.status, 200);
    assert.match(r.headers.get('content-type'), /^text\/csv/);
    assert.ok(r.text.includes(`"'=HYPERLINK(""x"")"`), r.text);
  });

  test('the operator cannot delete or demote their own account through the console', async () => {
    const op = new ApiClient(server.url);
    await op.signIn(OPERATOR_USERNAME);
    assert.equal((await op.request('/api/admin/customers/u-operator', { method: 'DELETE' })).status, 400);
    assert.equal((await op.request('/api/admin/customers/u-operator', { method: 'PATCH', body: { is_admin: false } })).status, 400);
    assert.equal((await op.request('/api/admin/settings', { method: 'PATCH', body: { maintenance_banner: 'x'.repeat(221) } })).status, 400);
  });
});
