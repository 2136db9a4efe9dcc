// Settings → Desktop & Relay in the real program window, inside the
// namespace lab, with a fake tray host on the run's session bus: the page's
// two desktop switches reach the native side (the preferences file, the
// autostart entry, the tray menu's check marks), the tray's check items
// reach the page, and a reloaded page reads the preferences back from the
// program. Screenshots of the tab go to artifacts/desktop/settings-*.png.
// Needs root (the lab), the built program, lab site and fake tray host, the
// built web client, Xvfb and xwd; skips without them.
//
//   node --test tests/lab/window/settings-window.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, realpathSync } from 'node:fs';
import path from 'node:path';
import { RUN_LIMIT_MS, out, program, runWindow, why } from './window-lab.mjs';

const HIDE = 'Hide from Taskbar when Closed';
const LOGIN = 'Start with Windows';

const marks = (native) => Object.fromEntries(native.tray.filter((e) => e.toggle_type === 'checkmark').map((e) => [e.label, e.checked]));
const prefs = (native) => (native.prefs === null ? null : JSON.parse(native.prefs));

test('the desktop tab in the real window drives the native preferences, and the tray drives the tab', { skip: why({ tray: true }), timeout: RUN_LIMIT_MS + 60000 }, async () => {
  await runWindow({
    driver: 'settings-driver.js',
    prefix: 'settings',
    tray: true,
    check: (notes) => {
      const step = (name) => {
        const n = notes.find((x) => x.step === name);
        assert.ok(n, `the driver reached the step ${name}`);
        return n;
      };
      const start = step('start');
      assert.equal(start.bridge, true, 'the page sees the desktop bridge');
      assert.deepEqual(start.page.rowTitles.slice(0, 2), [HIDE, 'Launch corvantis at Login'], 'the Windows wording of the rows');
      assert.deepEqual([start.page.hideSwitch, start.page.loginSwitch], [false, false]);
      assert.equal(start.native.prefs, null, 'a first run writes no preferences file');
      assert.equal(start.native.autostart, null);
      assert.deepEqual(marks(start.native), { [HIDE]: false, [LOGIN]: false });

      const hideOn = step('page-hide-on');
      assert.deepEqual(prefs(hideOn.native), { hide_dock_icon: true, launch_at_login: false });
      assert.deepEqual(marks(hideOn.native), { [HIDE]: true, [LOGIN]: false });
      assert.equal(hideOn.native.autostart, null, 'the taskbar switch leaves the autostart entry alone');

      const loginOn = step('page-login-on');
      assert.deepEqual(prefs(loginOn.native), { hide_dock_icon: true, launch_at_login: true });
      assert.deepEqual(marks(loginOn.native), { [HIDE]: true, [LOGIN]: true });
      assert.match(loginOn.native.autostart, /^\[Desktop Entry\]\n/);
      assert.ok(loginOn.native.autostart.includes(`Exec="${realpathSync(program)}"`), `the entry starts this program: ${loginOn.native.autostart}`);
      assert.deepEqual([loginOn.page.hideSwitch, loginOn.page.loginSwitch], [true, true]);

      const hideOff = step('tray-hide-off');
      assert.deepEqual([hideOff.page.hideSwitch, hideOff.page.loginSwitch], [false, true], 'the tray click shows on the page');
      assert.deepEqual(prefs(hideOff.native), { hide_dock_icon: false, launch_at_login: true });
      assert.deepEqual(marks(hideOff.native), { [HIDE]: false, [LOGIN]: true });

      const loginOff = step('tray-login-off');
      assert.deepEqual([loginOff.page.hideSwitch, loginOff.page.loginSwitch], [false, false]);
      assert.deepEqual(prefs(loginOff.native), { hide_dock_icon: false, launch_at_login: false });
      assert.equal(loginOff.native.autostart, null, 'the tray removed the autostart entry');
      assert.deepEqual(marks(loginOff.native), { [HIDE]: false, [LOGIN]: false });

      const reloaded = step('after-reload');
      assert.deepEqual([reloaded.page.hideSwitch, reloaded.page.loginSwitch], [true, false], 'a reloaded page reads the program\'s preferences');
      for (const name of ['desktop-tab', 'desktop-tab-on', 'desktop-tab-off', 'desktop-tab-dark']) assert.ok(existsSync(path.join(out, `settings-${name}.png`)), `${name} screenshot`);
    },
  });
});
