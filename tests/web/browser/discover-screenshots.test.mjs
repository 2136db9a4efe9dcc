// Screenshots of the Discover view, its map layouts and the add-device
// wizard at desktop and phone sizes in both themes, for a person to look at
// (artifacts/web/discover-screenshots/).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

const SIZES = [
  ['desktop', { width: 1440, height: 900 }],
  ['phone', { width: 390, height: 844 }],
];
const SCHEMES = ['light', 'dark'];

/** @param {import('../harness/browser.mjs').Dashboard} dash */
async function openDiscover(dash) {
  await dash.waitForFirstRender();
  await dash.page.locator('[data-nav="discover"]').first().click({ force: true }).catch(async () => {
    await dash.page.evaluate(() => document.querySelector('[data-nav="discover"]')?.click());
  });
  await dash.waitInPage(() => document.querySelector('#main-content [data-view="discover"]') !== null);
}

describe('Discover screenshots', { skip: env.skipClient }, () => {
  for (const [size, viewport] of SIZES) {
    for (const scheme of SCHEMES) {
      test(`${size} ${scheme}`, async (t) => {
        const dash = await env.open(t, { signIn: 'operator', viewport, colorScheme: scheme, storage: { corvantis_theme: scheme } });
        await openDiscover(dash);
        await dash.screenshot(`list`);
        await dash.page.evaluate(() => document.querySelector('[data-set-discover-view="map"]').click());
        await dash.page.evaluate(() => document.querySelector('[data-set-map-layout="tree"]').click());
        await dash.screenshot(`tree`);
        await dash.page.evaluate(() => document.querySelector('[data-set-map-layout="radial"]').click());
        await dash.screenshot(`radial`);
        await dash.page.evaluate(() => document.querySelector('[data-action="open-add-modal"]')?.click() ?? document.getElementById('sidebar-add-btn')?.click());
        await dash.waitInPage(() => !document.getElementById('add-device-modal').hidden);
        await dash.screenshot(`wizard`);
        assert.equal(await dash.currentView(), 'discover');
        dash.expectNoErrors();
      });
    }
  }
});
