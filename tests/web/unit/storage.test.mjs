import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  KEYS,
  detectDefaultTempUnit,
  readAutoScanMin,
  readHiddenDiscovered,
  readMapLayout,
  readStoredNumber,
  storageGet,
  storageSet,
} from '../../../public/app/src/storage.js';
import { createState } from '../../../public/app/src/state.js';

const table = (entries) => (key) => (key in entries ? entries[key] : null);

describe('stored values', () => {
  test('automatic scan interval accepts only 0, 5, 15 and 30', () => {
    for (const [raw, want] of [['0', 0], ['5', 5], ['15', 15], ['30', 30], ['10', 15], ['', 15], [null, 15], [' 5', 15]]) {
      assert.equal(readAutoScanMin(table(raw === null ? {} : { [KEYS.autoScanMin]: raw })), want, `stored ${JSON.stringify(raw)}`);
    }
  });
  test('hidden discovered keys: only a JSON array counts, only its texts are kept', () => {
    const cases = [
      [null, []],
      ['{broken', []],
      ['{"a":1}', []],
      ['"home:aa"', []],
      ['null', []],
      ['["home:aa", 3, null, "10.0.0.2"]', ['home:aa', '10.0.0.2']],
    ];
    for (const [raw, want] of cases) {
      assert.deepEqual(readHiddenDiscovered(table(raw === null ? {} : { [KEYS.hiddenDiscovered]: raw })), want, `stored ${raw}`);
    }
  });
  test('numbers and the map layout', () => {
    assert.equal(readStoredNumber(table({ x: '1700000000000' }), 'x'), 1700000000000);
    assert.equal(readStoredNumber(table({ x: 'soon' }), 'x'), 0);
    assert.equal(readStoredNumber(table({}), 'x'), 0);
    assert.equal(readMapLayout(table({ [KEYS.mapLayout]: 'radial' })), 'radial');
    assert.equal(readMapLayout(table({ [KEYS.mapLayout]: 'spiral' })), 'tree');
  });
});

describe('detectDefaultTempUnit', () => {
  const cases = [
    [{}, { language: 'en-US' }, 'F'],
    [{}, { language: 'en-GB' }, 'C'],
    [{}, { language: 'en-us' }, 'F'],
    [{}, { language: '', languages: ['es-PW'] }, 'F'],
    [{}, { language: 'de-DE' }, 'C'],
    [{}, undefined, 'C'],
    [{ [KEYS.tempUnit]: 'C' }, { language: 'en-US' }, 'C'],
    [{ [KEYS.tempUnit]: 'F' }, { language: 'en-GB' }, 'F'],
    [{ [KEYS.tempUnit]: 'f' }, { language: 'en-GB' }, 'C'],
  ];
  for (const [stored, nav, want] of cases) {
    test(`${JSON.stringify(stored)} ${JSON.stringify(nav)} -> ${want}`, () => assert.equal(detectDefaultTempUnit(table(stored), nav), want));
  }
});

describe('storage that throws', () => {
  test('reads count as absent and writes are ignored', () => {
    const desc = Object.getOwnPropertyDescriptor(globalThis, 'localStorage');
    Object.defineProperty(globalThis, 'localStorage', { configurable: true, get() { throw new Error('SecurityError'); } });
    try {
      assert.equal(storageGet(KEYS.theme), null);
      assert.doesNotThrow(() => storageSet(KEYS.theme, 'dark'));
    } finally {
      if (desc) Object.defineProperty(globalThis, 'localStorage', desc);
      else delete globalThis.localStorage;
    }
  });
  test('a state made without storage or root attributes has every default', () => {
    const s = createState({ rootAttr: () => null, get: () => null, nav: undefined });
    assert.equal(s.themePref, 'system');
    assert.equal(s.theme, 'light');
    assert.equal(s.variant, 'calm');
    assert.equal(s.tempUnit, 'C');
    assert.equal(s.autoScanIntervalMin, 15);
    assert.deepEqual(s.hiddenDiscovered, []);
    assert.equal(s.sidebarCollapsed, false);
    assert.ok(s.discoverSelected instanceof Set && s.wizardBaselineAgents instanceof Map);
    assert.deepEqual(s.desktopRelay, { running: false, connected: false, busy: false, site_id: 'home', device_name: '', last_error: '' });
  });
  test('a state takes the root attributes the boot script wrote, and stored flags', () => {
    const attrs = { 'data-theme-pref': 'dark', 'data-theme': 'dark', 'data-variant': 'studio' };
    const s = createState({
      rootAttr: (n) => attrs[n] ?? null,
      get: table({ [KEYS.sidebarCollapsed]: '1', [KEYS.favsCollapsed]: 'true', [KEYS.attentionCollapsed]: '1', [KEYS.verifyCooldownUntil]: '99' }),
      nav: { language: 'en-US' },
    });
    assert.deepEqual([s.themePref, s.theme, s.variant, s.tempUnit], ['dark', 'dark', 'studio', 'F']);
    assert.equal(s.sidebarCollapsed, true);
    assert.equal(s.favoritesCollapsed, true);
    assert.equal(s.attentionCollapsed, false, 'only the text "true" folds the attention section');
    assert.equal(s.verifyCooldownUntil, 99);
  });
});
