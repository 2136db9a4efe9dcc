// The Discover view in the real program window, inside the namespace lab:
// the page's scan goes through the bridge to the native scan and lists the
// lab's devices, a probe shows the NAS's fingerprint, a ping and a
// Wake-on-LAN of it run natively, and the magic packet reaches the lab's
// receiver. Screenshots of the list and both map layouts go to
// artifacts/desktop/. Needs root (the lab), the built program and lab site,
// the built web client, Xvfb and xwd; skips without them.
//
//   CORVANTIS_PROGRAM=build/dev/src/main/corvantis LAB_SITE=build/dev/tools/lab-site/lab-site \
//     node --test tests/lab/window/discover-window.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../../..');
const program = process.env.CORVANTIS_PROGRAM || path.join(repo, 'build/dev/src/main/corvantis');
const labSite = process.env.LAB_SITE || path.join(repo, 'build/dev/tools/lab-site/lab-site');
const webBuild = path.join(repo, 'build/web');
const out = path.join(repo, 'artifacts/desktop');
const LAB_WAIT_MS = 30000;
const RUN_LIMIT_MS = 200000;

const onPath = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;
function why() {
  if (typeof process.getuid === 'function' && process.getuid() !== 0) return 'the namespace lab needs root';
  for (const [file, what] of [[program, 'the program'], [labSite, 'the lab site'], [path.join(webBuild, 'index.html'), 'the web client build']]) {
    if (!existsSync(file)) return `${what} is not built (${file})`;
  }
  for (const tool of ['xvfb-run', 'dbus-run-session', 'xwd', 'ip']) if (!onPath(tool)) return `${tool} is missing`;
  return false;
}

/** The shipped client plus the driver, in a web root of its own. */
async function driverWebRoot(dir) {
  for (const name of readdirSync(webBuild)) {
    const from = path.join(webBuild, name);
    if (spawnSync('test', ['-f', from]).status === 0) copyFileSync(from, path.join(dir, name));
    else spawnSync('cp', ['-r', from, dir]);
  }
  // The driver imports the client's modules as if it sat beside them.
  const bundle = await build({
    stdin: { contents: readFileSync(path.join(here, 'discover-driver.js'), 'utf8'), resolveDir: path.join(repo, 'public/app/src'), sourcefile: 'discover-driver.js', loader: 'js' },
    bundle: true, write: false, format: 'iife', target: 'es2022', logLevel: 'silent',
  });
  writeFileSync(path.join(dir, 'app.js'), bundle.outputFiles[0].text);
}

/** Starts the lab site; resolves with its namespace once it is ready. */
function startLab(wolFile) {
  const lab = spawn(labSite, ['--wol-file', wolFile], { stdio: ['pipe', 'pipe', 'inherit'] });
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

test('the Discover view in the real window scans the lab, probes, pings and wakes its NAS', { skip: why(), timeout: RUN_LIMIT_MS + 60000 }, async () => {
  const tmp = mkdtempSync(path.join(os.tmpdir(), 'cv-discover-window-'));
  const webRoot = path.join(tmp, 'web');
  const home = path.join(tmp, 'home');
  mkdirSync(webRoot);
  mkdirSync(home);
  mkdirSync(out, { recursive: true });
  const wolFile = path.join(tmp, 'wol.txt');
  await driverWebRoot(webRoot);
  const { lab, ready } = startLab(wolFile);
  try {
    const ns = await ready;
    const inner = spawn('ip', ['netns', 'exec', ns, 'xvfb-run', '-a', '-s', '-screen 0 1440x900x24', 'dbus-run-session', '--', process.execPath, path.join(here, 'inner.mjs'), repo, program, webRoot, out], {
      stdio: ['ignore', 'inherit', 'inherit'],
      env: { ...process.env, HOME: home },
    });
    const code = await new Promise((resolve) => inner.once('exit', resolve));
    assert.equal(code, 0, 'the run inside the lab ended badly');
    const notes = JSON.parse(readFileSync(path.join(out, 'notes.json'), 'utf8'));
    const failed = notes.find((n) => n.error);
    assert.equal(failed, undefined, failed && failed.error);
    const scan = notes.find((n) => n.step === 'scan');
    assert.equal(scan.bridge, true, 'the page sees the desktop bridge');
    const byAddr = Object.fromEntries(scan.records.map((r) => [r.addr, r]));
    for (const addr of ['10.77.0.1', '10.77.0.20', '10.77.0.30', '10.77.0.40', '10.77.0.50']) assert.ok(byAddr[addr], `the scan lists ${addr}; got ${Object.keys(byAddr).join(', ')}`);
    assert.equal(byAddr['10.77.0.1'].name, 'Router Login');
    assert.equal(byAddr['10.77.0.20'].category, 'nas');
    assert.match(byAddr['10.77.0.20'].admin_url, /^http:\/\/10\.77\.0\.20:5000/);
    assert.equal(byAddr['10.77.0.30'].category, 'printer');
    assert.equal(byAddr['10.77.0.40'].name, 'OFFICE-PC');
    const probe = notes.find((n) => n.step === 'probe');
    assert.deepEqual(probe.result.open_ports, [445, 5000]);
    assert.match(probe.banner, /Read-Only Probe Result · 10\.77\.0\.20/);
    const actions = notes.find((n) => n.step === 'actions');
    assert.equal(actions.serverActions, 0, 'ping and Wake-on-LAN ran natively, not through the server');
    assert.ok(actions.toasts.some((t) => /^DiskStation Manager responded in [\d.]+ ms$/.test(t)), `a ping result among ${actions.toasts.join(' | ')}`);
    assert.ok(actions.toasts.includes('Wake-on-LAN magic packet sent to 00:11:32:00:00:20'), `the Wake-on-LAN result among ${actions.toasts.join(' | ')}`);
    assert.match(readFileSync(wolFile, 'utf8'), /^f{12}(001132000020){16}$/m, 'the magic packet reached the NAS');
    for (const name of ['list', 'tree', 'radial']) assert.ok(existsSync(path.join(out, `discover-${name}.png`)), `${name} screenshot`);
  } finally {
    lab.kill('SIGTERM');
    await new Promise((resolve) => { if (lab.exitCode !== null) resolve(); else lab.once('exit', resolve); });
    rmSync(tmp, { recursive: true, force: true });
  }
});
