// The local dashboard server's discovery and enrolment: a scan names the
// sites its relays reached, a desktop upload replaces its own site's
// records, and the install script exchanges an enroll token for an agent
// device (once per valid token, never with a made-up one).
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { ApiClient, OPERATOR_USERNAME, resetServer, useDashboardServer } from '../harness/server.mjs';

const server = useDashboardServer();
const run = promisify(execFile);

describe('discovery routes', () => {
  let client;
  beforeEach(async () => {
    await resetServer(server.url);
    client = new ApiClient(server.url);
    await client.signIn(OPERATOR_USERNAME);
  });

  test('an all-sites scan names the sites its online relays reached', async () => {
    const r = await client.request('/api/discover/scan', { method: 'POST', body: { site_id: 'all' } });
    assert.equal(r.status, 200);
    assert.deepEqual(r.json.scanned_sites.sort(), ['site-home', 'site-loft']);
    assert.ok(r.json.devices.every((d) => r.json.scanned_sites.includes(d.site_id)));
  });

  test('a desktop upload replaces its site\'s records and leaves the other sites\' alone', async () => {
    const r = await client.request('/api/discover/sync', { method: 'POST', body: { site_id: 'site-home', relay_name: 'DESK-01', devices: [{ addr: '192.168.50.9', name: 'only' }, { name: 'no address' }] } });
    assert.deepEqual(r.json, { ok: true, stored: 1 });
    const list = (await client.get('/api/discover')).json.devices;
    assert.deepEqual(list.filter((d) => d.site_id === 'site-home').map((d) => [d.name, d.source, d.relay_name]), [['only', 'desktop', 'DESK-01']]);
    assert.ok(list.some((d) => d.site_id === 'site-loft'));
  });
});

describe('agent enrolment', () => {
  let client;
  beforeEach(async () => {
    await resetServer(server.url);
    client = new ApiClient(server.url);
    await client.signIn(OPERATOR_USERNAME);
  });

  test('the install command registers this host as an agent of the token\'s workspace, at the named site', async () => {
    const minted = (await client.request('/api/enroll-tokens', { method: 'POST', body: { label: 'UI Device Setup', ttl_sec: 600 } })).json;
    assert.equal(minted.prefix, minted.token.slice(0, 14));
    const { stdout } = await run('sh', ['-c', `${minted.install_cmd} --site "Lake Cabin" --name 'attic "pi"'`], { timeout: 10000 });
    assert.equal(stdout.trim(), 'corvantis: attic "pi" enrolled');
    const device = (await client.get('/api/devices')).json.devices.find((d) => d.enroll_token_prefix === minted.prefix);
    assert.deepEqual([device.name, device.mode, device.site_id, device.status], ['attic pi', 'agent', 'site-cabin', 'online']);
  });

  test('a token the server never minted, or none, is refused', async () => {
    const anon = new ApiClient(server.url);
    const made = await anon.request('/api/agent/enroll', { method: 'POST', body: { token: 'cv_enr_0000000000000000', hostname: 'x' } });
    assert.deepEqual([made.status, made.json.error], [401, 'Enroll token is invalid or expired']);
    const none = await anon.request('/api/agent/enroll', { method: 'POST', body: { hostname: 'x' } });
    assert.equal(none.status, 400);
    const script = await anon.get('/install.sh');
    assert.match(script.text, /^#!\/bin\/sh\n/);
    await assert.rejects(run('sh', ['-c', `curl -fsSL ${server.url}/install.sh | sh`], { timeout: 10000 }), /--token is required/);
  });
});
