// The activity view: filters, search, the 120-row table, status pills,
// clearing the log, and live entries while the user types.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

async function openActivity(t, options = {}) {
  const dash = await env.open(t, { signIn: 'operator', ...options });
  await dash.waitForFirstRender();
  await dash.page.locator('[data-nav="activity"]').click();
  await dash.waitInPage(() => document.querySelector('#main-content [data-view="activity"]'), undefined, 'the activity view');
  return dash;
}

const rows = (dash) => dash.page.evaluate(() => [...document.querySelectorAll('.audit-table tbody tr')].map((r) => [...r.cells].map((c) => c.textContent.trim())));

describe('Activity view', { skip: env.skipClient }, () => {
  test('300 loaded entries show the newest 120; pills and search narrow them', async (t) => {
    const now = Date.parse('2026-12-21T12:00:00Z');
    const entries = Array.from({ length: 300 }, (_, i) => ({
      ts: new Date(now - i * 60000).toISOString(),
      device_name: `Node ${i}`,
      action: i % 3 === 0 ? 'service_heal' : i % 3 === 1 ? 'ping' : 'scan',
      detail: `entry ${i}`,
      result: 'ok',
      severity: i === 4 ? 'warn' : 'info',
    }));
    const dash = await openActivity(t, { beforeLoad: (d) => d.server.script({ method: 'GET', path: '/api/audit', status: 200, body: { entries } }) });
    const all = await rows(dash);
    assert.equal(all.length, 120);
    assert.deepEqual([all[0][1], all[119][1]], ['Node 0', 'Node 119']);
    await dash.page.locator('[data-set-activity-filter="recovery"]').click();
    assert.equal((await rows(dash)).length, 100);
    assert.equal(await dash.page.locator('[data-set-activity-filter="recovery"]').getAttribute('aria-pressed'), 'true');
    await dash.page.locator('[data-set-activity-filter="alerts"]').click();
    assert.deepEqual((await rows(dash)).map((r) => r[1]), ['Node 4']);
    await dash.page.locator('#activity-search-input').fill('nothing like it');
    assert.equal(await dash.page.locator('.empty-state-title').textContent(), 'Quiet timeline');
    assert.equal(await dash.page.locator('.empty-state-copy').textContent(), 'No audit entries match your current filter.');
    dash.expectNoErrors();
  });

  test('cells fall back to their defaults, and the status pill takes its tone from the severity', async (t) => {
    const entries = [
      { ts: '2026-12-21T11:58:00Z', action: 'sync' },
      { ts: 'yesterday-ish', device_name: 'NAS', action: 'disk_warning', detail: 'Volume 1 is full', result: 'ok', severity: 'warn' },
      { device_name: 'Relay', action: 'offline', severity: 'error' },
      { ts: '2026-12-21T11:00:00Z', device_name: '<b>Bold</b>', result: 'ok' },
    ];
    const dash = await openActivity(t, { beforeLoad: (d) => d.server.script({ method: 'GET', path: '/api/audit', status: 200, body: { entries } }) });
    const cells = await rows(dash);
    assert.deepEqual(cells.map((r) => r.slice(1)), [
      ['Control Plane', 'sync', '—', 'info'],
      ['NAS', 'disk_warning', 'Volume 1 is full', 'ok'],
      ['Relay', 'offline', '—', 'error'],
      ['<b>Bold</b>', 'event', '—', 'ok'],
    ]);
    assert.deepEqual(cells.map((r) => r[0]).slice(1, 3), ['yesterday-ish', '—']);
    const tones = await dash.page.evaluate(() => [...document.querySelectorAll('.audit-table tbody tr td:last-child .pill')].map((p) => p.className.replace('pill ', '')));
    assert.deepEqual(tones, ['pill-neutral', 'pill-amber', 'pill-danger', 'pill-online']);
    dash.expectNoErrors();
  });

  test('a live entry arrives while the user types in the search, without taking the field', async (t) => {
    const dash = await openActivity(t);
    const before = (await rows(dash)).length;
    await dash.page.locator('#activity-search-input').click();
    await dash.page.keyboard.type('porch');
    await dash.server.push({ type: 'audit', entry: { ts: new Date().toISOString(), device_name: 'Porch Camera', action: 'ping', detail: 'Reply in 11 ms', result: 'ok', severity: 'info' } });
    await dash.page.waitForTimeout(200);
    assert.deepEqual(await dash.page.evaluate(() => [document.activeElement?.id, document.activeElement?.value]), ['activity-search-input', 'porch']);
    await dash.page.keyboard.type(' ');
    await dash.waitInPage(() => document.querySelector('.audit-table tbody tr td:nth-child(4)')?.textContent === 'Reply in 11 ms', undefined, 'the new entry on top');
    await dash.page.locator('#activity-search-input').fill('');
    assert.equal((await rows(dash)).length, Math.min(before + 1, 120));
    dash.expectNoErrors();
  });

  test('"Clear Log" asks, deletes the history and leaves the button disabled', async (t) => {
    const dash = await openActivity(t);
    await dash.page.locator('[data-action="clear-audit"]').click();
    await dash.page.locator('#confirm-modal:not([hidden])').waitFor();
    assert.equal(await dash.page.locator('#confirm-modal-title').textContent(), 'Clear activity log?');
    assert.equal(await dash.page.locator('#confirm-modal-body').textContent(), 'This permanently deletes the recorded SQLite audit history.');
    await dash.page.locator('#confirm-proceed-btn').click();
    await dash.server.waitForRequests({ method: 'DELETE', path: '/api/audit' });
    await until(async () => (await dash.toasts()).includes('Activity log cleared'), 'the toast');
    assert.equal(await dash.page.locator('.empty-state-title').textContent(), 'Quiet timeline');
    assert.equal(await dash.page.locator('[data-action="clear-audit"]').isDisabled(), true);
    dash.expectNoErrors();
  });

  test('a refused clear keeps the list and shows the server\'s sentence', async (t) => {
    const dash = await openActivity(t, { beforeLoad: (d) => d.server.script({ method: 'DELETE', path: '/api/audit', status: 403, body: { error: 'Only the workspace owner can clear the log' } }) });
    const before = (await rows(dash)).length;
    await dash.page.locator('[data-action="clear-audit"]').click();
    await dash.page.locator('#confirm-proceed-btn').click();
    await until(async () => (await dash.toasts()).includes('Only the workspace owner can clear the log'), 'the failure toast');
    assert.equal((await rows(dash)).length, before);
  });
});
