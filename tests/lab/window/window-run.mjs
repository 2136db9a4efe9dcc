// What the tests in the real program window share: the reasons to skip, a
// web root with a test driver bundled into the client, the lab site, the
// run inside its namespace on a virtual display, and, for the part inside,
// the dashboard server, the driver's notes and screenshots.
import { execFile, spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { build } from 'esbuild';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../../..');
export const program = process.env.CORVANTIS_PROGRAM || path.join(repo, 'build/dev/src/main/corvantis');
export const labSite = process.env.LAB_SITE || path.join(repo, 'build/dev/tools/lab-site/lab-site');
export const webBuild = path.join(repo, 'build/web');
export const artifacts = path.join(repo, 'artifacts/desktop');
/** The port of the dashboard the dev build's window opens (http://localhost:8787). */
export const PORT = 8787;
export const base = `http://127.0.0.1:${PORT}`;
const LAB_WAIT_MS = 30000;
const SERVER_WAIT_MS = 30000;
const NOTES_POLL_MS = 200;

const run = promisify(execFile);
export const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const onPath = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;

/** Why a window test cannot run here, or false. */
export function whyNot(tools = []) {
  if (typeof process.getuid === 'function' && process.getuid() !== 0) return 'the namespace lab needs root';
  for (const [file, what] of [[program, 'the program'], [labSite, 'the lab site'], [path.join(webBuild, 'index.html'), 'the web client build']]) {
    if (!existsSync(file)) return `${what} is not built (${file})`;
  }
  for (const tool of ['xvfb-run', 'dbus-run-session', 'xwd', 'ip', ...tools]) if (!onPath(tool)) return `${tool} is missing`;
  return false;
}

/** The shipped client plus the driver `driver` (a file beside this one), in `dir`. */
export async function driverWebRoot(dir, driver) {
  for (const name of readdirSync(webBuild)) {
    const from = path.join(webBuild, name);
    if (spawnSync('test', ['-f', from]).status === 0) copyFileSync(from, path.join(dir, name));
    else spawnSync('cp', ['-r', from, dir]);
  }
  // The driver imports the client's modules as if it sat beside them.
  const bundle = await build({
    stdin: { contents: readFileSync(path.join(here, driver), 'utf8'), resolveDir: path.join(repo, 'public/app/src'), sourcefile: driver, loader: 'js' },
    bundle: true, write: false, format: 'iife', target: 'es2022', logLevel: 'silent',
  });
  writeFileSync(path.join(dir, 'app.js'), bundle.outputFiles[0].text);
}

/** Starts the lab site; `ready` resolves with its namespace. */
export function startLab(args = []) {
  const lab = spawn(labSite, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: lab.stdout });
  const ready = new Promise((resolve, reject) => {
    const got = [];
    const timer = setTimeout(() => reject(new Error('the lab site was not ready in time')), LAB_WAIT_MS);
    lines.on('line', (line) => {
      got.push(line);
      if (got.length === 2) {
        clearTimeout(timer);
        if (got[1] === 'ready') resolve(got[0]);
        else reject(new Error(`the lab site said ${got.join(' / ')}`));
      }
    });
    lab.once('exit', (code) => reject(new Error(`the lab site ended (${code})`)));
  });
  return { lab, ready };
}

export async function stopLab(lab) {
  lab.kill('SIGTERM');
  await new Promise((resolve) => { if (lab.exitCode !== null) resolve(); else lab.once('exit', resolve); });
}

/**
 * Runs `node inner ...args` inside the namespace `ns` on a virtual display
 * of its own with a session bus of its own; resolves with its exit code.
 */
export function runInside(ns, inner, args, env) {
  const child = spawn('ip', ['netns', 'exec', ns, 'xvfb-run', '-a', '-s', '-screen 0 1440x900x24', 'dbus-run-session', '--', process.execPath, path.join(here, inner), ...args], {
    stdio: ['ignore', 'inherit', 'inherit'],
    env: { ...process.env, ...env },
  });
  return new Promise((resolve) => { child.once('exit', resolve); });
}

// ------------------------------------------------------------ inside the lab

/** The dashboard server on PORT with the test hooks and `args`; resolves once it listens. */
export async function startDashboard(webRoot, args = []) {
  const server = spawn(process.execPath, [path.join(repo, 'tools/dashboard-server/server.mjs'), '--port', String(PORT), '--sign-in-as', 'operator', '--test-hooks', '--telemetry-ms', '0', '--web-root', webRoot, ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the dashboard server did not listen in time')), SERVER_WAIT_MS);
    server.stdout.on('data', (d) => { if (String(d).includes('listening')) { clearTimeout(timer); resolve(); } });
    server.once('exit', (code) => { clearTimeout(timer); reject(new Error(`the dashboard server ended (${code})`)); });
  });
  return server;
}

/** Posts `spec` to the test hook `hook` of the dashboard server. */
export const hook = (hookPath, spec, method = 'POST') => fetch(`${base}/__test/${hookPath}`, { method, headers: { 'Content-Type': 'application/json' }, body: spec === undefined ? undefined : JSON.stringify(spec) });

/** The notes the driver left so far; [] while the server does not answer. */
export async function driverNotes() {
  try {
    return (await (await fetch(`${base}/__test/notes`)).json()).notes;
  } catch {
    return [];
  }
}

/** Starts the program on the virtual display. */
export function startProgram(file) {
  // Without accelerated compositing the window's pixels on the virtual display
  // are the page as it stands (a composited page reaches the screen a frame late).
  return spawn(file, [], { stdio: ['ignore', 'inherit', 'inherit'], env: { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
}

/**
 * Polls the driver's notes until `finished(notes)` holds or `limitMs` has
 * passed; `each` runs once for every new note, in their order. Resolves
 * with the notes as they last were.
 */
export async function followNotes(limitMs, each, finished) {
  let notes = [];
  let seen = 0;
  const end = Date.now() + limitMs;
  while (Date.now() < end) {
    await sleep(NOTES_POLL_MS);
    notes = await driverNotes();
    for (; seen < notes.length; seen += 1) await each(notes[seen]);
    if (finished(notes)) break;
  }
  return notes;
}

/** A screenshot of the whole virtual display as `file` (PNG). */
export async function screenshot(file) {
  const xwd = `${file}.xwd`;
  await run('sh', ['-c', `xwd -root -silent -display "$DISPLAY" > "${xwd}"`]);
  await run('python3', [path.join(repo, 'scripts/xwd2png.py'), xwd, file]);
  await run('rm', ['-f', xwd]);
}
