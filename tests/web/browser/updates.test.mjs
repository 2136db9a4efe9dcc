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

// Outside the shell the page offers the installers for the browser's system;
// every address it links is one the server serves.
describe('Desktop downloads', { skip: env.skipClient }, () => {
  const EXE = '/downloads/corvantis_0.1.15_x64-setup.exe';
  const DMG = '/downloads/corvantis_0.1.15_universal.dmg';
  const systems = [
    { name: 'Windows', navigator: { platform: 'Win32' }, want: [['Download Windows (.exe)', EXE, 'btn-primary'], ['Download Mac (.dmg)', DMG, 'btn-secondary'], ['All downloads →', '/download', 'btn-ghost']] },
    { name: 'Mac', navigator: { platform: 'MacIntel' }, want: [['Download Mac (.dmg)', DMG, 'btn-primary'], ['Download Windows (.exe)', EXE, 'btn-secondary'], ['All downloads →', '/download', 'btn-ghost']] },
    { name: 'another system', navigator: { platform: 'Linux x86_64' }, want: [['View Mac & Windows downloads →', '/download', 'btn-secondary']] },
    { name: 'a phone', navigator: { platform: 'iPhone', userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Mobile/15E148' }, want: [['Copy Download Link', null, 'btn-secondary'], ['All downloads →', '/download', 'btn-ghost']] },
  ];
  /** The download actions inside `scope`: text, address and tone of each. */
  const actions = (dash, scope) => dash.page.locator(`${scope} .setting-actions`).first().evaluate((box) => [...box.children].map((el) => [
    el.textContent.trim(), el.getAttribute('href'), ['btn-primary', 'btn-secondary', 'btn-ghost'].find((c) => el.classList.contains(c)) ?? null,
  ]));

  for (const system of systems) {
    test(`on ${system.name}: the Discover empty state and Settings offer the same served downloads`, async (t) => {
      const dash = await env.open(t, {
        signIn: 'noor',
        storage: { corvantis_welcome_dismissed: '1' },
        beforeLoad: async (d) => {
          await d.context.addInitScript((fields) => {
            for (const [key, value] of Object.entries(fields)) Object.defineProperty(Navigator.prototype, key, { get: () => value, configurable: true });
          }, system.navigator);
          // No relay anywhere: a browser has no scanner, so Discover shows its setup cards.
          await d.server.script({ method: 'GET', path: '/api/status', status: 200, body: { ok: true, cloud_mode: true, relays: [], site_relays: [] } });
          await d.server.script({ method: 'GET', path: '/api/discover', status: 200, body: { devices: [], relays: [], site_relays: [] } });
        },
      });
      await dash.waitForFirstRender();
      await followNav(dash, 'discover');
      assert.equal(await dash.page.textContent('.discover-empty .empty-state-title'), 'Connect a local scanner to discover your LAN');
      const discover = await actions(dash, '.discover-setup-card');
      assert.deepEqual(discover, system.want);
      const shotName = system.name.replace(/\s+/g, '-');
      await dash.screenshot(`discover-${shotName}`);
      await followNav(dash, 'settings');
      await dash.page.locator('[data-set-settings-tab="desktop"]').click();
      assert.deepEqual(await actions(dash, '.settings-cell'), system.want, 'the desktop cell of Settings');
      if (system.name === 'a phone') {
        assert.equal(await dash.page.locator('.settings-cell [data-copy-text]').getAttribute('data-copy-text'), `${env.srv.url}/download`);
      }
      for (const [label, href] of discover) {
        if (!href) continue;
        const r = await dash.context.request.get(env.srv.url + href);
        assert.equal(r.status(), 200, `${label} → ${href} is served`);
        if (href.startsWith('/downloads/')) assert.match(r.headers()['content-disposition'] ?? '', /^attachment/);
      }
      await dash.screenshot(`settings-${shotName}`);
      dash.expectNoErrors();
    });
  }

  test('the download page\'s installers are all served', async (t) => {
    const dash = await env.open(t, { path: '/download' });
    const hrefs = await dash.page.locator('.downloads a').evaluateAll((links) => links.map((a) => a.getAttribute('href')));
    assert.deepEqual(hrefs, [EXE, '/downloads/corvantis_0.1.15_x64_en-US.msi', DMG]);
    for (const href of hrefs) assert.equal((await dash.context.request.get(env.srv.url + href)).status(), 200, href);
    await dash.screenshot('download-page');
  });
});
