// A build of the client for browser tests that reach parts no view of the
// page opens yet (dialogs opened by views of other areas): the real entry
// plus `window.__pageInternals` holding the page's state and extension
// points. Served in place of /app/app.js through the test's own route, so
// the shipped bundle never carries it.
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const src = path.resolve(here, '../../../public/app/src');

const ENTRY = `
import './main.js';
import { state } from './state.js';
import { hooks } from './hooks.js';
window.__pageInternals = { state, hooks };
`;

/** Test builds by entry text, each built once per test file. */
const bundles = new Map();

/**
 * A test build of the client from an entry module's text (resolved against
 * public/app/src).
 * @param {string} entry
 * @returns {Promise<string>}
 */
export function testBundle(entry) {
  if (!bundles.has(entry)) {
    bundles.set(entry, build({
      stdin: { contents: entry, resolveDir: src, sourcefile: 'test-entry.js', loader: 'js' },
      bundle: true,
      write: false,
      format: 'iife',
      target: 'es2022',
      logLevel: 'silent',
    }).then((r) => r.outputFiles[0].text));
  }
  return bundles.get(entry);
}

/** The test build's script text (built once per test file). */
export function internalsBundle() {
  return testBundle(ENTRY);
}

/**
 * Serves a script in place of /app/app.js to one page.
 * @param {{context: import('playwright-core').BrowserContext}} dash
 * @param {string} body
 */
export async function serveAppScript(dash, body) {
  await dash.context.route((url) => url.pathname === '/app/app.js', (route) => route.fulfill({ status: 200, contentType: 'text/javascript', body }));
}

/**
 * Serves the test build to one page; use as (or inside) the `beforeLoad` option.
 * @param {{context: import('playwright-core').BrowserContext}} dash
 */
export async function withPageInternals(dash) {
  await serveAppScript(dash, await internalsBundle());
}

/**
 * Opens a device's detail on a tab through the page's `navigate`, as a
 * device row and a tab click would (needs `withPageInternals`).
 * @param {{page: import('playwright-core').Page}} dash
 * @param {string} deviceId
 * @param {'terminal' | 'settings' | 'health' | 'history'} tab
 */
export async function openDetailTab(dash, deviceId, tab) {
  await dash.page.evaluate(([id, t]) => window.__pageInternals.hooks.navigate('device-detail', { deviceId: id, detailTab: t }), [deviceId, tab]);
  await dash.page.locator(`#main-content [data-view="device-detail"]`).waitFor();
}
