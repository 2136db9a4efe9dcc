// The device detail's settings tab against the local server: monitoring rule
// switches and selects, the watched-services picker, the relay switch (with
// the desktop program's own relay), the private link with its file viewer,
// and what each kind of device is shown.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';
import { openDetailTab, withPageInternals } from '../harness/page-internals.mjs';

const env = useDashboardBrowser();

const patches = async (dash, id) => (await dash.server.requests({ method: 'PATCH', path: `/api/devices/${id}` })).map((r) => r.body);
const deviceIn = (dash, id) => dash.page.evaluate((x) => window.__pageInternals.state.devices.find((d) => d.id === x), id);
const waitForToast = (dash, text) => until(async () => (await dash.toasts()).includes(text), `the toast "${text}"`);
// Switches are clicked (check() and uncheck() re-read the state at once, and a background
// redraw may have replaced the switch by then); each test then waits on the outcome.
const sw = (dash, key) => dash.page.locator(`input[data-watchdog-key="${key}"]`);
const chipStates = (dash) => dash.page.locator('[data-toggle-watch-service]').evaluateAll((els) => els.map((e) => `${e.getAttribute('data-toggle-watch-service')}${e.getAttribute('aria-checked') === 'true' ? '*' : ''}`));
const headTexts = (dash) => dash.page.locator('.watch-services-head').evaluate((e) => ({ pill: e.querySelector('.pill').textContent, bulk: [...e.querySelectorAll('.watch-services-bulk button')].map((b) => b.textContent) }));

async function openSettings(t, id, options = {}) {
  const dash = await env.open(t, { signIn: 'operator', beforeLoad: withPageInternals, ...options });
  await dash.waitForFirstRender();
  await openDetailTab(dash, id, 'settings');
  return dash;
}

describe('Monitoring rules', { skip: env.skipClient }, () => {
  test('a rule switch stores the whole rules object; a failure leaves the record as it was', async (t) => {
    const dash = await openSettings(t, 'dev-loft-mac');
    assert.deepEqual(await dash.page.locator('.device-rules-card .rule-title').allTextContents(), ['Alert on high memory (>85% RAM)', 'Notify when unreachable for >45 seconds', 'Auto-restart crashed services 3 watched']);
    assert.equal(await sw(dash, 'alert_on_offline').isChecked(), false);
    const before = (await deviceIn(dash, 'dev-loft-mac')).watchdog_rules;
    await sw(dash, 'alert_on_offline').click();
    await waitForToast(dash, 'Monitoring rule updated');
    assert.deepEqual(await patches(dash, 'dev-loft-mac'), [{ watchdog_rules: { ...before, alert_on_offline: true } }]);
    assert.equal(await sw(dash, 'alert_on_offline').isChecked(), true, 'drawn again from the stored record');

    await dash.server.script({ method: 'PATCH', path: '/api/devices/dev-loft-mac', status: 500, body: { ok: false, error: 'rules store offline' }, times: 1 });
    await sw(dash, 'auto_reboot_on_oom').click();
    await waitForToast(dash, 'Could not update rule: rules store offline');
    assert.equal((await deviceIn(dash, 'dev-loft-mac')).watchdog_rules.auto_reboot_on_oom, true, 'the record is unchanged');
    assert.equal(await sw(dash, 'auto_reboot_on_oom').isChecked(), false, 'the switch keeps the position the user gave it');
    dash.expectNoErrors();
  });

  test('agentless reachability: pill, switch and frequency select', async (t) => {
    const dash = await openSettings(t, 'dev-cabin-cam');
    const card = () => dash.page.locator('.device-rules-card');
    for (const [id, pill, selected, disabled] of [['dev-cabin-cam', 'Every 30 min', '1800', false], ['dev-printer', 'Paused', '900', true], ['dev-router', 'Every 1 min', '60', false]]) {
      await openDetailTab(dash, id, 'settings');
      assert.equal(await card().locator('.section-header .pill').textContent(), pill, id);
      assert.equal(await card().locator('select[data-watchdog-select]').inputValue(), selected, id);
      assert.equal(await card().locator('select[data-watchdog-select]').isDisabled(), disabled, id);
    }
    assert.equal(await card().locator('.section-title').textContent(), 'Reachability Monitoring & Alerts');
    await card().locator('select[data-watchdog-select]').selectOption('900');
    await waitForToast(dash, 'Heartbeat frequency set to every 15 min');
    assert.equal((await patches(dash, 'dev-router')).at(-1).watchdog_rules.ping_interval_sec, 900);
    assert.equal((await deviceIn(dash, 'dev-router')).watchdog_rules.ping_interval_sec, 900);

    await dash.server.script({ method: 'PATCH', path: '/api/devices/dev-router', status: 502, body: { ok: false, error: 'relay unreachable' }, times: 1 });
    await card().locator('select[data-watchdog-select]').selectOption('60');
    await waitForToast(dash, 'Could not update frequency: relay unreachable');
    assert.equal((await deviceIn(dash, 'dev-router')).watchdog_rules.ping_interval_sec, 900);

    await sw(dash, 'monitor_enabled').click();
    await waitForToast(dash, 'Automatic heartbeat checks paused');
    assert.equal(await card().locator('.section-header .pill').textContent(), 'Paused');
    assert.equal(await card().locator('select[data-watchdog-select]').isDisabled(), true);
    dash.expectNoErrors();
  });

  test('turning snapshots off with a reply that holds no record clears the snapshot at once', async (t) => {
    const dash = await openSettings(t, 'dev-pi-kitchen');
    await dash.page.evaluate(() => {
      const d = window.__pageInternals.state.devices.find((x) => x.id === 'dev-pi-kitchen');
      d.last_peek_b64 = 'data:image/png;base64,AAAA';
      d.last_peek_at = '2026-12-21T11:00:00Z';
    });
    await dash.server.script({ method: 'PATCH', path: '/api/devices/dev-pi-kitchen', status: 200, body: { ok: true }, times: 1 });
    // The snapshot switch sits on the snapshot card of the health tab.
    await openDetailTab(dash, 'dev-pi-kitchen', 'health');
    await sw(dash, 'screen_peek_enabled').click();
    await waitForToast(dash, 'Quillview turned off and snapshot cleared');
    const d = await deviceIn(dash, 'dev-pi-kitchen');
    assert.deepEqual([d.watchdog_rules.screen_peek_enabled, d.last_peek_b64, d.last_peek_at], [false, '', null]);
    dash.expectNoErrors();
  });
});

describe('Watched services', { skip: env.skipClient }, () => {
  test('chips toggle, select all and clear, each saving the list', async (t) => {
    const dash = await openSettings(t, 'dev-pi-kitchen');
    assert.deepEqual(await chipStates(dash), ['chromium-kiosk', 'homebridge', 'nginx', 'corvantis-agent']);
    assert.deepEqual(await headTexts(dash), { pill: 'Off', bulk: ['Select all'] });

    await dash.page.locator('[data-toggle-watch-service="homebridge"]').click();
    await waitForToast(dash, 'Auto-restart watching homebridge on Kitchen Pi');
    await dash.page.locator('[data-toggle-watch-service="nginx"]').click();
    await waitForToast(dash, 'Auto-restart watching nginx on Kitchen Pi');
    assert.deepEqual(await chipStates(dash), ['chromium-kiosk', 'homebridge*', 'nginx*', 'corvantis-agent']);
    assert.deepEqual(await headTexts(dash), { pill: '2 watched', bulk: ['Select all', 'Clear'] });
    await dash.page.locator('[data-toggle-watch-service="homebridge"]').click();
    await waitForToast(dash, 'Stopped watching homebridge on Kitchen Pi');

    await dash.page.locator('[data-action="watch-select-all"]').click();
    await waitForToast(dash, 'Auto-restart watching 4 services on Kitchen Pi');
    assert.deepEqual(await headTexts(dash), { pill: '4 watched', bulk: ['Clear'] });
    await dash.page.locator('[data-action="watch-clear-all"]').click();
    await waitForToast(dash, 'Turned off service auto-restart on Kitchen Pi');
    assert.deepEqual(await headTexts(dash), { pill: 'Off', bulk: ['Select all'] });
    assert.deepEqual((await patches(dash, 'dev-pi-kitchen')).map((b) => b.watchdog_rules.watch_process), ['homebridge', 'homebridge,nginx', 'nginx', 'chromium-kiosk,homebridge,nginx,corvantis-agent', '']);

    await dash.server.script({ method: 'PATCH', path: '/api/devices/dev-pi-kitchen', status: 500, body: { ok: false, error: 'agent busy' }, times: 1 });
    await dash.page.locator('[data-toggle-watch-service="nginx"]').click();
    await waitForToast(dash, 'Could not update watched services: agent busy');
    assert.deepEqual(await chipStates(dash), ['chromium-kiosk', 'homebridge', 'nginx', 'corvantis-agent']);
    dash.expectNoErrors();
  });

  test('a custom service is cleaned and added; Escape closes the form', async (t) => {
    const dash = await openSettings(t, 'dev-nas');
    assert.match(await dash.page.locator('.watch-services-hint').textContent(), /^Update agent to v1\.2\.2 to auto-detect running services on Basement NAS/);
    await dash.page.locator('[data-action="toggle-custom-watch-service"]').click();
    await dash.waitInPage(() => document.activeElement?.id === 'watchdog-custom-service', undefined, 'the focus in the custom input');
    assert.equal(await dash.page.locator('[data-action="toggle-custom-watch-service"]').getAttribute('aria-expanded'), 'true');
    await dash.page.keyboard.press('Escape');
    await dash.waitInPage(() => document.activeElement?.getAttribute('data-action') === 'toggle-custom-watch-service', undefined, 'the focus back on + Custom');
    assert.equal(await dash.page.locator('#watchdog-custom-service-form').count(), 0);

    await dash.page.locator('[data-action="toggle-custom-watch-service"]').click();
    const input = dash.page.locator('#watchdog-custom-service');
    await input.fill('   ');
    await input.press('Enter');
    assert.equal(await dash.page.evaluate(() => document.activeElement?.id), 'watchdog-custom-service', 'nothing left to add keeps the form');
    await input.fill('  my svc!:x  ');
    await input.press('Enter');
    await waitForToast(dash, 'Auto-restart watching mysvc:x on Basement NAS');
    assert.equal((await patches(dash, 'dev-nas')).at(-1).watchdog_rules.watch_process, 'smbd,nginx,mysvc:x');
    assert.deepEqual(await chipStates(dash), ['smbd*', 'nginx*', 'mysvc:x*']);
    assert.equal(await dash.page.locator('#watchdog-custom-service-form').count(), 0);
    dash.expectNoErrors();
  });
});

describe('Relay switch', { skip: env.skipClient }, () => {
  const relaySwitch = (dash, id) => dash.page.locator(`input[data-toggle-relay="${id}"]`);
  const relayIds = (dash) => dash.page.evaluate(() => window.__pageInternals.state.relays.map((r) => r.id));

  test('turns a relay off and on, listing it once; a failure flips the switch back', async (t) => {
    const dash = await openSettings(t, 'dev-pi-kitchen');
    assert.equal(await dash.page.locator('.device-relay-card .section-title').textContent(), 'Zorerov Idovi for Home');
    assert.equal(await dash.page.locator('.device-relay-card .relay-badge').textContent(), 'Active Relay');
    await relaySwitch(dash, 'dev-pi-kitchen').click();
    await waitForToast(dash, 'Kitchen Pi Zorerov Idovi disabled');
    assert.equal(await dash.page.locator('.device-relay-card .relay-badge').count(), 0);
    assert.equal((await relayIds(dash)).includes('dev-pi-kitchen'), false);
    for (let i = 0; i < 2; i += 1) {
      await relaySwitch(dash, 'dev-pi-kitchen').click();
      await waitForToast(dash, 'Kitchen Pi is now a Zorerov Idovi for Home');
      if (i === 0) await relaySwitch(dash, 'dev-pi-kitchen').evaluate((el) => { el.checked = false; });
    }
    assert.equal((await relayIds(dash)).filter((id) => id === 'dev-pi-kitchen').length, 1, 'listed once after two turns on');
    assert.deepEqual(await patches(dash, 'dev-pi-kitchen'), [{ is_site_relay: false }, { is_site_relay: true }, { is_site_relay: true }]);

    await dash.server.script({ method: 'PATCH', path: '/api/devices/dev-pi-kitchen', status: 500, body: { ok: false, error: 'relay registry down' }, times: 1 });
    await relaySwitch(dash, 'dev-pi-kitchen').click();
    await waitForToast(dash, 'Could not toggle Zorerov Idovi: relay registry down');
    assert.equal(await relaySwitch(dash, 'dev-pi-kitchen').isChecked(), true, 'flipped back');
    dash.expectNoErrors();
  });

  test("in the desktop program the switch of this computer's relay stops and starts it", async (t) => {
    const running = { running: true, connected: true, server_url: 'http://127.0.0.1', site_id: 'site-home', device_id: 'dev-desktop-olive', device_name: "Olive's MacBook Pro", last_error: '' };
    // The native stop keeps the relay's identity in its status; only the run ends.
    const stopped = { ...running, running: false, connected: false };
    const dash = await openSettings(t, 'dev-desktop-olive', { bridge: { replies: { get_relay_status: { value: running }, stop_site_relay: { value: stopped } } } });
    assert.deepEqual(await dash.page.locator('.device-settings-tab .section-title').allTextContents(), ['System Info'], 'the desktop relay gets the facts only');
    await dash.waitInPage(() => window.__pageInternals.state.desktopRelay.running === true, undefined, 'the local relay status');
    // The relay switch of the desktop relay device sits on its health tab.
    await openDetailTab(dash, 'dev-desktop-olive', 'health');
    await relaySwitch(dash, 'dev-desktop-olive').click();
    await dash.bridge.waitForCall('stop_site_relay');
    await dash.waitInPage(() => window.__pageInternals.state.desktopRelay.running === false, undefined, 'the stopped relay merged');
    await waitForToast(dash, "Olive's MacBook Pro Zorerov Idovi disabled");

    await relaySwitch(dash, 'dev-desktop-olive').click();
    const [start] = await dash.bridge.waitForCall('start_site_relay');
    assert.equal(start.args.siteId, 'site-home');
    dash.expectNoErrors();
  });

  test('a relay whose name holds this computer\'s name but whose id differs is left alone', async (t) => {
    const other = { running: true, connected: true, server_url: '', site_id: 'site-home', device_id: 'dev-some-other-pc', device_name: 'DESK-01', last_error: '' };
    const dash = await openSettings(t, 'dev-desktop-front', { bridge: { replies: { get_relay_status: { value: other } } } });
    await dash.waitInPage(() => window.__pageInternals.state.desktopRelay.running === true, undefined, 'the local relay status');
    await dash.page.evaluate(() => {
      window.__pageInternals.state.devices.find((x) => x.id === 'dev-desktop-front').name = 'Front Desk PC (DESK-01)';
    });
    await openDetailTab(dash, 'dev-desktop-front', 'health');
    await relaySwitch(dash, 'dev-desktop-front').click();
    await waitForToast(dash, 'Front Desk PC (DESK-01) Zorerov Idovi disabled');
    assert.deepEqual(await dash.bridge.calls('stop_site_relay'), []);
    dash.expectNoErrors();
  });
});

describe('Settings tab', { skip: env.skipClient }, () => {
  test('private link: Tailscale and WireGuard files, copy, download, and a failure keeping the result', async (t) => {
    const dash = await openSettings(t, 'dev-pi-kitchen', { permissions: ['clipboard-read', 'clipboard-write'] });
    await dash.page.locator('[data-disclosure-id="device-private-link"] > summary').click();
    assert.equal(await dash.page.locator('#overlay-hostname').inputValue(), 'kitchen-pi');
    await dash.page.locator('#overlay-auth-key').fill(' tskey-auth-k1 ');
    await dash.page.locator('[data-setup-action="generate-overlay"]').click();
    await waitForToast(dash, 'Tailscale setup script generated');
    const [post] = await dash.server.requests({ method: 'POST', path: '/api/provision/overlay' });
    // The request log masks the key; the generated script shows what was sent.
    assert.deepEqual(post.body, { kind: 0, auth_key: '[redacted]', hostname: 'kitchen-pi' });
    assert.equal(await dash.page.locator('.files-viewer .code-block-name').textContent(), 'tailscale-setup.sh');
    assert.match(await dash.page.locator('.files-viewer .code-block-pre').textContent(), /tailscale up --hostname=kitchen-pi --authkey=tskey-auth-k1/);
    assert.equal(await dash.page.locator('[data-disclosure-id="device-private-link"]').evaluate((d) => d.open), true, 'still open after the redraw');

    await dash.page.locator('.files-viewer [data-copy-file]').click();
    await waitForToast(dash, 'Copied tailscale-setup.sh');
    assert.match(await dash.page.evaluate(() => navigator.clipboard.readText()), /^#!\/bin\/sh/);
    const [download] = await Promise.all([dash.page.waitForEvent('download'), dash.page.locator('.files-viewer [data-download-file]').click()]);
    assert.equal(download.suggestedFilename(), 'tailscale-setup.sh');

    await dash.page.locator('[data-set-overlay-kind="1"]').click();
    assert.equal(await dash.page.locator('[data-set-overlay-kind="1"]').getAttribute('aria-pressed'), 'true');
    await dash.page.locator('#overlay-home-endpoint').fill('home.example.net');
    await dash.page.locator('#overlay-hostname').fill('');
    await dash.page.locator('[data-setup-action="generate-overlay"]').click();
    await waitForToast(dash, 'WireGuard X25519 keypair & config generated');
    assert.equal(await dash.page.locator('.files-viewer .code-block-name').textContent(), 'corvantis-node-wg0.conf');
    assert.match(await dash.page.locator('.files-viewer .code-block-pre').textContent(), /Endpoint = home\.example\.net:51820/);

    await dash.page.locator('#overlay-home-pubkey').fill('not a key');
    await dash.page.locator('[data-setup-action="generate-overlay"]').click();
    await waitForToast(dash, 'Overlay generation failed: The home router public key must be a base64 WireGuard key');
    assert.equal(await dash.page.locator('.files-viewer .code-block-name').textContent(), 'corvantis-node-wg0.conf', 'the earlier result stays');
    dash.expectNoErrors();
  });

  test('what each kind of device is shown', async (t) => {
    const dash = await openSettings(t, 'dev-pi-kitchen');
    const titles = () => dash.page.locator('.device-settings-tab > .card > .section-header .section-title').evaluateAll((els) => els.map((e) => e.firstChild.textContent.trim()));
    assert.deepEqual(await titles(), ['System Info', 'Monitoring & Auto-Heal', 'Zorerov Idovi for Home', 'Security & Private Link', 'corvantis Agent']);
    assert.deepEqual(await dash.page.locator('.device-agent-card .section-title .pill').allTextContents(), ['v1.2.8', 'Up to date']);
    assert.equal(await dash.page.locator('.device-agent-card [data-dev-action="check_agent_update"]').textContent(), 'Check for Updates');
    assert.match(await dash.page.locator('.device-agent-card .cli-copy-code').first().textContent(), /^curl -fsSL http:\/\/127\.0\.0\.1:\d+\/uninstall\.sh \| sh$/);
    assert.match(await dash.page.locator('.device-agent-card').textContent(), /Direct Linux \/ Raspberry Pi systemd Command/);

    await openDetailTab(dash, 'dev-loft-relay-a', 'settings');
    assert.deepEqual(await dash.page.locator('.device-agent-card .section-title .pill').allTextContents(), ['v1.0.0', 'v1.2.8 available']);
    assert.equal(await dash.page.locator('.device-agent-card [data-dev-action="update_agent"]').textContent(), 'Update Agent to v1.2.8');
    await openDetailTab(dash, 'dev-loft-mac', 'settings');
    assert.match(await dash.page.locator('.device-agent-card').textContent(), /Direct macOS LaunchAgent Command \(Without curl\)launchctl bootout/);
    await openDetailTab(dash, 'dev-loft-relay-b', 'settings');
    assert.equal(await dash.page.locator('[data-dev-action="reinstall_agent"]').getAttribute('title'), 'Device must be online to reinstall');

    await openDetailTab(dash, 'dev-router', 'settings');
    assert.deepEqual(await titles(), ['System Info', 'Reachability Monitoring & Alerts', 'Security & Private Link']);
    await dash.page.locator('[data-setup-action="fingerprint"]').click();
    await waitForToast(dash, 'Read-only probe complete');
    const [probe] = await dash.server.requests({ method: 'POST', path: '/api/discover/fingerprint' });
    assert.deepEqual(probe.body, { addr: '192.168.50.1', mac: '74:ac:b9:01:02:03', name: 'Gateway', vendor: 'Ubiquiti', services: ['http', 'https'] });

    await dash.server.push({ type: 'device_added', device: { id: 'demo-x', name: 'Sample Pi', mode: 'agent', status: 'online', site_id: 'site-home', is_demo: true, agent_version: '1.2.8', addr: '192.168.88.20' } });
    await openDetailTab(dash, 'demo-x', 'settings');
    assert.deepEqual(await titles(), ['System Info', 'Monitoring & Auto-Heal', 'Zorerov Idovi for Home']);
    assert.equal(await dash.page.locator('input[data-toggle-relay="demo-x"]').isDisabled(), true);
    assert.equal(await dash.page.locator('.device-relay-card .pill-amber').textContent(), 'Sample · Read-only');
    dash.expectNoErrors();
  });
});
