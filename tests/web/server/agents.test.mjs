// The local dashboard server's agent channel "/ws/agent": enrollment with a
// minted enroll token, the registered reply, telemetry, commands run through
// the relay for the operator's page, and the hooks that script faults.
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { ApiClient, OPERATOR_USERNAME, resetServer, takeMessage, useDashboardServer } from '../harness/server.mjs';

const server = useDashboardServer();

/** A relay stand-in: connects with `token`, keeps every message, answers commands with `answer`. */
async function relaySocket(token, answer = () => ({ ok: true, pong: true })) {
  const ws = new WebSocket(`${server.url.replace('http', 'ws')}/ws/agent?token=${encodeURIComponent(token)}`);
  const messages = [];
  ws.on('message', (data) => {
    const msg = JSON.parse(data.toString());
    messages.push(msg);
    if (msg.type === 'command') ws.send(JSON.stringify({ ...answer(msg), type: 'command_result', req_id: msg.req_id }));
  });
  const closed = new Promise((resolve) => ws.once('close', (code, reason) => resolve({ code, reason: reason.toString() })));
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('unexpected-response', (_req, res) => reject(Object.assign(new Error(`upgrade refused: ${res.statusCode}`), { status: res.statusCode })));
    ws.once('error', reject);
  });
  const next = (type, timeoutMs = 2000) => takeMessage(messages, type, timeoutMs);
  const register = (extra = {}) => ws.send(JSON.stringify({
    type: 'register', name: 'Front desk', hostname: 'PC-1', ip: '10.77.0.9', addr: '10.77.0.9', site_id: 'site-home', site: 'site-home',
    version: '0.1.15', os: 'Windows (64-bit)', mode: 'agent', is_site_relay: true, arch: 'x86_64', role: 'relay', ...extra,
  }));
  return { ws, messages, next, register, closed };
}

async function operator() {
  const client = new ApiClient(server.url);
  await client.signIn(OPERATOR_USERNAME);
  return client;
}

async function mintEnrollToken(client) {
  const r = await client.request('/api/enroll-tokens', { method: 'POST', body: { label: 'desk' } });
  assert.equal(r.status, 200, r.text);
  return r.json.token;
}

const hook = (path, body) => fetch(`${server.url}/__test/agents${path}`, body === undefined ? {} : { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }).then((r) => r.json());

beforeEach(() => resetServer(server.url));

describe('Enrollment', () => {
  test('a minted enroll token registers a site relay and grants a device token', async () => {
    const client = await operator();
    const relay = await relaySocket(await mintEnrollToken(client));
    relay.register();
    const registered = await relay.next('registered');
    assert.match(registered.id, /\S/);
    assert.equal(registered.device_id, registered.id);
    assert.match(registered.device_token, /^cv_dev_[0-9a-f]{32}$/);

    const devices = (await client.get('/api/devices')).json.devices;
    const device = devices.find((d) => d.id === registered.id);
    assert.equal(device.is_site_relay, true);
    assert.equal(device.site_id, 'site-home');
    assert.equal(device.addr, '10.77.0.9');
    const discover = (await client.get('/api/discover')).json;
    assert.ok(discover.relays.some((r) => r.id === registered.id && r.source === 'desktop'));
    relay.ws.close();

    // The granted token connects again and keeps the device; no new token.
    const again = await relaySocket(registered.device_token);
    again.register({ device_id: registered.id });
    const second = await again.next('registered');
    assert.equal(second.id, registered.id);
    assert.equal(second.device_token, undefined);
    again.ws.close();
    const store = await (await fetch(`${server.url}/__test/store`)).text();
    assert.ok(!store.includes(registered.device_token), 'the server keeps no token in the clear');
  });

  test('unknown, revoked-looking or missing tokens get HTTP 401', async () => {
    for (const token of ['', 'cv_enr_00000000000000000000000000000000', 'cv_dev_nope', 'plain']) {
      await assert.rejects(relaySocket(token), (e) => e.status === 401, token);
    }
  });
});

describe('Telemetry and commands', () => {
  test('telemetry is stored and shown on the relay device', async () => {
    const client = await operator();
    const relay = await relaySocket(await mintEnrollToken(client));
    relay.register();
    const { id } = await relay.next('registered');
    relay.ws.send(JSON.stringify({ type: 'telemetry', ip: '10.77.0.10', addr: '10.77.0.10', is_site_relay: true, uptime: '3m' }));
    let info;
    for (let i = 0; i < 50; i += 1) {
      info = await hook('');
      if (info.agents[0]?.telemetry.length) break;
      await new Promise((r) => setTimeout(r, 20));
    }
    assert.equal(info.agents[0].telemetry[0].uptime, '3m');
    const device = (await client.get('/api/devices')).json.devices.find((d) => d.id === id);
    assert.equal(device.addr, '10.77.0.10');
    assert.equal(device.uptime, '3m');
    relay.ws.close();
  });

  test('the operator scans, pings and wakes through the relay', async () => {
    const client = await operator();
    const relay = await relaySocket(await mintEnrollToken(client), (msg) => {
      if (msg.action === 'relay_scan') return { ok: true, devices: [{ addr: '10.77.0.20', name: 'Lab NAS', mac: '02:00:00:00:00:20' }] };
      if (msg.action === 'relay_ping') return { ok: true, reachable: true, addr: msg.addr };
      return { ok: false, error: `Unsupported desktop relay action: ${msg.action}` };
    });
    relay.register();
    const { id } = await relay.next('registered');
    const scan = await client.request('/api/discover/scan', { method: 'POST', body: { relay_id: id } });
    assert.equal(scan.status, 200, scan.text);
    assert.ok(scan.json.devices.some((d) => d.addr === '10.77.0.20' && d.relay_name === 'Front desk'));
    const ping = await client.request(`/api/relays/${id}/command`, { method: 'POST', body: { action: 'relay_ping', addr: '10.77.0.20' } });
    assert.deepEqual(ping.json.result, { ok: true, reachable: true, addr: '10.77.0.20' });
    const wol = await client.request(`/api/relays/${id}/command`, { method: 'POST', body: { action: 'relay_wol', mac: 'aa' } });
    assert.equal(wol.json.result.ok, false);
    const bad = await client.request(`/api/relays/${id}/command`, { method: 'POST', body: { action: 'rm -rf' } });
    assert.equal(bad.status, 400);
    relay.ws.close();
    await relay.closed;
    const gone = await client.request(`/api/relays/${id}/command`, { method: 'POST', body: { action: 'ping' } });
    assert.equal(gone.status, 409);
  });
});

describe('Scripted faults', () => {
  test('error messages, close frames, silence and refusals', async () => {
    const client = await operator();
    const token = await mintEnrollToken(client);

    await hook('', { error: { message: 'Site is paused', code: 'paused' } });
    let relay = await relaySocket(token);
    relay.register();
    assert.deepEqual(await relay.next('error'), { type: 'error', message: 'Site is paused', code: 'paused' });
    relay.ws.close();

    await hook('', { error: null, close: { code: 4001, reason: 'bye' } });
    relay = await relaySocket(token);
    relay.register();
    assert.deepEqual(await relay.closed, { code: 4001, reason: 'bye' });

    await hook('', { close: null, silent: true });
    relay = await relaySocket(token);
    relay.register();
    await assert.rejects(relay.next('registered', 300));
    relay.ws.close();

    await hook('', { silent: false, refuse_status: 503 });
    await assert.rejects(relaySocket(token), (e) => e.status === 503);
  });
});
