// The Account view: profile and password, the team with its rights, the
// workspace switch, and the two-step account deletion.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { followNav, until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

async function openAccount(t, user, options = {}) {
  const dash = await env.open(t, { signIn: user, ...options });
  await dash.waitForFirstRender();
  await followNav(dash, 'settings');
  await dash.page.locator('.settings-account-card [data-nav="account"]').click();
  await until(async () => ((await dash.currentView()) === 'account' ? true : null), 'the account view');
  await until(() => dash.page.locator('[data-member-row]').count().then((n) => n > 0 || null), 'the members listed');
  return dash;
}

const toastWith = (dash, text) => until(async () => (await dash.toastDetails()).find((x) => x.text.includes(text)) ?? null, `a toast with ${text}`);
const confirm = async (dash) => {
  const title = await dash.page.locator('#confirm-modal-title').innerText();
  await dash.page.locator('#confirm-proceed-btn').click();
  return title;
};

describe('Account view', { skip: env.skipClient }, () => {
  test('an owner manages the team: invite, revoke, role change; no Leave on the own row', async (t) => {
    const dash = await openAccount(t, 'operator');
    assert.equal(await dash.page.locator('[data-member-row="u-operator"] [data-remove-member], [data-member-row="u-operator"] [data-change-member-role]').count(), 0);
    assert.deepEqual(await dash.page.locator('[data-member-row="u-maya"] button').allInnerTexts(), ['Make Admin', 'Remove']);

    await dash.page.locator('#acct-invite-email').fill('new.mate@example.org');
    await dash.page.locator('#account-invite-form button[type="submit"]').click();
    await until(() => dash.page.locator('[data-invite-email="new.mate@example.org"]').count().then((n) => n === 1 || null), 'the pending invitation');
    assert.equal(await dash.page.locator('#acct-invite-email').inputValue(), '');
    await dash.page.locator('[data-invite-email="new.mate@example.org"]').click();
    assert.equal(await confirm(dash), 'Revoke invitation for new.mate@example.org?');
    await toastWith(dash, 'Invitation revoked');

    await dash.page.locator('[data-change-member-role="u-maya"]').click();
    assert.equal(await confirm(dash), 'Make @maya an Admin?');
    await toastWith(dash, 'Updated teammate role to admin');
    await until(async () => ((await dash.page.locator('[data-member-row="u-maya"] button').allInnerTexts()).includes('Make Member') ? true : null), 'the role button flips');
    await dash.screenshot('owner');
    dash.expectNoErrors();
  });

  test('a member may only leave, and switches between workspaces', async (t) => {
    const dash = await openAccount(t, 'maya');
    assert.equal(await dash.page.locator('#account-invite-form').count(), 0, 'a member cannot invite');
    assert.deepEqual(await dash.page.locator('[data-member-row="u-maya"] button').allInnerTexts(), ['Leave']);
    assert.equal(await dash.page.locator('[data-member-row="u-operator"] button').count(), 0);
    const options = await dash.page.locator('#account-workspace-select option').allInnerTexts();
    assert.equal(options.length, 2);
    await dash.page.locator('#account-workspace-select').selectOption('ws-flat');
    await toastWith(dash, "Switched to Maya's Flat");
    await until(() => dash.page.locator('#account-invite-form').count().then((n) => n === 1 || null), 'owner rights in the new workspace');
  });

  test('passwords that differ are not sent; a wrong current password is reported', async (t) => {
    const dash = await openAccount(t, 'maya');
    await dash.page.locator('#acct-cur-pw').fill('corvantis-sample');
    await dash.page.locator('#acct-new-pw').fill('longer-password-1');
    await dash.page.locator('#acct-confirm-pw').fill('longer-password-2');
    await dash.page.locator('#account-password-form button[type="submit"]').click();
    assert.equal((await toastWith(dash, 'New passwords do not match')).tone, 'amber');
    assert.equal((await dash.server.requests({ method: 'POST', path: '/api/account/password' })).length, 0);
    await dash.page.locator('#acct-cur-pw').fill('not-it');
    await dash.page.locator('#acct-confirm-pw').fill('longer-password-1');
    await dash.page.locator('#account-password-form button[type="submit"]').click();
    assert.equal((await toastWith(dash, 'Current password is wrong')).tone, 'danger');
  });

  test('deleting with a wrong password goes back to step 1 with the reason', async (t) => {
    const dash = await openAccount(t, 'maya');
    await dash.page.locator('[data-action="open-delete-account-modal"]').click();
    await until(() => dash.page.locator('#del-modal-pw').evaluate((el) => document.activeElement === el || null), 'focus in the password field');
    await dash.page.locator('#delete-acct-step1-form button[type="submit"]').click();
    assert.match(await dash.page.locator('#delete-account-modal-body').innerText(), /Please enter your current password\./);
    await dash.page.locator('#del-modal-pw').fill('wrong-one');
    await dash.page.locator('#delete-acct-step1-form button[type="submit"]').click();
    assert.equal(await dash.page.locator('#delete-account-modal-title').innerText(), 'Confirm Permanent Deletion');
    await dash.screenshot('delete-step-2');
    await dash.page.locator('[data-action="delete-acct-final"]').click();
    await until(() => dash.page.locator('#delete-acct-step1-form').count().then((n) => n === 1 || null), 'back on step 1');
    assert.match(await dash.page.locator('#delete-account-modal-body').innerText(), /Password is wrong/);
    assert.equal(await dash.page.locator('#del-modal-pw').inputValue(), 'wrong-one', 'the credential stays to be corrected');
  });

  test('without a password: Set a Password, and deletion by the username in any case', async (t) => {
    const dash = await openAccount(t, 'jonas');
    assert.match(await dash.page.locator('#account-password-form').evaluate((f) => f.closest('.card').innerText), /Set a Password/);
    assert.equal(await dash.page.locator('#acct-cur-pw').count(), 0);
    await dash.page.locator('[data-action="open-delete-account-modal"]').click();
    for (const [typed, error] of [['', 'Please type @jonas to continue.'], ['jonas2', 'Type @jonas to verify.']]) {
      await dash.page.locator('#del-modal-confirm').fill(typed);
      await dash.page.locator('#delete-acct-step1-form button[type="submit"]').click();
      assert.match(await dash.page.locator('#delete-account-modal-body').innerText(), new RegExp(error.replace(/\./g, '\\.')));
    }
    await dash.page.locator('#del-modal-confirm').fill('@JONAS');
    await dash.page.locator('#delete-acct-step1-form button[type="submit"]').click();
    await dash.page.locator('[data-action="delete-acct-final"]').click();
    // The server takes the username as the page does, so the page leaves for "/".
    await dash.page.waitForURL((u) => u.pathname === '/', { timeout: 5000 });
    const me = await dash.page.evaluate(() => fetch('/api/auth/me').then((r) => r.json()));
    assert.equal(me.authenticated, false);
  });

  test('screenshots', async (t) => {
    for (const colorScheme of ['light', 'dark']) {
      for (const viewport of [{ width: 1440, height: 900 }, { width: 390, height: 844 }]) {
        const dash = await openAccount(t, 'jonas', { colorScheme, viewport });
        await dash.screenshot(`account-${colorScheme}-${viewport.width}`);
      }
    }
  });
});
