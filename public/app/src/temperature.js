// @ts-check
// Temperatures in the user's unit, and the window colour of each look. Pure.

const TEMP_TEXT = /^(-?\d+(\.\d+)?)\s*°?\s*([cf])?$/i;

/**
 * The display text of a temperature in the target unit.
 * Celsius is assumed when the value names no unit.
 * @param {unknown} value a number, or a text such as "48.5", "100 °F"
 * @param {unknown} unit "C" or "F"
 */
export function formatTempIn(value, unit) {
  if (value === null || value === undefined) return '—';
  const text = typeof value === 'number' ? String(value) : String(value).trim();
  if (text === '' || text === '—') return '—';
  const target = String(unit ?? '').toUpperCase() === 'F' ? 'F' : 'C';
  const m = TEMP_TEXT.exec(text);
  if (!m) return typeof value === 'number' ? text : String(value);
  const n = Number(m[1]);
  const source = m[3] ? m[3].toUpperCase() : 'C';
  let out = n;
  if (source === 'C' && target === 'F') out = (n * 9) / 5 + 32;
  else if (source === 'F' && target === 'C') out = ((n - 32) * 5) / 9;
  const shown = m[2] ? out.toFixed(1) : String(Math.round(out));
  return `${shown}°${target}`;
}

/** Window background of each look; equals the canvas colour of the styles. */
export const LOOK_COLOURS = Object.freeze({
  calm: Object.freeze({ light: '#FAF9F7', dark: '#0B0E14' }),
  studio: Object.freeze({ light: '#F8F8FA', dark: '#090B10' }),
});

/**
 * @param {string} variant
 * @param {string} theme
 */
export function lookColour(variant, theme) {
  const pair = variant === 'studio' ? LOOK_COLOURS.studio : LOOK_COLOURS.calm;
  return theme === 'dark' ? pair.dark : pair.light;
}

/** @param {unknown} pref */
export function normalizeThemePref(pref) {
  return pref === 'dark' || pref === 'light' || pref === 'system' ? pref : 'system';
}

/**
 * @param {unknown} pref
 * @param {boolean} prefersDark
 */
export function resolveThemeWith(pref, prefersDark) {
  if (pref === 'dark' || pref === 'light') return pref;
  return prefersDark ? 'dark' : 'light';
}
