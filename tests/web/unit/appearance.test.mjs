import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { formatTempIn, lookColour, normalizeThemePref, resolveThemeWith } from '../../../public/app/src/temperature.js';
import { serverAppearanceChoices } from '../../../public/app/src/data.js';
import { KEYS } from '../../../public/app/src/storage.js';

describe('formatTemp', () => {
  const cases = [
    [48.5, 'F', '119.3°F'],
    ['48', 'F', '118°F'],
    ['100 °F', 'C', '38°C'],
    ['100°f', 'c', '38°C'],
    ['212F', 'F', '212°F'],
    ['-40', 'F', '-40°F'],
    ['21.25', 'C', '21.3°C'],
    [0.5, 'C', '0.5°C'],
    ['36.6 C', 'x', '36.6°C'],
    ['n/a', 'F', 'n/a'],
    ['48 degrees', 'F', '48 degrees'],
    ['', 'C', '—'],
    ['—', 'C', '—'],
    [null, 'C', '—'],
    [undefined, 'F', '—'],
  ];
  for (const [value, unit, want] of cases) test(`${JSON.stringify(value)} in ${unit} -> ${want}`, () => assert.equal(formatTempIn(value, unit), want));
});

describe('theme resolution and window colours', () => {
  test('preferences', () => {
    assert.equal(normalizeThemePref('auto'), 'system');
    assert.equal(normalizeThemePref('dark'), 'dark');
    assert.equal(resolveThemeWith('light', true), 'light');
    assert.equal(resolveThemeWith('system', true), 'dark');
    assert.equal(resolveThemeWith('whatever', false), 'light');
  });
  test('one colour per look, equal to the canvas tokens', () => {
    assert.deepEqual(
      [lookColour('calm', 'light'), lookColour('studio', 'light'), lookColour('calm', 'dark'), lookColour('studio', 'dark'), lookColour('Studio', 'dark')],
      ['#FAF9F7', '#F8F8FA', '#0B0E14', '#090B10', '#0B0E14'],
    );
  });
});

describe('server appearance settings on the first load', () => {
  const server = { theme: 'dark', variant: 'studio', temp_unit: 'F', auto_scan_interval_min: 5 };
  const table = (entries) => (key) => (key in entries ? entries[key] : null);
  test('apply only where nothing is stored locally', () => {
    assert.deepEqual(serverAppearanceChoices(server, table({})), { theme: 'dark', variant: 'studio', tempUnit: 'F', autoScanMin: 5 });
    assert.deepEqual(
      serverAppearanceChoices(server, table({ [KEYS.themeLegacy]: 'light', [KEYS.variant]: 'calm', [KEYS.tempUnit]: 'C' })),
      { autoScanMin: 5 },
    );
  });
  test('values outside the allowed sets are ignored', () => {
    assert.deepEqual(serverAppearanceChoices({ theme: 'auto', variant: 'Studio', temp_unit: 'K', auto_scan_interval_min: '10' }, table({})), {});
    assert.deepEqual(serverAppearanceChoices({ auto_scan_interval_min: '0' }, table({})), { autoScanMin: 0 });
    assert.deepEqual(serverAppearanceChoices(null, table({})), {});
  });
});
