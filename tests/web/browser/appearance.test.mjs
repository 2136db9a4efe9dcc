// Theme, variant and temperature unit: the cascade from stored choices over
// the server's settings, the window colour, the native window theme inside
// the desktop shell, and `formatTemp` in the browser's own engine.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();
const clientSrc = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../public/app/src');

/** The look the page shows: root attributes, the theme-colour meta and the stored keys. */
const look = (dash) => dash.page.evaluate(() => {
  const r = document.documentElement;
  const keys = ['corvantis_theme', 'corvantis_variant', 'corvantis_temp_unit', 'ventholm_theme'];
  return {
    pref: r.getAttribute('data-theme-pref'),
    theme: r.getAttribute('data-theme'),
    variant: r.getAttribute('data-variant'),
    meta: document.getElementById('theme-color-meta')?.getAttribute('content'),
    stored: Object.fromEntries(keys.map((k) => [k, localStorage.getItem(k)])),
  };
});

const serverSettings = (settings) => (d) => d.server.script({ method: 'GET', path: '/api/settings', status: 200, body: { settings } });

async function settingsPatches(dash) {
  return (await dash.server.requests({ method: 'PATCH', path: '/api/settings' })).map((r) => r.body);
}

describe('Theme and variant cascade', { skip: env.skipClient }, () => {
  const cases = [
    {
      name: 'a stored theme wins over the server and the system',
      storage: { corvantis_theme: 'dark' }, colorScheme: 'light', server: { theme: 'light' },
      want: { pref: 'dark', theme: 'dark', variant: 'calm', meta: '#0B0E14' },
    },
    {
      name: 'only the older key stored: it applies and the server\'s theme is ignored',
      storage: { ventholm_theme: 'dark' }, colorScheme: 'light', server: { theme: 'light' },
      want: { pref: 'dark', theme: 'dark', meta: '#0B0E14' }, stored: { ventholm_theme: 'dark', corvantis_theme: null },
    },
    {
      name: 'a stored value that is no theme counts as system and follows the system',
      storage: { corvantis_theme: 'purple', corvantis_variant: 'calm' }, colorScheme: 'dark', server: { theme: 'light' },
      want: { pref: 'system', theme: 'dark' },
    },
    {
      name: 'nothing stored: the server\'s theme, variant and unit are taken and remembered',
      storage: {}, colorScheme: 'light', server: { theme: 'dark', variant: 'studio', temp_unit: 'F' },
      want: { pref: 'dark', theme: 'dark', variant: 'studio', meta: '#090B10' },
      stored: { corvantis_theme: 'dark', corvantis_variant: 'studio', corvantis_temp_unit: 'F' },
    },
    {
      name: 'a stored theme and no stored variant: only the variant comes from the server',
      storage: { corvantis_theme: 'light' }, colorScheme: 'dark', server: { theme: 'dark', variant: 'studio' },
      want: { pref: 'light', theme: 'light', variant: 'studio', meta: '#F8F8FA' },
    },
    {
      name: 'a stored variant is exact: "Studio" is not studio',
      storage: { corvantis_theme: 'light', corvantis_variant: 'Studio' }, colorScheme: 'light', server: { variant: 'calm' },
      want: { variant: 'calm', meta: '#FAF9F7' },
    },
    {
      name: 'server values outside the known ones are ignored',
      storage: {}, colorScheme: 'dark', server: { theme: 'neon', variant: 'loud', temp_unit: 'K' },
      want: { pref: 'system', theme: 'dark', variant: 'calm', meta: '#0B0E14' }, stored: { corvantis_theme: null, corvantis_variant: null, corvantis_temp_unit: null },
    },
  ];
  for (const c of cases) {
    test(c.name, async (t) => {
      const dash = await env.open(t, { signIn: 'operator', storage: c.storage, colorScheme: c.colorScheme, beforeLoad: serverSettings(c.server) });
      await dash.waitForFirstRender();
      await dash.server.waitForRequests({ method: 'GET', path: '/api/settings' });
      const got = await until(async () => {
        const l = await look(dash);
        return Object.entries(c.want).every(([k, v]) => l[k] === v) ? l : null;
      }, `the look ${JSON.stringify(c.want)}`).catch(() => null);
      const l = got || (await look(dash));
      for (const [k, v] of Object.entries(c.want)) assert.equal(l[k], v, k);
      for (const [k, v] of Object.entries(c.stored || {})) assert.equal(l.stored[k], v, `stored ${k}`);
      assert.deepEqual(await settingsPatches(dash), [], 'applying the server\'s choice never saves it back');
      dash.expectNoErrors();
    });
  }

  test('the rail\'s theme pills show the preference in effect', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: { corvantis_theme: 'dark' } });
    await dash.waitForFirstRender();
    const pills = await dash.page.$$eval('[data-set-theme]', (els) => els.map((e) => [e.getAttribute('data-set-theme'), e.classList.contains('active'), e.getAttribute('aria-pressed')]));
    assert.deepEqual(pills.sort(), [['dark', true, 'true'], ['light', false, 'false'], ['system', false, 'false']]);
  });

  test('each look paints the page with its own canvas colour', async (t) => {
    const looks = [['light', 'calm', '#FAF9F7'], ['light', 'studio', '#F8F8FA'], ['dark', 'calm', '#0B0E14'], ['dark', 'studio', '#090B10']];
    for (const [theme, variant, colour] of looks) {
      const dash = await env.open(t, { signIn: 'operator', storage: { corvantis_theme: theme, corvantis_variant: variant } });
      await dash.waitForFirstRender();
      const l = await look(dash);
      assert.equal(l.meta, colour, `${theme} ${variant}`);
      await dash.screenshot(`${theme}-${variant}`);
      await dash.close();
    }
  });
});

describe('Changing the theme', { skip: env.skipClient }, () => {
  test('a theme pill applies, stores and saves the choice', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: { corvantis_theme: 'light', corvantis_variant: 'calm', corvantis_temp_unit: 'C' } });
    await dash.waitForFirstRender();
    await dash.page.locator('[data-set-theme="dark"]').first().click();
    const l = await until(async () => {
      const x = await look(dash);
      return x.theme === 'dark' ? x : null;
    }, 'the dark theme');
    assert.equal(l.pref, 'dark');
    assert.equal(l.stored.corvantis_theme, 'dark');
    assert.equal(l.meta, '#0B0E14');
    const patches = await until(async () => {
      const p = await settingsPatches(dash);
      return p.length ? p : null;
    }, 'the settings request');
    assert.deepEqual(patches, [{ theme: 'dark' }]);
    const pressed = await dash.page.$$eval('[data-set-theme="dark"]', (els) => els.map((e) => e.getAttribute('aria-pressed')));
    assert.ok(pressed.every((p) => p === 'true'));
  });

  test('a failed save keeps the new look and shows nothing', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: { corvantis_theme: 'light', corvantis_variant: 'calm', corvantis_temp_unit: 'C' } });
    await dash.waitForFirstRender();
    await dash.server.script({ method: 'PATCH', path: '/api/settings', status: 500, body: { error: 'Database unavailable' } });
    await dash.page.locator('[data-set-theme="dark"]').first().click();
    await dash.server.waitForRequests({ method: 'PATCH', path: '/api/settings' });
    assert.equal((await look(dash)).theme, 'dark');
    assert.deepEqual(await dash.toasts(), []);
  });

  test('with the preference "system", a dark system turns the page dark without a settings request', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', colorScheme: 'light', storage: { corvantis_theme: 'system', corvantis_variant: 'calm', corvantis_temp_unit: 'C' } });
    await dash.waitForFirstRender();
    assert.equal((await look(dash)).theme, 'light');
    await dash.page.emulateMedia({ colorScheme: 'dark' });
    await until(async () => (await look(dash)).theme === 'dark', 'the page to follow the system');
    assert.equal((await look(dash)).pref, 'system');
    assert.deepEqual(await settingsPatches(dash), []);
  });

  test('with the preference "light", the same system change changes nothing', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', colorScheme: 'light', storage: { corvantis_theme: 'light', corvantis_variant: 'calm', corvantis_temp_unit: 'C' } });
    await dash.waitForFirstRender();
    await dash.page.emulateMedia({ colorScheme: 'dark' });
    await new Promise((r) => setTimeout(r, 200));
    assert.equal((await look(dash)).theme, 'light');
  });
});

describe('Native window theme', { skip: env.skipClient }, () => {
  const settled = { corvantis_variant: 'calm', corvantis_temp_unit: 'C' };

  test('the studio variant in the dark theme sends the window its colours through the bridge', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', bridge: {}, storage: { corvantis_theme: 'dark', corvantis_variant: 'studio', corvantis_temp_unit: 'C' } });
    await dash.waitForFirstRender();
    const [first] = await dash.bridge.waitForCall('set_window_theme');
    assert.deepEqual(first.args, { theme: 'dark', pref: 'dark', bgHex: '#090B10', lightBgHex: '#F8F8FA', darkBgHex: '#090B10' });
    assert.equal((await look(dash)).meta, '#090B10');
  });

  test('in a browser tab only the meta colour changes', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', storage: { corvantis_theme: 'dark', corvantis_variant: 'studio' } });
    await dash.waitForFirstRender();
    assert.equal((await look(dash)).meta, '#090B10');
    assert.equal(await dash.page.evaluate(() => '__CORVANTIS__' in window), false);
  });

  const replies = [
    { name: 'a resolved dark theme is adopted while the preference is system', pref: 'system', reply: { ok: true, resolved: 'dark' }, theme: 'dark', meta: '#0B0E14' },
    { name: 'the shell\'s own reply (ok and mode) leaves the page\'s resolution', pref: 'system', reply: { ok: true, mode: 'dark' }, theme: 'light', meta: '#FAF9F7' },
    { name: 'a resolved theme is ignored under an explicit preference', pref: 'light', reply: { ok: true, resolved: 'dark' }, theme: 'light', meta: '#FAF9F7' },
    { name: 'a rejected call changes nothing and shows nothing', pref: 'system', error: 'Command set_window_theme not allowed by ACL', theme: 'light', meta: '#FAF9F7' },
  ];
  for (const c of replies) {
    test(c.name, async (t) => {
      const reply = c.error ? { error: c.error } : { value: c.reply };
      const dash = await env.open(t, { signIn: 'operator', colorScheme: 'light', bridge: { replies: { set_window_theme: reply } }, storage: { corvantis_theme: c.pref, ...settled } });
      await dash.waitForFirstRender();
      await dash.bridge.waitForCall('set_window_theme');
      await until(async () => (await look(dash)).theme === c.theme, `theme ${c.theme}`).catch(() => {});
      const l = await look(dash);
      assert.equal(l.theme, c.theme);
      assert.equal(l.meta, c.meta);
      assert.equal(l.pref, c.pref, 'the preference is untouched');
      assert.equal(l.stored.corvantis_theme, c.pref);
      assert.deepEqual(await settingsPatches(dash), []);
      assert.deepEqual(await dash.toasts(), []);
      dash.expectNoErrors();
    });
  }

  test('only the reply to the latest request may change the page', async (t) => {
    // Bootstrap sends request 1; the first load applies the server's variant and sends request 2.
    const dash = await env.open(t, {
      signIn: 'operator', colorScheme: 'light', clock: true,
      storage: { corvantis_theme: 'system', corvantis_temp_unit: 'C' },
      bridge: { replies: { set_window_theme: [{ value: { ok: true, resolved: 'dark' }, delay_ms: 1000 }, { value: { ok: true, mode: 'light' } }] } },
    });
    await dash.waitForFirstRender();
    await dash.bridge.waitForCall('set_window_theme', 2);
    await dash.page.clock.runFor(1000);
    await dash.page.clock.runFor(50);
    assert.equal((await look(dash)).theme, 'light', 'the late reply of the older request was dropped');
  });
});

describe('formatTemp in the browser', { skip: env.skipClient }, () => {
  let bundle = '';
  async function withFormatTemp(t, options) {
    bundle ||= (await build({
      stdin: { contents: "import { formatTemp } from './appearance.js'; window.__formatTemp = formatTemp;", resolveDir: clientSrc },
      bundle: true, write: false, format: 'iife', target: 'es2022', logLevel: 'silent',
    })).outputFiles[0].text;
    const dash = await env.open(t, { path: '/login', ...options });
    await dash.page.addScriptTag({ content: bundle });
    return dash;
  }

  test('converts and writes temperatures as the appearance rules say', async (t) => {
    const dash = await withFormatTemp(t, {});
    const cases = [
      [48.5, 'F', '119.3°F'], ['48', 'F', '118°F'], ['100 °F', 'C', '38°C'], ['n/a', 'C', 'n/a'], ['', 'F', '—'],
      [null, 'C', '—'], ['—', 'F', '—'], [' 21.0 c ', 'F', '69.8°F'], ['-40', 'F', '-40°F'], ['37°C', 'C', '37°C'],
      ['98.6F', 'c', '37.0°C'], ['212 °f', 'C', '100°C'], [0, 'F', '32°F'], ['1.25', 'C', '1.3°C'], ['0.5', 'C', '0.5°C'],
      ['32.5', 'X', '32.5°C'], ['12 degrees', 'C', '12 degrees'], ['1e3', 'C', '1e3'],
    ];
    const got = await dash.page.evaluate((list) => list.map(([v, u]) => window.__formatTemp(v, u)), cases);
    assert.deepEqual(got, cases.map((c) => c[2]));
  });

  const units = [
    { name: 'a US browser without a stored unit shows Fahrenheit', locale: 'en-US', storage: {}, want: '68°F' },
    { name: 'a British browser without a stored unit shows Celsius', locale: 'en-GB', storage: {}, want: '20°C' },
    { name: 'a stored unit wins over the browser language', locale: 'en-US', storage: { corvantis_temp_unit: 'C' }, want: '20°C' },
  ];
  for (const u of units) {
    test(u.name, async (t) => {
      const dash = await withFormatTemp(t, { locale: u.locale, storage: u.storage });
      assert.equal(await dash.page.evaluate(() => window.__formatTemp(20)), u.want);
    });
  }
});
