// What the tests of the real program window share: why a run cannot happen
// here, the web root with a driver build of the client, the lab site, and the
// run inside the lab's namespace on a virtual display (inner.mjs), whose
// notes the test then reads.
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../../..');
export const program = process.env.CORVANTIS_PROGRAM || path.join(repo, 'build/dev/src/main/corvantis');
export const labSite = process.env.LAB_SITE || path.join(repo, 'build/dev/tools/lab-site/lab-site');
export const trayHost = process.env.FAKE_TRAY_HOST || path.join(repo, 'build/dev/tests/fake-tray-host');
export const out = path.join(repo, 'artifacts/desktop');
const webBuild = path.join(repo, 'build/web');
const LAB_WAIT_MS = 30000;
export const RUN_LIMIT_MS = 200000;

const onPath = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;

/**
 * Why the run cannot happen on this machine, or false.
 * @param {{tray?: boolean}} [needs]
 */
export function why({ tray = false } = {}) {
  if (typeof process.getuid === 'function' && process.getuid() !== 0) return 'the namespace lab needs root';
  const files = [[program, 'the program'], [labSite, 'the lab site'], [path.join(webBuild, 'index.html'), 'the web client build']];
  if (tray) files.push([trayHost, 'the fake tray host']);
  for (const [file, what] of files) {
    if (!existsSync(file)) return `${what} is not built (${file})`;
  }
  for (const tool of ['xvfb-run', 'dbus-run-session', 'xwd', 'ip']) if (!onPath(tool)) return `${tool} is missing`;
  return false;
}

/** The shipped client with `driver` (a file beside this one) as its script, in a web root of its own. */
async function driverWebRoot(dir, driver) {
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

/** Starts the lab site; resolves with its namespace once it is ready. */
function startLab(args) {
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

/**
 * Runs the program with the driver build inside a fresh lab site and returns
 * the driver's notes; fails when the run or a step of the driver failed.
 *
 * @param {object} run
 * @param {string} run.driver the driver's file beside this one
 * @param {string} run.prefix screenshots are artifacts/desktop/{prefix}-{name}.png
 * @param {object[]} [run.scripts] server replies scripted before the program starts
 * @param {boolean} [run.tray] run a fake tray host the driver can read and click
 * @param {(tmp: string) => string[]} [run.labArgs] the lab site's arguments, given the run's folder
 * @param {(notes: object[], tmp: string) => void} run.check the test's checks, before the folder goes
 */
export async function runWindow({ driver, prefix, scripts = [], tray = false, labArgs = () => [], check }) {
  const tmp = mkdtempSync(path.join(os.tmpdir(), `cv-${prefix}-window-`));
  const webRoot = path.join(tmp, 'web');
  const home = path.join(tmp, 'home');
  mkdirSync(webRoot);
  mkdirSync(home);
  mkdirSync(out, { recursive: true });
  await driverWebRoot(webRoot, driver);
  const setup = path.join(tmp, 'setup.json');
  writeFileSync(setup, JSON.stringify({ prefix, scripts, trayHost: tray ? trayHost : null }));
  const { lab, ready } = startLab(labArgs(tmp));
  try {
    const ns = await ready;
    const inner = spawn('ip', ['netns', 'exec', ns, 'xvfb-run', '-a', '-s', '-screen 0 1440x900x24', 'dbus-run-session', '--', process.execPath, path.join(here, 'inner.mjs'), repo, program, webRoot, out, setup], {
      stdio: ['ignore', 'inherit', 'inherit'],
      env: { ...process.env, HOME: home },
    });
    const code = await new Promise((resolve) => inner.once('exit', resolve));
    if (code !== 0) throw new Error('the run inside the lab ended badly');
    const notes = JSON.parse(readFileSync(path.join(out, `${prefix}-notes.json`), 'utf8'));
    const failed = notes.find((n) => n.error);
    if (failed) throw new Error(failed.error);
    check(notes, tmp);
  } finally {
    lab.kill('SIGTERM');
    await new Promise((resolve) => { if (lab.exitCode !== null) resolve(); else lab.once('exit', resolve); });
    rmSync(tmp, { recursive: true, force: true });
  }
}
