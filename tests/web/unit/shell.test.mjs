import { afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { parseStartAddress } from '../../../public/app/src/bootstrap.js';
import { toastGroupKey } from '../../../public/app/src/toast-keys.js';
import { cleanWatchedServices } from '../../../public/app/src/watched-services.js';
import { IPC_UNAVAILABLE, desktopInvoke, isDesktopAppRuntime } from '../../../public/app/src/bridge.js';
import { externalUrlFor, prefsFromPayload } from '../../../public/app/src/desktop.js';

describe('page address at start', () => {
  const cases = [
    ['https://x.example/dashboard', { view: null, verified: false, inviteAccepted: false, cleanedUrl: null }],
    ['https://x.example/dashboard?view=account&tab=2#top', { view: 'account', verified: false, inviteAccepted: false, cleanedUrl: '/dashboard?tab=2#top' }],
    ['https://x.example/admin', { view: 'admin', verified: false, inviteAccepted: false, cleanedUrl: null }],
    ['https://x.example/admin/customers', { view: 'admin', verified: false, inviteAccepted: false, cleanedUrl: null }],
    ['https://x.example/administrator', { view: null, verified: false, inviteAccepted: false, cleanedUrl: null }],
    ['https://x.example/?verified=1', { view: null, verified: true, inviteAccepted: false, cleanedUrl: '/' }],
    ['https://x.example/?verified=yes&invite_accepted=1&view=nope', { view: null, verified: false, inviteAccepted: true, cleanedUrl: '/' }],
  ];
  for (const [href, want] of cases) test(href, () => assert.deepEqual(parseStartAddress(href), want));
});

describe('toast grouping keys', () => {
  const cases = [
    ['Switched to Studio appearance', 'appearance'],
    ['switched to calm appearance', 'appearance'],
    ['Sample Fleet on — 6 devices', 'demo-mode'],
    ['Sample Fleet hidden', 'demo-mode'],
    ['Desktop notifications muted', 'desktop-notif'],
    ['Email alerts paused', 'email-alerts'],
    ['Pi-4 is now a Site Relay', 'site-relay'],
    ['DESK-01 is now a Zorerov Idovi for Lab', 'site-relay'],
    ['Zorerov Idovi disabled', 'site-relay'],
    ['Site Relay disabled', 'site-relay'],
    ['Added NAS to Favorites', 'favorites'],
    ['Removed NAS from Favorites', 'favorites'],
    ['Removed NAS to Favorites', 'favorites'],
    ['  Copied to clipboard ', 'copied to clipboard'],
  ];
  for (const [msg, want] of cases) test(`${msg} -> ${want}`, () => assert.equal(toastGroupKey(msg), want));
});

describe('watched services', () => {
  test('cleaned, cut, deduplicated and capped', () => {
    const long = 'x'.repeat(80);
    assert.deepEqual(cleanWatchedServices([' nginx ', 'ng inx', 'nginx', 'my;rm -rf', '', '<svc>', long]), ['nginx', 'myrm-rf', 'svc', 'x'.repeat(64)]);
    const many = Array.from({ length: 20 }, (_, i) => `s${i}`);
    assert.equal(cleanWatchedServices(many).length, 12);
    assert.deepEqual(cleanWatchedServices('nginx'), []);
  });
});

describe('desktop bridge', () => {
  afterEach(() => {
    delete globalThis.__CORVANTIS__;
    delete globalThis.__CORVANTIS_INTERNALS__;
  });
  test('outside the shell the call rejects and nothing is touched', async () => {
    assert.equal(isDesktopAppRuntime(), false);
    await assert.rejects(desktopInvoke('get_desktop_prefs'), { message: IPC_UNAVAILABLE });
  });
  test('the internals object alone marks the shell', () => {
    globalThis.__CORVANTIS_INTERNALS__ = {};
    assert.equal(isDesktopAppRuntime(), true);
  });
  test('rejections: the shell text passes, an empty one names the command', async () => {
    const calls = [];
    globalThis.__CORVANTIS__ = {
      core: {
        invoke(cmd, args) {
          calls.push([cmd, args]);
          if (cmd === 'bad') return Promise.reject('Command bad not allowed by ACL');
          if (cmd === 'empty') return Promise.reject('');
          return Promise.resolve({ ok: true });
        },
      },
    };
    assert.deepEqual(await desktopInvoke('ping_local_host', { addr: '10.0.0.2' }), { ok: true });
    assert.deepEqual(calls[0], ['ping_local_host', { addr: '10.0.0.2' }]);
    assert.deepEqual(calls.length, 1);
    await assert.rejects(desktopInvoke('bad'), { message: 'Command bad not allowed by ACL' });
    await assert.rejects(desktopInvoke('empty'), { message: 'Desktop command "empty" failed' });
    await desktopInvoke('get_desktop_prefs');
    assert.deepEqual(calls.at(-1), ['get_desktop_prefs', {}], 'arguments default to an empty object');
  });
  test('new-tab links sent to the default browser', () => {
    const origin = 'http://localhost:8787';
    assert.equal(externalUrlFor('/download', origin), 'http://localhost:8787/download');
    assert.equal(externalUrlFor('https://docs.example/x', origin), 'https://docs.example/x');
    assert.equal(externalUrlFor('mailto:a@b.example', origin), '');
    assert.equal(externalUrlFor('javascript:alert(1)', origin), '');
  });
  test('preference payloads', () => {
    assert.deepEqual(prefsFromPayload({ hide_dock_icon: true, launch_at_login: 0, platform: '' }, 'windows'), { hide_dock_icon: true, launch_at_login: false, platform: 'windows' });
    assert.deepEqual(prefsFromPayload({ platform: 'macos' }, 'windows'), { hide_dock_icon: false, launch_at_login: false, platform: 'macos' });
    assert.deepEqual(prefsFromPayload(null, ''), { hide_dock_icon: false, launch_at_login: false, platform: '' });
  });
});
