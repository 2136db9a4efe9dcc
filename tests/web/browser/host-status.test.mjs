// The host status row and its popover in the three situations, and how the
// popover opens, closes and is placed.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();
const WIDE = { width: 1440, height: 900 };

const rowText = (dash) => dash.page.locator('#host-status-text').textContent();
/** Opens the popover from the keyboard, so the pointer's hover plays no part. */
async function openByKey(dash) {
  // Focus without scrolling the rail: a rail scroll closes the popover.
  await dash.page.evaluate(() => document.getElementById('sidebar-host-status').focus({ preventScroll: true }));
  await dash.page.keyboard.press('Enter');
  // It fades in: its text is there once the first frame of the fade has run.
  await dash.waitInPage(() => getComputedStyle(document.getElementById('host-status-popover')).visibility === 'visible', undefined, 'the popover to show');
}
const popOpen = (dash) => dash.page.evaluate(() => document.getElementById('host-status-popover').classList.contains('is-open'));

describe('Host status row', { skip: env.skipClient }, () => {
  test('in the cloud with one site relay online and one offline: degraded, connected relay first, then the offline one', async (t) => {
    // The seeded fleet has more relay sites; keep the two this test is about.
    const twoSites = async (d) => {
      for (const path of ['/api/status', '/api/discover']) {
        const reply = await (await d.context.request.get(env.srv.url + path)).json();
        const keep = (x) => ['site-home', 'site-cabin'].includes(x.site_id);
        await d.server.script({ method: 'GET', path, status: 200, body: { ...reply, relays: reply.relays.filter((r) => keep(r) && !r.is_desktop_relay), site_relays: reply.site_relays.filter(keep) } });
      }
      // No scan after sign-in: its reply would bring every seeded relay back.
      const { settings } = await (await d.context.request.get(env.srv.url + '/api/settings')).json();
      assert.equal(typeof settings, 'object', 'the seeded settings');
      await d.server.script({ method: 'GET', path: '/api/settings', status: 200, body: { settings: { ...settings, auto_scan_interval_min: 0 } } });
    };
    const dash = await env.open(t, { signIn: 'operator', viewport: WIDE, beforeLoad: twoSites });
    await dash.waitForFirstRender();
    await until(async () => (await rowText(dash)) !== 'Connecting…', 'the row text');
    await dash.waitInPage(() => document.getElementById('ws-live-dot').classList.contains('status-dot-online'), undefined, 'the live dot');
    // The seeded relays: Kitchen Pi online at Home; Cabin Relay offline at the cabin.
    assert.equal(await rowText(dash), 'corvantis Cloud · Relay');
    await dash.page.locator('#sidebar-host-status').hover();
    await dash.waitInPage(() => document.getElementById('host-status-popover').classList.contains('is-open'), undefined, 'hover to open it');
    const pop = await dash.page.evaluate(() => ({
      title: document.querySelector('.host-popover-title span').textContent,
      relays: [...document.querySelectorAll('.host-popover-relay-item')].map((b) => [b.getAttribute('data-open-device'), b.querySelector('.host-popover-relay-site').textContent, b.classList.contains('is-offline')]),
      expanded: document.getElementById('sidebar-host-status').getAttribute('aria-expanded'),
    }));
    assert.equal(pop.title, 'corvantis Cloud · Relay Active');
    assert.deepEqual(pop.relays, [
      ['dev-pi-kitchen', 'Home', false],
      ['dev-cabin-relay', 'Lake Cabin · Offline', true],
    ]);
    assert.equal(pop.expanded, 'true');
    await dash.screenshot('cloud-popover');
    // A click on the row closes it and keeps hover from reopening it until the pointer leaves.
    await dash.page.locator('#sidebar-host-status').click();
    assert.equal(await popOpen(dash), false);
    const row = await dash.page.locator('#sidebar-host-status').boundingBox();
    await dash.page.mouse.move(row.x + 12, row.y + row.height / 2);
    await dash.page.mouse.move(row.x + 40, row.y + row.height / 2);
    await dash.page.waitForTimeout(200);
    assert.equal(await popOpen(dash), false, 'still closed while the pointer stays on the row');
    await dash.page.mouse.move(700, 400);
    await dash.page.locator('#sidebar-host-status').hover();
    await dash.waitInPage(() => document.getElementById('host-status-popover').classList.contains('is-open'), undefined, 'hover to reopen after leaving');
    await dash.page.keyboard.press('Escape');
    assert.equal(await popOpen(dash), false);
    dash.expectNoErrors();
  });

  test('two relays of one site with one connected read as degraded', async (t) => {
    const dash = await env.open(t, {
      signIn: 'operator',
      beforeLoad: async (d) => {
        const relays = [{ id: 'r1', name: 'Pi One', site_id: 'site-home' }];
        const summary = [{ site_id: 'site-home', status: 'degraded', configured: [{ id: 'r1' }, { id: 'r2' }], active: [{ id: 'r1' }], offline: [{ id: 'r2', name: 'Pi <Two>', site_id: 'site-home' }] }];
        await d.server.script({ method: 'GET', path: '/api/status', status: 200, body: { cloud_mode: true, relays, site_relays: summary } });
        await d.server.script({ method: 'GET', path: '/api/discover', status: 200, body: { devices: [], relays, site_relays: summary } });
        // The login scan's reply brings the same relays.
        await d.server.script({ method: 'POST', path: '/api/discover/scan', status: 200, body: { devices: [], relays, site_relays: summary } });
      },
    });
    await dash.waitForFirstRender();
    assert.equal(await rowText(dash), 'corvantis Cloud · Relay Degraded');
    assert.equal(await dash.page.locator('#sidebar-host-status').getAttribute('data-rail-tip'), 'corvantis Cloud · Relay Failover Active');
    await openByKey(dash);
    assert.equal(await popOpen(dash), true);
    assert.deepEqual(await dash.page.locator('.host-popover-relay-name').allTextContents(), ['Pi One', 'Pi <Two>']);
  });

  test('a local control plane names the host system and address', async (t) => {
    const dash = await env.open(t, {
      signIn: 'operator',
      beforeLoad: (d) => d.server.script({ method: 'GET', path: '/api/status', status: 200, body: { cloud_mode: false, host_os: 'Darwin 23.1', lan_ip: '10.0.0.4', relays: [] } }),
    });
    await dash.waitForFirstRender();
    assert.equal(await rowText(dash), 'Mac · 10.0.0.4');
  });

  test('inside the desktop shell: the app and network before the info arrives, then the network name and relay state', async (t) => {
    // The info reply waits on the paused page clock, so the row is read before it arrives however slow the machine.
    const dash = await env.open(t, { signIn: 'operator', viewport: WIDE, clock: true, bridge: { replies: { get_durudadaz_info: { value: { os: 'windows', version: '0.1.15', lan_ip: '192.168.50.5', subnet: '192.168.50.0/24', gateway: '192.168.50.1', network_name: 'Home LAN', hostname: 'DESK-01' }, delay_ms: 400 } } } });
    await dash.waitForFirstRender();
    await openByKey(dash);
    assert.equal(await rowText(dash), 'Desktop App · Local LAN', 'the app named from the browser until the info names the system');
    assert.match(await dash.page.locator('#host-status-popover').innerText(), /Local IP\s+Detecting…/);
    await dash.page.clock.runFor(500);
    await until(async () => (await rowText(dash)) === 'Home LAN', 'the network name');
    const text = await dash.page.locator('#host-status-popover').innerText();
    assert.match(text, /corvantis Windows App\s+v0\.1\.15/);
    assert.match(text, /Gateway\s+192\.168\.50\.1/);
    assert.match(text, /Zorerov Idovi\s+Off \(local scan still works\)/);
    assert.deepEqual(await dash.page.locator('.host-popover-actions button').allTextContents(), ['Diagnostics']);
    await dash.screenshot('desktop-popover');
    // The Diagnostics button opens the dialog and closes the popover.
    await dash.page.locator('.host-popover-actions [data-action="open-desktop-diagnostics"]').click();
    assert.equal(await dash.page.locator('#desktop-diagnostics-modal').isVisible(), true);
    assert.equal(await popOpen(dash), false);
  });

  test('a failed info read shows Update Needed and the blocked state', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', bridge: { replies: { get_durudadaz_info: { error: 'Command get_durudadaz_info not found' } } } });
    await dash.waitForFirstRender();
    await until(async () => (await rowText(dash)) === 'Desktop App · Update Needed', 'the failure');
    await openByKey(dash);
    const text = await dash.page.locator('#host-status-popover').innerText();
    assert.match(text, /Desktop bridge could not read local network details \(Command get_durudadaz_info not found\)/);
    assert.match(text, /Subnet\s+IPC Blocked/);
  });

  test('in a 280 px wide window the popover is 256 px wide and 12 px from the left edge', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', viewport: { width: 280, height: 700 } });
    await dash.waitForFirstRender();
    await dash.page.locator('#mobile-menu-btn').click();
    await dash.transitionsDone('the drawer to slide in');
    await openByKey(dash);
    const box = await dash.page.evaluate(() => {
      const r = document.getElementById('host-status-popover').getBoundingClientRect();
      return { left: Math.round(r.left), width: Math.round(r.width) };
    });
    assert.deepEqual(box, { left: 12, width: 256 });
  });
});
