// Desktop program updates: the banner from the release record and the
// shell's updater, the in-app install with live progress, the installer link.
// The same flow against the real program's updater, in its window, is
// tests/lab/window/update-window.test.mjs.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { followNav, until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

const banner = (dash) => dash.page.locator('#durudadaz-update-banner');
const bannerShown = (dash) => until(() => banner(dash).evaluate((el) => (!el.hidden ? true : null)), 'the update banner');
const toastWith = (dash, text) => until(async () => (await dash.toastDetails()).find((x) => x.text.includes(text)) ?? null, `a toast with ${text}`);

describe('Desktop updates', { skip: env.skipClient }, () => {
  test('a newer shell version is offered with its notes, installed with live progress', async (t) => {
    const dash = await env.open(t, {
      signIn: 'maya',
      bridge: { replies: {
        check_native_update: { value: { available: true, version: '0.1.16', notes: 'Shell-side notes' } },
        install_native_update: { value: { ok: true }, delay_ms: 1500 },
      } },
    });
    await dash.waitForFirstRender();
    await bannerShown(dash);
    assert.match(await banner(dash).innerText(), /corvantis Desktop v0\.1\.16 is available \(you’re on v0\.1\.15\)\./);
    await followNav(dash, 'settings');
    await dash.page.locator('[data-set-settings-tab="desktop"]').click();
    assert.match(await dash.page.locator('.settings-tab-body').innerText(), /v0\.1\.16 is available · Shell-side notes/);

    await banner(dash).locator('[data-action="install-companion-update"]').click();
    await dash.bridge.waitForCall('install_native_update');
    await dash.bridge.fire('durudadaz-update-progress', { stage: 'downloading', percent: 50.04, downloaded: 512.4 * 1048576, total: 1024 * 1048576, version: '0.1.16' });
    const labels = () => dash.page.locator('[data-action="install-companion-update"]').allInnerTexts();
    await until(async () => ((await labels()).every((l) => l === 'Downloading… 50% (512.4 / 1024.0 MB)') ? true : null), 'the progress on every install button');
    assert.equal((await labels()).length, 2, 'banner and settings row');
    assert.equal(await banner(dash).locator('[data-action="dismiss-companion-update"]').count(), 0, 'no Dismiss while installing');
    await toastWith(dash, 'Update installed — restarting corvantis…');
    dash.expectNoErrors();
  });

  test('a shell that says no update shows the installer link; dismissing hides until asked again', async (t) => {
    const dash = await env.open(t, {
      signIn: 'maya',
      bridge: { replies: { check_native_update: { value: { available: false } } } },
      beforeLoad: (d) => d.server.script({ method: 'GET', path: '/api/durudadaz/latest', status: 200, body: { version: '0.1.20', downloads: { windows_exe: 'javascript:alert(1)' }, release_notes_url: 'https://example.test/notes' } }),
    });
    await dash.waitForFirstRender();
    await bannerShown(dash);
    assert.equal(await banner(dash).locator('[data-action="install-companion-update"]').count(), 0);
    const link = banner(dash).locator('a', { hasText: 'Download v0.1.20 (.exe)' });
    assert.equal(await link.getAttribute('href'), '/downloads/corvantis_0.1.20_x64-setup.exe', 'an unsafe installer address is never linked');
    await dash.screenshot('banner');
    await banner(dash).locator('[data-action="dismiss-companion-update"]').click();
    assert.equal(await banner(dash).evaluate((el) => el.hidden), true);
    await dash.server.script({ method: 'GET', path: '/api/durudadaz/latest', status: 200, body: { version: '0.1.20' } });
    await dash.page.evaluate(() => window.__corvantisCheckForUpdates(true));
    await bannerShown(dash);
    await toastWith(dash, 'corvantis Desktop v0.1.20 is available!');
  });

  test('a failed check tells only a user who asked', async (t) => {
    const dash = await env.open(t, { signIn: 'maya', bridge: {}, beforeLoad: (d) => d.server.script({ method: 'GET', path: '/api/durudadaz/latest', status: 503, body: { error: 'down' } }) });
    await dash.waitForFirstRender();
    await dash.bridge.waitForCall('check_native_update');
    assert.deepEqual(await dash.toasts(), []);
    await dash.page.evaluate(() => window.__corvantisCheckForUpdates(true));
    assert.equal((await toastWith(dash, 'Update check failed')).text, 'Update check failed: HTTP 503');
  });

  test('outside the shell no update is offered', async (t) => {
    const dash = await env.open(t, { signIn: 'maya' });
    await dash.waitForFirstRender();
    await dash.page.evaluate(() => window.__corvantisCheckForUpdates(true));
    await toastWith(dash, 'up to date');
    assert.equal(await banner(dash).evaluate((el) => el.hidden), true);
  });
});
