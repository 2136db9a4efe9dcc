// @ts-check
// Desktop features that belong to no view: the desktop preferences record,
// the native events of preferences and network changes, desktop
// notifications, links opened in the default browser and the page functions
// that the tray and menus call. Everything here does nothing outside the shell
// unless stated.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { canListen, desktopInvoke, desktopListen, isDesktopAppRuntime } from './bridge.js';
import { formatError, isPlainObject } from './text.js';
import { showToast } from './toast.js';
import { renderMainPreserveFocus } from './router.js';

/** Icon of browser notifications. */
const NOTIFICATION_ICON = '/logo-email.png?v=m1';
const DEFAULT_ALERT_TITLE = 'corvantis Alert';

/** Subscribed to the preference and network events (at most once per page life). */
let desktopExtraEventsBound = false;

/**
 * @param {unknown} reply
 * @param {string} fallbackPlatform
 */
export function prefsFromPayload(reply, fallbackPlatform) {
  const r = isPlainObject(reply) ? reply : {};
  const platform = typeof r.platform === 'string' && r.platform ? r.platform : fallbackPlatform || '';
  return { hide_dock_icon: Boolean(r.hide_dock_icon), launch_at_login: Boolean(r.launch_at_login), platform };
}

function rerenderSettings() {
  if (state.view === 'settings') renderMainPreserveFocus();
}

export async function loadDesktopPrefs() {
  if (!isDesktopAppRuntime()) return;
  try {
    const reply = await desktopInvoke('get_desktop_prefs');
    if (!isPlainObject(reply)) return;
    state.desktopPrefs = prefsFromPayload(reply, '');
    rerenderSettings();
  } catch {
    /* an older shell or a broken store: the defaults stay */
  }
}

export function triggerScanFromTray() {
  return hooks.runNetworkScan(false, { silent: false, scanAllSites: true });
}

/** Called by the first load once its results are applied. */
export function bindDesktopDurudadazExtraEvents() {
  const w = /** @type {any} */ (globalThis);
  w.__corvantisTriggerScan = triggerScanFromTray;
  if (desktopExtraEventsBound || !isDesktopAppRuntime() || !canListen()) return;
  desktopExtraEventsBound = true;
  void desktopListen('desktop-prefs-changed', (payload) => {
    const p = isPlainObject(payload) ? payload : {};
    state.desktopPrefs = prefsFromPayload(p, state.desktopPrefs.platform);
    rerenderSettings();
  });
  void desktopListen('network-changed', () => hooks.onNetworkChanged());
}

/**
 * Shows an alert as a desktop notification when the workspace wants them.
 * @param {{title?: unknown, body?: unknown}} alert
 */
export async function deliverDesktopNotification({ title, body }) {
  if (String(state.settings.desktop_notifications ?? '') !== 'true') return;
  const t = String(title ?? '').trim() || DEFAULT_ALERT_TITLE;
  const b = String(body ?? '').trim();
  if (isDesktopAppRuntime()) {
    try {
      await desktopInvoke('send_desktop_notification', { title: t, body: b });
      return;
    } catch {
      /* fall back to the browser's notification */
    }
  }
  try {
    if (typeof Notification === 'function' && Notification.permission === 'granted') {
      new Notification(t, { body: b, icon: NOTIFICATION_ICON });
    }
  } catch {
    /* nothing to show */
  }
}

/**
 * The absolute address a new-tab link opens in the default browser, or ""
 * when the link is left to the browser.
 * @param {string} href
 * @param {string} origin
 */
export function externalUrlFor(href, origin) {
  const url = href.startsWith('/') ? `${origin}${href}` : href;
  return /^https?:\/\//i.test(url) ? url : '';
}

/**
 * Inside the shell, sends a click on a new-tab link with an http(s) address
 * to the default browser instead.
 * @param {Event} event
 * @returns {boolean} whether the click was handled
 */
export function handleDesktopExternalLink(event) {
  if (!isDesktopAppRuntime()) return false;
  const origin = event.target instanceof Element ? event.target : null;
  const link = origin ? origin.closest('a[href]') : null;
  if (!link || link.getAttribute('target') !== '_blank') return false;
  const url = externalUrlFor(link.getAttribute('href') ?? '', location.origin);
  if (!url) return false;
  event.preventDefault();
  desktopInvoke('open_external_url', { url }).then(
    (reply) => {
      if (isPlainObject(reply) && reply.ok === false) {
        showToast(`Could not open browser: ${formatError(reply.error, 'Unknown error')}`, 'amber');
      }
    },
    (err) => showToast(`Could not open browser: ${formatError(err)}`, 'amber'),
  );
  return true;
}

/** Page functions the tray and menus call; defined when the script is evaluated. */
export function installPageFunctions() {
  const w = /** @type {any} */ (globalThis);
  w.__corvantisCheckForUpdates = (/** @type {unknown} */ userInitiated = true) => hooks.checkDurudadazUpdates(userInitiated !== false);
  w.__corvantisOpenDiagnostics = () => hooks.openDesktopDiagnosticsModal();
}
