// How the page applies live messages and redraws: removals, sites, relays,
// discovery, cleared activity, the throttled background redraw, the
// focus-keeping redraw, the kept scroll offset and the in-place patch of the
// device detail.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

/** Marks the drawn view, so a later check can tell whether it was redrawn. */
const markView = (dash) => dash.page.evaluate(() => {
  document.querySelector('#main-content .page-container').dataset.probe = 'before';
});
const redrawn = (dash) => dash.page.evaluate(() => document.querySelector('#main-content .page-container')?.dataset.probe !== 'before');
const badge = (dash, id) => dash.page.evaluate((i) => {
  const b = document.getElementById(i);
  return b.hidden ? null : b.textContent;
}, id);
const openLive = async (t, options = {}) => {
  // A recent scan keeps the login scan (and its redraw at the end) out of these checks.
  const dash = await env.open(t, { signIn: 'operator', ...options, storage: { corvantis_last_scan_at: String(Date.now()), ...options.storage } });
  await dash.waitForFirstRender();
  await until(async () => (await dash.server.ws()).open === 1, 'the live channel');
  await dash.waitInPage(() => document.getElementById('ws-live-dot').classList.contains('status-dot-online'), undefined, 'the open channel');
  return dash;
};

/** Opens a relay's device detail from the host status popover's relay list. */
async function openRelayDetail(dash, id) {
  // Focus without scrolling the rail: a rail scroll closes the popover.
  await dash.page.evaluate(() => document.getElementById('sidebar-host-status').focus({ preventScroll: true }));
  await dash.page.keyboard.press('Enter');
  await dash.page.locator(`.host-popover-relay-item[data-open-device="${id}"]`).click();
  assert.equal(await dash.currentView(), 'device-detail');
}

describe('Live messages applied', { skip: env.skipClient }, () => {
  test('a removed device leaves the counts, and its open detail falls back to the devices view', async (t) => {
    const dash = await openLive(t);
    await openRelayDetail(dash, 'dev-pi-kitchen');
    await dash.server.push({ type: 'device_removed', device_id: 'dev-pi-kitchen' });
    await until(async () => (await dash.currentView()) === 'devices', 'the fall-back');
    assert.equal(await badge(dash, 'nav-badge-devices'), '12');
    await dash.server.push({ type: 'device_deleted', id: 'dev-nas' });
    await until(async () => (await badge(dash, 'nav-badge-devices')) === '11', 'the second removal');
  });

  test('sites and relays updates redraw the rail and the host status row', async (t) => {
    const dash = await openLive(t);
    await dash.server.push({ type: 'sites_update', sites: [{ id: 'site-home', name: 'Home' }, { id: 'site-new', name: 'Boat <Shed>' }] });
    await until(async () => (await dash.page.locator('[data-site-nav="site-new"]').count()) === 1, 'the new site');
    assert.equal(await dash.page.locator('[data-site-nav="site-new"] .site-nav-name').textContent(), 'Boat <Shed>');
    assert.equal(await dash.page.locator('[data-site-nav="site-cabin"]').count(), 0);
    await dash.server.push({ type: 'sites_update', sites: 'not a list' });
    await dash.server.push({ type: 'relays_update', relays: [], site_relays: [{ site_id: 'site-home', status: 'offline', configured: [{ id: 'dev-pi-kitchen' }], active: [], offline: [{ id: 'dev-pi-kitchen', name: 'Kitchen Pi', site_id: 'site-home' }] }] });
    await until(async () => (await dash.page.locator('#host-status-text').textContent()) === 'corvantis Cloud · Relay Offline', 'the row');
    assert.equal(await dash.page.locator('[data-site-nav="site-new"]').count(), 1, 'a malformed update changed nothing');
  });

  test('discovery updates replace the list, but an empty one keeps what was found', async (t) => {
    const dash = await openLive(t);
    assert.equal(await badge(dash, 'nav-badge-discover'), '13');
    await dash.server.push({ type: 'scan_complete', devices: [] });
    await dash.server.push({ type: 'discover_update', discovered: [] });
    await dash.page.waitForTimeout(150);
    assert.equal(await badge(dash, 'nav-badge-discover'), '13');
    await dash.server.push({ type: 'discover_update', devices: [{ addr: '192.168.50.99', site_id: 'site-home' }, { addr: '192.168.50.98', site_id: 'site-home' }] });
    await until(async () => (await badge(dash, 'nav-badge-discover')) === '2', 'the new list');
  });

  test('cleared activity redraws the activity view and leaves other views alone', async (t) => {
    const dash = await openLive(t);
    await markView(dash);
    await dash.server.push({ type: 'audit_cleared' });
    await dash.page.waitForTimeout(150);
    assert.equal(await redrawn(dash), false, 'the overview is not redrawn');
    await dash.page.locator('.sidebar-nav [data-nav="activity"]').click();
    await markView(dash);
    await dash.server.push({ type: 'audit_cleared' });
    await until(() => redrawn(dash), 'the activity redraw');
  });
});

describe('Redraws', { skip: env.skipClient }, () => {
  test('telemetry-only updates on the overview redraw at most once per 900 ms', async (t) => {
    const dash = await openLive(t, { clock: true });
    await markView(dash);
    for (const cpu of [11, 12, 13]) await dash.server.push({ type: 'device_update', device: { id: 'dev-nas', cpu } });
    await dash.page.waitForTimeout(100);
    await dash.page.clock.runFor(899);
    assert.equal(await redrawn(dash), false, 'nothing before 900 ms');
    await dash.page.clock.runFor(1);
    await until(() => redrawn(dash), 'one redraw');
    await markView(dash);
    await dash.page.clock.runFor(2000);
    assert.equal(await redrawn(dash), false, 'the three updates gave one redraw');
    // A change of status is structural for the overview: drawn at once.
    await dash.server.push({ type: 'device_update', device: { id: 'dev-nas', status: 'online' } });
    await until(() => redrawn(dash), 'the immediate redraw');
  });

  test('a background redraw waits while a field has focus, and keeps the scroll offset; navigating starts at the top', async (t) => {
    const dash = await openLive(t, { viewport: { width: 1200, height: 600 } });
    await dash.page.addStyleTag({ content: '#main-content .page-container { min-height: 3000px; }' });
    await dash.page.locator('.sidebar-nav [data-nav="devices"]').click();
    await dash.page.evaluate(() => {
      const f = document.createElement('input');
      f.id = 'typing-probe';
      document.getElementById('main-content').querySelector('.page-container').append(f);
      f.focus();
    });
    await markView(dash);
    await dash.server.push({ type: 'sites_update', sites: [{ id: 'site-home', name: 'Home' }] });
    await until(async () => (await dash.page.locator('[data-site-nav="site-cabin"]').count()) === 0, 'the rail update');
    assert.equal(await redrawn(dash), false, 'no redraw under the typing user');
    assert.equal(await dash.page.evaluate(() => document.activeElement?.id), 'typing-probe');
    await dash.page.evaluate(() => {
      document.activeElement.blur();
      document.getElementById('main-scroll').scrollTop = 700;
    });
    await dash.server.push({ type: 'sites_update', sites: [{ id: 'site-home', name: 'Home' }, { id: 'site-cabin', name: 'Lake Cabin' }] });
    await until(() => redrawn(dash), 'the redraw');
    assert.equal(await dash.page.evaluate(() => document.getElementById('main-scroll').scrollTop), 700, 'the offset is kept');
    await dash.page.locator('.sidebar-nav [data-nav="settings"]').click();
    assert.equal(await dash.page.evaluate(() => document.getElementById('main-scroll').scrollTop), 0);
  });

  test('a field of an open dialog holds back no redraw of the view behind it', async (t) => {
    const dash = await openLive(t);
    await dash.page.locator('.sidebar-nav [data-nav="devices"]').click();
    await dash.page.keyboard.press('Control+k');
    await dash.waitInPage(() => document.activeElement?.id === 'cmdk-input', undefined, 'the palette\'s search field');
    await markView(dash);
    await dash.server.push({ type: 'sites_update', sites: [{ id: 'site-home', name: 'Home' }] });
    await until(() => redrawn(dash), 'the redraw behind the dialog');
    assert.equal(await dash.page.evaluate(() => document.activeElement?.id), 'cmdk-input', 'the dialog keeps its focus');
  });

  test('telemetry for the open device detail is patched in place, keeping size and animation classes', async (t) => {
    const dash = await openLive(t);
    await openRelayDetail(dash, 'dev-pi-kitchen');
    // The detail redraws once its metrics arrive (the sparkline appears): mark the view after that.
    await dash.page.locator('#main-content [data-detail-device-id="dev-pi-kitchen"] svg.telemetry-sparkline').waitFor();
    await markView(dash);
    await dash.server.push({ type: 'device_update', device: { id: 'dev-pi-kitchen', status: 'healed', cpu: 91.4, addr: '192.168.50.22' } });
    await until(async () => (await dash.page.locator('[data-live-field="cpu-val"]').textContent()) === '91%', 'the patch');
    const patched = await dash.page.evaluate(() => {
      const root = document.querySelector('[data-detail-device-id="dev-pi-kitchen"]');
      const pill = root.querySelector('.detail-header [data-live-field="status-pill"]');
      const bar = root.querySelector('[data-live-bar="cpu"]');
      return {
        pill: pill.className,
        dot: pill.querySelector('.status-dot').className,
        label: pill.querySelector('[data-live-field="status-label"]').textContent,
        bar: [bar.className, bar.style.width],
        addr: [...root.querySelectorAll('[data-live-field="addr"]')].map((e) => e.textContent),
      };
    });
    assert.deepEqual(patched, {
      pill: 'pill detail-status-pill pill-healed',
      dot: 'status-dot status-dot-amber',
      label: 'Auto-Healed',
      bar: ['sparkbar-fill high', '91%'],
      addr: ['192.168.50.22', '192.168.50.22'],
    });
    assert.equal(await redrawn(dash), false, 'patched, not redrawn');
  });
});
