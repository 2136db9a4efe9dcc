// The console's Emails, Fleet & Tokens and Platform tabs against the local
// server: the catalogue and its sandboxed preview, test e-mails through the
// server's guardrails, revoking credentials and tokens, the platform controls
// reaching the chrome's banner, and the server's refusals.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser({ artifacts: 'admin' });

const LOOKS = [
  { name: 'wide-light', viewport: { width: 1440, height: 900 }, colorScheme: 'light' },
  { name: 'wide-dark', viewport: { width: 1440, height: 900 }, colorScheme: 'dark' },
  { name: 'phone-light', viewport: { width: 390, height: 844 }, colorScheme: 'light' },
  { name: 'phone-dark', viewport: { width: 390, height: 844 }, colorScheme: 'dark' },
];

const LOAD_PATHS = { emails: '/api/admin/emails', tokens: '/api/admin/tokens', platform: '/api/admin/settings' };

/** Opens the console as the operator on one tab, once its load has answered. */
async function openTab(t, tab, options = {}) {
  const dash = await env.open(t, { signIn: 'operator', path: '/admin', ...options });
  await dash.waitForFirstRender();
  await until(() => dash.page.locator('.admin-kpi-val').count(), 'the overview');
  await dash.page.locator(`.admin-tabs [data-admin-tab="${tab}"]`).click();
  await dash.server.waitForRequests({ method: 'GET', path: LOAD_PATHS[tab] });
  await until(() => dash.page.locator('#admin-refresh-btn:not([disabled])').count(), `the ${tab} load to end`);
  return dash;
}

/** Whether an element sits at the top of the main scroller (within its scroll padding). */
const inViewTop = (page, selector) => page.locator(selector).evaluate((el) => {
  const top = el.getBoundingClientRect().top - document.getElementById('main-scroll').getBoundingClientRect().top;
  return top >= 0 && top < 24;
});
const mainText = (dash) => dash.page.locator('#main-content').evaluate((el) => el.textContent);
const toastsHave = (dash, text) => until(async () => (await dash.toasts()).some((m) => m.includes(text)), `the toast "${text}"`);

/** Answers the confirmation dialog. */
async function confirmDialog(dash) {
  await dash.page.locator('#confirm-modal:not([hidden])').waitFor();
  const title = await dash.page.locator('#confirm-modal-title').innerText();
  const body = await dash.page.locator('#confirm-modal-body').innerText();
  assert.equal(await dash.page.locator('#confirm-proceed-btn').innerText(), 'Revoke Token');
  await dash.page.locator('#confirm-proceed-btn').click();
  return { title, body };
}

describe('Console tabs', { skip: env.skipClient }, () => {
  test('the tab list holds every tab in order', async (t) => {
    const dash = await openTab(t, 'emails');
    const names = await dash.page.locator('.admin-tabs .tab-btn').allInnerTexts();
    assert.deepEqual(names.filter((n) => n !== 'Customers & Workspaces'), ['Overview', 'Emails', 'Fleet & Tokens', 'Platform', 'Audit Log']);
  });

  test('the catalogue groups the templates, keeps markup as text and switches the preview', async (t) => {
    const dash = await openTab(t, 'emails');
    const page = dash.page;
    const groups = await page.locator('.admin-email-group-label').allInnerTexts();
    assert.deepEqual(groups.map((g) => g.toLowerCase()), ['onboarding', 'security', 'team & fleet']);
    assert.equal(await page.locator('[data-admin-select-email="billing-receipt"]').count(), 0, 'a category outside the groups is not listed');
    assert.match(await page.locator('.admin-email-nav-card .admin-section-meta').innerText(), /^7 templates$/);
    assert.equal(await page.locator('[data-admin-select-email][aria-current="true"]').getAttribute('data-admin-select-email'), 'welcome');
    assert.ok((await mainText(dash)).includes('Sending from hello@corvantis.example'));
    assert.ok((await mainText(dash)).includes('Guardrail:'), 'the seeded deployment restricts test recipients');
    assert.equal(await page.locator('#admin-email-test-to').inputValue(), 'operator@corvantis.example', 'the operator\'s own address to start with');

    const invite = page.locator('[data-admin-select-email="team-invite"]');
    await invite.click();
    await until(async () => (await invite.getAttribute('aria-current')) === 'true', 'the invite picked');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-admin-select-email')), 'team-invite', 'focus stays on the picked template');
    assert.equal(await page.locator('.admin-email-name').innerText(), 'Workspace invite <em>for</em> teammates');
    assert.ok((await page.locator('.admin-email-meta-grid').innerText()).includes('You\'re invited to <b>{workspace}</b> & its "fleet"'));
    assert.equal(await page.locator('#main-content em, #main-content b').count(), 0, 'no markup of the server entered the page');
    assert.ok((await page.locator('.admin-email-meta-grid').innerText()).includes('7 days'));

    const frame = page.locator('#admin-email-preview-frame');
    assert.equal(await frame.getAttribute('sandbox'), '');
    assert.equal(await frame.getAttribute('title'), 'Workspace invite <em>for</em> teammates preview (light mode)');
    const frameBackground = () => frame.evaluate((el) => getComputedStyle(el).backgroundColor);
    assert.equal(await frameBackground(), 'rgb(250, 249, 247)', 'the light frame behind a loading preview');
    const background = () => page.frameLocator('#admin-email-preview-frame').locator('body').evaluate((b) => getComputedStyle(b).backgroundColor);
    assert.equal(await background(), 'rgb(250, 249, 247)', 'light mode drops the dark rules');

    await page.locator('[data-admin-email-mode="dark"]').click();
    await until(async () => (await frame.getAttribute('class'))?.includes('is-dark'), 'the dark preview');
    assert.equal(await background(), 'rgb(11, 14, 20)', 'dark mode applies the template\'s dark rules');
    assert.equal(await frameBackground(), 'rgb(11, 14, 20)', 'the dark frame behind a loading preview');

    await page.locator('[data-admin-email-mode="text"]').click();
    await until(() => page.locator('.admin-email-text-pre').count(), 'the plain text');
    assert.ok((await page.locator('.admin-email-text-pre').innerText()).includes('https://corvantis.example/login?invite={token}'));
    assert.equal(await frame.count(), 0);

    // The choices outlive a tab change.
    await page.locator('.admin-tabs [data-admin-tab="audit"]').click();
    await page.locator('.admin-tabs [data-admin-tab="emails"]').click();
    await dash.server.waitForRequests({ method: 'GET', path: '/api/admin/emails' }, 2);
    await until(() => page.locator('.admin-email-text-pre').count(), 'the emails tab again');
    assert.equal(await page.locator('[data-admin-select-email][aria-current="true"]').getAttribute('data-admin-select-email'), 'team-invite');
    dash.expectNoErrors();
  });

  for (const [width, scrolls] of [[1000, true], [1200, false]]) {
    test(`picking a template at ${width} pixels ${scrolls ? 'scrolls to' : 'leaves the view at'} the inspector`, async (t) => {
      const dash = await openTab(t, 'emails', { viewport: { width, height: 800 } });
      const page = dash.page;
      const scrollTop = () => page.locator('#main-scroll').evaluate((el) => el.scrollTop);
      assert.equal(await scrollTop(), 0);
      // Clicked from the page, so the test itself scrolls nothing into view.
      await page.locator('[data-admin-select-email="device-offline"]').evaluate((el) => el.click());
      await until(async () => (await page.locator('[data-admin-select-email="device-offline"]').getAttribute('aria-current')) === 'true', 'the pick');
      if (scrolls) {
        await until(async () => (await inViewTop(page, '#admin-email-inspector')), 'the inspector at the top');
        await page.locator('[data-action="admin-email-top"]').evaluate((el) => el.click());
        await until(async () => (await inViewTop(page, '#admin-email-catalog')) || (await scrollTop()) === 0, 'back at the catalogue');
      } else {
        // Three frames after the pick the smooth scroll would have begun.
        await page.evaluate(() => new Promise((resolve) => { let n = 3; const step = () => (--n ? requestAnimationFrame(step) : resolve()); requestAnimationFrame(step); }));
        assert.equal(await scrollTop(), 0);
        assert.equal(await page.locator('[data-action="admin-email-top"]').isVisible(), false, 'the jump button only in one column');
      }
    });
  }

  test('a template\'s script, event handler and form do nothing in the preview', async (t) => {
    const dash = await openTab(t, 'emails');
    const page = dash.page;
    await page.locator('[data-admin-select-email="new-sign-in"]').click();
    const frame = page.frameLocator('#admin-email-preview-frame');
    await frame.locator('#mail-form-submit').waitFor();
    await frame.locator('#mail-form-submit').click();
    await until(() => frame.locator('img').evaluate((img) => img.complete), 'the image of the template');
    assert.deepEqual(await page.evaluate(() => [window.__emailScriptRan, window.__emailHandlerRan]), [undefined, undefined]);
    // The page itself asks for nothing after the click; a form that got through would post here.
    await page.locator('.admin-tabs [data-admin-tab="audit"]').click();
    await dash.server.waitForRequests({ method: 'GET', path: '/api/admin/audit' });
    assert.deepEqual(await dash.server.requests({ method: 'POST', path: '/api/admin/emails/new-sign-in/test' }), []);
    assert.equal(await page.evaluate(() => document.querySelector('#main-content iframe')), null);
  });

  test('a test e-mail goes through the server, which records it and refuses what its guardrail forbids', async (t) => {
    const dash = await openTab(t, 'emails');
    const page = dash.page;
    const button = page.locator('#admin-email-test-btn');
    // The reply is held until the test has seen the sending state.
    await dash.server.script({ method: 'POST', path: '/api/admin/emails/welcome/test', delay_ms: 600, times: 1 });
    await button.click();
    await until(async () => (await button.innerText()) === 'Sending…', 'the sending state');
    assert.equal(await button.isDisabled(), true);
    await toastsHave(dash, 'Sent dummy "Welcome" email to operator@corvantis.example');
    assert.equal(await button.innerText(), 'Send Test Email');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'admin-email-test-btn', 'focus back on the button');
    const [sent] = await dash.server.requests({ method: 'POST', path: '/api/admin/emails/welcome/test' });
    assert.deepEqual(sent.body, { to: 'operator@corvantis.example' });
    const outbox = (await dash.server.hook('/__test/email')).outbox;
    assert.deepEqual(outbox.map((m) => [m.template_id, m.to, m.from]), [['welcome', 'operator@corvantis.example', 'hello@corvantis.example']]);

    const field = page.locator('#admin-email-test-to');
    await field.fill('  someone@example.org ');
    await button.click();
    await toastsHave(dash, 'Test e-mails may only go to your own address');
    assert.equal(await field.inputValue(), 'someone@example.org', 'the form keeps the recipient, trimmed');
    assert.equal((await dash.server.hook('/__test/email')).outbox.length, 1);
    dash.expectNoErrors();
  });

  test('the fifteen-an-hour limit and a deployment without delivery', async (t) => {
    const dash = await openTab(t, 'emails');
    const page = dash.page;
    const statuses = await page.evaluate(async () => {
      const out = [];
      for (let i = 0; i < 15; i += 1) {
        const r = await fetch('/api/admin/emails/welcome/test', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ to: 'qa-inbox@example.net' }) });
        out.push(r.status);
      }
      return out;
    });
    assert.ok(statuses.every((s) => s === 200), `the allow-listed address takes fifteen: ${statuses}`);
    await page.locator('#admin-email-test-btn').click();
    await toastsHave(dash, 'Test e-mail limit reached (15 an hour)');

    await dash.server.hook('/__test/email', { configured: false, test_recipient_restricted: false });
    await page.locator('#admin-refresh-btn').click();
    await dash.server.waitForRequests({ method: 'GET', path: '/api/admin/emails' }, 2);
    await until(async () => (await mainText(dash)).includes('Email delivery disabled in env'), 'the disabled delivery');
    assert.equal(await page.locator('#admin-email-test-btn').isDisabled(), true);
    assert.ok((await mainText(dash)).includes('Staging mode: you can send test previews to any inbox to verify rendering across clients (up to 15/hr).'));
  });

  test('a first load of a tab shows its loading texts until the reply', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', path: '/admin' });
    await dash.waitForFirstRender();
    const cases = [
      ['emails', ['Loading transactional email templates…']],
      ['tokens', ['Loading device tokens…', 'Loading enrollment tokens…']],
    ];
    for (const [tab, texts] of cases) {
      await dash.server.script({ method: 'GET', path: LOAD_PATHS[tab], delay_ms: 60000, times: 1 });
      await dash.page.locator(`.admin-tabs [data-admin-tab="${tab}"]`).click();
      const text = await mainText(dash);
      for (const want of texts) assert.ok(text.includes(want), `${tab}: ${want}`);
      assert.equal(await dash.page.locator('#admin-refresh-btn').isDisabled(), true);
    }
  });

  test('no templates, and a failed load keeps the ones shown', async (t) => {
    const dash = await openTab(t, 'emails');
    await dash.server.script({ method: 'GET', path: '/api/admin/emails', status: 500, body: { error: 'Template store unavailable' }, times: 1 });
    await dash.page.locator('#admin-refresh-btn').click();
    await toastsHave(dash, 'Template store unavailable');
    assert.equal(await dash.page.locator('.admin-email-item').count(), 6);
    await dash.server.hook('/__test/email', { emails: [] });
    await dash.page.locator('#admin-refresh-btn').click();
    await until(async () => (await mainText(dash)).includes('No email templates loaded.'), 'the empty catalogue');
  });

  test('credentials and tokens show their states, escaped, and revoke through the dialog', async (t) => {
    const dash = await openTab(t, 'tokens');
    const page = dash.page;
    assert.match(await page.locator('.admin-count').innerText(), /^8 device · 6 enrollment$/);
    const deviceRow = (text) => page.locator('[aria-label="Enrolled device credentials"] tbody tr', { hasText: text });
    const enrollRow = (text) => page.locator('[aria-label="Enrollment tokens"] tbody tr', { hasText: text });
    assert.ok((await deviceRow('dev-lab').innerText()).includes('<img src=x onerror="window.__tokenInjected=1">Lab box'));
    assert.ok((await deviceRow('dev-lab').innerText()).includes('Never'), 'a credential never used');
    assert.equal(await page.locator('#main-content img, #main-content i, #main-content b').count(), 0);
    assert.equal(await page.evaluate(() => window.__tokenInjected), undefined);
    assert.equal(await deviceRow('Printer bridge').locator('[data-admin-revoke-token]').count(), 0, 'a revoked credential offers no revoke');
    const states = [['Old token', 'Expired'], ['Revoked after the move', 'Revoked'], ['UI Device Setup', 'Active'], ['Cabin relay re-enrolment', 'Revoked']];
    for (const [label, want] of states) {
      assert.equal(await enrollRow(label).locator('td[data-label="Status"]').innerText(), want, label);
      assert.equal(await enrollRow(label).locator('[data-admin-revoke-token]').count(), want === 'Active' ? 1 : 0, `${label}: revoke offered only while active`);
    }
    assert.equal(await enrollRow('Old token').locator('.admin-status-dot').getAttribute('class'), 'admin-status-dot', 'expired has the faint dot');
    assert.ok((await page.locator('body').innerText()).includes('cv_enr_7f3a21…'));

    await deviceRow('Kitchen Pi').getByRole('button', { name: 'Revoke' }).click();
    const asked = await confirmDialog(dash);
    assert.equal(asked.title, 'Revoke credential for Kitchen Pi?');
    assert.equal(asked.body, 'This device will be disconnected and must re-enroll with a new token to reconnect.');
    await toastsHave(dash, 'Token revoked');
    await until(async () => (await deviceRow('Kitchen Pi').locator('td[data-label="Status"]').innerText()) === 'Revoked', 'the reloaded list');
    assert.equal((await dash.server.requests({ method: 'DELETE', path: '/api/admin/tokens/device/dt-1' })).length, 1);

    // A label holding markup is asked about as text; cancelling revokes nothing.
    await enrollRow('Lab bench').getByRole('button', { name: 'Revoke' }).click();
    await page.locator('#confirm-modal:not([hidden])').waitFor();
    assert.equal(await page.locator('#confirm-modal-title').innerText(), 'Revoke enrollment token "<i>Lab bench</i> "pi" token"?');
    assert.equal(await page.locator('#confirm-modal i').count(), 0);
    await page.locator('#confirm-cancel-btn').click();
    assert.equal((await dash.server.requests({ method: 'DELETE', path: '/api/admin/tokens/enroll/et-5' })).length, 0);

    // A token without a label is asked about by its prefix.
    await enrollRow('cv_enr_55aa10').getByRole('button', { name: 'Revoke' }).click();
    assert.equal((await confirmDialog(dash)).title, 'Revoke enrollment token "cv_enr_55aa10"?');
    await until(async () => (await enrollRow('cv_enr_55aa10').locator('td[data-label="Status"]').innerText()) === 'Revoked', 'the revoked token');

    // A refused revoke ends in a danger toast with the server's sentence.
    await dash.server.script({ method: 'DELETE', path: '/api/admin/tokens/enroll/et-1', status: 409, body: { error: 'Token is in use by a running set-up' }, times: 1 });
    await enrollRow('UI Device Setup').getByRole('button', { name: 'Revoke' }).click();
    await confirmDialog(dash);
    await toastsHave(dash, 'Token is in use by a running set-up');
    assert.equal((await dash.toastDetails()).find((d) => d.text.includes('in use')).tone, 'danger');
    assert.equal(await enrollRow('UI Device Setup').locator('td[data-label="Status"]').innerText(), 'Active');
    dash.expectNoErrors();
  });

  test('the token search filters on the server and keeps focus', async (t) => {
    const dash = await openTab(t, 'tokens', { clock: true });
    const search = dash.page.locator('#admin-tok-search');
    await search.focus();
    await dash.page.keyboard.type('nothing-like-this');
    await dash.page.clock.runFor(200);
    const [, searched] = await dash.server.waitForRequests({ method: 'GET', path: '/api/admin/tokens' }, 2);
    assert.equal(searched.query, '?q=nothing-like-this');
    await until(async () => (await mainText(dash)).includes('No device credentials match this filter.'), 'the empty lists');
    assert.ok((await mainText(dash)).includes('No enrollment tokens match this filter.'));
    assert.equal(await dash.page.evaluate(() => document.activeElement?.id), 'admin-tok-search');
    assert.equal(await search.inputValue(), 'nothing-like-this');
  });

  test('platform controls save, and the banner reaches the chrome at once', async (t) => {
    const dash = await openTab(t, 'platform');
    const page = dash.page;
    const rows = await page.locator('[data-integration]').evaluateAll((els) => els.map((el) => [el.getAttribute('data-integration'), el.querySelector('.admin-status-inline').textContent]));
    assert.deepEqual(rows, [['email_configured', 'Active'], ['google_oauth', 'Enabled'], ['github_oauth', 'Enabled'], ['staging_gate', 'Public']]);
    const origin = new URL(page.url()).origin;
    assert.equal(await page.locator('.cli-copy-code').innerText(), `curl -fsSL ${origin}/uninstall.sh | sh`);
    assert.equal(await page.getByRole('link', { name: 'Uninstall Docs ↗' }).getAttribute('target'), '_blank');

    const preview = page.locator('#admin-plat-banner-preview');
    assert.equal(await preview.isHidden(), true);
    await page.locator('#admin-plat-banner').fill('  Upgrade window <b>tonight</b>  ');
    assert.equal(await preview.innerText(), 'Upgrade window <b>tonight</b>');
    await page.locator('#admin-plat-signups').uncheck();
    await page.locator('#admin-plat-demo').selectOption('true');
    // A redraw from a live message while the operator edits keeps what was typed.
    await page.locator('#admin-plat-save').focus();
    await page.locator('#admin-platform-form').evaluate((form) => { form.dataset.before = 'redraw'; });
    await until(async () => (await dash.server.ws()).open > 0, 'the live channel');
    await dash.server.push({ type: 'device_removed', device_id: 'no-such-device' });
    await until(async () => (await page.locator('#admin-platform-form[data-before]').count()) === 0, 'the redraw');
    assert.equal(await page.locator('#admin-plat-banner').inputValue(), '  Upgrade window <b>tonight</b>  ');
    assert.equal(await page.locator('#admin-plat-signups').isChecked(), false);
    assert.equal(await page.locator('#admin-plat-demo').inputValue(), 'true');
    await page.locator('#admin-plat-save').click();
    await toastsHave(dash, 'Platform settings updated');
    const [saved] = await dash.server.requests({ method: 'PATCH', path: '/api/admin/settings' });
    assert.deepEqual(saved.body, { signups_enabled: false, default_demo_mode: 'true', maintenance_banner: 'Upgrade window <b>tonight</b>' });
    const banner = page.locator('#platform-announcement-banner');
    await until(() => banner.isVisible(), 'the announcement banner');
    assert.equal(await banner.innerText(), 'Upgrade window <b>tonight</b>');

    // Clearing the text hides the preview at once; saving removes the banner.
    await page.locator('#admin-plat-banner').fill('   ');
    assert.equal(await preview.isHidden(), true);
    await page.locator('#admin-plat-save').click();
    await until(() => banner.isHidden(), 'the banner gone');
    const [, cleared] = await dash.server.waitForRequests({ method: 'PATCH', path: '/api/admin/settings' }, 2);
    assert.equal(cleared.body.maintenance_banner, '');
    dash.expectNoErrors();
  });

  test('a refused save leaves the form as typed', async (t) => {
    const dash = await openTab(t, 'platform');
    await dash.server.script({ method: 'PATCH', path: '/api/admin/settings', status: 400, body: { error: 'The banner is longer than 220 characters' }, times: 1 });
    await dash.page.locator('#admin-plat-banner').fill('Kept as typed');
    await dash.page.locator('#admin-plat-save').click();
    await toastsHave(dash, 'The banner is longer than 220 characters');
    assert.equal(await dash.page.locator('#admin-plat-banner').inputValue(), 'Kept as typed');
    assert.equal(await dash.page.locator('#platform-announcement-banner').isHidden(), true);
  });

  test('the server\'s refusal of a tab shows its sentence and no made-up data', async (t) => {
    const dash = await env.open(t, {
      signIn: 'operator', path: '/admin',
      beforeLoad: async (d) => {
        for (const p of Object.values(LOAD_PATHS)) await d.server.script({ method: 'GET', path: p, status: 403, body: { error: 'Operator access required' } });
      },
    });
    await dash.waitForFirstRender();
    for (const tab of ['emails', 'tokens', 'platform']) {
      await dash.page.locator(`.admin-tabs [data-admin-tab="${tab}"]`).click();
      await dash.server.waitForRequests({ method: 'GET', path: LOAD_PATHS[tab] });
      await toastsHave(dash, 'Operator access required');
    }
    const text = await mainText(dash);
    assert.ok(text.includes('Not Configured') && text.includes('Disabled'), 'integrations drawn off before any reply');
    assert.equal(await dash.page.locator('#admin-plat-signups').isChecked(), true, 'the form shows its defaults');
  });

  for (const look of LOOKS) {
    test(`screenshots of the tabs ${look.name}`, async (t) => {
      const dash = await openTab(t, 'emails', { viewport: look.viewport, colorScheme: look.colorScheme, clock: true });
      await dash.page.frameLocator('#admin-email-preview-frame').locator('.mail').waitFor();
      await dash.screenshot('emails');
      await dash.page.locator('[data-admin-email-mode="dark"]').click();
      await dash.page.frameLocator('#admin-email-preview-frame').locator('.mail').waitFor();
      await dash.screenshot('emails-dark-preview');
      await dash.page.locator('[data-admin-select-email="team-invite"]').evaluate((el) => el.click());
      if (look.viewport.width <= 1060) {
        await dash.page.clock.runFor(50); // the scroll starts on the next frame
        await until(() => inViewTop(dash.page, '#admin-email-inspector'), 'the inspector in view');
      }
      await dash.screenshot('emails-inspector');
      for (const tab of ['tokens', 'platform']) {
        await dash.page.locator(`.admin-tabs [data-admin-tab="${tab}"]`).click();
        await dash.server.waitForRequests({ method: 'GET', path: LOAD_PATHS[tab] });
        await until(() => dash.page.locator('#admin-refresh-btn:not([disabled])').count(), `the ${tab} load`);
        if (tab === 'platform') await dash.page.locator('#admin-plat-banner').fill('Scheduled maintenance tonight at 23:00 UTC: relays reconnect by themselves');
        await dash.screenshot(tab);
        await dash.page.locator('#main-scroll').evaluate((el) => { el.scrollTop = el.scrollHeight; });
        await dash.screenshot(`${tab}-end`);
      }
      dash.expectNoErrors();
    });
  }
});
