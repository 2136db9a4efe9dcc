// The Settings view: tabs, appearance and scan choices, sites, alerts (with
// their stored secrets), and the desktop and developer tabs.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { followNav, until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

const LONG_NAME = 'Workshop '.repeat(8).slice(0, 70);

/** Opens the page and the Settings view on one tab. */
async function openSettings(t, tab = 'general', options = {}) {
  const dash = await env.open(t, { signIn: 'maya', ...options });
  await dash.waitForFirstRender();
  await followNav(dash, 'settings');
  await until(async () => (await dash.currentView()) === 'settings', 'the settings view');
  if (tab !== 'general') await dash.page.locator(`[data-set-settings-tab="${tab}"]`).click();
  return dash;
}

const patches = async (dash, path = '/api/settings') => (await dash.server.requests({ method: 'PATCH', path })).map((r) => r.body);
const toastWith = (dash, text) => until(async () => (await dash.toastDetails()).find((x) => x.text.includes(text)) ?? null, `a toast with ${text}`);

/** A workspace with the site "home", a site with one device and one with none. */
const sitesFixture = (d) => Promise.all([
  d.server.script({ method: 'GET', path: '/api/sites', status: 200, body: { sites: [{ id: 'home', name: 'Home' }, { id: 's-one', name: 'Studio' }, { id: 's-none', name: 'Garage' }] } }),
  d.server.script({ method: 'GET', path: '/api/devices', status: 200, body: { devices: [{ id: 'd1', name: 'Pi', site_id: 's-one', status: 'online', mode: 'agent' }] } }),
]);

describe('Settings view', { skip: env.skipClient }, () => {
  test('the tab bar switches tabs; the General tab starts active', async (t) => {
    const dash = await openSettings(t);
    const active = () => dash.page.evaluate(() => [...document.querySelectorAll('.settings-tabs-bar .tab-btn.active')].map((b) => `${b.textContent}|${b.getAttribute('aria-selected')}`));
    assert.deepEqual(await active(), ['General|true']);
    for (const [value, label] of [['sites', 'Sites & Alerts'], ['desktop', 'Desktop & Relay'], ['developer', 'Developer & CLI'], ['general', 'General']]) {
      await dash.page.locator(`[data-set-settings-tab="${value}"]`).click();
      assert.deepEqual(await active(), [`${label}|true`]);
    }
    assert.match(await dash.page.locator('.settings-account-card').innerText(), /Signed in as @maya/);
    dash.expectNoErrors();
  });

  test('auto-scan and Sample Fleet save to the server; a failed Sample Fleet change says why', async (t) => {
    const dash = await openSettings(t);
    await dash.page.locator('[data-set-auto-scan="30"]').click();
    await toastWith(dash, 'Auto-scan set to every 30 minutes');
    assert.equal(await dash.page.locator('[data-set-auto-scan="30"]').getAttribute('aria-pressed'), 'true');
    await dash.page.locator('[data-set-auto-scan="0"]').click();
    await toastWith(dash, 'Auto-scan set to manual');
    await dash.page.locator('#setting-demo-mode').check();
    await toastWith(dash, 'Sample Fleet on');
    assert.deepEqual((await patches(dash)).map((b) => b.auto_scan_interval_min ?? b.demo_mode), [30, 0, true]);
    await dash.server.script({ method: 'PATCH', path: '/api/settings', status: 500, body: { error: 'Database unavailable' }, times: 1 });
    await dash.page.locator('#setting-demo-mode').uncheck();
    assert.equal((await toastWith(dash, 'Could not update Sample Fleet')).text, 'Could not update Sample Fleet: Database unavailable');
  });

  test('sites: the default site, device counts, rename rules and Escape', async (t) => {
    const dash = await openSettings(t, 'sites', { beforeLoad: sitesFixture });
    const rowText = (id) => dash.page.locator(`[data-site-row="${id}"]`).innerText();
    assert.match(await rowText('home'), /Default/);
    assert.equal(await dash.page.locator('[data-site-row="home"] [data-delete-site]').count(), 0, 'home cannot be removed');
    assert.match(await rowText('s-one'), /1 device\b/);
    assert.match(await rowText('s-none'), /0 devices/);

    await dash.page.locator('[data-rename-site="s-none"]').click();
    const input = dash.page.locator('#site-rename-input');
    await until(() => input.evaluate((el) => document.activeElement === el), 'focus in the rename input');
    await input.fill('   ');
    await input.press('Enter');
    assert.equal(await input.evaluate((el) => document.activeElement === el), true, 'blanks keep the form with focus');
    await input.press('Escape');
    assert.equal(await dash.page.locator('[data-site-rename-form]').count(), 0, 'Escape closes the form');

    await dash.server.script({ method: 'PATCH', path: '/api/sites/home', status: 200, body: { ok: true, sites: [{ id: 'home', name: 'Main House' }] } });
    await dash.page.locator('[data-rename-site="home"]').click();
    await dash.page.locator('#site-rename-input').evaluate((el, v) => { el.removeAttribute('maxlength'); el.value = v; }, LONG_NAME);
    await dash.page.locator('#site-rename-input').press('Enter');
    await toastWith(dash, 'Renamed site to');
    assert.deepEqual(await dash.page.locator('.site-name').allInnerTexts(), ['Main House'], 'the reply\'s list replaces the sites');
    const renames = await dash.server.requests({ method: 'PATCH' });
    assert.deepEqual(renames.filter((r) => r.path.startsWith('/api/sites/')).map((r) => [r.path, r.body.name]), [['/api/sites/home', LONG_NAME.slice(0, 60).trim()]], 'only the real name was sent, cut to 60');
  });

  test('sites: adding cuts the name like a rename; removing asks first', async (t) => {
    const dash = await openSettings(t, 'sites');
    const field = dash.page.locator('#new-site-name');
    const before = await dash.page.locator('[data-site-row]').count();
    await field.evaluate((el, v) => { el.removeAttribute('maxlength'); el.value = v; }, LONG_NAME);
    await dash.page.locator('#add-site-form button[type="submit"]').click();
    await toastWith(dash, 'Created site');
    const [add] = await dash.server.waitForRequests({ method: 'POST', path: '/api/sites' });
    assert.equal(add.body.name, LONG_NAME.slice(0, 60).trim());
    await until(() => dash.page.locator('[data-site-row]').count().then((n) => n === before + 1 || null), 'the new site listed');

    await dash.page.locator('[data-delete-site="site-cabin"]').click();
    assert.equal(await dash.page.locator('#confirm-modal-title').innerText(), 'Remove site "Lake Cabin"?');
    await dash.page.locator('#confirm-proceed-btn').click();
    // The seeded cabin holds devices, so the server refuses: the reason is shown.
    await toastWith(dash, 'Move or remove the devices of this site first');
    const newId = await dash.page.locator('[data-site-row]').last().getAttribute('data-site-row');
    await dash.page.locator(`[data-delete-site="${newId}"]`).click();
    await dash.page.locator('#confirm-proceed-btn').click();
    await toastWith(dash, 'Site removed');
    await until(() => dash.page.locator(`[data-site-row="${newId}"]`).count().then((n) => n === 0 || null), 'the site gone');
    await dash.screenshot('sites');
  });

  test('alerts: the address defaults to the user\'s e-mail and is saved; a test alert with nothing set says so', async (t) => {
    const dash = await openSettings(t, 'sites');
    assert.equal(await dash.page.locator('#setting-alert-email').inputValue(), 'maya@example.org');
    await dash.page.locator('[data-action="test-alert"]').click();
    assert.equal((await toastWith(dash, 'Add an Alert')).tone, 'amber');
    await dash.page.locator('#settings-integrations-form button[type="submit"]').click();
    await toastWith(dash, 'Settings saved');
    const [body] = await patches(dash);
    assert.deepEqual(body, { alert_email: 'maya@example.org', email_alerts_enabled: false });
    await dash.page.locator('#setting-email-alerts-on').check();
    await toastWith(dash, 'Email alerts enabled');
  });

  test('Send Test Alert reports each outcome of the saved settings', async (t) => {
    const dash = await openSettings(t, 'sites');
    const cases = [
      [200, { email_sent: true, webhook_sent: true }, { text: 'Test alert: Email sent & Webhook delivered', tone: 'calm' }],
      [200, { email_sent: false, webhook_sent: true }, { text: 'Test alert: Webhook delivered', tone: 'calm' }],
      [200, { email_error: '', webhook_error: 'Webhook answered 410' }, { text: 'Test alert issue: Webhook answered 410', tone: 'amber' }],
      [502, { error: 'Mail relay unreachable' }, { text: 'Test alert failed: Mail relay unreachable', tone: 'danger' }],
    ];
    for (const [status, body, want] of cases) {
      await dash.server.script({ method: 'POST', path: '/api/settings/test-alert', status, body, times: 1 });
      await dash.page.locator('[data-action="test-alert"]').click();
      assert.deepEqual(await toastWith(dash, want.text), want);
    }
  });

  test('stored secrets never reach the page; a new one is sent only when typed', async (t) => {
    const secrets = { alert_webhook_url: 'https://hooks.example.test/T0/B0/supersecret', gemini_api_key: 'AIza-very-secret' };
    const dash = await env.open(t, { signIn: 'maya', socketSpy: true });
    await dash.waitForFirstRender();
    await until(async () => ((await dash.sockets()).some((x) => x.openedAt !== null) ? true : null), 'the live channel open');
    // Store them as an earlier visit would have, then look at what comes back.
    const reply = await dash.page.evaluate((body) => fetch('/api/settings', { method: 'PATCH', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) }).then((r) => r.json()), secrets);
    assert.equal(JSON.stringify(reply).includes('secret'), false, 'the reply holds no secret');
    assert.equal(reply.settings.alert_webhook_url_set, true);
    await until(async () => ((await dash.sockets()).some((x) => JSON.stringify(x.received).includes('settings_update')) ? true : null), 'the settings_update frame');
    assert.equal(JSON.stringify(await dash.sockets()).includes('secret'), false, 'no secret pushed over the live channel');
    await dash.page.reload();
    await dash.waitForFirstRender();
    await followNav(dash, 'settings');
    await dash.page.locator('[data-set-settings-tab="sites"]').click();
    await dash.page.locator('[data-disclosure-id="settings-alert-advanced"] summary').click();
    const markup = await dash.page.content();
    assert.equal(markup.includes('supersecret') || markup.includes('very-secret'), false, 'no secret in the markup');
    assert.equal(await dash.page.locator('#setting-webhook').inputValue(), '');
    assert.match(await dash.page.locator('#setting-webhook').getAttribute('placeholder'), /saved/);

    await dash.page.locator('#settings-integrations-form button[type="submit"]').click();
    await toastWith(dash, 'Settings saved');
    await dash.page.locator('#setting-gemini').fill('new-key');
    await dash.page.locator('#setting-webhook-clear').check();
    await dash.page.locator('#settings-integrations-form button[type="submit"]').click();
    await until(async () => ((await patches(dash)).length === 3 ? true : null), 'the second save');
    const [, untouched, typed] = await patches(dash);
    assert.equal('alert_webhook_url' in untouched || 'gemini_api_key' in untouched, false, 'an untouched secret is not sent');
    assert.equal('gemini_api_key' in typed && 'alert_webhook_url' in typed, true, 'a typed key and a cleared webhook are sent');
    const stored = await dash.page.evaluate(() => fetch('/api/settings').then((r) => r.json()));
    assert.deepEqual([stored.settings.gemini_api_key_set, stored.settings.alert_webhook_url_set], [true, false]);
  });

  test('a live sites change while typing keeps the typed name; it shows once the field is left', async (t) => {
    const dash = await openSettings(t, 'sites');
    await dash.page.locator('#new-site-name').fill('Half-typed');
    await dash.server.push({ type: 'sites_update', sites: [{ id: 'site-home', name: 'Home' }, { id: 'site-cabin', name: 'Lake Cabin' }, { id: 's-live', name: 'Pushed Site' }] });
    await until(async () => (await dash.page.locator('[data-site-nav="s-live"]').count()) === 1, 'the rail to show the pushed site');
    assert.equal(await dash.page.locator('#new-site-name').inputValue(), 'Half-typed');
    assert.equal(await dash.page.locator('#new-site-name').evaluate((el) => document.activeElement === el), true);
    await dash.page.locator('[data-set-settings-tab="sites"]').click();
    await until(() => dash.page.locator('[data-site-row="s-live"]').count().then((n) => n === 1 || null), 'the pushed site listed');
  });

  test('screenshots of every tab', async (t) => {
    for (const colorScheme of ['light', 'dark']) {
      for (const viewport of [{ width: 1440, height: 900 }, { width: 390, height: 844 }]) {
        const dash = await openSettings(t, 'general', { colorScheme, viewport });
        for (const tab of ['general', 'sites', 'desktop', 'developer']) {
          await dash.page.locator(`[data-set-settings-tab="${tab}"]`).click();
          assert.equal(await dash.page.locator(`[data-settings-tab="${tab}"]`).count(), 1);
          await dash.screenshot(`${tab}-${colorScheme}-${viewport.width}`);
        }
      }
    }
  });
});

describe('Settings desktop and developer tabs', { skip: env.skipClient }, () => {
  test('outside the desktop program only the install text, the two cells and the CLI command show', async (t) => {
    const dash = await openSettings(t, 'desktop');
    const text = await dash.page.locator('.settings-tab-body').innerText();
    assert.match(text, /Install the native Mac or Windows Desktop App/);
    assert.equal(await dash.page.locator('#setting-launch-at-login, #setting-hide-dock-icon, [data-action="toggle-desktop-relay"]').count(), 0);
    assert.match(text, /Desktop App \(Mac & Windows\)/);
    await dash.page.locator('[data-disclosure-id="settings-cli-relay"] summary').click();
    assert.match(await dash.page.locator('[data-disclosure-id="settings-cli-relay"] .cli-copy-code').textContent(), /--token <ENROLL_TOKEN> --open$/);
  });

  test('the desktop switches call the native side; a rejection puts the switch back', async (t) => {
    const dash = await openSettings(t, 'desktop', { bridge: {} });
    await dash.page.locator('#setting-hide-dock-icon').check();
    await toastWith(dash, 'Menu Bar Only enabled (hidden from Dock)');
    assert.deepEqual((await dash.bridge.calls('set_hide_dock_icon')).map((c) => c.args), [{ hide: true }]);
    await dash.bridge.setReply('set_launch_at_login', { error: 'login items are managed by policy' });
    await dash.page.locator('#setting-launch-at-login').click();
    const toast = await toastWith(dash, 'Could not update launch at login');
    assert.deepEqual(toast, { text: 'Could not update launch at login: login items are managed by policy', tone: 'amber' });
    assert.equal(await dash.page.locator('#setting-launch-at-login').isChecked(), false);
    await dash.page.locator('[data-set-settings-tab="general"]').click();
    await dash.page.locator('[data-set-settings-tab="desktop"]').click();
    assert.equal(await dash.page.locator('#setting-launch-at-login').isChecked(), false, 'the state was put back too');
    assert.equal(await dash.page.locator('#setting-hide-dock-icon').isChecked(), true);
    assert.deepEqual(await dash.page.locator('#desktop-relay-site-select option').allInnerTexts(), ['Site: Home', 'Site: Lake Cabin', 'Site: Studio Loft', 'Site: Workshop & Garage']);
    await dash.screenshot('desktop-in-app');
  });

  test('without a status the developer tab shows the page host and version 1.0.0', async (t) => {
    const dash = await openSettings(t, 'developer', { beforeLoad: (d) => d.server.script({ method: 'GET', path: '/api/status', status: 500, body: { error: 'down' } }) });
    const facts = await dash.page.locator('.settings-facts > div').evaluateAll((rows) => rows.map((r) => `${r.querySelector('dt').textContent}=${r.querySelector('dd').textContent}`));
    assert.deepEqual([facts[0], facts[2]], ['LAN Address=127.0.0.1', 'Version=v1.0.0']);
    await dash.page.locator('[data-action="copy-agent-setup"]').click();
    await until(() => dash.page.locator('.agent-onboard-pill.copied').count().then((n) => n === 1 || null), 'the copied badge');
  });
});
