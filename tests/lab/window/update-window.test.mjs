// The page's update flow in the real program window, inside the namespace
// lab: the local dashboard server offers a signed newer release (a copy of
// the program with a marker after its last byte), the banner offers it, the
// user clicks install with the real pointer, the progress shows on the
// button, the verified package replaces the installed program's file and the
// program restarts into it. Before that, two refused packages (a signature
// of other bytes; the package signed for the release before) show the page's
// error and leave the file as it was. Screenshots go to artifacts/desktop/
// (update-*.png). Needs root (the lab), the dev build (its updater key pair),
// the built web client, Xvfb, xwd and xdotool; skips without them.
//
//   CORVANTIS_PROGRAM=build/dev/src/main/corvantis LAB_SITE=build/dev/tools/lab-site/lab-site \
//   CORVANTIS_UPDATER_KEY_DIR=build/dev/updater-dev-key node --test tests/lab/window/update-window.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { artifacts as out, driverWebRoot, program, repo, runInside, startLab, stopLab, whyNot } from './window-run.mjs';

const RUN_LIMIT_MS = 240000;
const keyDir = path.resolve(repo, process.env.CORVANTIS_UPDATER_KEY_DIR || 'build/dev/updater-dev-key');
const MARKER = '\ncorvantis window-test package 0.1.16\n';

function why() {
  const no = whyNot(['xdotool']);
  if (no) return no;
  return existsSync(path.join(keyDir, 'secret.pem')) ? false : `this build has no development updater key (${keyDir})`;
}

test('the banner offers the local server\'s update, refuses tampered packages and installs the good one into a restart', { skip: why(), timeout: RUN_LIMIT_MS + 60000 }, async () => {
  const tmp = mkdtempSync(path.join(os.tmpdir(), 'cv-update-window-'));
  const webRoot = path.join(tmp, 'web');
  const home = path.join(tmp, 'home');
  const releases = path.join(tmp, 'releases');
  const installed = path.join(tmp, 'install', 'corvantis');
  for (const dir of [webRoot, home, releases, path.dirname(installed), out]) mkdirSync(dir, { recursive: true });
  copyFileSync(program, installed);
  const pkg = Buffer.concat([readFileSync(program), Buffer.from(MARKER)]);
  writeFileSync(path.join(releases, 'corvantis'), pkg);
  writeFileSync(path.join(releases, '0.1.16.json'), JSON.stringify({ version: '0.1.16', file: 'corvantis', notes: 'The window test\'s release.', pub_date: '2025-03-01T09:05:00Z' }));
  await driverWebRoot(webRoot, 'update-driver.js');
  const { lab, ready } = startLab();
  try {
    const ns = await ready;
    const code = await runInside(ns, 'update-inner.mjs', [installed, webRoot, releases, keyDir, out], { HOME: home });
    assert.equal(code, 0, 'the run inside the lab ended badly');
    const notes = JSON.parse(readFileSync(path.join(out, 'update-notes.json'), 'utf8'));
    const run = JSON.parse(readFileSync(path.join(out, 'update-run.json'), 'utf8'));
    const failed = notes.find((n) => n.error);
    assert.equal(failed, undefined, failed && failed.error);
    for (const n of notes.filter((x) => 'answer' in x)) assert.equal(n.error, undefined, `an answer of the run: ${n.error}`);

    const offered = notes.find((n) => n.step === 'offered');
    assert.match(offered.banner, /^corvantis Desktop v0\.1\.16 is available \(you’re on v0\.1\.15\)\. \| Update & Restart \(v0\.1\.16\) \| What’s new \| Dismiss$/);

    const refused = Object.fromEntries(notes.filter((n) => n.step === 'refused').map((n) => [n.kind, n]));
    assert.equal(refused['bad-signature'].toast, 'In-app update failed: the update package does not match its signature');
    assert.equal(refused['old-package'].toast, 'In-app update failed: the update package is signed for version 0.1.15, not 0.1.16');
    for (const r of Object.values(refused)) {
      assert.match(r.banner, / \| Update & Restart \(v0\.1\.16\) \| Download manually \| What’s new \| Dismiss$/, `${r.kind}: the banner offers the manual download`);
      assert.equal(r.files.unchanged, true, `${r.kind}: the installed program is untouched`);
    }

    // The progress on the button, in the order it came; a known size gives whole percentages and MB.
    const installing = notes.findIndex((n) => n.step === 'installing');
    assert.ok(installing >= 0, 'the good install was started');
    const good = notes.slice(installing).filter((n) => /^(Downloading|Installing|Restarting)…/.test(n.label ?? '')).sort((a, b) => a.seq - b.seq).map((n) => n.label);
    const total = (pkg.length / 1048576).toFixed(1);
    const downloading = good.filter((l) => l.startsWith('Downloading… ') && l.includes('MB'));
    assert.ok(downloading.length >= 3, `several progress steps: ${good.join(' | ')}`);
    for (const l of downloading) assert.match(l, new RegExp(`^Downloading… (\\d+)% \\(\\d+\\.\\d / ${total.replace('.', '\\.')} MB\\)$`));
    const percents = downloading.map((l) => Number(/(\d+)%/.exec(l)[1]));
    assert.deepEqual(percents, [...percents].sort((a, b) => a - b), 'the percentage only grows');
    assert.ok(good.indexOf('Installing…') > good.indexOf(downloading[downloading.length - 1]), `installing after the download: ${good.join(' | ')}`);

    // The verified package is the program's file now, and the restarted program runs it.
    const sha = (b) => crypto.createHash('sha256').update(b).digest('hex');
    assert.equal(run.installed_sha256, sha(pkg));
    assert.equal(run.first_running, false, 'the first program ended');
    assert.equal(run.first_exit_code, 0);
    assert.equal(run.restarted_pids.length, 1, 'one program started again');
    assert.equal(run.restarted_sha256, sha(pkg));
    const restarted = notes.find((n) => n.step === 'restarted');
    assert.ok(restarted, 'the restarted program loaded the dashboard');
    assert.equal(restarted.executable_path, installed);
    assert.ok(restarted.uptime_sec * 1000 <= restarted.since_install_ms + 1000, 'the page answers from a program started after the install');
    for (const name of ['offered', 'refused-bad-signature', 'progress', 'restarted']) assert.ok(existsSync(path.join(out, `update-${name}.png`)), `${name} screenshot`);
  } finally {
    await stopLab(lab);
    rmSync(tmp, { recursive: true, force: true });
  }
});
