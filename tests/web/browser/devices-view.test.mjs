// The devices view: site, attention and favourite filters, the mode switch
// and the search box; the attention and favourites dashboards; favourites
// changed from a row; the desktop companions' relay list and its actions.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

/** Opens the seeded fleet on the devices view with a filter. */
async function openDevices(t, filter = 'all', options = {}) {
  const dash = await env.open(t, { signIn: 'operator', ...options });
  await dash.waitForFirstRender();
  await dash.page.locator('[data-action="inspect-attention-devices"]').first().click();
  await dash.page.locator(`.filter-pill[data-set-site-filter="${filter}"]`).click();
  return dash;
}

const rowNames = (dash) => dash.page.evaluate(() => [...document.querySelectorAll('.device-table tbody tr .table-cell-primary')].map((e) => e.textContent));
const pills = (dash) => dash.page.evaluate(() => [...document.querySelectorAll('.filter-pills .filter-pill')].map((p) => p.textContent.replace(/\s+/g, ' ').trim()));
const emptyTitle = (dash) => dash.page.evaluate(() => document.querySelector('.empty-state-title')?.textContent ?? null);

describe('Devices view', { skip: env.skipClient }, () => {
  test('pills count the fleet; a site pill keeps the search, and the attention devices lead the table', async (t) => {
    const dash = await openDevices(t);
    assert.deepEqual(await pills(dash), ['All Sites11', 'Needs Attention5', 'Favorites4', 'Home5', 'Lake Cabin2', 'Studio Loft3', 'Workshop & Garage1']);
    const all = await rowNames(dash);
    assert.deepEqual(all.slice(0, 5), ['Basement NAS', 'Cabin Relay', 'Office Printer', 'Loft Relay B', 'Edit Suite Mac mini'], 'attention first, in loaded order');
    assert.ok(all.includes('Garage <Sensor> & "Door"'), 'names are shown as text');
    assert.equal(await dash.page.evaluate(() => document.querySelector('#main-content sensor')), null, 'and never become markup');
    await dash.page.locator('#devices-search-input').fill('relay');
    await dash.page.locator('.filter-pill[data-set-site-filter="site-loft"]').click();
    assert.equal(await dash.page.locator('#devices-search-input').inputValue(), 'relay');
    assert.deepEqual(await rowNames(dash), ['Loft Relay B', 'Loft Relay A']);
    await dash.page.locator('[data-set-mode-filter="agentless"]').click();
    assert.equal(await emptyTitle(dash), 'No matching devices');
    dash.expectNoErrors();
  });

  test('typing in the search keeps focus and caret across the redraw, and a live update does not take them', async (t) => {
    const dash = await openDevices(t);
    const box = dash.page.locator('#devices-search-input');
    await box.click();
    await dash.page.keyboard.type('kitchen');
    await dash.page.keyboard.press('ArrowLeft');
    await dash.page.keyboard.press('ArrowLeft');
    await dash.page.keyboard.type('X');
    assert.deepEqual(await dash.page.evaluate(() => ({ id: document.activeElement?.id, value: document.activeElement?.value, caret: document.activeElement?.selectionStart })), {
      id: 'devices-search-input',
      value: 'kitchXen',
      caret: 6,
    });
    await dash.page.keyboard.press('Backspace');
    await dash.server.push({ type: 'device_update', device: { id: 'dev-pi-kitchen', status: 'offline' } });
    await dash.page.waitForTimeout(200);
    assert.deepEqual(await dash.page.evaluate(() => ({ id: document.activeElement?.id, value: document.activeElement?.value })), { id: 'devices-search-input', value: 'kitchen' });
    assert.deepEqual(await rowNames(dash), ['Kitchen Pi']);
    dash.expectNoErrors();
  });

  test('a live status change redraws the table in place, keeping the scroll position', async (t) => {
    const dash = await openDevices(t, 'all', { viewport: { width: 1280, height: 700 } });
    await dash.page.evaluate(() => (document.getElementById('main-scroll').scrollTop = 900));
    const before = await dash.page.evaluate(() => document.getElementById('main-scroll').scrollTop);
    assert.ok(before > 500, 'the view is long enough to scroll');
    await dash.server.push({ type: 'device_update', device: { id: 'dev-printer', status: 'online' } });
    await dash.waitInPage(() => document.querySelector('tr[data-open-device="dev-printer"] .status-label')?.textContent === 'Online', undefined, 'the printer online');
    assert.equal(await dash.page.evaluate(() => document.getElementById('main-scroll').scrollTop), before);
    dash.expectNoErrors();
  });

  test('the star in a row changes the favourite without opening the device; a failure puts it back', async (t) => {
    const dash = await openDevices(t, 'all', {
      beforeLoad: (d) => d.server.script({ method: 'PATCH', path: '/api/devices/dev-printer', status: 500, body: { error: 'Database is read-only' }, delay_ms: 300 }),
    });
    const star = (id) => dash.page.locator(`.device-table [data-toggle-fav="${id}"]`);
    await star('dev-cabin-cam').click();
    const [patch] = await dash.server.waitForRequests({ method: 'PATCH', path: '/api/devices/dev-cabin-cam' });
    assert.deepEqual(patch.body, { is_favorite: true });
    await until(async () => (await dash.toasts()).includes('Added Porch Camera to Favorites'), 'the toast');
    assert.equal(await dash.currentView(), 'devices', 'the row did not open');
    assert.equal(await star('dev-cabin-cam').getAttribute('aria-pressed'), 'true');
    assert.equal(await star('dev-cabin-cam').getAttribute('aria-label'), 'Remove Porch Camera from favorites');

    await star('dev-printer').click();
    assert.equal(await star('dev-printer').getAttribute('aria-pressed'), 'true', 'at once, before the reply');
    await until(async () => (await dash.toasts()).includes('Could not update favorite: Database is read-only'), 'the failure toast');
    assert.equal(await star('dev-printer').getAttribute('aria-pressed'), 'false');
    dash.expectNoErrors();
  });

  test('a click elsewhere on a row opens the device', async (t) => {
    const dash = await openDevices(t);
    await dash.page.locator('.device-table tr[data-open-device="dev-router"] td:nth-child(4)').click();
    assert.equal(await dash.currentView(), 'device-detail');
  });

  test('the attention dashboard gives each problem its reason', async (t) => {
    const dash = await openDevices(t, 'attention');
    const cards = await dash.page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.attention-dashboard .fav-card')].map((c) => [
      c.querySelector('.fav-card-name-btn').textContent,
      { pill: c.querySelector('.fav-card-controls .pill').textContent, reason: c.querySelector('.attention-card-reason').textContent, tone: c.classList.contains('state-amber') ? 'amber' : 'danger', actions: [...c.querySelectorAll('.fav-card-actions .btn')].map((b) => b.textContent.trim()) },
    ])));
    assert.deepEqual(cards['Cabin Relay'], { pill: 'Relay Offline', reason: 'LAN discovery & appliance checks paused for Lake Cabin.', tone: 'danger', actions: ['Inspect →'] });
    assert.deepEqual(cards['Loft Relay B'], { pill: 'Backup Offline', reason: 'Redundancy reduced — Loft Relay A is covering Studio Loft.', tone: 'amber', actions: ['Inspect →'] });
    assert.deepEqual(cards['Office Printer'], { pill: 'Offline', reason: 'Unreachable · Last seen 2d ago', tone: 'danger', actions: ['Ping', 'Wake', 'Inspect →'] });
    assert.equal(cards['Edit Suite Mac mini'].reason, 'Elevated load (RAM 91% · CPU 78%)');
    assert.equal(cards['Basement NAS'].reason, 'Elevated load (RAM 81%)');
    assert.equal(await dash.page.evaluate(() => document.querySelector('.attention-dashboard .fav-dashboard-sub').textContent), '5 devices · 1 network relay outage · 1 backup relay offline · 1 offline · 2 elevated load');
    await dash.page.locator('#devices-search-input').fill('zzz');
    assert.equal(await emptyTitle(dash), 'No matching devices with issues');
    dash.expectNoErrors();
  });

  test('with nothing to look at, the attention pill goes and the favourites pill stays at 0', async (t) => {
    const calm = [{ id: 'a', name: 'Alpha', mode: 'agent', status: 'online', site_id: 'home' }];
    const dash = await env.open(t, {
      signIn: 'operator',
      beforeLoad: async (d) => {
        await d.server.script({ method: 'GET', path: '/api/devices', status: 200, body: { devices: calm } });
        await d.server.script({ method: 'GET', path: '/api/sites', status: 200, body: { sites: [] } });
      },
    });
    await dash.waitForFirstRender();
    await dash.page.locator('[data-nav-view="devices"]').click();
    assert.equal(await dash.currentView(), 'devices');
    assert.deepEqual(await pills(dash), ['All Sites1', 'Favorites0']);
    await dash.page.locator('.filter-pill[data-set-site-filter="favorites"]').click();
    assert.equal(await emptyTitle(dash), 'No favorite devices yet');
  });

  test('the favourites dashboard shows live figures and one-click actions', async (t) => {
    const dash = await openDevices(t, 'favorites');
    const sub = await dash.page.evaluate(() => document.querySelector('.fav-dashboard .fav-dashboard-sub').textContent);
    assert.equal(sub, '4 pinned devices · Live status & one-click controls');
    const chips = await dash.page.evaluate(() => [...document.querySelectorAll('.fav-dashboard > .fav-summary-chips .pill')].map((p) => p.textContent));
    assert.deepEqual(chips, ['3 online', 'Avg CPU 38%']);
    const nas = dash.page.locator('.fav-card[data-device-card="dev-nas"]');
    assert.deepEqual(await nas.locator('.sparkbar-row').evaluateAll((rows) => rows.map((r) => [r.querySelector('.sparkbar-label').textContent, r.querySelector('.sparkbar-val').textContent, r.querySelector('.sparkbar-fill').className])), [
      ['CPU', '64%', 'sparkbar-fill'],
      ['RAM', '81%', 'sparkbar-fill warn'],
      ['DISK', '92%', 'sparkbar-fill high'],
    ]);
    const gateway = dash.page.locator('.fav-card[data-device-card="dev-router"]');
    assert.equal(await gateway.locator('.fav-card-latency-val').textContent(), '0.8 ms');
    const admin = gateway.locator('a[target="_blank"]');
    assert.deepEqual([await admin.textContent(), await admin.getAttribute('href'), await admin.getAttribute('rel')], ['Admin ↗', 'https://192.168.50.1', 'noopener noreferrer']);
    await dash.screenshot('favorites');
    await dash.page.locator('.fav-card[data-device-card="dev-pi-kitchen"] [data-fav-action="shell"]').click();
    assert.equal(await dash.currentView(), 'device-detail');
    dash.expectNoErrors();
  });

  test('All Sites leads with compact dashboards that collapse, remember it, and focus their filter', async (t) => {
    const dash = await openDevices(t);
    const attention = dash.page.locator('.attention-dashboard');
    assert.equal(await attention.locator('.fav-card').count(), 5);
    await attention.locator('[data-action="toggle-attention-collapse"]').click();
    assert.equal(await dash.page.locator('.attention-dashboard .fav-deck-grid').count(), 0);
    assert.equal(await dash.page.locator('.attention-dashboard [data-action="toggle-attention-collapse"]').textContent(), 'Expand');
    assert.equal(await dash.page.evaluate(() => localStorage.getItem('corvantis_attention_collapsed')), 'true');
    assert.equal(await dash.page.locator('.fav-dashboard .fav-card').count(), 4, 'the favourites stay open');
    await dash.page.locator('#devices-search-input').fill('pi');
    assert.equal(await dash.page.locator('.attention-dashboard, .fav-dashboard').count(), 0, 'a search shows the table alone');
    await dash.page.locator('#devices-search-input').fill('');
    await dash.page.reload();
    await dash.waitForFirstRender();
    await dash.page.locator('[data-nav="devices"]').click();
    assert.equal(await dash.page.locator('.attention-dashboard .fav-deck-grid').count(), 0, 'still collapsed after a reload');
    await dash.page.locator('.fav-dashboard [data-set-site-filter="favorites"]').click();
    assert.equal(await dash.page.locator('.filter-pill.active').getAttribute('data-set-site-filter'), 'favorites');
    dash.expectNoErrors();
  });

  test('desktop companions are listed apart; the list starts open while one is on standby and remembers the user\'s choice', async (t) => {
    const dash = await openDevices(t);
    const section = dash.page.locator('details[data-disclosure-id="devices-relays"]');
    assert.equal(await section.evaluate((d) => d.open), true);
    assert.deepEqual(await section.locator('.relay-row .fav-card-name-btn').allTextContents(), ["Olive's MacBook Pro", 'Front Desk PC']);
    assert.match(await section.locator('.relay-row').nth(1).textContent(), /Standby.*192\.168\.60\.5 · Last active 3d ago/s);
    await section.locator('summary').click();
    assert.equal(await section.evaluate((d) => d.open), false);
    await dash.page.locator('.filter-pill[data-set-site-filter="site-cabin"]').click();
    assert.equal(await section.evaluate((d) => d.open), false, 'closed by the user, it stays closed');
    assert.equal(await section.locator('.relay-row').count(), 2, 'a single site still lists every companion');
    dash.expectNoErrors();
  });

  test('"Add to Fleet" watches the companion for outages; a failure shows the server\'s sentence', async (t) => {
    const dash = await openDevices(t, 'all', {
      beforeLoad: (d) => d.server.script({ method: 'PATCH', path: '/api/devices/dev-desktop-front', status: 409, body: { error: 'Front Desk PC is being re-enrolled' } }),
    });
    await dash.page.locator('[data-relay-action="add-to-fleet"][data-device-id="dev-desktop-olive"]').click();
    const [patch] = await dash.server.waitForRequests({ method: 'PATCH', path: '/api/devices/dev-desktop-olive' });
    assert.deepEqual(patch.body, { watchdog_rules: { admin_label: '', fleet_monitored: true, alert_on_offline: true } });
    await until(async () => (await dash.toasts()).includes("Added Olive's MacBook Pro to your Managed Fleet — you'll be alerted if it goes offline."), 'the toast');
    assert.deepEqual(await dash.page.locator('.relay-row .fav-card-name-btn').allTextContents(), ['Front Desk PC']);
    assert.ok((await rowNames(dash)).includes("Olive's MacBook Pro"), 'now a fleet device');
    await dash.page.locator('[data-relay-action="add-to-fleet"][data-device-id="dev-desktop-front"]').click();
    await until(async () => (await dash.toasts()).includes('Could not add to fleet: Front Desk PC is being re-enrolled'), 'the failure toast');
    dash.expectNoErrors();
  });

  test('"Remove Relay" asks first, then deletes the companion', async (t) => {
    const dash = await openDevices(t);
    await dash.page.locator('[data-relay-action="remove-relay"][data-device-id="dev-desktop-front"]').click();
    await dash.page.locator('#confirm-modal:not([hidden])').waitFor();
    assert.equal(await dash.page.locator('#confirm-modal-title').textContent(), 'Remove Front Desk PC relay?');
    assert.equal(await dash.page.locator('#confirm-proceed-btn').textContent(), 'Remove Relay');
    await dash.page.locator('#confirm-proceed-btn').click();
    await dash.server.waitForRequests({ method: 'DELETE', path: '/api/devices/dev-desktop-front' });
    await until(async () => (await dash.toasts()).includes('Removed Front Desk PC relay'), 'the toast');
    assert.deepEqual(await dash.page.locator('.relay-row .fav-card-name-btn').allTextContents(), ["Olive's MacBook Pro"]);
    dash.expectNoErrors();
  });
});
