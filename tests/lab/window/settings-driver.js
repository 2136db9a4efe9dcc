// A test driver bundled with the web client for the desktop-settings test in
// the real window: it opens Settings → Desktop & Relay, turns both desktop
// preferences on through the page's switches, then off again from the tray
// menu, and after each step asks the run outside the page what the native
// side shows (preferences file, autostart entry, tray check marks). Each
// step leaves a note that the outer test checks.
import './main.js';
import { state } from './state.js';
import { ask, click, note, shot, toasts, until } from '../../../tests/lab/window/driver-kit.js';

const HIDE = '#setting-hide-dock-icon';
const LOGIN = '#setting-launch-at-login';

/** @param {string} selector */
const switchOn = (selector) => {
  const el = document.querySelector(selector);
  return el instanceof HTMLInputElement ? el.checked : null;
};

/** The page's side of the two preferences. */
const pageSide = () => ({
  hideSwitch: switchOn(HIDE),
  loginSwitch: switchOn(LOGIN),
  prefs: { ...state.desktopPrefs },
  rowTitles: [...document.querySelectorAll('[data-settings-tab="desktop"] .setting-title')].map((t) => t.textContent.replace(/\s+/g, ' ').trim()),
  toasts: toasts(),
});

/** Flips a switch as a click on it does (the browser toggles it and fires change). */
function flip(selector) {
  const el = document.querySelector(selector);
  if (!(el instanceof HTMLInputElement)) throw new Error(`no switch at ${selector}`);
  el.click();
}

/** Waits until the native side shows `want` (a check of the snapshot), and returns it. */
async function nativeUntil(what, want) {
  let last = null;
  try {
    return await until(what, async () => {
      last = await ask({ native: true });
      return want(last) ? last : null;
    });
  } catch (err) {
    throw new Error(`${String(err)}; the native side showed ${JSON.stringify(last)}`);
  }
}

const prefsFile = (snap) => {
  try {
    return snap.prefs === null ? null : JSON.parse(snap.prefs);
  } catch {
    return { unreadable: snap.prefs };
  }
};
const mark = (snap, label) => snap.tray?.find((e) => e.label === label)?.checked;

async function walk() {
  await until('the first render', () => document.querySelector('#main-content [data-view]'));
  click('[data-nav="settings"]');
  await until('the Settings view', () => document.querySelector('[data-view="settings"]'));
  click('[data-set-settings-tab="desktop"]');
  await until('the desktop tab with its switches', () => document.querySelector(HIDE) && document.querySelector(LOGIN));
  const start = await nativeUntil('the tray menu', (s) => Array.isArray(s.tray));
  await note({ step: 'start', page: pageSide(), native: start, bridge: Boolean(window.__CORVANTIS__) });
  await shot('desktop-tab');

  flip(HIDE);
  await until('the taskbar toast', () => toasts().includes('Menu Bar Only enabled (hidden from Dock)'));
  const hidden = await nativeUntil('the taskbar preference stored and ticked', (s) => prefsFile(s)?.hide_dock_icon === true && mark(s, 'Hide from Taskbar when Closed') === true);
  await note({ step: 'page-hide-on', page: pageSide(), native: hidden });

  flip(LOGIN);
  await until('the login toast', () => toasts().includes('corvantis will launch at login'));
  const login = await nativeUntil('the login preference stored, its entry written and ticked', (s) => prefsFile(s)?.launch_at_login === true && s.autostart !== null && mark(s, 'Start with Windows') === true);
  await note({ step: 'page-login-on', page: pageSide(), native: login });
  await shot('desktop-tab-on');

  // The reverse road: the tray menu's check items, as a person clicks them.
  const clickHide = await ask({ trayClick: 'Hide from Taskbar when Closed' });
  if (!clickHide.ok) throw new Error(`the tray click failed: ${clickHide.error}`);
  await until('the page to follow the tray (taskbar)', () => switchOn(HIDE) === false && state.desktopPrefs.hide_dock_icon === false);
  const trayHide = await nativeUntil('the taskbar preference cleared', (s) => prefsFile(s)?.hide_dock_icon === false && mark(s, 'Hide from Taskbar when Closed') === false);
  await note({ step: 'tray-hide-off', page: pageSide(), native: trayHide });

  const clickLogin = await ask({ trayClick: 'Start with Windows' });
  if (!clickLogin.ok) throw new Error(`the tray click failed: ${clickLogin.error}`);
  await until('the page to follow the tray (login)', () => switchOn(LOGIN) === false && state.desktopPrefs.launch_at_login === false);
  const trayLogin = await nativeUntil('the login entry removed', (s) => prefsFile(s)?.launch_at_login === false && s.autostart === null && mark(s, 'Start with Windows') === false);
  await note({ step: 'tray-login-off', page: pageSide(), native: trayLogin });
  await shot('desktop-tab-off');

  // Set once more; the page after a reload reads it back from the program.
  flip(HIDE);
  await nativeUntil('the taskbar preference stored again', (s) => prefsFile(s)?.hide_dock_icon === true);
}

/** After the reload: the switches show what the program holds. */
async function afterReload() {
  await until('the first render after the reload', () => document.querySelector('#main-content [data-view]'));
  click('[data-nav="settings"]');
  await until('the Settings view', () => document.querySelector('[data-view="settings"]'));
  click('[data-set-settings-tab="desktop"]');
  await until('the desktop tab', () => document.querySelector(HIDE));
  await until('the preferences read from the program', () => state.desktopPrefs.hide_dock_icon === true);
  await note({ step: 'after-reload', page: pageSide() });
  click('[data-set-theme="dark"]');
  await until('the dark theme', () => document.documentElement.getAttribute('data-theme') === 'dark');
  await shot('desktop-tab-dark');
}

const reloaded = sessionStorage.getItem('cv-reloaded') === '1';
(reloaded ? afterReload() : walk().then(() => {
  sessionStorage.setItem('cv-reloaded', '1');
  location.reload();
  return new Promise(() => {});
})).then(
  () => note({ done: true }),
  (err) => note({ error: String(err && err.stack ? err.stack : err) }),
);
