// The run of a driver in the real program window that the Discover and
// Settings window tests share: the lab site, and inside its namespace on a
// virtual display the generic inner.mjs, whose notes the test then reads.
// The primitives (the web root with a driver build, the lab, the run
// inside its namespace) are window-run.mjs's.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { artifacts, driverWebRoot, program, repo, runInside, startLab, stopLab, whyNot } from './window-run.mjs';

export { program };
export const trayHost = process.env.FAKE_TRAY_HOST || path.join(repo, 'build/dev/tests/fake-tray-host');
export const out = artifacts;
export const RUN_LIMIT_MS = 200000;

/**
 * Why the run cannot happen on this machine, or false.
 * @param {{tray?: boolean}} [needs]
 */
export function why({ tray = false } = {}) {
  const missing = whyNot();
  if (missing) return missing;
  return tray && !existsSync(trayHost) ? `the fake tray host is not built (${trayHost})` : false;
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
    const code = await runInside(ns, 'inner.mjs', [repo, program, webRoot, out, setup], { HOME: home });
    if (code !== 0) throw new Error('the run inside the lab ended badly');
    const notes = JSON.parse(readFileSync(path.join(out, `${prefix}-notes.json`), 'utf8'));
    const failed = notes.find((n) => n.error);
    if (failed) throw new Error(failed.error);
    check(notes, tmp);
  } finally {
    await stopLab(lab);
    rmSync(tmp, { recursive: true, force: true });
  }
}
