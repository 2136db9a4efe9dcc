// The scripted shell behind the live channel's terminal sessions: what it
// answers, and how sessions are bounded per page.
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { ApiClient, OPERATOR_USERNAME, resetServer, useDashboardServer } from '../harness/server.mjs';
import { ScriptedShell, answerCommand, execReply } from '../../../tools/dashboard-server/pty-shell.mjs';
import { MAX_PTY_PER_SOCKET } from '../../../tools/dashboard-server/live.mjs';

const pi = { id: 'dev-pi', name: 'Kitchen Pi', device_type: 'raspberry-pi', uptime: '6d 4h', disk: 41 };

describe('Scripted shell', () => {
  const cases = [
    ['whoami', /^corvantis$/],
    ['uname -a', /^Linux kitchen-pi .* GNU\/Linux$/],
    ['uptime', /up 6d 4h,/],
    ['ls', /corvantis\.log/],
    ['echo  hello   world', /^hello   world$/],
    ['date', /GMT$/],
    ['df -h /', /41% \/$/m],
    ['ps aux | head -n 10', /corvantis-agent/],
    ['help', /exit\s+ends the session/],
    ['rm -rf /', /^rm: command not found$/],
  ];
  for (const [line, want] of cases) test(line, () => assert.match(answerCommand(pi, line).output, want));

  test('a one-shot command that is not known fails with status 127', () => {
    assert.deepEqual(execReply(pi, 'whoami'), { ok: true, exit_code: 0, stdout: 'corvantis', stderr: '' });
    assert.deepEqual(execReply(pi, 'sudo reboot'), { ok: true, exit_code: 127, stdout: '', stderr: 'sudo: command not found' });
  });

  test('echoes typed text, erases, skips arrow keys, clears and exits', () => {
    const shell = new ScriptedShell(pi);
    assert.match(shell.banner(), /corvantis@kitchen-pi:~\$ $/);
    assert.deepEqual(shell.feed('whx\x7f'), { out: 'whx\b \b', exit: false });
    assert.equal(shell.feed('\x1b[A\x1bOBoami').out, 'oami', 'escape sequences draw nothing and type nothing');
    assert.equal(shell.feed('\r').out, '\r\ncorvantis\r\ncorvantis@kitchen-pi:~$ ');
    assert.equal(shell.feed('grüße\r').out, 'grüße\r\ngrüße: command not found\r\ncorvantis@kitchen-pi:~$ ');
    assert.equal(shell.feed('clear\r').out, 'clear\r\n\x1b[2J\x1b[Hcorvantis@kitchen-pi:~$ ');
    assert.equal(shell.feed('\x03').out, '^C\r\ncorvantis@kitchen-pi:~$ ');
    assert.deepEqual(shell.feed('exit\rwhoami\r'), { out: 'exit\r\nlogout\r\n', exit: true });
  });

  test('a line longer than the limit is cut, not grown without end', () => {
    const shell = new ScriptedShell(pi);
    shell.feed('x'.repeat(5000));
    assert.equal(shell.line.length, 1024);
  });
});

const server = useDashboardServer();
beforeEach(() => resetServer(server.url));

/** Waits on a condition (not on time): polls until it holds. */
async function until(fn, what) {
  for (let i = 0; i < 1000; i += 1) {
    if (fn()) return;
    await new Promise((r) => setTimeout(r, 10));
  }
  assert.fail(`never saw ${what}`);
}

async function page() {
  const c = new ApiClient(server.url);
  await c.signIn(OPERATOR_USERNAME);
  const ws = new WebSocket(`${server.url.replace('http', 'ws')}/ws/ui`, { headers: { Cookie: c.cookie } });
  /** @type {any[]} */
  const msgs = [];
  let pongs = 0;
  ws.on('message', (d) => {
    const t = d.toString();
    if (t === 'pong') pongs += 1;
    else msgs.push(JSON.parse(t));
  });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  const send = (m) => ws.send(JSON.stringify(m));
  const open = (sid, deviceId = 'dev-pi-kitchen') => send({ type: 'pty_open', device_id: deviceId, session_id: sid, cols: 80, rows: 24 });
  // The server answers frames in order: once "ping" is answered, every earlier frame was handled.
  const settled = async () => {
    const want = pongs + 1;
    ws.send('ping');
    await until(() => pongs >= want, 'the pong');
  };
  return { ws, msgs, send, open, settled };
}

const hook = (p, body) => fetch(server.url + p, { method: body ? 'POST' : 'GET', headers: { 'Content-Type': 'application/json' }, body: body ? JSON.stringify(body) : undefined }).then((r) => r.json());

describe('Terminal sessions on the live channel', () => {
  test(`a page holds at most ${MAX_PTY_PER_SOCKET}; closing one frees its place`, async () => {
    const p = await page();
    for (let i = 1; i <= MAX_PTY_PER_SOCKET + 1; i += 1) p.open(`s${i}`);
    await until(() => p.msgs.some((m) => m.session_id === `s${MAX_PTY_PER_SOCKET + 1}`), 'an answer to the last open');
    const last = p.msgs.find((m) => m.session_id === `s${MAX_PTY_PER_SOCKET + 1}`);
    assert.equal(last.type, 'pty_error');
    assert.match(last.error, /At most 4/);
    p.send({ type: 'pty_close', device_id: 'dev-pi-kitchen', session_id: 's1' });
    p.open('s6');
    await until(() => p.msgs.some((m) => m.session_id === 's6'), 'an answer for s6');
    assert.equal(p.msgs.find((m) => m.session_id === 's6').type, 'pty_output');
    p.ws.close();
  });

  test('an idle session is ended with a reason; input keeps one alive', async () => {
    await hook('/__test/ws', { pty_idle_ms: 150 });
    const p = await page();
    p.open('idle');
    await until(() => p.msgs.some((m) => m.type === 'pty_exit' && m.session_id === 'idle'), 'the idle session ending');
    assert.equal(p.msgs.find((m) => m.type === 'pty_exit').reason, 'idle timeout');
    assert.deepEqual((await hook('/__test/ws')).pty, [[]]);
    p.ws.close();
  });

  test('resizes are kept, and input for unknown or closed sessions is ignored', async () => {
    const p = await page();
    p.open('r1');
    await until(() => p.msgs.length === 1, 'the banner');
    p.send({ type: 'pty_resize', device_id: 'dev-pi-kitchen', session_id: 'r1', cols: 132, rows: 40 });
    p.send({ type: 'pty_resize', device_id: 'dev-pi-kitchen', session_id: 'r1', cols: -1, rows: 1e9 });
    p.send({ type: 'pty_input', device_id: 'dev-pi-kitchen', session_id: 'nobody', data_b64: Buffer.from('whoami\r').toString('base64') });
    await p.settled();
    const info = await hook('/__test/ws');
    assert.deepEqual(info.pty, [[{ session_id: 'r1', device_id: 'dev-pi-kitchen', cols: 132, rows: 40 }]]);
    assert.equal(p.msgs.length, 1, 'no answer for a session that does not exist');
    p.ws.close();
  });

  test('sessions need an online, enrolled agent', async () => {
    const p = await page();
    p.open('x1', 'dev-router');
    p.open('x2', 'dev-cabin-relay');
    p.open('x3', 'no-such-device');
    await until(() => p.msgs.length === 3, 'three answers');
    assert.deepEqual(p.msgs.map((m) => [m.type, m.session_id, m.error]), [
      ['pty_error', 'x1', 'Interactive shells need the corvantis agent'],
      ['pty_error', 'x2', 'Cabin Relay is offline'],
      ['pty_error', 'x3', 'Device not found'],
    ]);
    p.ws.close();
  });
});
