// Runs inside the lab's network namespace, on the virtual display: the
// dashboard server with the driver build, the program, and a watch over the
// driver's notes. It takes the screenshots the driver asks for and answers
// its questions about the native side (the preferences file, the autostart
// entry, the tray menu through a fake tray host, clicks on tray entries).
// Writes the notes to OUT/{prefix}-notes.json and ends the program and the
// server when the driver is done.
//
//   node inner.mjs REPO PROGRAM WEB_ROOT OUT SETUP_JSON
//
// SETUP_JSON: {prefix, scripts: [server replies to script first], trayHost: path or null}.
import { spawn, execFile } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { promisify } from 'node:util';

const [repo, program, webRoot, out, setupFile] = process.argv.slice(2);
const { prefix, scripts, trayHost } = JSON.parse(readFileSync(setupFile, 'utf8'));
const PORT = 8787;
const RUN_LIMIT_MS = 150000;
const POLL_MS = 400;
const TRAY_ANSWER_MS = 40000;
const base = `http://127.0.0.1:${PORT}`;
const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const post = (where, body) => fetch(`${base}${where}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

/** The fake tray host: one JSON answer per command line, in order. */
function startTrayHost() {
  const host = spawn(trayHost, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: host.stdout });
  /** @type {((line: string) => void)[]} */
  const waiting = [];
  lines.on('line', (line) => waiting.shift()?.(line));
  const next = () => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the tray host did not answer')), TRAY_ANSWER_MS);
    waiting.push((line) => { clearTimeout(timer); resolve(JSON.parse(line)); });
  });
  const ready = next();
  return {
    host,
    ready,
    /** @param {string} command */
    ask(command) {
      const answer = next();
      host.stdin.write(`${command}\n`);
      return answer;
    },
  };
}

const readIfThere = (file) => (existsSync(file) ? readFileSync(file, 'utf8') : null);

/** What the native side shows now: the preferences file, the autostart entry, the tray menu. */
async function nativeSnapshot(tray) {
  const home = os.homedir();
  const menu = tray ? await tray.ask('menu') : { error: 'no tray host in this run' };
  return {
    prefs: readIfThere(path.join(home, '.corvantis', 'durudadaz-prefs.json')),
    autostart: readIfThere(path.join(home, '.config', 'autostart', 'corvantis.desktop')),
    tray: menu.entries ?? null,
    trayError: menu.error ?? null,
  };
}

const server = spawn(process.execPath, [path.join(repo, 'tools/dashboard-server/server.mjs'), '--port', String(PORT), '--sign-in-as', 'operator', '--test-hooks', '--telemetry-ms', '0', '--web-root', webRoot], { stdio: ['ignore', 'pipe', 'inherit'] });
await new Promise((resolve, reject) => {
  server.stdout.on('data', (d) => { if (String(d).includes('listening')) resolve(); });
  server.once('exit', (code) => reject(new Error(`the dashboard server ended (${code})`)));
});
for (const spec of scripts) await post('/__test/script', spec);
const tray = trayHost ? startTrayHost() : null;
if (tray && (await tray.ready).ready !== true) throw new Error('the fake tray host could not own the watcher name');
// Without accelerated compositing the window's pixels on the virtual display
// are the page as it stands (a composited page reaches the screen a frame late).
const app = spawn(program, [], { stdio: ['ignore', 'inherit', 'inherit'], env: { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
let notes = [];
const handled = new Set();
const end = Date.now() + RUN_LIMIT_MS;
try {
  while (Date.now() < end) {
    await sleep(POLL_MS);
    try {
      notes = (await (await fetch(`${base}/__test/notes`)).json()).notes;
    } catch {
      continue;
    }
    for (const [i, n] of notes.entries()) {
      if (handled.has(i)) continue;
      handled.add(i);
      if (n.shot) {
        const xwd = path.join(out, `${n.shot}.xwd`);
        await run('sh', ['-c', `xwd -root -silent -display "$DISPLAY" > "${xwd}"`]);
        await run('python3', [path.join(repo, 'scripts/xwd2png.py'), xwd, path.join(out, `${prefix}-${n.shot}.png`)]);
        await run('rm', ['-f', xwd]);
        await post('/__test/notes', { answer: n.ask ?? null });
      } else if (n.ask && n.native) {
        await post('/__test/notes', { answer: n.ask, ...(await nativeSnapshot(tray)) });
      } else if (n.ask && n.trayClick) {
        const r = tray ? await tray.ask(`click ${n.trayClick}`) : { error: 'no tray host in this run' };
        await post('/__test/notes', { answer: n.ask, ok: r.ok === true, error: r.error ?? null });
      }
    }
    if (notes.some((n) => n.done || n.error)) break;
  }
} finally {
  writeFileSync(path.join(out, `${prefix}-notes.json`), JSON.stringify(notes, null, 2));
  app.kill('SIGTERM');
  server.kill('SIGTERM');
  if (tray) tray.host.stdin.end();
}
