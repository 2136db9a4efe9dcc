// Who receives the live channel's pushes, the simulated telemetry, and the
// command line (port choice, clean stop).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';
import { ApiClient, OPERATOR_USERNAME, PLAIN_USERNAME, useDashboardServer } from '../harness/server.mjs';
import { startDashboardServer } from '../../../tools/dashboard-server/app.mjs';

const serverScript = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../tools/dashboard-server/server.mjs');
const server = useDashboardServer();

function socket(url, cookie) {
  const ws = new WebSocket(`${url.replace('http', 'ws')}/ws/ui`, { headers: cookie ? { Cookie: cookie } : {} });
  const got = [];
  ws.on('message', (d) => got.push(JSON.parse(d.toString())));
  return new Promise((resolve, reject) => {
    ws.once('open', () => resolve({ ws, got }));
    ws.once('error', reject);
  });
}

const settle = (ms = 150) => new Promise((r) => setTimeout(r, ms));

describe('Live pushes', () => {
  test('a change reaches the sockets of its workspace only', async () => {
    const op = new ApiClient(server.url);
    await op.signIn(OPERATOR_USERNAME);
    const maya = new ApiClient(server.url);
    await maya.signIn(PLAIN_USERNAME);
    await maya.request('/api/account/workspace/switch', { method: 'POST', body: { workspace_id: 'ws-flat' } });
    const [opSock, mayaSock, anon] = await Promise.all([socket(server.url, op.cookie), socket(server.url, maya.cookie), socket(server.url, '')]);
    await op.request('/api/sites', { method: 'POST', body: { name: 'Boathouse' } });
    await settle();
    assert.deepEqual(opSock.got.map((m) => m.type), ['sites_update']);
    assert.ok(opSock.got[0].sites.some((s) => s.name === 'Boathouse'));
    assert.deepEqual(mayaSock.got, [], 'another workspace hears nothing');
    assert.deepEqual(anon.got, [], 'a socket without a session hears nothing');
    for (const s of [opSock, mayaSock, anon]) s.ws.close();
  });

  test('simulated telemetry updates the online agents of watched workspaces only', async () => {
    const srv = await startDashboardServer({ port: 0, telemetryMs: 50 });
    try {
      const op = new ApiClient(srv.url);
      await op.signIn(OPERATOR_USERNAME);
      const s = await socket(srv.url, op.cookie);
      await settle(250);
      const ids = new Set(s.got.filter((m) => m.type === 'device_update').map((m) => m.device.id));
      assert.deepEqual(
        [...ids].sort(),
        ['dev-loft-mac', 'dev-loft-relay-a', 'dev-nas', 'dev-pi-kitchen'],
        'online agents only; offline relays, desktop companions and agentless devices stay quiet',
      );
      const last = s.got.filter((m) => m.type === 'device_update').at(-1).device;
      assert.ok(last.cpu >= 1 && last.cpu <= 99);
      s.ws.close();
    } finally {
      await srv.close();
    }
  });
});

describe('Command line', () => {
  function run(args, env = {}) {
    const child = spawn(process.execPath, [serverScript, ...args], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
    return { child, exited, out: () => out, err: () => err };
  }

  test('--port 0 prints the chosen loopback port, serves on it and stops cleanly on SIGTERM', async () => {
    const p = run(['--port', '0', '--telemetry-ms', '0']);
    const start = Date.now();
    while (!/listening on/.test(p.out()) && Date.now() - start < 5000) await settle(20);
    const m = /^dashboard server listening on (http:\/\/127\.0\.0\.1:(\d+))$/m.exec(p.out());
    assert.ok(m, p.out() + p.err());
    assert.notEqual(m[2], '0');
    assert.equal((await fetch(`${m[1]}/api/auth/me`)).status, 200);
    assert.equal((await fetch(`${m[1]}/__test/requests`)).status, 404, 'no test hooks unless asked for');
    p.child.kill('SIGTERM');
    assert.equal(await p.exited, 0);
  });

  test('a taken port is reported in a sentence with exit code 2', async () => {
    const { port } = new URL(server.url);
    const p = run(['--port', port]);
    assert.equal(await p.exited, 2);
    assert.match(p.err(), new RegExp(`port ${port} is already in use`));
  });

  test('PORT from the environment is used, and bad values are refused', async () => {
    const good = run(['--telemetry-ms', '0', '--test-hooks'], { PORT: '0' });
    const start = Date.now();
    while (!/listening on/.test(good.out()) && Date.now() - start < 5000) await settle(20);
    assert.match(good.out(), /listening on http:\/\/127\.0\.0\.1:(?!8787\b)\d+/);
    const url = /listening on (\S+)/.exec(good.out())[1];
    assert.equal((await fetch(`${url}/__test/requests`)).status, 200, '--test-hooks serves the hooks');
    good.child.kill('SIGTERM');
    assert.equal(await good.exited, 0);
    const bad = run([], { PORT: 'eighty' });
    assert.equal(await bad.exited, 2);
    assert.match(bad.err(), /port must be a whole number/);
  });
});
