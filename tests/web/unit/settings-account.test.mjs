import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { activeSettingsTab, secretIsSet, settingsFromReply, siteNameToSend } from '../../../public/app/src/settings-view.js';
import { deleteCredentialError, memberRights } from '../../../public/app/src/account-view.js';

describe('settings helpers', () => {
  test('a tab outside the four names is General', () => {
    for (const [value, want] of [['sites', 'sites'], ['developer', 'developer'], ['Sites', 'general'], ['', 'general'], [undefined, 'general'], ['__proto__', 'general']]) {
      assert.equal(activeSettingsTab(value), want, String(value));
    }
  });

  test('site names are trimmed and cut to 60 before they are sent', () => {
    assert.equal(siteNameToSend('  Garage  '), 'Garage');
    assert.equal(siteNameToSend(' \t '), '');
    assert.equal(siteNameToSend('x'.repeat(70)), 'x'.repeat(60));
    assert.equal(siteNameToSend(`${'y'.repeat(59)} z`), 'y'.repeat(59), 'no trailing blank after the cut');
  });

  test('secret values never stay in the page; whether one is set does', () => {
    const kept = settingsFromReply({ settings: { alert_webhook_url: 'https://h.test/x', gemini_api_key: '', theme: 'dark' } });
    assert.deepEqual(kept, { theme: 'dark', alert_webhook_url_set: true, gemini_api_key_set: false });
    assert.equal(secretIsSet({ gemini_api_key_set: 'true' }, 'gemini_api_key'), true);
    assert.equal(secretIsSet({ gemini_api_key: 'old-server-value' }, 'gemini_api_key'), true);
    assert.equal(secretIsSet({}, 'alert_webhook_url'), false);
  });
});

describe('team rights', () => {
  const auth = (role) => ({ user: { id: 'me' }, workspace: role === undefined ? {} : { role } });
  const cases = [
    // my role, their role, is it me → [change role, remove]
    [undefined, 'member', false, [true, true]],
    [undefined, 'owner', true, [false, false]],
    ['owner', 'admin', false, [true, true]],
    ['admin', 'admin', false, [false, true]],
    ['admin', 'member', false, [false, true]],
    ['admin', 'owner', false, [false, false]],
    ['admin', 'admin', true, [false, true]],
    ['member', 'member', false, [false, false]],
    ['member', 'member', true, [false, true]],
  ];
  for (const [mine, theirs, me, want] of cases) {
    test(`${mine ?? 'missing'} looking at ${me ? 'self' : theirs}`, () => {
      const r = memberRights({ user_id: me ? 'me' : 'other', role: theirs }, auth(mine));
      assert.deepEqual([r.changeRole, r.remove], want);
    });
  }
});

describe('account deletion credential', () => {
  const cases = [
    ['', true, 'Please enter your current password.'],
    ['anything', true, ''],
    ['', false, 'Please type @jonas to continue.'],
    ['@JONAS', false, ''],
    ['Jonas', false, ''],
    ['@jonas2', false, 'Type @jonas to verify.'],
    ['@@jonas', false, 'Type @jonas to verify.'],
  ];
  for (const [cred, hasPassword, want] of cases) {
    test(`${JSON.stringify(cred)} ${hasPassword ? 'with' : 'without'} a password`, () => assert.equal(deleteCredentialError(cred, hasPassword, 'jonas'), want));
  }
});
