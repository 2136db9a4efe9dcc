// The operator console against the local server: the operator's overview
// and audit log, the server's refusals, the search debounce, the tab keys
// and overlapping loads.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

const LOOKS = [
  { name: 'wide-light', viewport: { width: 1440, height: 900 }, colorScheme: 'light' },
  { name: 'wide-dark', viewport: { width: 1440, height: 900 }, colorScheme: 'dark' },
  { name: 'phone-light', viewport: { width: 390, height: 844 }, colorScheme: 'light' },
  { name: 'phone-dark', viewport: { width: 390, height: 844 }, colorScheme: 'dark' },
];

/** Opens the console as the operator and waits for the overview's figures. */
async function openConsole(t, options = {}) {
  const dash = await env.open(t, { signIn: 'operator', path: '/admin', ...options });
  await dash.waitForFirstRender();
  await until(() => dash.page.locator('.admin-kpi-val').count(), 'the overview figures');
  return dash;
}

const mainText = (dash) => dash.page.locator('#main-content').evaluate((el) => el.textContent);
const tabNames = (dash) => dash.page.locator('.admin-tabs .tab-btn').allInnerTexts();
const activeTab = (dash) => dash.page.locator('.admin-tabs .tab-btn.active').innerText();

describe('Operator console', { skip: env.skipClient }, () => {
  test('the operator sees the overview, then the audit log with markup kept as text', async (t) => {
    const dash = await openConsole(t);
    assert.equal(await dash.currentView(), 'admin');
    assert.deepEqual(await tabNames(dash), ['Overview', 'Customers & Workspaces', 'Emails', 'Fleet & Tokens', 'Platform', 'Audit Log']);
    const overview = await mainText(dash);
    for (const text of ['corvantis Admin', 'Customers', 'Enrolled Devices', 'Newest Signups', '@noor', 'Recent Admin Actions']) {
      assert.ok(overview.includes(text), `overview shows ${text}`);
    }
    assert.match(overview, /\d+ verified · \d+ active sessions/);

    await dash.page.getByRole('button', { name: 'Full audit log →' }).click();
    await dash.server.waitForRequests({ method: 'GET', path: '/api/admin/audit' });
    await until(() => dash.page.locator('#admin-audit-search').count(), 'the audit tab');
    assert.equal(await activeTab(dash), 'Audit Log');
    const [request] = await dash.server.requests({ method: 'GET', path: '/api/admin/audit' });
    assert.equal(request.query, '?q=&limit=120');

    const row = dash.page.locator('.admin-table tbody tr', { hasText: 'customer.note' });
    await until(() => row.count(), 'the seeded markup entry');
    assert.equal(await row.locator('td[data-label="Target"]').innerText(), '<b>u-maya</b>');
    const details = await row.locator('.admin-detail-item').allTextContents();
    assert.deepEqual(details.map((d) => d.split(':')[0]), ['note', 'reason given', 'notified', 'ticket'], 'the first four values, underscores as spaces');
    assert.ok(details.includes('notified: yes'));
    assert.ok(details[0].includes('<img src=x'), 'the markup is shown as text');
    assert.equal(await dash.page.locator('#main-content img, #main-content b').count(), 0);
    assert.equal(await dash.page.evaluate(() => window.__auditInjected), undefined);
    assert.match(await dash.page.locator('.admin-count').innerText(), /^3 entries$/);
    dash.expectNoErrors();
  });

  test('a plain account is kept out and the server refuses its admin requests', async (t) => {
    const dash = await env.open(t, { signIn: 'maya', path: '/admin' });
    await dash.waitForFirstRender();
    await until(async () => (await dash.currentView()) === 'overview', 'the move to the overview');
    const refused = await dash.page.evaluate(async () => {
      const r = await fetch('/api/admin/overview');
      return { status: r.status, body: await r.json() };
    });
    assert.equal(refused.status, 403);
    assert.equal(refused.body.error, 'Operator access required');
    const pageRequests = (await dash.server.requests({ method: 'GET' })).filter((r) => r.path.startsWith('/api/admin/'));
    assert.equal(pageRequests.length, 1, 'only the test\'s own request reached /api/admin/');
    dash.expectNoErrors();
  });

  test('an operator whose rights the server withdrew sees its refusal', async (t) => {
    const dash = await env.open(t, {
      signIn: 'operator', path: '/admin',
      beforeLoad: (d) => d.server.script({ method: 'GET', path: '/api/admin/overview', status: 403, body: { error: 'Operator access required' } }),
    });
    await dash.waitForFirstRender();
    await until(async () => (await dash.toasts()).includes('Operator access required'), 'the refusal toast');
    assert.ok((await mainText(dash)).includes('Loading platform metrics…'), 'no figures are made up');
    const btn = dash.page.locator('#admin-refresh-btn');
    assert.equal(await btn.isEnabled(), true);
    assert.equal(await btn.innerText(), 'Refresh');
  });

  test('typing in the audit search sends one request after the pause', async (t) => {
    const dash = await openConsole(t, { clock: true });
    await dash.page.locator('.admin-tabs [data-admin-tab="audit"]').click();
    await dash.server.waitForRequests({ method: 'GET', path: '/api/admin/audit' });
    await until(() => dash.page.locator('#admin-audit-search').count(), 'the audit tab');
    const search = dash.page.locator('#admin-audit-search');
    await search.focus();
    for (const ch of 'note.') {
      await dash.page.keyboard.type(ch);
      await dash.page.clock.runFor(50);
    }
    await dash.page.clock.runFor(129);
    assert.equal((await dash.server.requests({ method: 'GET', path: '/api/admin/audit' })).length, 1, 'nothing before the pause ends');
    await dash.page.clock.runFor(1);
    const [, searched] = await dash.server.waitForRequests({ method: 'GET', path: '/api/admin/audit' }, 2);
    assert.equal(searched.query, '?q=note.&limit=120');
    await until(async () => (await dash.page.locator('.admin-count').innerText()) === '0 entries', 'the filtered reply');
    assert.equal(await dash.page.evaluate(() => document.activeElement?.id), 'admin-audit-search', 'focus stays in the search box');
    assert.equal(await search.inputValue(), 'note.');
    assert.ok((await mainText(dash)).includes('No admin audit entries found.'));
  });

  test('arrow keys, Home and End move focus along the tabs without opening one', async (t) => {
    const dash = await openConsole(t);
    const first = dash.page.locator('.admin-tabs .tab-btn').first();
    await first.focus();
    const focused = () => dash.page.evaluate(() => document.activeElement?.textContent);
    for (const [key, want] of [['ArrowLeft', 'Audit Log'], ['ArrowRight', 'Overview'], ['End', 'Audit Log'], ['Home', 'Overview'], ['ArrowRight', 'Customers & Workspaces']]) {
      await dash.page.keyboard.press(key);
      assert.equal(await focused(), want, key);
    }
    assert.equal(await activeTab(dash), 'Overview');
    await dash.page.keyboard.press('Enter');
    await until(async () => (await activeTab(dash)) === 'Customers & Workspaces', 'Enter opens the focused tab');
  });

  test('a slow earlier load neither stores its reply nor ends the loading state', async (t) => {
    const dash = await openConsole(t);
    // Taken newest first: the late reply answers the first audit load, the slow seeded one the next.
    await dash.server.script({ method: 'GET', path: '/api/admin/audit', delay_ms: 3000, times: 1 });
    await dash.server.script({ method: 'GET', path: '/api/admin/audit', delay_ms: 1200, times: 1, body: { entries: [{ action: 'late.reply', actor_username: 'x' }] } });
    await dash.server.script({ method: 'GET', path: '/api/admin/overview', delay_ms: 400, times: 1 });
    const tab = (name) => dash.page.locator(`.admin-tabs [data-admin-tab="${name}"]`);
    await tab('audit').click();
    await tab('overview').click();
    const btn = dash.page.locator('#admin-refresh-btn');
    assert.equal(await btn.isDisabled(), true);
    assert.equal(await btn.innerText(), 'Refreshing…');
    await until(() => btn.isEnabled(), 'the overview load to end');
    const late = await dash.server.waitForRequests({ method: 'GET', path: '/api/admin/audit' });
    await until(async () => (await dash.server.requests({ method: 'GET', path: '/api/admin/audit' })).every((r) => r.status !== null) && late, 'the late reply');
    assert.equal(await btn.isEnabled(), true, 'the late reply leaves the refresh button alone');
    await tab('audit').click();
    await until(() => dash.page.locator('.admin-count').count(), 'the audit tab');
    assert.equal((await mainText(dash)).includes('late.reply'), false, 'the held entries are not the late reply\'s');
    assert.equal(await btn.isDisabled(), true);
  });

  for (const look of LOOKS) {
    test(`screenshots ${look.name}`, async (t) => {
      const dash = await openConsole(t, { viewport: look.viewport, colorScheme: look.colorScheme, clock: true });
      await dash.screenshot('overview');
      await dash.page.locator('.admin-tabs [data-admin-tab="audit"]').click();
      await until(() => dash.page.locator('.admin-count').count(), 'the audit tab');
      await dash.server.waitForRequests({ method: 'GET', path: '/api/admin/audit' });
      await until(async () => (await dash.page.locator('.admin-table tbody tr').count()) >= 3, 'the audit rows');
      await dash.screenshot('audit');
      dash.expectNoErrors();
    });
  }
});
