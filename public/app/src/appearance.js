// @ts-check
// The appearance controller: theme preference, variant and temperature unit.
// Applies a choice to the page at once, remembers it locally, saves it to the
// workspace settings and passes the look to the desktop window.
import { state } from './state.js';
import { KEYS, storageSet } from './storage.js';
import { api } from './api.js';
import { all, byId } from './dom.js';
import { getBridge, isDesktopAppRuntime } from './bridge.js';
import { renderMain, renderMainPreserveFocus } from './router.js';
import { LOOK_COLOURS, formatTempIn, lookColour, normalizeThemePref, resolveThemeWith } from './temperature.js';

/** Numbers the window theme requests; only the latest reply may act. */
let themeSyncSeq = 0;

function prefersDark() {
  try {
    return typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
  } catch {
    return false;
  }
}

/** @param {unknown} pref */
export function resolveTheme(pref) {
  return resolveThemeWith(pref, prefersDark());
}

/** @param {Record<string, unknown>} body */
function saveSettings(body) {
  api('/api/settings', { method: 'PATCH', body }).catch(() => {});
}

function root() {
  return typeof document !== 'undefined' ? document.documentElement : null;
}

/** @returns {HTMLMetaElement | null} */
function themeColorMeta() {
  const byIdMeta = byId('theme-color-meta');
  if (byIdMeta instanceof HTMLMetaElement) return byIdMeta;
  return typeof document !== 'undefined' ? document.querySelector('meta[name="theme-color"]') : null;
}

export function updateThemeButtons() {
  for (const el of all('[data-set-theme]')) {
    const on = el.getAttribute('data-set-theme') === state.themePref;
    el.classList.toggle('active', on);
    el.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
}

export function updateVariantButtons() {
  for (const v of ['calm', 'studio']) {
    const el = byId(`variant-btn-${v}`);
    if (el) el.classList.toggle('active', state.variant === v);
  }
}

function updateTempUnitButtons() {
  for (const el of all('[data-set-temp-unit]')) {
    const on = el.getAttribute('data-set-temp-unit') === state.tempUnit;
    el.classList.toggle('active', on);
    el.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
}

/**
 * Sets the theme-colour meta and, in the desktop program, the window theme.
 */
export function syncNativeWindowTheme() {
  const variant = state.variant === 'studio' ? 'studio' : 'calm';
  const colours = LOOK_COLOURS[variant];
  const current = state.theme === 'dark' ? colours.dark : colours.light;
  const meta = themeColorMeta();
  if (meta) meta.content = current;
  if (!isDesktopAppRuntime()) return;
  themeSyncSeq += 1;
  const seq = themeSyncSeq;
  const core = getBridge()?.core;
  const invoke = core && core.invoke;
  if (!core || typeof invoke !== 'function') return;
  /** @param {any} reply */
  const adopt = (reply) => {
    if (seq !== themeSyncSeq || state.themePref !== 'system') return;
    const resolved = reply && typeof reply === 'object' ? reply.resolved : undefined;
    if ((resolved === 'dark' || resolved === 'light') && resolved !== state.theme) {
      state.theme = resolved;
      root()?.setAttribute('data-theme', resolved);
      const m = themeColorMeta();
      if (m) m.content = lookColour(variant, resolved);
    }
  };
  try {
    Promise.resolve(
      invoke.call(core, 'set_window_theme', {
        theme: state.theme,
        pref: state.themePref,
        bgHex: current,
        lightBgHex: colours.light,
        darkBgHex: colours.dark,
      }),
    ).then(adopt, () => {});
  } catch {
    /* a shell without the command: the page's own look stands */
  }
}

/**
 * @param {unknown} preference "light", "dark" or "system"; anything else is "system"
 * @param {boolean} [persistBackend]
 */
export function applyTheme(preference, persistBackend = true) {
  const pref = normalizeThemePref(preference);
  state.themePref = pref;
  state.theme = resolveTheme(pref);
  const r = root();
  r?.setAttribute('data-theme-pref', pref);
  r?.setAttribute('data-theme', state.theme);
  storageSet(KEYS.theme, pref);
  updateThemeButtons();
  syncNativeWindowTheme();
  if (persistBackend) {
    state.settings.theme = pref;
    saveSettings({ theme: pref });
  }
}

/**
 * @param {unknown} variant exactly "studio" selects studio; anything else calm
 * @param {boolean} [persistBackend]
 */
export function applyVariant(variant, persistBackend = true) {
  state.variant = variant === 'studio' ? 'studio' : 'calm';
  root()?.setAttribute('data-variant', state.variant);
  storageSet(KEYS.variant, state.variant);
  updateVariantButtons();
  syncNativeWindowTheme();
  if (persistBackend) {
    state.settings.variant = state.variant;
    saveSettings({ variant: state.variant });
  }
  renderMain();
}

/**
 * @param {unknown} unit "F" in any case selects Fahrenheit; anything else Celsius
 * @param {boolean} [persistBackend]
 */
export function applyTempUnit(unit, persistBackend = true) {
  state.tempUnit = String(unit ?? '').toUpperCase() === 'F' ? 'F' : 'C';
  storageSet(KEYS.tempUnit, state.tempUnit);
  updateTempUnitButtons();
  if (persistBackend) {
    state.settings.temp_unit = state.tempUnit;
    saveSettings({ temp_unit: state.tempUnit });
  }
  renderMainPreserveFocus();
}

/**
 * A temperature in the user's unit (or the one given).
 * @param {unknown} value
 * @param {unknown} [unit]
 */
export function formatTemp(value, unit = state.tempUnit) {
  return formatTempIn(value, unit);
}
