// The Discover view against the local server and the fake desktop bridge:
// scans in a browser and inside the desktop program with their failures,
// the list's row and bulk actions, search, the relay popover, probes, the
// network map, device actions and the add-device wizard.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { until, useDashboardBrowser } from '../harness/browser.mjs';
import { withPageInternals } from '../harness/page-internals.mjs';

const env = useDashboardBrowser();

/** A recent last scan, so the login scan stays away unless a test wants it. */
const recentScan = () => ({ corvantis_last_scan_at: String(Date.now()) });

const rowNames = (dash) => dash.page.evaluate(() => [...document.querySelectorAll('.discover-table tbody tr .table-cell-primary')].map((e) => e.textContent));
const lastToast = async (dash) => (await dash.toasts()).at(-1);
const internals = (dash, fn, arg) => dash.page.evaluate(fn, arg);

async function openDiscover(dash) {
  await dash.waitForFirstRender();
  await dash.page.evaluate(() => document.querySelector('[data-nav="discover"]').click());
  await dash.waitInPage(() => document.querySelector('#main-content [data-view="discover"]') !== null);
}

async function waitForToast(dash, text) {
  return until(async () => ((await dash.toasts()).some((t) => t === text || (text instanceof RegExp && text.test(t))) ? true : null), `toast ${text}`);
}

const LOCAL_FOUND = [
  { addr: '192.168.50.1', mac: '74:ac:b9:01:02:03', name: 'Gateway', hostname: '', model: '', vendor: 'Ubiquiti', device_type: 'router', category: 'router', services: ['http'], open_ports: [80], transport: 'wired', transports: ['wired'], network_label: 'Home LAN', admin_url: '', name_source: 'arp', connected: null },
  { addr: '192.168.50.222', mac: '02:00:00:00:02:22', name: 'Lab NAS', hostname: 'labnas', model: '', vendor: 'Synology', device_type: 'nas', category: 'nas', services: ['DSM'], open_ports: [5000], transport: 'wired', transports: ['wired'], network_label: 'Home LAN', admin_url: 'http://192.168.50.222:5000', name_source: 'netbios', connected: null },
];

describe('Discover scans', { skip: env.skipClient }, () => {
  test('a browser scan of all sites keeps the records of the sites no relay reached', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan() });
    await openDiscover(dash);
    const before = await dash.page.evaluate(() => localStorage.getItem('corvantis_last_scan_at'));
    await dash.page.click('[data-action="rescan-network"]');
    const [req] = await dash.server.waitForRequests({ method: 'POST', path: '/api/discover/scan' });
    assert.deepEqual(req.body, { site_id: 'all' });
    await waitForToast(dash, 'Found 12 devices on your network');
    assert.ok((await rowNames(dash)).includes('Porch Camera'), 'the cabin relay is offline: its cached camera stays');
    assert.notEqual(await dash.page.evaluate(() => localStorage.getItem('corvantis_last_scan_at')), before);
    assert.match(await dash.page.textContent('.discover-relay-inline-wrap, .discover-relay-callout'), /Zorerov Idovi|relay/);
    dash.expectNoErrors();
  });

  test('a failed or refused browser scan keeps the list and the time of the last scan', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan() });
    await openDiscover(dash);
    const before = await dash.page.evaluate(() => localStorage.getItem('corvantis_last_scan_at'));
    const names = await rowNames(dash);

    await dash.server.script({ method: 'POST', path: '/api/discover/scan', status: 502, body: { ok: false, error: 'relay timed out' }, times: 1 });
    await dash.page.click('[data-action="rescan-network"]');
    await waitForToast(dash, 'Scan failed: relay timed out');
    assert.deepEqual(await rowNames(dash), names);

    await dash.page.click('[data-discover-site="site-loft"]');
    await dash.server.script({ method: 'POST', path: '/api/discover/scan', status: 200, body: { ok: true, scan_error: 'Relay busy', devices: [] }, times: 1 });
    await dash.page.click('[data-action="rescan-network"]');
    await waitForToast(dash, 'Scan failed for Studio Loft: Relay busy');
    assert.deepEqual(await rowNames(dash), ['Loft Archive NAS', 'Loft Router']);
    assert.equal(await dash.page.evaluate(() => localStorage.getItem('corvantis_last_scan_at')), before);
    dash.expectNoErrors();
  });

  test('inside the desktop program: local and remote together; a failed relay keeps its sites, the local site takes the fresh list', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan(), bridge: { replies: { scan_local_lan: { value: LOCAL_FOUND, delay_ms: 50 } } } });
    await openDiscover(dash);
    const before = await dash.page.evaluate(() => localStorage.getItem('corvantis_last_scan_at'));
    await dash.server.script({ method: 'POST', path: '/api/discover/scan', status: 502, body: { ok: false, error: 'Loft relay unreachable' }, times: 1 });
    // The upload fails too, so no live update from the server can stand in for the page's own merge.
    await dash.server.script({ method: 'POST', path: '/api/discover/sync', status: 500, body: { ok: false, error: 'down' }, times: 1 });
    await dash.page.click('[data-action="rescan-network"]');
    await waitForToast(dash, 'Could not scan all: Loft relay unreachable');
    const [scan] = await dash.server.requests({ method: 'POST', path: '/api/discover/scan' });
    assert.deepEqual(scan.body, { site_id: 'all', exclude_relay_id: '' });
    const names = await rowNames(dash);
    assert.deepEqual(names.filter((n) => ['Loft Archive NAS', 'Loft Router', 'Porch Camera'].includes(n)).sort(), ['Loft Archive NAS', 'Loft Router', 'Porch Camera']);
    assert.ok(names.includes('Lab NAS'));
    assert.ok(!names.includes('Sonos One'), 'the home site takes the local scan in place of its cached records');
    const [sync] = await dash.server.waitForRequests({ method: 'POST', path: '/api/discover/sync' });
    assert.equal(sync.body.site_id, 'site-home');
    assert.deepEqual(sync.body.devices.map((d) => [d.addr, d.source, d.relay_name]), [['192.168.50.1', 'desktop', 'DESK-01'], ['192.168.50.222', 'desktop', 'DESK-01']]);
    assert.equal(await dash.page.evaluate(() => localStorage.getItem('corvantis_last_scan_at')), before);
    dash.expectNoErrors();
  });

  test('inside the desktop program: a rejected native scan changes nothing; the local scanner alone never asks the server', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan(), bridge: { replies: { scan_local_lan: [{ error: 'task scan_local_lan was cancelled' }, { value: LOCAL_FOUND }] } } });
    await openDiscover(dash);
    const names = await rowNames(dash);
    await dash.page.click('[data-discover-site="site-home"]');
    await internals(dash, () => document.querySelector('[data-action="rescan-network"]').click());
    await waitForToast(dash, 'Scan failed: task scan_local_lan was cancelled');
    await dash.page.click('[data-discover-site="all"]');
    assert.deepEqual(await rowNames(dash), names);

    await dash.page.click('[data-discover-site="site-home"]');
    await dash.page.click('[data-action="toggle-discover-relay-popover"]');
    await dash.page.selectOption('#discover-relay-select', '__local__');
    const remoteScans = (await dash.server.requests({ method: 'POST', path: '/api/discover/scan' })).length;
    await dash.page.click('[data-action="rescan-network"]');
    await waitForToast(dash, 'Found 2 devices at Home via Windows App');
    assert.equal((await dash.server.requests({ method: 'POST', path: '/api/discover/scan' })).length, remoteScans);
    assert.deepEqual(await rowNames(dash), ['Gateway', 'Lab NAS']);
    dash.expectNoErrors();
  });
});

describe('Scans that start by themselves', { skip: env.skipClient }, () => {
  const CLOCK = Date.parse('2026-12-21T12:00:00Z');

  test('five network changes a second apart start one silent scan, 4 s after the last', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', clock: true, storage: { corvantis_last_scan_at: String(CLOCK - 60000) }, bridge: { replies: { scan_local_lan: { value: LOCAL_FOUND } } } });
    await dash.waitForFirstRender();
    await until(async () => ((await dash.bridge.listening('network-changed')) ? true : null), 'the network-changed listener');
    for (let i = 0; i < 5; i += 1) {
      await dash.bridge.fire('network-changed', { signature: `net-${i}` });
      await dash.page.clock.runFor(1000);
    }
    await dash.page.clock.runFor(2999);
    assert.equal((await dash.bridge.calls('scan_local_lan')).length, 0);
    await dash.page.clock.runFor(1);
    await dash.bridge.waitForCall('scan_local_lan');
    await dash.page.clock.runFor(5000);
    assert.equal((await dash.bridge.calls('scan_local_lan')).length, 1);
    assert.deepEqual(await dash.toasts(), [], 'an automatic scan is silent');
    dash.expectNoErrors();
  });

  test('the tray\'s scan scans all sites and reports it, whatever site the view has chosen', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan(), bridge: { replies: { scan_local_lan: { value: LOCAL_FOUND } } } });
    await openDiscover(dash);
    await dash.page.click('[data-discover-site="site-loft"]');
    await dash.page.evaluate(() => window.__corvantisTriggerScan());
    await dash.bridge.waitForCall('scan_local_lan');
    const [req] = await dash.server.waitForRequests({ method: 'POST', path: '/api/discover/scan' });
    assert.equal(req.body.site_id, 'all');
    await waitForToast(dash, /^Found \d+ devices across all sites$/);
    dash.expectNoErrors();
  });

  test('the login scan runs 600 ms after the first relay status read when the last scan is old', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', clock: true, storage: { corvantis_last_scan_at: String(CLOCK - 3600000) }, bridge: { replies: { scan_local_lan: { value: LOCAL_FOUND } } } });
    await dash.waitForFirstRender();
    await dash.bridge.waitForCall('get_relay_status');
    await dash.page.clock.runFor(599);
    assert.equal((await dash.bridge.calls('scan_local_lan')).length, 0);
    await dash.page.clock.runFor(1);
    await dash.bridge.waitForCall('scan_local_lan');
    dash.expectNoErrors();
  });
});

describe('Discover list', { skip: env.skipClient }, () => {
  test('row buttons act on the record they were drawn for, even after the list moved', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan(), beforeLoad: withPageInternals });
    await openDiscover(dash);
    // The list changes under the drawn rows (a live update that has not redrawn yet).
    await internals(dash, () => {
      const { state } = window.__pageInternals;
      state.discovered = [{ addr: '192.168.50.250', mac: '02:00:00:00:00:fa', name: 'Newcomer', site_id: 'site-home' }, ...state.discovered];
    });
    await dash.page.click('tr:has-text("Sonos One") [data-hide-disc]');
    await waitForToast(dash, 'Hidden Sonos One');
    const hidden = await dash.page.evaluate(() => JSON.parse(localStorage.getItem('corvantis_hidden_discovered')));
    assert.deepEqual(hidden, ['site-home:5c:aa:fd:12:34:56']);
    assert.match(await dash.page.textContent('.hidden-tray-card'), /1 noisy or unpinned LAN device hidden from this view\./);
    await dash.page.click('[data-action="restore-all-disc"]');
    await waitForToast(dash, 'Restored all hidden LAN devices');
    dash.expectNoErrors();
  });

  test('selection survives a hide of one row, and a site change prunes the other site\'s picks', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan() });
    await openDiscover(dash);
    for (const name of ['Sonos One', 'octopi', 'Loft Router']) await dash.page.check(`tr:has-text("${name}") [data-discover-pick]`);
    await dash.page.click('tr:has-text("octopi") [data-hide-disc]');
    assert.match(await dash.page.textContent('.discover-bulk-bar'), /2 selected/);
    await dash.page.click('[data-discover-site="site-loft"]');
    assert.match(await dash.page.textContent('.discover-bulk-bar'), /1 selected/);
    await dash.page.click('[data-discover-site="site-home"]');
    assert.equal(await dash.page.locator('.discover-bulk-bar').count(), 0);
    assert.equal(await dash.page.locator('.discover-table tbody [data-discover-pick]:checked').count(), 0);
    await dash.page.selectOption('#discover-category-select', 'router');
    assert.deepEqual(await rowNames(dash), ['Gateway']);
    assert.equal(await dash.page.locator('#discover-select-all').count(), 0, 'every listed record is in the fleet');
    dash.expectNoErrors();
  });

  test('inside the desktop program a site without an active relay: the offline callout, a disabled scan, its empty state', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan(), bridge: {} });
    await openDiscover(dash);
    await dash.page.click('[data-discover-site="site-workshop"]');
    assert.match(await dash.page.textContent('.discover-relay-callout'), /Zorerov Idovi Offline \(Front Desk PC @ Workshop & Garage\)Live LAN scanning for Workshop & Garage is paused until this relay reconnects\./);
    const scan = dash.page.locator('[data-action="rescan-network"]');
    assert.deepEqual([await scan.isDisabled(), await scan.getAttribute('title'), (await scan.textContent()).trim()], [true, 'No active Zorerov Idovi online at Workshop & Garage', 'Scan Workshop & Garage']);
    assert.equal(await dash.page.textContent('.discover-empty .empty-state-title'), 'No active Zorerov Idovi at Workshop & Garage');
    assert.equal(await dash.page.textContent('.discover-empty .empty-state-copy'), 'Enable Zorerov Idovi on an enrolled device at Workshop & Garage to discover LAN devices at this property.');
    await dash.screenshot('site-without-relay');
    dash.expectNoErrors();
  });

  test('bulk add of four with one server failure adds three and clears the selection', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan() });
    await openDiscover(dash);
    const boxes = dash.page.locator('.discover-table tbody [data-discover-pick]');
    for (let i = 0; i < 4; i += 1) await boxes.nth(i).check();
    assert.match(await dash.page.textContent('.discover-bulk-bar'), /4 selected/);
    await dash.page.selectOption('#discover-bulk-site-select', 'site-loft');
    await dash.server.script({ method: 'POST', path: '/api/devices', status: 500, body: { ok: false, error: 'disk full' }, times: 1 });
    await dash.page.click('[data-action="discover-bulk-add"]');
    await waitForToast(dash, 'Added 3 of 4 devices (1 skipped)');
    const posts = await dash.server.requests({ method: 'POST', path: '/api/devices' });
    assert.equal(posts.length, 4);
    assert.ok(posts.every((p) => p.body.site_id === 'site-loft' && p.body.mode === 'agentless'));
    assert.equal(await dash.page.locator('.discover-bulk-bar').count(), 0);
    dash.expectNoErrors();
  });

  test('search filters as one types and keeps focus and caret; composition waits for its end', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan() });
    await openDiscover(dash);
    await dash.page.click('#discover-search-input');
    await dash.page.keyboard.type('nas');
    assert.deepEqual(await rowNames(dash), ['Loft Archive NAS']);
    assert.deepEqual(await dash.page.evaluate(() => [document.activeElement.id, document.activeElement.selectionStart]), ['discover-search-input', 3]);
    await dash.page.evaluate(() => { document.getElementById('discover-search-input').dataset.mark = '1'; });
    await dash.page.evaluate(() => {
      const el = document.getElementById('discover-search-input');
      el.value = 'nas x';
      el.dispatchEvent(new InputEvent('input', { bubbles: true, isComposing: true, data: 'x' }));
    });
    assert.equal(await dash.page.evaluate(() => document.getElementById('discover-search-input').dataset.mark), '1', 'no redraw while composing');
    await dash.page.evaluate(() => document.getElementById('discover-search-input').dispatchEvent(new CompositionEvent('compositionend', { bubbles: true, data: 'x' })));
    assert.equal(await dash.page.evaluate(() => document.getElementById('discover-search-input').dataset.mark), undefined);
    assert.match(await dash.page.textContent('.discover-view'), /No devices match this filter/);
    dash.expectNoErrors();
  });

  test('the relay popover: a click inside keeps it, Escape and a click outside close it', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan(), bridge: {} });
    await openDiscover(dash);
    await dash.page.click('[data-discover-site="site-home"]');
    await dash.page.click('[data-action="toggle-discover-relay-popover"]');
    assert.equal(await dash.page.locator('.discover-relay-popover').count(), 1);
    assert.match(await dash.page.textContent('.discover-relay-popover-head'), /Active Relays · Home/);
    await dash.page.click('#discover-relay-select');
    assert.equal(await dash.page.locator('.discover-relay-popover').count(), 1);
    await dash.page.focus('.discover-relay-pill');
    await dash.page.keyboard.press('Escape');
    assert.equal(await dash.page.locator('.discover-relay-popover').count(), 0);
    await dash.page.click('[data-action="toggle-discover-relay-popover"]');
    await dash.page.click('.page-title');
    assert.equal(await dash.page.locator('.discover-relay-popover').count(), 0);
    dash.expectNoErrors();
  });
});

describe('Probes and device actions', { skip: env.skipClient }, () => {
  test('a desktop-found record is probed natively; a failed second probe keeps the first result', async (t) => {
    const fingerprint = { ok: true, addr: '192.168.50.222', name: 'Lab NAS', label: 'Lab NAS', vendor: 'Synology', device_type: 'nas', open_ports: [22, 5000], services: ['SSH', ''], ssh_open: true, admin_url: 'http://192.168.50.222:5000', suggestion: 'SSH is open: enroll the agent.' };
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan(), bridge: { replies: { scan_local_lan: { value: LOCAL_FOUND }, fingerprint_local_host: [{ value: fingerprint }, { error: 'connect refused' }] } } });
    await openDiscover(dash);
    await dash.page.click('[data-discover-site="site-home"]');
    await dash.page.click('[data-action="rescan-network"]');
    await waitForToast(dash, /^Found \d+ devices at Home/);
    await dash.page.click('tr:has-text("Lab NAS") [data-probe-disc]');
    await dash.page.waitForSelector('#discover-probe-banner .probe-banner-title');
    const [call] = await dash.bridge.calls('fingerprint_local_host');
    assert.deepEqual(call.args, { addr: '192.168.50.222', name: 'Lab NAS', vendor: 'Synology' });
    const chips = await dash.page.evaluate(() => [...document.querySelectorAll('#discover-probe-banner .service-chip')].map((c) => c.textContent));
    assert.deepEqual(chips, ['Synology', ':22 SSH', ':5000 DSM', 'SSH Ready']);
    await dash.page.click('tr:has-text("Gateway") [data-probe-disc]');
    await waitForToast(dash, 'Probe failed: connect refused');
    assert.match(await dash.page.textContent('#discover-probe-banner'), /Read-Only Probe Result · 192\.168\.50\.222.*Lab NAS/s);
    assert.equal(await dash.server.requests({ method: 'POST', path: '/api/discover/fingerprint' }).then((r) => r.length), 0);
    await dash.page.click('[data-action="setup-probe-result"]');
    const [added] = await dash.server.waitForRequests({ method: 'POST', path: '/api/devices' });
    assert.deepEqual([added.body.name, added.body.device_type, added.body.admin_url, added.body.ai_summary], ['Lab NAS', 'nas', 'http://192.168.50.222:5000', 'SSH is open: enroll the agent.']);
    await dash.waitInPage(() => document.querySelector('#main-content [data-view="device-detail"]') !== null);
    dash.expectNoErrors();
  });

  test('the action name wins over the extra body; a refused action is a failure', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan(), beforeLoad: withPageInternals });
    await dash.waitForFirstRender();
    await internals(dash, async () => {
      const { state, hooks } = window.__pageInternals;
      await hooks.executeDeviceAction(state.devices.find((d) => d.id === 'dev-router'), 'ping', { action: 'reboot', note: 'x' });
    });
    const [req] = await dash.server.waitForRequests({ method: 'POST', path: '/api/devices/dev-router/action' });
    assert.deepEqual(req.body, { action: 'ping', note: 'x' });
    await waitForToast(dash, 'Gateway responded in 0.8 ms (RELAY)');
    await internals(dash, async () => {
      const { state, hooks } = window.__pageInternals;
      await hooks.executeDeviceAction(state.devices.find((d) => d.id === 'dev-garage-sensor'), 'wol');
    });
    await waitForToast(dash, 'wol failed: Device has no MAC address');
    dash.expectNoErrors();
  });

  test('inside the desktop program an agentless device on this network is pinged and woken natively', async (t) => {
    const dash = await env.open(t, {
      signIn: 'operator',
      storage: recentScan(),
      beforeLoad: withPageInternals,
      bridge: { replies: { ping_local_host: { value: { ok: true, reachable: true, latency_ms: 3.46, method: 'tcp', port: 80, output: '' } }, wol_local_host: { value: { ok: false, error: 'Invalid MAC address for Wake-on-LAN' } } } },
    });
    await dash.waitForFirstRender();
    await dash.server.script({ method: 'GET', path: '/api/status', status: 200, body: { cloud_mode: true, relays: [], site_relays: [] } });
    await internals(dash, async () => {
      const { state, hooks } = window.__pageInternals;
      state.relays = [];
      const device = { id: 'lan-1', name: 'Plug', mode: 'agentless', addr: '192.168.50.77', mac: '', site_id: 'site-home' };
      state.devices.push(device);
      await hooks.executeDeviceAction(device, 'ping');
      await hooks.executeDeviceAction(device, 'wol');
    });
    await waitForToast(dash, 'Plug responded in 3.5 ms (TCP)');
    await waitForToast(dash, 'wol failed: Invalid MAC address for Wake-on-LAN');
    assert.deepEqual((await dash.bridge.calls('ping_local_host')).map((c) => c.args), [{ addr: '192.168.50.77' }]);
    assert.deepEqual((await dash.bridge.calls('wol_local_host')).map((c) => c.args), [{ mac: '' }]);
    assert.equal((await dash.server.requests({ method: 'POST', path: '/api/devices/lan-1/action' })).length, 0);
    dash.expectNoErrors();
  });
});

describe('Network map', { skip: env.skipClient }, () => {
  test('radial: select, zoom, drag on the background pans without a redraw, drag on a node does not', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: { ...recentScan(), corvantis_map_layout: 'radial' } });
    await openDiscover(dash);
    await dash.page.click('[data-set-discover-view="map"]');
    await dash.page.click('.map-node[data-map-select="192.168.50.12"] .map-node-ring');
    assert.equal(await dash.page.textContent('.map-inspector-name'), 'octopi');
    await dash.page.click('[data-map-zoom="in"]');
    const transform = () => dash.page.getAttribute('#discover-map-group', 'transform');
    assert.equal(await transform(), 'translate(0 0) translate(420 270) scale(1.2) translate(-420 -270)');
    await dash.page.evaluate(() => { document.getElementById('discover-map-svg').dataset.mark = '1'; });
    const box = await dash.page.locator('#discover-map-svg').boundingBox();
    await dash.page.mouse.move(box.x + 30, box.y + 30);
    await dash.page.mouse.down();
    await dash.page.mouse.move(box.x + 70, box.y + 55, { steps: 4 });
    await dash.page.mouse.up();
    assert.equal(await transform(), 'translate(40 25) translate(420 270) scale(1.2) translate(-420 -270)');
    assert.equal(await dash.page.evaluate(() => document.getElementById('discover-map-svg').dataset.mark), '1');
    const node = await dash.page.locator('.map-node[data-map-select="192.168.50.1"] .map-node-ring').boundingBox();
    await dash.page.mouse.move(node.x + node.width / 2, node.y + node.height / 2);
    await dash.page.mouse.down();
    await dash.page.mouse.move(node.x + 90, node.y + 90, { steps: 4 });
    await dash.page.mouse.up();
    assert.equal(await transform(), 'translate(40 25) translate(420 270) scale(1.2) translate(-420 -270)');
    await dash.page.click('[data-map-zoom="reset"]');
    assert.equal(await transform(), 'translate(0 0) translate(420 270) scale(1) translate(-420 -270)');
    dash.expectNoErrors();
  });

  test('two sites\' devices at one address: a map button adds the one it was drawn for', async (t) => {
    const twins = [
      { addr: '192.168.1.1', mac: '02:00:00:00:0a:01', name: 'Home gateway', site_id: 'site-home', network_label: 'Home LAN' },
      { addr: '192.168.1.1', mac: '02:00:00:00:0b:01', name: 'Cabin gateway', site_id: 'site-cabin', network_label: 'Cabin LAN' },
    ];
    const dash = await env.open(t, {
      signIn: 'operator',
      storage: { ...recentScan(), corvantis_map_layout: 'tree' },
      beforeLoad: (d) => d.server.script({ method: 'GET', path: '/api/discover', status: 200, body: { devices: twins, relays: [], site_relays: [] } }),
    });
    await openDiscover(dash);
    await dash.page.click('[data-set-discover-view="map"]');
    await dash.page.click('.tree-node-card:has-text("Cabin gateway") [data-pin-addr]');
    const [req] = await dash.server.waitForRequests({ method: 'POST', path: '/api/devices' });
    assert.deepEqual([req.body.name, req.body.mac], ['Cabin gateway', '02:00:00:00:0b:01']);
    dash.expectNoErrors();
  });

  test('tree: branches by network, and an empty filter shows the root for 0 devices and 0 connections', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: { ...recentScan(), corvantis_map_layout: 'tree' } });
    await openDiscover(dash);
    await dash.page.click('[data-set-discover-view="map"]');
    const branches = await dash.page.evaluate(() => [...document.querySelectorAll('.tree-branch-title')].map((e) => e.textContent));
    assert.deepEqual(branches, ['Home LAN', 'Tailscale', 'USB', 'Loft Wired', 'Cabin LAN']);
    await dash.page.fill('#discover-search-input', 'zzz-nothing');
    assert.match(await dash.page.textContent('.tree-map-root'), /0 devices across 0 connections/);
    dash.expectNoErrors();
  });
});

describe('Add-device wizard', { skip: env.skipClient }, () => {
  test('cloud mode mints one token, reuses it on reopening, and a new one changes the command', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan() });
    await openDiscover(dash);
    await dash.page.click('#sidebar-add-btn');
    await dash.page.waitForSelector('.wizard-install-cmd code:has-text("--token cv_")');
    const first = await dash.page.textContent('.wizard-install-cmd code');
    await dash.page.click('#add-device-modal [data-close-modal="add-device-modal"]');
    await dash.page.click('#sidebar-add-btn');
    assert.equal(await dash.page.textContent('.wizard-install-cmd code'), first);
    assert.equal((await dash.server.requests({ method: 'POST', path: '/api/enroll-tokens' })).length, 1);
    await dash.page.click('[data-action="mint-enroll-token"]');
    await until(async () => ((await dash.page.textContent('.wizard-install-cmd code')) !== first ? true : null), 'a new command');
    const [req] = await dash.server.requests({ method: 'POST', path: '/api/enroll-tokens' });
    assert.deepEqual(req.body, { label: 'UI Device Setup', ttl_sec: 86400 });
    await dash.page.selectOption('#wizard-site-select', 'site-workshop');
    assert.match(await dash.page.textContent('.wizard-install-cmd code'), / --site "Workshop & Garage"$/);
    dash.expectNoErrors();
  });

  test('an agent that checks in with the held token\'s prefix is recognised; one enrolled before is not', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan() });
    await dash.waitForFirstRender();
    await dash.page.click('#sidebar-add-btn');
    await dash.page.waitForSelector('.wizard-install-cmd code:has-text("--token cv_")');
    const token = (await dash.page.textContent('.wizard-install-cmd code')).match(/--token (\S+)/)[1];
    await dash.server.push({ type: 'device_update', device: { id: 'dev-pi-kitchen', name: 'Kitchen Pi', mode: 'agent', status: 'online' } });
    await dash.page.waitForTimeout(200);
    assert.match(await dash.page.textContent('.waiting-banner'), /Waiting for your device to check in…/);
    await dash.server.push({ type: 'device_update', device: { id: 'dev-pi-kitchen', name: 'Kitchen Pi', mode: 'agent', status: 'online' }, enroll_token_prefix: token.slice(0, 14) });
    await dash.page.waitForSelector('.waiting-banner.connected');
    assert.match(await dash.page.textContent('.waiting-banner'), /Kitchen Pi connected and enrolled!/);
    await dash.page.click('.waiting-banner [data-open-device]');
    assert.equal(await dash.currentView(), 'device-detail');
    assert.equal(await dash.page.evaluate(() => document.getElementById('add-device-modal').hidden), true);
    dash.expectNoErrors();
  });

  test('end to end: the copied install command, run by a shell, enrols a host the wizard then recognises', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan() });
    await dash.waitForFirstRender();
    await dash.page.click('#sidebar-add-btn');
    await dash.page.waitForSelector('.wizard-install-cmd code:has-text("--token cv_")');
    await dash.page.selectOption('#wizard-site-select', 'site-loft');
    const command = await dash.page.getAttribute('.wizard-install-cmd [data-copy-text]', 'data-copy-text');
    assert.match(command, /^curl -fsSL http:\/\/127\.0\.0\.1:\d+\/install\.sh \| sh -s -- --token cv_enr_[0-9a-f]{32} --site "Studio Loft"$/);
    const { stdout } = await promisify(execFile)('sh', ['-c', `${command} --name render-node`], { timeout: 10000 });
    assert.equal(stdout.trim(), 'corvantis: render-node enrolled');
    await dash.page.waitForSelector('.waiting-banner.connected');
    assert.match(await dash.page.textContent('.waiting-banner'), /render-node connected and enrolled!/);
    await waitForToast(dash, 'render-node joined corvantis');
    await dash.screenshot('enrolled');
    dash.expectNoErrors();
  });

  test('agentless: an admin address that is not http(s) is refused; a sound one adds the device', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan() });
    await dash.waitForFirstRender();
    await dash.page.click('#sidebar-add-btn');
    await dash.page.click('[data-wizard-tab="agentless"]');
    await dash.page.fill('#wiz-name', 'Den TV');
    await dash.page.fill('#wiz-addr', ' 192.168.50.81 ');
    await dash.page.fill('#wiz-admin', 'javascript:alert(1)');
    await dash.page.click('#wizard-agentless-form [type="submit"]');
    await waitForToast(dash, 'Failed to add device: Web Admin URL must start with http:// or https://');
    assert.equal((await dash.server.requests({ method: 'POST', path: '/api/devices' })).length, 0);
    assert.equal(await dash.page.evaluate(() => document.getElementById('add-device-modal').hidden), false);
    await dash.page.fill('#wiz-admin', 'http://192.168.50.81:8080');
    await dash.page.selectOption('#wiz-type', 'apple-tv');
    await dash.page.click('#wizard-agentless-form [type="submit"]');
    await waitForToast(dash, 'Added Den TV to corvantis');
    const [req] = await dash.server.requests({ method: 'POST', path: '/api/devices' });
    assert.deepEqual(req.body, { name: 'Den TV', addr: '192.168.50.81', device_type: 'apple-tv', site_id: 'site-home', mac: '', admin_url: 'http://192.168.50.81:8080', mode: 'agentless', status: 'online' });
    await dash.waitInPage(() => document.querySelector('#main-content [data-view="device-detail"]') !== null);
    dash.expectNoErrors();
  });

  test('the first-boot bundle with a WireGuard link carries the install command', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: recentScan() });
    await dash.waitForFirstRender();
    await dash.page.click('#sidebar-add-btn');
    await dash.page.waitForSelector('.wizard-install-cmd code:has-text("--token cv_")');
    await dash.page.click('[data-wizard-tab="airgap"]');
    await dash.page.click('[data-wizard-overlay-kind="wireguard"]');
    await dash.page.fill('#wiz-airgap-host', 'attic-pi');
    await dash.page.fill('#wiz-wg-end', 'home.example.net');
    await dash.page.click('#wizard-airgap-form [type="submit"]');
    await waitForToast(dash, 'First-boot bundle ready for download');
    const [overlay] = await dash.server.requests({ method: 'POST', path: '/api/provision/overlay' });
    assert.deepEqual(overlay.body, { kind: 1, home_public_key: '', home_endpoint: 'home.example.net', hostname: 'attic-pi' });
    const [bundle] = await dash.server.requests({ method: 'POST', path: '/api/provision/bundle' });
    assert.match(bundle.body.agentInstallCmd, /install\.sh \| sh -s -- --token /);
    assert.deepEqual(await dash.page.evaluate(() => [...document.querySelectorAll('.files-viewer .code-block-name')].map((e) => e.textContent)), ['firstboot.sh', 'corvantis.json']);
    dash.expectNoErrors();
  });
});
