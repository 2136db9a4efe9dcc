// Test hooks, pages and hostile input of the local dashboard server.
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { mkdtemp, mkdir, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import WebSocket from 'ws';
import { ApiClient, OPERATOR_USERNAME, resetServer, useDashboardServer } from '../harness/server.mjs';
import { MAX_BODY_BYTES } from '../../../tools/dashboard-server/http-util.mjs';

const webRoot = await mkdtemp(path.join(os.tmpdir(), 'cv-web-'));
await mkdir(path.join(webRoot, 'vendor'));
await writeFile(path.join(webRoot, 'index.html'), '<!doctype html><title>shell</title><script src="/app/app.js"></script>');
await writeFile(path.join(webRoot, 'app.js'), 'window.loaded = true;');
await writeFile(path.join(webRoot, 'vendor/xterm.css'), '.xterm{}');
await writeFile(path.join(webRoot, 'sw.js'), '// worker');

const server = useDashboardServer({ webRoot });

const hook = (p, body, method = 'POST') => fetch(server.url + p, { method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) }).then((r) => r.json());

async function signedIn() {
  const c = new ApiClient(server.url);
  await c.signIn(OPERATOR_USERNAME);
  return c;
}

function openSocket(cookie = '') {
  const ws = new WebSocket(`${server.url.replace('http', 'ws')}/ws/ui`, { headers: cookie ? { Cookie: cookie } : {} });
  const frames = [];
  ws.on('message', (d) => frames.push(d.toString()));
  return new Promise((resolve, reject) => {
    ws.once('open', () => resolve({ ws, frames }));
    ws.once('error', reject);
  });
}

const waitFor = async (fn, what, timeoutMs = 2000) => {
  const start = Date.now();
  while (Date.now() - start < timeoutMs) {
    if (fn()) return;
    await new Promise((r) => setTimeout(r, 10));
  }
  assert.fail(`timed out waiting for ${what}`);
};

beforeEach(() => resetServer(server.url));

describe('Pages', () => {
  test('the dashboard page is served at /, /dashboard, /admin and below /admin', async () => {
    for (const p of ['/', '/dashboard', '/admin', '/admin/customers']) {
      const r = await fetch(server.url + p);
      assert.equal(r.status, 200, p);
      assert.match(await r.text(), /<title>shell<\/title>/, p);
      assert.match(r.headers.get('content-type'), /^text\/html/);
    }
  });

  test('the client files come from /app/ with their types, and root files from the build', async () => {
    const cases = [['/app/app.js', /javascript/], ['/app/vendor/xterm.css', /text\/css/], ['/sw.js', /javascript/], ['/favicon.svg?v=m1', /svg/], ['/manifest.webmanifest?v=m2', /manifest\+json/]];
    for (const [p, type] of cases) {
      const r = await fetch(server.url + p);
      assert.equal(r.status, 200, p);
      assert.match(r.headers.get('content-type'), type, p);
    }
  });

  test('without copies in the build, the worker, favicons, touch icon and notification icon are served', async () => {
    const bare = await mkdtemp(path.join(os.tmpdir(), 'cv-web-bare-'));
    await writeFile(path.join(bare, 'index.html'), '<!doctype html><title>shell</title>');
    const { startDashboardServer } = await import('../../../tools/dashboard-server/app.mjs');
    const srv = await startDashboardServer({ port: 0, telemetryMs: 0, webRoot: bare });
    try {
      const png = Buffer.from([0x89, 0x50, 0x4e, 0x47]);
      const cases = [
        ['/sw.js', /^text\/javascript/, (b) => /addEventListener\('install'/.test(b.toString())],
        ['/favicon.ico?v=m1', /^image\/x-icon/, (b) => b.readUInt16LE(2) === 1 && b.subarray(22, 26).equals(png)],
        ['/favicon-32x32.png?v=m1', /^image\/png/, (b) => b.subarray(0, 4).equals(png)],
        ['/apple-touch-icon.png?v=m1', /^image\/png/, (b) => b.subarray(0, 4).equals(png)],
        ['/logo-email.png?v=m1', /^image\/png/, (b) => b.subarray(0, 4).equals(png)],
      ];
      for (const [p, type, check] of cases) {
        const r = await fetch(srv.url + p);
        assert.equal(r.status, 200, p);
        assert.match(r.headers.get('content-type'), type, p);
        assert.ok(check(Buffer.from(await r.arrayBuffer())), `${p} content`);
      }
    } finally {
      await srv.close();
    }
  });

  test('paths that try to leave the build folder are not served', async () => {
    for (const p of ['/app/../../package.json', '/app/..%2f..%2fpackage.json', '/app/%2e%2e/%2e%2e/package.json', '/app/%00', '/app/%E0%A4%A', '/..%2fpackage.json']) {
      const r = await fetch(server.url + p);
      assert.equal(r.status, 404, p);
    }
  });

  test('the sign-in page and the linked pages exist; unknown pages are 404', async () => {
    for (const p of ['/login', '/download', '/docs']) assert.equal((await fetch(server.url + p)).status, 200, p);
    assert.equal((await fetch(`${server.url}/nope`)).status, 404);
  });
});

describe('Page hook', () => {
  test('a scripted page replaces a page path until reset; API and hook paths are refused', async () => {
    assert.deepEqual(await hook('/__test/page', { path: '/dashboard', html: '<p>scripted</p>' }), { ok: true });
    assert.equal(await (await fetch(`${server.url}/dashboard`)).text(), '<p>scripted</p>');
    for (const path of ['/api/status', '/__test/store', 'dashboard']) {
      const r = await fetch(`${server.url}/__test/page`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ path, html: 'x' }) });
      assert.equal(r.status, 400, path);
    }
    await resetServer(server.url);
    assert.notEqual(await (await fetch(`${server.url}/dashboard`)).text(), '<p>scripted</p>');
  });
});

describe('Request log hook', () => {
  test('records each API request with method, path, query, parsed body and final status', async () => {
    const c = await signedIn();
    await c.request('/api/settings', { method: 'PATCH', body: { theme: 'dark' } });
    await c.get('/api/devices/dev-nas/metrics?range=1h');
    const { requests } = await hook('/__test/requests', undefined, 'GET');
    const patch = requests.find((r) => r.method === 'PATCH');
    assert.deepEqual(patch.body, { theme: 'dark' });
    assert.equal(patch.content_type, 'application/json');
    assert.equal(patch.status, 200);
    const metrics = requests.find((r) => r.path === '/api/devices/dev-nas/metrics');
    assert.equal(metrics.query, '?range=1h');
    const only = (await hook('/__test/requests?method=PATCH&path=/api/settings', undefined, 'GET')).requests;
    assert.equal(only.length, 1);
  });

  test('passwords, keys and tokens in logged bodies are masked', async () => {
    const c = new ApiClient(server.url);
    await c.signIn(OPERATOR_USERNAME);
    await c.request('/api/account/password', { method: 'POST', body: { current_password: 'corvantis-sample', new_password: 'longer-secret-1' } });
    await c.request('/api/settings', { method: 'PATCH', body: { gemini_api_key: 'AIza-secret', alert_email: 'a@b.example' } });
    const text = JSON.stringify((await hook('/__test/requests', undefined, 'GET')).requests);
    for (const secret of ['corvantis-sample', 'longer-secret-1', 'AIza-secret']) assert.ok(!text.includes(secret), secret);
    assert.ok(text.includes('a@b.example'), 'other members stay readable');
    assert.ok(text.includes('"new_password":"[redacted]"'));
  });

  test('pages and hooks are not logged; DELETE empties the log', async () => {
    await fetch(`${server.url}/dashboard`);
    await hook('/__test/requests', undefined, 'GET');
    assert.equal((await hook('/__test/requests', undefined, 'GET')).requests.length, 0);
    await new ApiClient(server.url).get('/api/auth/me');
    assert.equal((await hook('/__test/requests', undefined, 'GET')).requests.length, 1);
    await hook('/__test/requests', undefined, 'DELETE');
    assert.equal((await hook('/__test/requests', undefined, 'GET')).requests.length, 0);
  });
});

describe('Scripted replies hook', () => {
  test('a script replaces the reply of its method and path with its status and body', async () => {
    const c = await signedIn();
    await hook('/__test/script', { method: 'GET', path: '/api/status', status: 500, body: { error: 'Database unavailable' } });
    const r = await c.get('/api/status');
    assert.equal(r.status, 500);
    assert.deepEqual(r.json, { error: 'Database unavailable' });
    assert.equal((await c.request('/api/status', { method: 'POST' })).status, 405, 'another method is untouched');
  });

  test('a text script answers with a non-JSON page', async () => {
    await hook('/__test/script', { method: 'GET', path: '/api/sites', status: 404, text: '<html>gone</html>' });
    const r = await (await signedIn()).get('/api/sites');
    assert.equal(r.status, 404);
    assert.equal(r.text, '<html>gone</html>');
    assert.match(r.headers.get('content-type'), /text\/html/);
  });

  test('times limits the uses, after which the real route answers again', async () => {
    const c = await signedIn();
    await hook('/__test/script', { method: 'GET', path: '/api/devices', status: 503, body: {}, times: 2 });
    const statuses = [];
    for (let i = 0; i < 3; i += 1) statuses.push((await c.get('/api/devices')).status);
    assert.deepEqual(statuses, [503, 503, 200]);
  });

  test('a delay without a status holds the real reply back', async () => {
    const c = await signedIn();
    await hook('/__test/script', { method: 'GET', path: '/api/audit', delay_ms: 300 });
    const t0 = Date.now();
    const r = await c.get('/api/audit');
    assert.ok(Date.now() - t0 >= 280, `took ${Date.now() - t0} ms`);
    assert.equal(r.status, 200);
    assert.ok(Array.isArray(r.json.entries));
  });

  test('a path with a query matches only that query', async () => {
    const c = await signedIn();
    await hook('/__test/script', { method: 'GET', path: '/api/devices/dev-nas/metrics?range=7d', status: 500, body: { error: 'x' } });
    assert.equal((await c.get('/api/devices/dev-nas/metrics?range=1h')).status, 200);
    assert.equal((await c.get('/api/devices/dev-nas/metrics?range=7d')).status, 500);
  });

  test('bad scripts are refused', async () => {
    for (const body of [{ path: 'api' }, { path: '/api/x', status: 42 }, { path: '/api/x', delay_ms: -1 }, { path: '/api/x', times: 0 }, [1]]) {
      const r = await fetch(`${server.url}/__test/script`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
      assert.equal(r.status, 400, JSON.stringify(body));
    }
  });

  test('reset clears scripts and reseeds the data', async () => {
    const c = await signedIn();
    await hook('/__test/script', { method: 'GET', path: '/api/status', status: 500, body: {} });
    await c.request('/api/devices/dev-router', { method: 'DELETE' });
    await resetServer(server.url);
    const again = await signedIn();
    assert.equal((await again.get('/api/status')).status, 200);
    assert.ok((await again.get('/api/devices')).json.devices.some((d) => d.id === 'dev-router'));
  });
});

describe('Live channel and its hooks', () => {
  test('"ping" is answered with "pong" until the hook silences it', async () => {
    const { ws, frames } = await openSocket();
    ws.send('ping');
    await waitFor(() => frames.includes('pong'), 'pong');
    await hook('/__test/ws', { answer_ping: false });
    frames.length = 0;
    ws.send('ping');
    await new Promise((r) => setTimeout(r, 150));
    assert.deepEqual(frames, []);
    const info = await hook('/__test/ws', undefined, 'GET');
    assert.equal(info.pings, 2);
    assert.equal(info.pongs, 1);
    ws.close();
  });

  test('a pushed message reaches every open socket as one JSON text frame', async () => {
    const a = await openSocket();
    const b = await openSocket();
    const r = await hook('/__test/push', { type: 'audit_cleared' });
    assert.equal(r.sent, 2);
    await waitFor(() => a.frames.length && b.frames.length, 'frames');
    assert.deepEqual(JSON.parse(a.frames[0]), { type: 'audit_cleared' });
    await hook('/__test/push', { text: 'not json' });
    await waitFor(() => a.frames.includes('not json'), 'raw frame');
    a.ws.close();
    b.ws.close();
  });

  test('the close hook closes sockets, and refused upgrades fail the handshake', async () => {
    const { ws } = await openSocket();
    const closed = new Promise((resolve) => ws.once('close', (code) => resolve(code)));
    assert.equal((await hook('/__test/ws/close', { code: 4000 })).closed, 1);
    assert.equal(await closed, 4000);
    await hook('/__test/ws', { refuse_upgrades: true });
    await assert.rejects(openSocket(), /503/);
  });

  test('other upgrade paths are refused', async () => {
    const ws = new WebSocket(`${server.url.replace('http', 'ws')}/ws/other`);
    await assert.rejects(new Promise((resolve, reject) => {
      ws.once('open', resolve);
      ws.once('error', reject);
    }), /404/);
  });

  test('the simulated terminal opens for an online agent, echoes, runs a line and exits', async () => {
    const c = await signedIn();
    const { ws, frames } = await openSocket(c.cookie);
    const msgs = () => frames.map((f) => JSON.parse(f));
    const text = (m) => Buffer.from(m.data_b64, 'base64').toString();
    ws.send(JSON.stringify({ type: 'pty_open', device_id: 'dev-pi-kitchen', session_id: 's1', cols: 80, rows: 24 }));
    await waitFor(() => msgs().some((m) => m.type === 'pty_output'), 'banner');
    assert.match(text(msgs()[0]), /corvantis@kitchen-pi:~\$ $/);
    ws.send(JSON.stringify({ type: 'pty_input', device_id: 'dev-pi-kitchen', session_id: 's1', data_b64: Buffer.from('whoami\r').toString('base64') }));
    await waitFor(() => msgs().some((m) => m.type === 'pty_output' && text(m).includes('corvantis\r\n')), 'command output');
    ws.send(JSON.stringify({ type: 'pty_input', session_id: 's1', data_b64: Buffer.from('exit\r').toString('base64') }));
    await waitFor(() => msgs().some((m) => m.type === 'pty_exit' && m.reason === 'exit'), 'exit');
    ws.send(JSON.stringify({ type: 'pty_open', device_id: 'dev-router', session_id: 's2' }));
    await waitFor(() => msgs().some((m) => m.type === 'pty_error' && m.session_id === 's2'), 'error for an agentless device');
    ws.close();
  });

  test('malformed frames are ignored and the socket stays usable', async () => {
    const { ws, frames } = await openSocket();
    for (const f of ['{', 'null', '[]', '{"type":7}', JSON.stringify({ type: 'pty_input', session_id: 'none', data_b64: '!!' }), Buffer.from([0xff, 0x00])]) ws.send(f);
    ws.send('ping');
    await waitFor(() => frames.includes('pong'), 'pong after junk');
    ws.close();
  });
});

describe('Bad input', () => {
  test('a body that is not JSON, or not an object, gets 400 with a sentence', async () => {
    const c = await signedIn();
    for (const raw of ['{', 'true', '[1,2]', '"text"', 'null']) {
      const r = await c.request('/api/settings', { method: 'PATCH', raw });
      assert.equal(r.status, 400, raw);
      assert.match(r.json.error, /JSON/);
    }
  });

  test('a body above the limit gets 413 and the server keeps serving', async () => {
    const c = await signedIn();
    const r = await c.request('/api/settings', { method: 'PATCH', raw: `{"x":"${'a'.repeat(MAX_BODY_BYTES)}"}` });
    assert.equal(r.status, 413);
    assert.equal((await c.get('/api/status')).status, 200);
  });

  test('a chunked body that grows past the limit is refused too', async () => {
    const c = await signedIn();
    const { port } = new URL(server.url);
    const reply = await new Promise((resolve, reject) => {
      const sock = net.connect(Number(port), '127.0.0.1');
      let data = '';
      sock.on('data', (d) => { data += d; });
      sock.on('close', () => resolve(data));
      sock.on('error', reject);
      sock.write(`PATCH /api/settings HTTP/1.1\r\nHost: x\r\nCookie: ${c.cookie}\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n`);
      const chunk = 'a'.repeat(256 * 1024);
      for (let i = 0; i < 5; i += 1) sock.write(`${chunk.length.toString(16)}\r\n${chunk}\r\n`);
      sock.end('0\r\n\r\n');
    });
    assert.match(reply, /^HTTP\/1\.1 413/);
  });

  test('unknown endpoints get 404, wrong methods 405, bad encodings 400, all as JSON', async () => {
    const c = await signedIn();
    const cases = [
      ['GET', '/api/nothing', 404],
      ['GET', '/api', 404],
      ['PUT', '/api/settings', 405],
      ['GET', '/api/devices/%E0%A4%A', 400],
      ['GET', '/api/devices/no-such-device/metrics', 404],
      ['PATCH', '/api/sites/site-home', 400],
    ];
    for (const [method, p, status] of cases) {
      const r = await c.request(p, { method, body: method === 'PATCH' ? { name: '' } : undefined });
      assert.equal(r.status, status, `${method} ${p}`);
      assert.equal(typeof r.json.error, 'string', `${method} ${p}`);
    }
  });

  test('wrong member types are refused instead of stored', async () => {
    const c = await signedIn();
    const cases = [
      ['/api/devices/dev-router', 'PATCH', { watchdog_rules: 'x' }],
      ['/api/devices/dev-router', 'PATCH', { name: { a: 1 } }],
      ['/api/sites', 'POST', { name: 'x'.repeat(61) }],
      ['/api/discover/sync', 'POST', { devices: 'x' }],
      ['/api/account/password', 'POST', { current_password: 'corvantis-sample', new_password: 'short' }],
      ['/api/account/profile', 'PATCH', { email: 'not-an-address' }],
    ];
    for (const [p, method, body] of cases) assert.equal((await c.request(p, { method, body })).status, 400, `${method} ${p} ${JSON.stringify(body)}`);
    const router = (await c.get('/api/devices')).json.devices.find((d) => d.id === 'dev-router');
    assert.equal(typeof router.watchdog_rules, 'object');
    assert.equal(router.name, 'Gateway');
  });

  test('a garbled request line gets 400 without taking the server down', async () => {
    const { port } = new URL(server.url);
    const reply = await new Promise((resolve, reject) => {
      const sock = net.connect(Number(port), '127.0.0.1');
      let data = '';
      sock.on('data', (d) => { data += d; });
      sock.on('close', () => resolve(data));
      sock.on('error', reject);
      sock.end('GARBAGE\x00\r\n\r\n');
    });
    assert.match(reply, /^HTTP\/1\.1 400/);
    assert.equal((await fetch(`${server.url}/api/auth/me`)).status, 200);
  });
});

describe('Requests from other sites', () => {
  const textPost = (p, headers = {}) =>
    fetch(server.url + p, {
      method: 'POST',
      headers: { 'Content-Type': 'text/plain;charset=UTF-8', Origin: 'https://elsewhere.example', ...headers },
      body: JSON.stringify({ method: 'GET', path: '/api/status', status: 200, text: '<script>alert(1)</script>', content_type: 'text/html' }),
    });

  test('a text/plain post from another origin cannot plant a reply through the hooks', async () => {
    const r = await textPost('/__test/script');
    assert.ok(r.status === 403 || r.status === 415, String(r.status));
    const status = await fetch(`${server.url}/api/status`);
    assert.match(status.headers.get('content-type'), /^application\/json/);
    assert.equal((await hook('/__test/script', undefined, 'GET')).scripts.length, 0);
  });

  test('writes are refused unless they come as JSON from the page\'s own origin', async () => {
    const c = await signedIn();
    const own = new URL(server.url).origin;
    const cases = [
      [{ 'Content-Type': 'text/plain' }, 415],
      [{ 'Content-Type': 'application/x-www-form-urlencoded' }, 415],
      [{ 'Content-Type': 'multipart/form-data; boundary=x' }, 415],
      [{ Origin: 'https://elsewhere.example' }, 403],
      [{ Origin: 'null' }, 403],
      [{ 'Sec-Fetch-Site': 'cross-site' }, 403],
      [{ Origin: own, 'Sec-Fetch-Site': 'same-origin' }, 200],
      [{ 'Content-Type': 'application/json; charset=utf-8' }, 200],
    ];
    for (const [headers, want] of cases) {
      const r = await c.request('/api/settings', { method: 'PATCH', body: { theme: 'dark' }, headers });
      assert.equal(r.status, want, JSON.stringify(headers));
    }
    // Reads stay open to any caller's headers.
    assert.equal((await c.request('/api/settings', { headers: { 'Content-Type': 'text/plain', Origin: 'https://elsewhere.example' } })).status, 200);
  });

  test('the hooks are off unless asked for', async () => {
    const { startDashboardServer } = await import('../../../tools/dashboard-server/app.mjs');
    const plain = await startDashboardServer({ port: 0, telemetryMs: 0, webRoot });
    try {
      const r = await fetch(`${plain.url}/__test/script`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ path: '/api/status', status: 500 }) });
      assert.equal(r.status, 404);
      assert.equal((await fetch(`${plain.url}/api/status`)).status, 401);
    } finally {
      await plain.close();
    }
  });
});
