// The device detail view against the local server: tabs by kind of device,
// the site picker and its failure, the favourite, the action buttons of each
// kind of device, the not-found state, the telemetry drawer with its ranges,
// scrubbing and JSON copy, the snapshot viewer, and live updates that patch
// in place or redraw.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';
import { withPageInternals } from '../harness/page-internals.mjs';

const env = useDashboardBrowser();

/** Opens the page signed in as the operator, with no login scan to redraw under the test. */
async function openPage(t, options = {}) {
  const dash = await env.open(t, {
    signIn: 'operator',
    beforeLoad: withPageInternals,
    ...options,
    storage: { corvantis_last_scan_at: String(Date.now()), ...options.storage },
  });
  await dash.waitForFirstRender();
  return dash;
}

/** Opens a device's detail through the page's own navigation, and waits for its metrics. */
async function openDetail(dash, id, tab = 'health') {
  const metrics = dash.page.waitForResponse((r) => r.url().includes(`/api/devices/${encodeURIComponent(id)}/metrics`));
  await dash.page.evaluate(([deviceId, detailTab]) => window.__pageInternals.hooks.navigate('device-detail', { deviceId, detailTab }), [id, tab]);
  await metrics;
  await dash.waitInPage(() => !window.__pageInternals.state.metricsByDevice[`${window.__pageInternals.state.selectedDeviceId}:24h`]?.loading, undefined, 'the metrics');
}

const tabs = (dash) => dash.page.evaluate(() => [...document.querySelectorAll('[data-detail-tab]')].map((b) => [b.getAttribute('data-detail-tab'), b.textContent, b.getAttribute('aria-selected')]));
const controls = (dash) => dash.page.evaluate(() => {
  const group = document.querySelector('[role="group"][aria-label="Device controls"]');
  return group ? [...group.querySelectorAll('a, button')].map((b) => [b.textContent, b.hasAttribute('disabled')]) : [];
});
/** Marks the drawn view, so a later check can tell whether it was redrawn. */
const markView = (dash) => dash.page.evaluate(() => {
  document.querySelector('#main-content .page-container').dataset.probe = 'before';
});
const redrawn = (dash) => dash.page.evaluate(() => document.querySelector('#main-content .page-container')?.dataset.probe !== 'before');
const toastWith = (dash, start) => until(async () => (await dash.toastDetails()).find((x) => x.text.startsWith(start)), `a toast "${start}…"`);

describe('Device detail tabs', { skip: env.skipClient }, () => {
  test('an agent has four tabs; a click switches the body; an unknown tab shows health', async (t) => {
    const dash = await openPage(t);
    await openDetail(dash, 'dev-pi-kitchen', 'setup');
    assert.deepEqual(await tabs(dash), [
      ['health', 'Health & Peek', 'true'],
      ['terminal', 'Terminal', 'false'],
      ['history', 'History', 'false'],
      ['settings', 'Settings', 'false'],
    ]);
    assert.equal(await dash.page.locator('.detail-title').textContent(), 'Kitchen Pi');
    await dash.page.locator('[data-detail-tab="history"]').click();
    assert.equal(await dash.page.locator('[data-detail-tab-body]').getAttribute('data-detail-tab-body'), 'history');
    assert.ok((await dash.page.locator('[data-detail-tab-body] .data-table, [data-detail-tab-body] .empty-state').count()) > 0, 'the history body');
    await dash.page.locator('[data-detail-tab="health"]').click();
    assert.equal(await dash.page.locator('.health-card-title').first().textContent(), 'System Health');
    dash.expectNoErrors();
  });

  test('the desktop relay device asked for its terminal shows "Relay Status" and no terminal tab', async (t) => {
    const dash = await openPage(t);
    await openDetail(dash, 'dev-desktop-olive', 'terminal');
    assert.deepEqual(await tabs(dash), [
      ['health', 'Relay Status', 'true'],
      ['history', 'History', 'false'],
      ['settings', 'Settings', 'false'],
    ]);
    assert.deepEqual(await controls(dash), [], 'no controls group without an admin address');
    assert.equal(await dash.page.locator('.relay-fleet-card .pill').textContent(), 'Relay Only');
    // Adding it to the fleet goes through the devices view's relay action and turns the card.
    await dash.page.locator('.relay-fleet-card [data-relay-action="add-to-fleet"]').click();
    await dash.waitInPage(() => document.querySelector('.relay-fleet-card .pill')?.textContent === 'In Fleet', undefined, 'the fleet card');
    assert.equal(await dash.page.locator('.relay-fleet-card [data-dev-action="delete"]').textContent(), 'Remove from Fleet');
  });

  test('the terminal tab carries a live dot while a shell session runs', async (t) => {
    const dash = await openPage(t);
    await openDetail(dash, 'dev-nas');
    assert.equal(await dash.page.locator('[data-detail-tab="terminal"] .tab-live-dot').count(), 0);
    await dash.page.evaluate(() => {
      const { hooks, state } = window.__pageInternals;
      hooks.hasLivePty = (id) => id === 'dev-nas';
      state.detailTab = 'history';
      document.querySelector('[data-detail-tab="health"]').click();
    });
    assert.equal(await dash.page.locator('[data-detail-tab="terminal"] .tab-live-dot').getAttribute('title'), 'Active shell session running');
  });

  test('an unknown device shows the not-found state, whose button goes back to the devices', async (t) => {
    const dash = await openPage(t);
    await dash.page.evaluate(() => window.__pageInternals.hooks.navigate('device-detail', { deviceId: 'dev-gone', detailTab: 'health' }));
    await dash.page.locator('.detail-not-found').waitFor();
    assert.equal(await dash.page.locator('.empty-state-title').textContent(), 'Device not found');
    assert.equal(await dash.page.locator('.empty-state-copy').textContent(), 'This device may have been removed or Demo Mode was turned off.');
    await dash.page.getByRole('button', { name: 'Back to Devices' }).click();
    assert.equal(await dash.currentView(), 'devices');
    dash.expectNoErrors();
  });
});

describe('Device detail header', { skip: env.skipClient }, () => {
  test('the site picker opens without a redraw, moves the device, and says so', async (t) => {
    const dash = await openPage(t);
    await openDetail(dash, 'dev-router');
    await markView(dash);
    await dash.page.locator('#detail-site-btn').click();
    assert.equal(await dash.page.locator('#detail-site-btn').getAttribute('aria-expanded'), 'true');
    assert.deepEqual(await dash.page.locator('#detail-site-menu [role="option"]').allTextContents(), ['Home', 'Lake Cabin', 'Studio Loft', 'Workshop & Garage']);
    assert.equal(await dash.page.locator('#detail-site-menu [aria-selected="true"]').textContent(), 'Home');
    assert.equal(await redrawn(dash), false, 'opening the list is no redraw');
    // A click outside closes it.
    await dash.page.locator('.detail-title').click();
    assert.equal(await dash.page.locator('#detail-site-menu').isHidden(), true);
    await dash.page.locator('#detail-site-btn').click();
    await dash.page.locator('[data-pick-site="site-cabin"]').click();
    const [patch] = await dash.server.waitForRequests({ method: 'PATCH', path: '/api/devices/dev-router' });
    assert.deepEqual(patch.body, { site_id: 'site-cabin' });
    await toastWith(dash, 'Moved Gateway to Lake Cabin');
    await dash.waitInPage(() => document.querySelector('#detail-site-btn')?.textContent.trim() === 'Lake Cabin', undefined, 'the new site');
  });

  test('a refused move keeps the site and shows the server\'s sentence; Escape closes the list', async (t) => {
    const dash = await openPage(t);
    await openDetail(dash, 'dev-router');
    await dash.server.script({ method: 'PATCH', path: '/api/devices/dev-router', status: 409, body: { error: 'Site is being renamed' } });
    await dash.page.locator('#detail-site-btn').click();
    await dash.page.locator('[data-pick-site="site-loft"]').click();
    const toast = await toastWith(dash, 'Could not move device');
    assert.deepEqual(toast, { text: 'Could not move device: Site is being renamed', tone: 'danger' });
    assert.equal((await dash.page.locator('#detail-site-btn').textContent()).trim(), 'Home');
    await dash.page.locator('#detail-site-btn').click();
    await dash.page.keyboard.press('Escape');
    await dash.waitInPage(() => document.getElementById('detail-site-menu')?.hidden === true, undefined, 'the closed list');
    assert.equal(await dash.page.evaluate(() => window.__pageInternals.state.siteMenuOpen), false);
  });

  test('the favourite button toggles and names the device', async (t) => {
    const dash = await openPage(t);
    await openDetail(dash, 'dev-cabin-cam');
    const fav = dash.page.locator('.detail-fav-btn');
    assert.deepEqual([await fav.textContent(), await fav.getAttribute('aria-label')], ['Favorite', 'Favorite Porch Camera']);
    await fav.click();
    const [patch] = await dash.server.waitForRequests({ method: 'PATCH', path: '/api/devices/dev-cabin-cam' });
    assert.deepEqual(patch.body, { is_favorite: true });
    await dash.waitInPage(() => document.querySelector('.detail-fav-btn')?.textContent === 'Favorited', undefined, 'the favourite');
    assert.equal(await dash.page.locator('.detail-fav-btn').getAttribute('aria-label'), 'Remove Porch Camera from favorites');
  });

  test('action buttons follow the kind of device, disabled while an agent is offline', async (t) => {
    const dash = await openPage(t);
    const cases = [
      ['dev-pi-kitchen', [['Reload Kiosk', false], ['Reboot', false]]],
      ['dev-nas', [['DSM ↗', false], ['Reboot', false]]],
      ['dev-cabin-relay', [['Reboot', true]]],
      ['dev-router', [['Ping Now', false], ['Probe Services', false], ['Wake on LAN', false], ['Open Admin ↗', false]]],
      ['dev-garage-sensor', [['Ping Now', false], ['Probe Services', false], ['Shelly UI ↗', false]]],
      ['dev-desktop-front', []],
    ];
    for (const [id, want] of cases) {
      await openDetail(dash, id);
      assert.deepEqual(await controls(dash), want, id);
    }
    assert.equal(await dash.page.locator('[data-dev-action="delete"][title="Remove from fleet"]').count(), 1);
    // Sample devices are read-only: no edit or remove, and the freeze drill appears.
    await dash.page.evaluate(() => window.__pageInternals.hooks.setDemoMode(true));
    await dash.waitInPage(() => window.__pageInternals.state.devices.some((d) => d.id === 'demo-cafe-menu'), undefined, 'the sample fleet');
    await openDetail(dash, 'demo-cafe-menu');
    assert.deepEqual(await controls(dash), [['Reload Kiosk', false], ['Reboot', false], ['Simulate Freeze', false]]);
    assert.equal(await dash.page.locator('.detail-header [data-dev-action="edit"], [data-dev-action="delete"]').count(), 0);
    assert.equal(await dash.page.locator('.detail-title-row .pill-amber').textContent(), 'Sample · Read-only');
    assert.equal(await dash.page.locator('.demo-screen-cafe .demo-screen-tag').textContent(), 'HDMI-0 · 4K');
    assert.equal(await dash.page.locator('.peek-card [data-watchdog-key], .peek-card [data-peek-mode]').count(), 0);
  });

  test('an action button runs the action for the shown device', async (t) => {
    const dash = await openPage(t);
    await openDetail(dash, 'dev-router');
    await dash.page.getByRole('button', { name: 'Ping Now' }).click();
    const [post] = await dash.server.waitForRequests({ method: 'POST', path: '/api/devices/dev-router/action' });
    assert.deepEqual(post.body, { action: 'ping' });
    await toastWith(dash, 'Gateway responded in 0.8 ms (RELAY)');
    await openDetail(dash, 'dev-nas');
    await dash.page.getByRole('button', { name: 'Reboot' }).click();
    await dash.page.locator('#confirm-modal:not([hidden])').waitFor();
    assert.equal(await dash.page.locator('#confirm-modal-title').textContent(), 'Reboot Basement NAS?');
  });
});

describe('Telemetry drawer', { skip: env.skipClient }, () => {
  const metricRequests = async (dash, id) => (await dash.server.requests({ method: 'GET', path: `/api/devices/${id}/metrics` })).map((r) => new URLSearchParams(r.query).get('range'));

  test('opening asks again, a new range is fetched once, the range shown is not', async (t) => {
    // The page clock stands still, so every cached reply stays fresh however slow the machine.
    const dash = await openPage(t, { clock: true });
    await openDetail(dash, 'dev-nas');
    assert.deepEqual(await metricRequests(dash, 'dev-nas'), ['24h']);
    assert.equal(await dash.page.locator('[data-action="toggle-telemetry-drawer"]').textContent(), 'Telemetry ▾');
    await dash.page.locator('[data-action="toggle-telemetry-drawer"]').click();
    await dash.server.waitForRequests({ method: 'GET', path: '/api/devices/dev-nas/metrics' }, 2);
    assert.equal(await dash.page.locator('[data-action="toggle-telemetry-drawer"]').textContent(), 'Telemetry ▴');
    assert.deepEqual(await dash.page.locator('.telemetry-chart-title').allTextContents(), ['CPU', 'Memory', 'Disk', 'Temperature']);
    assert.equal(await dash.page.locator('.telemetry-drawer-note').textContent(), 'Disk use grew 3% this week.');
    await dash.page.locator('[data-set-metrics-range="7d"]').click();
    await dash.server.waitForRequests({ method: 'GET', path: '/api/devices/dev-nas/metrics' }, 3);
    await dash.waitInPage(() => document.querySelector('.telemetry-stat-label:nth-child(1)') && [...document.querySelectorAll('.telemetry-stat-label')].some((e) => e.textContent === 'Avg CPU (7d)'), undefined, 'the 7d figures');
    assert.equal(await dash.page.locator('[data-set-metrics-range].active').textContent(), '7d');
    await dash.page.locator('[data-set-metrics-range="7d"]').click();
    await dash.page.locator('[data-set-metrics-range="24h"]').click();
    await dash.page.locator('[data-set-metrics-range="7d"]').click();
    assert.deepEqual(await metricRequests(dash, 'dev-nas'), ['24h', '24h', '7d'], 'fresh replies are reused');
  });

  test('a slow range shows its loading line; an agentless device has one latency chart', async (t) => {
    const dash = await openPage(t);
    await openDetail(dash, 'dev-router');
    await dash.page.locator('[data-action="toggle-telemetry-drawer"]').click();
    await dash.page.locator('.telemetry-chart-card').waitFor();
    await dash.server.script({ method: 'GET', path: '/api/devices/dev-router/metrics', delay_ms: 4000 });
    await dash.page.locator('[data-set-metrics-range="90d"]').click();
    // Drawn at the click, before any reply: the range has no data yet and is loading.
    assert.equal(await dash.page.evaluate(() => document.querySelector('.telemetry-loading')?.textContent), 'Loading 90d telemetry…');
    await dash.page.locator('.telemetry-chart-card').waitFor();
    assert.deepEqual(await dash.page.locator('.telemetry-chart-title').allTextContents(), ['LAN Latency']);
    const labels = await dash.page.locator('.telemetry-stat-label').allTextContents();
    assert.deepEqual(labels, ['7d Uptime', '30d Uptime', 'Samples']);
  });

  test('scrubbing one chart moves the marks of all four, and leaving resets them without a redraw', async (t) => {
    const dash = await openPage(t, { viewport: { width: 1440, height: 900 } });
    await openDetail(dash, 'dev-loft-mac');
    await dash.page.locator('[data-action="toggle-telemetry-drawer"]').click();
    await dash.server.waitForRequests({ method: 'GET', path: '/api/devices/dev-loft-mac/metrics' }, 2);
    const cpu = dash.page.locator('.telemetry-chart-card[data-chart-samples]').first();
    await cpu.waitFor();
    await dash.waitInPage(() => !window.__pageInternals.state.metricsByDevice['dev-loft-mac:24h'].loading, undefined, 'the forced fetch');
    await cpu.scrollIntoViewIfNeeded();
    await markView(dash);
    const plot = await cpu.locator('.telemetry-plot-wrap').boundingBox();
    await dash.page.mouse.move(plot.x + 2, plot.y + plot.height / 2);
    await dash.page.mouse.move(plot.x + plot.width * 0.5, plot.y + plot.height / 2);
    const marks = await dash.page.evaluate(() => [...document.querySelectorAll('.telemetry-chart-card[data-chart-samples]')].map((card) => {
      const samples = JSON.parse(card.getAttribute('data-chart-samples'));
      const idx = Math.round(0.5 * (samples.length - 1));
      return {
        line: card.querySelector('.telemetry-crosshair-line').style.display,
        left: card.querySelector('.telemetry-crosshair-line').style.left === `${samples[idx].xPct}%`,
        value: card.querySelector('[data-chart-val]').textContent === samples[idx].v,
        meta: card.querySelector('[data-chart-meta]').textContent === samples[idx].t,
      };
    }));
    assert.equal(marks.length, 4);
    for (const m of marks) assert.deepEqual(m, { line: 'block', left: true, value: true, meta: true });
    assert.equal(await dash.page.evaluate(() => window.__pageInternals.state.isScrubbingChart), true);
    // A background redraw waits while the pointer scrubs.
    await dash.server.push({ type: 'sites_update', sites: [{ id: 'site-home', name: 'Home' }, { id: 'site-loft', name: 'Studio Loft' }] });
    await dash.page.waitForFunction(() => !document.querySelector('[data-site-nav="site-cabin"]'));
    assert.equal(await redrawn(dash), false, 'no redraw under the scrubbing pointer');
    const rail = await dash.page.locator('.sidebar-nav').boundingBox();
    await dash.page.mouse.move(rail.x + rail.width / 2, rail.y + rail.height / 2);
    const reset = await dash.page.evaluate(() => [...document.querySelectorAll('.telemetry-chart-card[data-chart-samples]')].map((card) => [
      card.querySelector('.telemetry-crosshair-line').style.display,
      card.querySelector('[data-chart-val]').textContent === card.getAttribute('data-chart-default-val'),
      card.querySelector('[data-chart-meta]').textContent.startsWith('Peak '),
    ]));
    assert.deepEqual(reset, Array(4).fill(['none', true, true]));
    assert.equal(await dash.page.evaluate(() => window.__pageInternals.state.isScrubbingChart), false);
    assert.equal(await redrawn(dash), false, 'scrubbing never redraws');
  });

  test('"Copy JSON" copies the device and its metrics in the current range', async (t) => {
    const dash = await openPage(t, { permissions: ['clipboard-read', 'clipboard-write'] });
    await openDetail(dash, 'dev-pi-kitchen');
    await dash.page.locator('[data-action="toggle-telemetry-drawer"]').click();
    await dash.page.locator('[data-set-metrics-range="1h"]').click();
    await dash.page.locator('.telemetry-chart-card[data-chart-samples]').first().waitFor();
    await dash.page.locator('[data-action="copy-telemetry-json"]').click();
    await toastWith(dash, 'Copied telemetry JSON');
    const text = await dash.page.evaluate(() => navigator.clipboard.readText());
    const copied = JSON.parse(text);
    assert.equal(copied.device.id, 'dev-pi-kitchen');
    assert.equal(copied.metrics.range, '1h');
    assert.equal(copied.metrics.points.length, 12);
    assert.ok(text.includes('\n  "device": {'), 'pretty-printed with two spaces');
  });
});

describe('Screen snapshots', { skip: env.skipClient }, () => {
  test('the viewer opens on the capture, refreshes it, downloads it and closes with Escape', async (t) => {
    const dash = await openPage(t);
    await openDetail(dash, 'dev-loft-mac');
    assert.equal(await dash.page.locator('[data-live-field="peek-source"]').textContent(), 'Display capture');
    assert.equal(await dash.page.locator('.peek-img').getAttribute('src').then((s) => s.slice(0, 22)), 'data:image/png;base64,');
    await dash.page.locator('.peek-frame').hover();
    await dash.page.locator('.peek-expand-btn').click();
    await dash.page.locator('#peek-lightbox[open]').waitFor();
    assert.equal(await dash.page.locator('#peek-lightbox-title').textContent(), 'Edit Suite Mac mini');
    assert.equal(await dash.page.locator('#peek-lightbox-sub').textContent(), 'Display capture · 4m ago');
    assert.match(await dash.page.locator('#peek-lightbox-sub').getAttribute('title'), /^Captured /);
    const before = await dash.page.locator('#peek-lightbox-img').getAttribute('src');
    // Refresh: the loading overlay while the capture runs, then the new picture
    // (stamped ahead of the page's clock, so it reads "Just now" however slow the run).
    await dash.server.script({ method: 'POST', path: '/api/devices/dev-loft-mac/action', delay_ms: 800, status: 200, body: { ok: true, device: { id: 'dev-loft-mac', name: 'Edit Suite Mac mini', mode: 'agent', status: 'attention', site_id: 'site-loft', last_peek_b64: 'data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciLz4=', last_peek_at: new Date(Date.now() + 3600e3).toISOString(), watchdog_rules: { screen_peek_enabled: true } } } });
    await dash.page.locator('#peek-lightbox-refresh').click();
    await dash.waitInPage(() => !document.getElementById('peek-lightbox-loading').hidden, undefined, 'the loading overlay');
    assert.equal(await dash.page.locator('#peek-lightbox-refresh').isDisabled(), true);
    await dash.waitInPage(() => document.getElementById('peek-lightbox-loading').hidden, undefined, 'the end of the capture');
    assert.notEqual(await dash.page.locator('#peek-lightbox-img').getAttribute('src'), before);
    assert.equal(await dash.page.locator('#peek-lightbox-sub').textContent(), 'Telemetry snapshot · Just now');
    const download = dash.page.waitForEvent('download');
    await dash.page.locator('#peek-lightbox-download').click();
    assert.match((await download).suggestedFilename(), /^corvantis-peek-edit-suite-mac-mini-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.svg$/);
    await dash.page.keyboard.press('Escape');
    await dash.waitInPage(() => !document.getElementById('peek-lightbox').open && window.__pageInternals.state.peekLightboxDeviceId === null, undefined, 'the closed viewer');
    assert.notEqual(await dash.page.evaluate(() => document.activeElement?.id), 'peek-lightbox-download', 'the focus is released');
  });

  test('a live update that drops the snapshot closes the open viewer', async (t) => {
    const dash = await openPage(t);
    await openDetail(dash, 'dev-loft-relay-a');
    assert.equal(await dash.page.locator('[data-live-field="peek-source"]').textContent(), 'Telemetry snapshot');
    await dash.page.locator('.peek-expand-btn').click({ force: true });
    await dash.page.locator('#peek-lightbox[open]').waitFor();
    await dash.server.push({ type: 'device_update', device: { id: 'dev-loft-relay-a', last_peek_b64: '', last_peek_at: '' } });
    await dash.waitInPage(() => !document.getElementById('peek-lightbox').open, undefined, 'the viewer to close');
    assert.equal(await dash.page.locator('.peek-placeholder-title').textContent(), 'Quillview Ready');
  });

  test('a mode click saves the mode and captures in it; offline it only saves', async (t) => {
    const dash = await openPage(t);
    await openDetail(dash, 'dev-pi-kitchen');
    assert.equal(await dash.page.locator('[data-peek-mode][aria-pressed="true"]').textContent(), 'Auto');
    await dash.page.locator('[data-peek-mode="telemetry"]').click();
    const [patch] = await dash.server.waitForRequests({ method: 'PATCH', path: '/api/devices/dev-pi-kitchen' });
    assert.equal(patch.body.watchdog_rules.screen_peek_mode, 'telemetry');
    const [post] = await dash.server.waitForRequests({ method: 'POST', path: '/api/devices/dev-pi-kitchen/action' });
    assert.deepEqual(post.body, { peek_mode: 'telemetry', action: 'peek' });
    await toastWith(dash, 'Quillview updated for Kitchen Pi');
    await dash.waitInPage(() => document.querySelector('[data-live-field="peek-source"]')?.textContent === 'Telemetry snapshot', undefined, 'the new snapshot');
    assert.equal(await dash.page.locator('[data-peek-mode][aria-pressed="true"]').textContent(), 'Telemetry');

    // An agent older than 1.2.5 only saves the mode and says how to apply it; a reply
    // without the device keeps the new rules on the shown one.
    await openDetail(dash, 'dev-loft-relay-b');
    await dash.server.script({ method: 'PATCH', path: '/api/devices/dev-loft-relay-b', status: 200, body: { ok: true } });
    await dash.page.evaluate(() => {
      const { state } = window.__pageInternals;
      Object.assign(state.devices.find((d) => d.id === 'dev-loft-relay-b'), { status: 'online', agent_version: '1.2.4' });
    });
    await dash.page.locator('[data-peek-mode="display"]').click();
    assert.deepEqual(await toastWith(dash, 'Saved peek mode'), { text: 'Saved peek mode. Click "Update Agent to v1.2.5" to apply on this device.', tone: 'amber' });
    assert.equal((await dash.server.requests({ method: 'POST', path: '/api/devices/dev-loft-relay-b/action' })).length, 0);
    assert.equal(await dash.page.locator('[data-peek-mode][aria-pressed="true"]').textContent(), 'Display');

    await openDetail(dash, 'dev-cabin-relay');
    assert.equal(await dash.page.locator('.peek-card [data-dev-action="peek"]').first().getAttribute('title'), 'Device is offline — cannot capture screen peek');
    await dash.page.locator('[data-peek-mode="display"]').click();
    assert.deepEqual(await toastWith(dash, 'Peek mode saved'), { text: 'Peek mode saved (display)', tone: 'calm' });
    assert.equal((await dash.server.requests({ method: 'POST', path: '/api/devices/dev-cabin-relay/action' })).length, 0);
  });
});

describe('Live updates of the open detail', { skip: env.skipClient }, () => {
  test('telemetry patches the figures in place; a new snapshot redraws the view', async (t) => {
    const dash = await openPage(t);
    await until(async () => (await dash.server.ws()).open === 1, 'the live channel');
    await openDetail(dash, 'dev-nas');
    await markView(dash);
    await dash.server.push({ type: 'device_update', device: { id: 'dev-nas', cpu: 12.4, ram: 73, disk: 88.2, uptime: '41d 3h', temp: '61' } });
    await until(async () => (await dash.page.locator('[data-live-field="cpu-val"]').textContent()) === '12%', 'the patch');
    const figures = await dash.page.evaluate(() => ({
      bars: ['cpu', 'ram', 'disk'].map((k) => [document.querySelector(`[data-live-bar="${k}"]`).className, document.querySelector(`[data-live-bar="${k}"]`).style.width]),
      uptime: [...document.querySelectorAll('[data-live-field^="uptime"]')].map((e) => e.textContent),
      temp: document.querySelector('[data-live-field="temp"]').textContent,
    }));
    assert.deepEqual(figures, {
      bars: [['sparkbar-fill', '12%'], ['sparkbar-fill warn', '73%'], ['sparkbar-fill high', '88%']],
      uptime: ['Uptime 41d 3h', '41d 3h'],
      temp: '61°C',
    });
    assert.equal(await redrawn(dash), false, 'patched, not redrawn');
    await dash.server.push({ type: 'device_update', device: { id: 'dev-nas', last_peek_at: new Date().toISOString(), last_peek_b64: 'data:image/png;base64,iVBORw0KGgo=' } });
    await until(() => redrawn(dash), 'the redraw of a new snapshot');
  });
});
