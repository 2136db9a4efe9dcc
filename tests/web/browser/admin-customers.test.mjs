// The operator console's customers against the local server: the list with
// its search and filters, the Manage Customer dialog and each of its
// actions, their failures and the server's refusals, the export, and the
// ways in from the overview.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { until, useDashboardBrowser } from '../harness/browser.mjs';
import { seedData } from '../../../tools/dashboard-server/seed.mjs';

const env = useDashboardBrowser({ artifacts: 'admin' });
const SEEDED = seedData().users;

const LOOKS = [
  { name: 'wide-light', viewport: { width: 1440, height: 900 }, colorScheme: 'light' },
  { name: 'wide-dark', viewport: { width: 1440, height: 900 }, colorScheme: 'dark' },
  { name: 'phone-light', viewport: { width: 390, height: 844 }, colorScheme: 'light' },
  { name: 'phone-dark', viewport: { width: 390, height: 844 }, colorScheme: 'dark' },
];

const CUSTOMERS = { method: 'GET', path: '/api/admin/customers' };

/** Opens the console as the operator on its overview. */
async function openConsole(t, options = {}) {
  const dash = await env.open(t, { signIn: 'operator', path: '/admin', ...options });
  await dash.waitForFirstRender();
  await until(() => dash.page.locator('.admin-kpi-val').count(), 'the overview figures');
  return dash;
}

/** Opens the console and its customers tab, and waits for the list. */
async function openCustomers(t, options = {}) {
  const dash = await openConsole(t, options);
  await dash.page.locator('.admin-tabs [data-admin-tab="customers"]').click();
  await dash.server.waitForRequests(CUSTOMERS);
  await until(async () => (await rows(dash).count()) > 1, 'the customer rows');
  return dash;
}

const rows = (dash) => dash.page.locator('.admin-customers-table tbody tr');
const row = (dash, id) => dash.page.locator('.admin-customers-table tbody tr', { has: dash.page.locator(`[data-admin-edit-user="${id}"]`) });
const countLine = (dash) => dash.page.locator('.admin-count').innerText();
const modal = (dash) => dash.page.locator('#admin-customer-modal');
const modalBody = (dash) => dash.page.locator('#admin-customer-modal-body');
const focusedId = (dash) => dash.page.evaluate(() => document.activeElement?.id ?? '');
const hasToast = async (dash, text, tone) => (await dash.toastDetails()).some((d) => d.text === text && (!tone || d.tone === tone));

async function manage(dash, id) {
  await row(dash, id).locator('[data-admin-edit-user]').click();
  await until(() => modal(dash).isVisible(), 'the Manage Customer dialog');
  await until(() => modalBody(dash).locator('#admin-customer-form').count(), 'its form');
}

/** Holds the dialog's lookups of unlisted customers until the returned function is called. */
async function holdLookups(dash) {
  let release = () => {};
  const held = new Promise((resolve) => { release = resolve; });
  await dash.page.route('**/api/admin/customers?limit=250', async (route) => {
    await held;
    await route.continue();
  });
  return () => release();
}

/** Answers the open confirmation and waits for it to close. */
async function proceed(dash) {
  await dash.page.locator('#confirm-proceed-btn').click();
  await until(async () => !(await dash.page.locator('#confirm-modal').isVisible()), 'the confirmation to close');
}

describe('Operator console customers', { skip: env.skipClient }, () => {
  test('the list shows every state of a customer, with markup kept as text', async (t) => {
    const dash = await openCustomers(t);
    const [request] = await dash.server.requests(CUSTOMERS);
    assert.equal(request.query, '?q=&status=all&marketing=all');
    assert.equal(await rows(dash).count(), SEEDED.length);
    assert.equal(await countLine(dash), `${SEEDED.length} customers`);

    const cases = [
      { id: 'u-operator', status: 'Verified', pills: ['Admin'] },
      { id: 'u-maya', status: 'Verified', pills: ['Updates'], sub: "maya@example.org · Maya's Flat" },
      { id: 'u-jonas', status: 'Suspended', pills: [], sub: 'jonas@example.net · Berg Workshop', devices: '0' },
      { id: 'u-lena', status: 'Unverified', pills: ['Updates'], sub: 'lena@example.de', devices: '0' },
      { id: 'u-ines', status: 'Verified', pills: ['Admin'], sub: 'ines@corvantis.example · Support Sandbox', devices: '1' },
    ];
    for (const c of cases) {
      const r = row(dash, c.id);
      assert.equal((await r.locator('td[data-label="Status"]').innerText()).trim(), c.status, c.id);
      assert.deepEqual(await r.locator('.admin-cust-name .pill').allInnerTexts(), c.pills, c.id);
      if (c.sub) assert.equal(await r.locator('.admin-cust-sub').innerText(), c.sub, c.id);
      if (c.devices) assert.equal(await r.locator('td[data-label="Devices"]').innerText(), c.devices, c.id);
      assert.match(await r.locator('td[data-label="Joined"]').innerText(), /^\d{4}-\d{2}-\d{2}$/);
    }

    const markup = row(dash, 'u-markup');
    assert.equal(await markup.locator('.admin-cust-handle').innerText(), '@<img src=x onerror="window.__custInjected=1">');
    assert.equal(await markup.locator('.admin-avatar').innerText(), '<I');
    assert.ok((await markup.locator('.admin-cust-sub').innerText()).endsWith('<b onmouseover="window.__custInjected=3">Mallory Lab</b>'));
    await markup.hover();
    assert.equal(await dash.page.locator('#main-content img, #main-content script, #main-content b').count(), 0);
    assert.equal(await dash.page.evaluate(() => window.__custInjected), undefined);

    const long = row(dash, 'u-bartholomew');
    assert.ok(await long.locator('.admin-cust-sub').evaluate((el) => el.scrollWidth > el.clientWidth), 'the long address ends in an ellipsis');
    const wrap = dash.page.locator('.admin-table-wrap');
    assert.ok(await wrap.evaluate((el) => el.scrollWidth <= el.clientWidth), 'long names do not widen the table');
    dash.expectNoErrors();
  });

  test('the search loads once after the pause; the filters load at once; focus stays put', async (t) => {
    const dash = await openCustomers(t, { clock: true });
    const search = dash.page.locator('#admin-cust-search');
    await search.focus();
    for (const ch of 'berg') {
      await dash.page.keyboard.type(ch);
      await dash.page.clock.runFor(50);
    }
    await dash.page.clock.runFor(129);
    assert.equal((await dash.server.requests(CUSTOMERS)).length, 1, 'nothing before the pause ends');
    await dash.page.clock.runFor(1);
    const [, searched] = await dash.server.waitForRequests(CUSTOMERS, 2);
    assert.equal(searched.query, '?q=berg&status=all&marketing=all');
    await until(async () => (await rows(dash).count()) < SEEDED.length, 'the searched list');
    for (const text of await rows(dash).allInnerTexts()) assert.match(text, /berg/i);
    assert.equal(await focusedId(dash), 'admin-cust-search');
    assert.equal(await search.inputValue(), 'berg');

    await dash.page.locator('#admin-cust-status-filter').focus();
    await dash.page.locator('#admin-cust-status-filter').selectOption('suspended');
    const [, , filtered] = await dash.server.waitForRequests(CUSTOMERS, 3);
    assert.equal(filtered.query, '?q=berg&status=suspended&marketing=all');
    await until(async () => (await countLine(dash)) === '2 customers', 'the suspended Bergs');
    assert.equal(await focusedId(dash), 'admin-cust-status-filter', 'the select keeps focus through the redraw');

    await dash.page.locator('#admin-cust-marketing-filter').selectOption('yes');
    await dash.server.waitForRequests(CUSTOMERS, 4);
    await until(async () => (await countLine(dash)) === '0 customers', 'the empty selection');
    assert.equal(await rows(dash).innerText(), 'No matching customers found.');
    dash.expectNoErrors();
  });

  test('a reload of the list keeps the table where it was scrolled', async (t) => {
    const dash = await openCustomers(t);
    const wrap = dash.page.locator('.admin-table-wrap');
    await wrap.evaluate((el) => { el.scrollTop = 400; });
    const top = await wrap.evaluate((el) => el.scrollTop);
    assert.ok(top > 0, 'the list is long enough to scroll');
    await dash.page.locator('#admin-refresh-btn').click();
    await dash.server.waitForRequests(CUSTOMERS, 2);
    await until(() => dash.page.locator('#admin-refresh-btn').isEnabled(), 'the reload to end');
    await dash.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
    assert.equal(await dash.page.locator('.admin-table-wrap').evaluate((el) => el.scrollTop), top);
  });

  test('Manage shows the customer; Save sends the form; Escape and Cancel close, the backdrop does not', async (t) => {
    const dash = await openCustomers(t);
    await manage(dash, 'u-maya');
    assert.equal(await dash.page.locator('#admin-cust-title').innerText(), 'Manage Customer');
    const header = await modalBody(dash).locator('.admin-cust-header').innerText();
    for (const text of ['@maya', '(Maya Lind)', "maya@example.org · Maya's Flat", 'Active']) assert.ok(header.includes(text), text);
    assert.equal(await dash.page.locator('#adm-cust-status').inputValue(), 'active');
    assert.deepEqual(
      await Promise.all(['#adm-cust-verified', '#adm-cust-admin', '#adm-cust-marketing'].map((s) => dash.page.locator(s).isChecked())),
      [true, false, true],
    );
    assert.equal(await dash.page.locator('[data-admin-revoke-sess]').innerText(), 'Force Sign-Out (2)');
    await until(async () => (await focusedId(dash)) === 'adm-cust-status', 'focus in the dialog');

    await dash.page.mouse.click(5, 5);
    assert.equal(await modal(dash).isVisible(), true, 'a backdrop click leaves it open');
    await dash.page.keyboard.press('Escape');
    await until(async () => !(await modal(dash).isVisible()), 'Escape to close it');
    await manage(dash, 'u-maya');
    await modalBody(dash).getByRole('button', { name: 'Cancel' }).click();
    await until(async () => !(await modal(dash).isVisible()), 'Cancel to close it');

    await manage(dash, 'u-maya');
    await dash.page.locator('#adm-cust-status').selectOption('suspended');
    await dash.page.locator('#adm-cust-marketing').uncheck();
    const listLoads = (await dash.server.requests(CUSTOMERS)).length;
    await dash.page.locator('#adm-cust-save').click();
    const [patch] = await dash.server.waitForRequests({ method: 'PATCH', path: '/api/admin/customers/u-maya' });
    assert.deepEqual(patch.body, { status: 'suspended', email_verified: true, is_admin: false, marketing_opt_in: false });
    await until(() => hasToast(dash, 'Updated @maya', 'calm'), 'the saved toast');
    assert.equal(await modal(dash).isVisible(), false);
    await dash.server.waitForRequests(CUSTOMERS, listLoads + 1);
    await until(async () => (await row(dash, 'u-maya').locator('td[data-label="Status"]').innerText()).trim() === 'Suspended', 'the list to show the change');
    dash.expectNoErrors();
  });

  test('refusals: the server\'s sentences as danger toasts, the own record kept from deletion', async (t) => {
    const dash = await openCustomers(t);
    await manage(dash, 'u-operator');
    assert.deepEqual(await modalBody(dash).locator('.admin-cust-name .pill').allInnerTexts(), ['You']);
    const del = dash.page.locator('#adm-cust-delete');
    assert.equal(await del.isDisabled(), true);
    assert.equal(await del.getAttribute('title'), 'Use Settings → Delete Account for your own account');

    await dash.page.locator('#adm-cust-status').selectOption('suspended');
    await dash.page.locator('#adm-cust-save').click();
    await until(() => hasToast(dash, 'You cannot suspend your own account', 'danger'), 'the server\'s refusal');
    assert.equal(await modal(dash).isVisible(), true, 'the dialog stays open');
    assert.equal(await dash.page.locator('#adm-cust-status').inputValue(), 'suspended', 'with what was chosen');

    await dash.server.script({ method: 'PATCH', path: '/api/admin/customers/u-operator', status: 403, body: { error: 'Operator access required' }, times: 1 });
    await dash.page.locator('#adm-cust-status').selectOption('active');
    await dash.page.locator('#adm-cust-save').click();
    await until(() => hasToast(dash, 'Operator access required', 'danger'), 'the 403 sentence');

    await del.evaluate((el) => { el.disabled = false; });
    await del.click();
    await until(() => hasToast(dash, 'Use Settings → Delete Account for your own account.', 'amber'), 'the own-account note');
    assert.equal(await dash.page.locator('#confirm-modal').isVisible(), false, 'no confirmation is asked');
    assert.equal((await dash.server.requests({ method: 'DELETE' })).length, 0);
    dash.expectNoErrors();
  });

  test('force sign-out, reset link and delete go through the confirmation and keep unsaved choices', async (t) => {
    const dash = await openCustomers(t);
    await manage(dash, 'u-noor');
    await dash.page.locator('#adm-cust-verified').uncheck();
    await dash.page.locator('[data-admin-revoke-sess]').click();
    assert.equal(await dash.page.locator('#confirm-modal-title').innerText(), 'Force sign-out @noor?');
    assert.equal(await dash.page.locator('#confirm-modal-body').innerText(), 'This immediately invalidates the active browser session for this customer.');
    assert.match(await dash.page.locator('#confirm-proceed-btn').getAttribute('class'), /btn-danger/);
    await proceed(dash);
    await dash.server.waitForRequests({ method: 'POST', path: '/api/admin/customers/u-noor/revoke-sessions' });
    await until(() => hasToast(dash, 'Revoked all browser sessions for customer'), 'the sign-out toast');
    await until(async () => (await dash.page.locator('[data-admin-revoke-sess]').innerText()) === 'Force Sign-Out (0)', 'the count to drop');
    assert.equal(await dash.page.locator('#adm-cust-verified').isChecked(), false, 'the unsaved change survives the redraw');

    await dash.page.locator('[data-admin-send-reset]').click();
    assert.equal(await dash.page.locator('#confirm-modal-title').innerText(), 'Send reset link to @noor?');
    assert.equal(await dash.page.locator('#confirm-modal-body').innerText(), 'Generates a 30-minute password reset link and emails it to noor@example.com.');
    assert.match(await dash.page.locator('#confirm-proceed-btn').getAttribute('class'), /btn-primary/);
    await proceed(dash);
    await until(() => hasToast(dash, 'Generated 30-min reset link below'), 'the reset toast');
    const link = dash.page.locator('#adm-cust-reset-url');
    await until(() => link.count(), 'the reset link');
    assert.equal(await dash.page.locator('.admin-reset-title').innerText(), '30-minute reset link generated:');
    assert.match(await link.inputValue(), /\/login\?reset=/);
    assert.equal(await dash.page.locator('#adm-cust-reset-copy').getAttribute('data-copy-text'), await link.inputValue());

    await dash.server.script({ method: 'POST', path: '/api/admin/customers/u-noor/send-reset', status: 200, body: { ok: true, reset_url: 'http://127.0.0.1/login?reset=mailed', email_sent: true, email: 'noor@example.com' }, times: 1 });
    await dash.page.locator('[data-admin-send-reset]').click();
    await proceed(dash);
    await until(() => hasToast(dash, 'Sent 30-min reset link to noor@example.com'), 'the mailed toast');
    await until(async () => (await dash.page.locator('.admin-reset-title').innerText()) === '30-minute reset link generated & emailed:', 'the mailed callout');

    await dash.server.script({ method: 'DELETE', path: '/api/admin/customers/u-noor', status: 409, body: { error: 'A workspace export is still running' }, times: 1 });
    await dash.page.locator('[data-admin-delete-user]').click();
    assert.equal(await dash.page.locator('#confirm-modal-title').innerText(), 'Delete @noor?');
    assert.equal(await dash.page.locator('#confirm-modal-body').innerText(), 'This permanently removes the user, active sessions, and owned workspaces.');
    await proceed(dash);
    await until(() => hasToast(dash, 'A workspace export is still running', 'danger'), 'the failed delete');
    assert.equal(await modal(dash).isVisible(), true);

    await dash.page.locator('[data-admin-delete-user]').click();
    await proceed(dash);
    await until(() => hasToast(dash, 'Deleted @noor', 'calm'), 'the deleted toast');
    assert.equal(await modal(dash).isVisible(), false);
    await until(async () => (await row(dash, 'u-noor').count()) === 0, 'the row to go');
    assert.equal(await countLine(dash), `${SEEDED.length - 1} customers`);
    dash.expectNoErrors();
  });

  test('from the overview: Manage fills the dialog from the long list, "View all →" opens the tab', async (t) => {
    const dash = await openConsole(t);
    const release = await holdLookups(dash);
    await dash.server.script({ method: 'GET', path: '/api/admin/customers?limit=250', status: 500, body: { error: 'boom' }, times: 1 });
    await dash.page.locator('.admin-list [data-admin-edit-user="u-jonas"]').click();
    await until(() => modal(dash).isVisible(), 'the dialog');
    assert.equal(await modalBody(dash).innerText(), 'Loading customer details…');
    release();
    await until(async () => (await modalBody(dash).innerText()) === 'Customer record unavailable. Close and refresh the table.', 'the unavailable note');
    await dash.page.keyboard.press('Escape');

    await dash.page.locator('.admin-list [data-admin-edit-user="u-noor"]').click();
    await until(() => modalBody(dash).locator('#admin-customer-form').count(), 'the looked-up customer');
    assert.ok((await modalBody(dash).innerText()).includes('@noor'));
    assert.equal((await dash.server.requests(CUSTOMERS)).filter((r) => r.query === '?limit=250').length, 2);
    await dash.page.keyboard.press('Escape');
    await dash.page.locator('.admin-list [data-admin-edit-user="u-jonas"]').click();
    await until(() => modalBody(dash).locator('#admin-customer-form').count(), 'a customer of the adopted list, at once');
    assert.equal((await dash.server.requests(CUSTOMERS)).filter((r) => r.query === '?limit=250').length, 2, 'no further lookup');
    await dash.page.keyboard.press('Escape');

    await dash.page.getByRole('button', { name: 'View all →' }).click();
    await until(async () => (await dash.page.locator('.admin-tabs .tab-btn.active').innerText()) === 'Customers & Workspaces', 'the customers tab');
    const loads = await until(async () => {
      const list = (await dash.server.requests(CUSTOMERS)).filter((r) => r.query !== '?limit=250');
      return list.length ? list : null;
    }, 'the tab\'s load');
    assert.deepEqual(loads.map((r) => r.query), ['?q=&status=all&marketing=all']);
    dash.expectNoErrors();
  });

  test('a late lookup for a customer the dialog no longer shows is dropped and redraws nothing', async (t) => {
    const dash = await openConsole(t);
    const release = await holdLookups(dash);
    await dash.page.locator('.admin-list [data-admin-edit-user="u-noor"]').click();
    await until(async () => (await modalBody(dash).innerText()) === 'Loading customer details…', 'the lookup');
    await dash.page.keyboard.press('Escape');
    await dash.page.locator('.admin-tabs [data-admin-tab="customers"]').click();
    await until(async () => (await rows(dash).count()) > 1, 'the customer rows');
    await manage(dash, 'u-jonas');
    await dash.page.locator('#adm-cust-marketing').check();
    release();
    await dash.server.waitForRequests({ method: 'GET', path: '/api/admin/customers' }, 2);
    await until(async () => (await dash.server.requests(CUSTOMERS)).every((r) => r.status !== null), 'the late reply');
    await dash.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
    assert.ok((await modalBody(dash).innerText()).includes('@jonas'), 'the dialog still shows the customer it was opened on');
    assert.equal(await dash.page.locator('#adm-cust-marketing').isChecked(), true, 'and what was changed in it');
    dash.expectNoErrors();
  });

  test('the export saves the selection under the UTC date; a refusal saves nothing', async (t) => {
    // 23:30 on the 20th in New York is already the 21st in UTC.
    const dash = await openCustomers(t, { clock: '2026-12-21T04:30:00Z', timezoneId: 'America/New_York' });
    await dash.page.locator('#admin-cust-status-filter').selectOption('suspended');
    await dash.server.waitForRequests(CUSTOMERS, 2);
    const [download] = await Promise.all([dash.page.waitForEvent('download'), dash.page.getByRole('button', { name: 'Export CSV' }).click()]);
    assert.equal(download.suggestedFilename(), 'corvantis-customers-2026-12-21.csv');
    const lines = readFileSync(await download.path(), 'utf8').trim().split('\r\n');
    assert.match(lines[0], /^id,username,/);
    assert.equal(lines.length - 1, SEEDED.filter((u) => u.status === 'suspended').length);
    const [exported] = await dash.server.requests({ method: 'GET', path: '/api/admin/customers.csv' });
    assert.equal(exported.query, '?q=&status=suspended&marketing=all');
    await until(() => hasToast(dash, 'Exported customers CSV', 'calm'), 'the export toast');

    let saved = 0;
    dash.page.on('download', () => { saved += 1; });
    await dash.server.script({ method: 'GET', path: '/api/admin/customers.csv', status: 403, body: { error: 'Operator access required' }, times: 1 });
    await dash.page.getByRole('button', { name: 'Export CSV' }).click();
    await until(() => hasToast(dash, 'Operator access required', 'danger'), 'the refusal');
    await dash.server.script({ method: 'GET', path: '/api/admin/customers.csv', status: 502, text: 'Bad gateway', times: 1 });
    await dash.page.getByRole('button', { name: 'Export CSV' }).click();
    await until(() => hasToast(dash, 'HTTP 502', 'danger'), 'the status when the body says nothing');
    assert.equal(saved, 0);
  });

  test('a plain account never reaches the customer routes', async (t) => {
    const dash = await env.open(t, { signIn: 'maya', path: '/admin' });
    await dash.waitForFirstRender();
    await until(async () => (await dash.currentView()) === 'overview', 'the move to the overview');
    const refused = await dash.page.evaluate(async () => {
      const send = (method, path, body) => fetch(path, { method, headers: { 'Content-Type': 'application/json' }, body: body && JSON.stringify(body) })
        .then(async (r) => [r.status, (await r.json()).error]);
      return Promise.all([
        send('GET', '/api/admin/customers?q=&status=all&marketing=all'),
        send('PATCH', '/api/admin/customers/u-maya', { is_admin: true }),
        send('DELETE', '/api/admin/customers/u-jonas'),
      ]);
    });
    assert.deepEqual(refused, Array(3).fill([403, 'Operator access required']));
    assert.equal(await dash.page.locator('#admin-customer-modal').isVisible(), false);
    const { users } = await dash.server.hook('/__test/store');
    assert.equal(users.find((u) => u.id === 'u-maya').is_admin, false);
    assert.ok(users.some((u) => u.id === 'u-jonas'), 'the refused delete did not happen');
    assert.equal((await dash.server.requests({ method: 'GET' })).filter((r) => r.path.startsWith('/api/admin/')).length, 1, 'the page itself sent nothing there');
    dash.expectNoErrors();
  });

  for (const look of LOOKS) {
    test(`screenshots ${look.name}`, async (t) => {
      const dash = await openCustomers(t, { viewport: look.viewport, colorScheme: look.colorScheme, clock: true });
      await dash.screenshot('customers');
      await manage(dash, 'u-bartholomew');
      await dash.page.locator('[data-admin-send-reset]').click();
      await proceed(dash);
      await until(() => dash.page.locator('#adm-cust-reset-url').count(), 'the reset link');
      await dash.page.locator('#adm-cust-status').focus();
      await dash.screenshot('manage');
      dash.expectNoErrors();
    });
  }
});
