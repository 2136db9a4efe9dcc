// @ts-check
// The first data load and the lighter core refresh. The `apply*` functions
// write one reply into a state object and are pure apart from that.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { api, unwrapList } from './api.js';
import { normalizeDevice } from './devices.js';
import { isPlainObject } from './text.js';
import { AUTO_SCAN_CHOICES, KEYS, storageGet, storageSet } from './storage.js';
import { startVerifyCooldown } from './cooldown.js';
import { applyTempUnit, applyTheme, applyVariant } from './appearance.js';
import { isDesktopAppRuntime } from './bridge.js';
import { bindDesktopDurudadazExtraEvents, loadDesktopPrefs } from './desktop.js';
import { renderFirstLoad, renderMainPreserveFocus } from './router.js';

/** @typedef {import('./state.js').State} State */

/** @param {State} s @param {any} reply */
export function applyStatusReply(s, reply) {
  s.status = isPlainObject(reply) ? reply : {};
  if (Array.isArray(reply?.relays)) s.relays = reply.relays;
  if (Array.isArray(reply?.site_relays)) s.siteRelays = reply.site_relays;
}

/** @param {State} s @param {any} reply */
export function applySitesReply(s, reply) {
  s.sites = unwrapList(reply, 'sites', 'data');
}

/** @param {State} s @param {any} reply */
export function applyDevicesReply(s, reply) {
  s.devices = /** @type {import('./state.js').Rec[]} */ (unwrapList(reply, 'devices', 'data').map(normalizeDevice).filter(Boolean));
}

/** @param {State} s @param {any} reply */
export function applyDiscoverReply(s, reply) {
  s.discovered = unwrapList(reply, 'devices', 'discovered', 'results');
  s.relays = Array.isArray(reply?.relays) ? reply.relays : [];
  if (Array.isArray(reply?.site_relays)) s.siteRelays = reply.site_relays;
}

/**
 * @param {State} s
 * @param {any} reply
 * @param {string[]} keys member names tried in order
 */
export function applyAuditReply(s, reply, keys) {
  s.audit = unwrapList(reply, ...keys);
}

/**
 * The appearance and scan choices the server's settings may bring. Local
 * choices win: a server value applies only when none is stored.
 * @param {any} settings
 * @param {(key: string) => string | null} get
 */
export function serverAppearanceChoices(settings, get) {
  const s = isPlainObject(settings) ? settings : {};
  /** @type {{theme?: string, variant?: string, tempUnit?: string, autoScanMin?: number}} */
  const out = {};
  if (get(KEYS.theme) === null && get(KEYS.themeLegacy) === null && ['dark', 'light', 'system'].includes(s.theme)) out.theme = s.theme;
  if (get(KEYS.variant) === null && get(KEYS.variantLegacy) === null && ['calm', 'studio'].includes(s.variant)) out.variant = s.variant;
  if (get(KEYS.tempUnit) === null && (s.temp_unit === 'C' || s.temp_unit === 'F')) out.tempUnit = s.temp_unit;
  const interval = s.auto_scan_interval_min === null || s.auto_scan_interval_min === undefined ? '' : String(s.auto_scan_interval_min);
  if (AUTO_SCAN_CHOICES.includes(interval)) out.autoScanMin = Number(interval);
  return out;
}

/** @param {any} reply */
function applySettingsReply(reply) {
  const settings = isPlainObject(reply) && isPlainObject(reply.settings) ? reply.settings : isPlainObject(reply) ? reply : {};
  state.settings = settings;
  const choices = serverAppearanceChoices(settings, storageGet);
  if (choices.theme) applyTheme(choices.theme, false);
  if (choices.variant) applyVariant(choices.variant, false);
  if (choices.tempUnit) applyTempUnit(choices.tempUnit, false);
  if (choices.autoScanMin !== undefined) {
    state.autoScanIntervalMin = choices.autoScanMin;
    storageSet(KEYS.autoScanMin, String(choices.autoScanMin));
  }
}

/** @param {State} s @param {any} reply @returns {boolean} whether a signed-in session was applied */
export function applySessionReply(s, reply) {
  if (!isPlainObject(reply) || !reply.authenticated) return false;
  s.auth = reply;
  return true;
}

/**
 * @template T
 * @param {PromiseSettledResult<T>} r
 * @param {(value: T) => void} apply
 */
function whenOk(r, apply) {
  if (r.status === 'fulfilled') apply(r.value);
}

/**
 * Runs a hook that returns a promise and may also throw before it does;
 * either failure is ignored.
 * @param {() => Promise<unknown>} call
 * @returns {Promise<unknown>}
 */
function quietly(call) {
  try {
    return Promise.resolve(call()).catch(() => {});
  } catch {
    return Promise.resolve();
  }
}

function startDesktopSide() {
  quietly(() => hooks.refreshDesktopRelayStatus())
    .then(() => {
      if (isDesktopAppRuntime()) {
        void quietly(() => hooks.checkDurudadazUpdates(false));
        void loadDesktopPrefs();
      }
      hooks.scheduleAutoScan();
      hooks.maybeRunLoginAutoScan();
    })
    .catch((err) => console.error('start of scans failed', err));
  void quietly(() => hooks.refreshDesktopPermissions({ autoPrompt: true }));
}

/** The first load, once per page life. */
export async function loadAllData() {
  const [status, sites, devices, discover, audit, settings, session] = await Promise.allSettled([
    api('/api/status'),
    api('/api/sites'),
    api('/api/devices'),
    api('/api/discover'),
    api('/api/audit'),
    api('/api/settings'),
    api('/api/auth/me').catch(() => ({})),
  ]);
  whenOk(status, (r) => applyStatusReply(state, r));
  whenOk(sites, (r) => applySitesReply(state, r));
  whenOk(devices, (r) => applyDevicesReply(state, r));
  whenOk(discover, (r) => applyDiscoverReply(state, r));
  whenOk(audit, (r) => applyAuditReply(state, r, ['events', 'audit', 'logs', 'entries']));
  whenOk(settings, applySettingsReply);
  whenOk(session, (r) => {
    if (applySessionReply(state, r) && Number(r.verify_cooldown_sec) > 0) startVerifyCooldown(Number(r.verify_cooldown_sec));
  });

  try {
    hooks.bindDesktopRelayEvents();
    bindDesktopDurudadazExtraEvents();
    startDesktopSide();
    hooks.renderChrome();
  } finally {
    // Whatever failed above, the view replaces the loading placeholder.
    renderFirstLoad();
  }
}

/** Reloads status, devices, sites and activity, then redraws. */
export async function refreshCore() {
  const [status, devices, sites, audit] = await Promise.allSettled([
    api('/api/status'),
    api('/api/devices'),
    api('/api/sites'),
    api('/api/audit'),
  ]);
  whenOk(status, (r) => applyStatusReply(state, r));
  whenOk(devices, (r) => {
    applyDevicesReply(state, r);
    hooks.checkWizardEnrolledDevice(state.devices);
  });
  whenOk(sites, (r) => applySitesReply(state, r));
  whenOk(audit, (r) => applyAuditReply(state, r, ['entries', 'events', 'audit', 'logs']));
  hooks.renderChrome();
  renderMainPreserveFocus();
}
