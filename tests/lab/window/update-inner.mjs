// Runs inside the lab's network namespace, on the virtual display, for the
// update test: the dashboard server offering RELEASES (signed with the key
// pair in KEY_DIR), the installed program, and the answers to what the
// driver asks (update-driver.js): the pointer moved and clicked, a manifest
// served, a screenshot, the installed file looked at. When the restarted
// program has reported, it ends every process of the run and writes
// OUT/update-notes.json and OUT/update-run.json.
//
//   node update-inner.mjs PROGRAM WEB_ROOT RELEASES KEY_DIR OUT
import { execFile } from 'node:child_process';
import crypto from 'node:crypto';
import { readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { loadUpdaterKeys, signPackage, updateManifest } from '../../../tools/dashboard-server/updates.mjs';
import { base, driverNotes, followNotes, hook, screenshot, sleep, startDashboard, startProgram } from './window-run.mjs';

const [program, webRoot, releases, keyDir, out] = process.argv.slice(2);
const RUN_LIMIT_MS = 200000;
const EXIT_WAIT_MS = 20000;
const POLL_MS = 200;
// Each package download takes about this long, so its progress shows.
const PACKAGE_MS = 3000;
const run = promisify(execFile);
const sha256 = (file) => crypto.createHash('sha256').update(readFileSync(file)).digest('hex');

const release = JSON.parse(readFileSync(path.join(releases, '0.1.16.json'), 'utf8'));
const pkg = readFileSync(path.join(releases, release.file));
const keys = loadUpdaterKeys(keyDir);
const originalSha = sha256(program);

/** The manifests the driver asks for by name; "good" is the server's own. */
function manifest(kind) {
  const url = `${base}/api/durudadaz/packages/${release.file}`;
  const signed = (bytes, version) => signPackage(bytes, keys, { file: release.file, version });
  if (kind === 'bad-signature') return updateManifest({ version: '0.1.16', notes: release.notes, url, signature: signed(Buffer.from('some other package'), '0.1.16') });
  // The package really signed, but for the release before: an old signature passed off as new.
  if (kind === 'old-package') return updateManifest({ version: '0.1.16', notes: release.notes, url, signature: signed(pkg, '0.1.15') });
  return null;
}

/** The processes whose program file is `file`. */
function processesOf(file) {
  const found = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`) === file) found.push(Number(name));
    } catch {
      /* gone, or not ours to read */
    }
  }
  return found;
}

function signal(pid, name) {
  try {
    process.kill(pid, name);
    return true;
  } catch {
    return false;
  }
}

async function endAll(pids) {
  for (const pid of pids) signal(pid, 'SIGTERM');
  const until = Date.now() + EXIT_WAIT_MS;
  while (Date.now() < until && pids.some((pid) => signal(pid, 0))) await sleep(POLL_MS);
  for (const pid of pids) signal(pid, 'SIGKILL');
}

async function answer(n) {
  switch (n.ask) {
    case 'point':
      await run('xdotool', ['mousemove', '700', '450']);
      await run('xdotool', ['mousemove', '701', '451']);
      return { x: 701, y: 451 };
    case 'click':
      await run('xdotool', ['mousemove', String(n.x), String(n.y), 'click', '1']);
      return {};
    case 'serve': {
      await hook('script', undefined, 'DELETE');
      const body = manifest(n.manifest);
      if (body) await hook('script', { method: 'GET', path: '/api/durudadaz/updater.json', status: 200, body, times: 1 });
      return {};
    }
    case 'shot':
      await screenshot(path.join(out, `update-${n.name}.png`));
      return {};
    case 'files':
      return { unchanged: sha256(program) === originalSha };
    default:
      return { error: `nothing to answer to ${n.ask}` };
  }
}

const server = await startDashboard(webRoot, ['--releases', releases, '--updater-key', keyDir, '--package-ms', String(PACKAGE_MS)]);
const app = startProgram(program);
const firstPid = app.pid;
const result = { first_pid: firstPid, package_sha256: crypto.createHash('sha256').update(pkg).digest('hex') };
let notes = [];
try {
  notes = await followNotes(
    RUN_LIMIT_MS,
    async (n) => {
      if (!n.ask) return;
      let reply;
      try {
        reply = await answer(n);
      } catch (err) {
        reply = { error: String(err) };
      }
      await hook('notes', { answer: n.id, ...reply });
    },
    (all) => all.some((n) => n.error) || (all.some((n) => n.step === 'restarted') && all.some((n) => n.done)),
  );
} finally {
  notes = await driverNotes();
  const restarted = processesOf(program).filter((pid) => pid !== firstPid);
  result.restarted_pids = restarted;
  result.first_running = app.exitCode === null && app.signalCode === null;
  result.first_exit_code = app.exitCode;
  if (restarted.length === 1) result.restarted_sha256 = crypto.createHash('sha256').update(readFileSync(`/proc/${restarted[0]}/exe`)).digest('hex');
  result.installed_sha256 = sha256(program);
  writeFileSync(path.join(out, 'update-notes.json'), JSON.stringify(notes, null, 2));
  writeFileSync(path.join(out, 'update-run.json'), JSON.stringify(result, null, 2));
  await endAll([firstPid, ...restarted]);
  server.kill('SIGTERM');
}
