// The command palette: keys, search, focus and what it offers.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

const items = (dash) => dash.page.locator('#cmdk-results .cmdk-item .cmdk-item-label').allInnerTexts();
const selected = (dash) => dash.page.locator('#cmdk-results .cmdk-item.selected .cmdk-item-label').innerText();
const isOpen = (dash, id) => dash.page.evaluate((i) => !document.getElementById(i).hidden, id);
/** An empty fleet, so the list shows the actions that follow the devices. */
const noDevices = (dash) => dash.server.script({ method: 'GET', path: '/api/devices', status: 200, body: { devices: [] } });

describe('Command palette', { skip: env.skipClient }, () => {
  test('Ctrl+K opens it with the input focused, even while typing in a field; a second Ctrl+K closes it', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', viewport: { width: 1440, height: 900 }, beforeLoad: noDevices });
    await dash.waitForFirstRender();
    await dash.page.evaluate(() => {
      const f = document.createElement('input');
      f.id = 'typing-probe';
      document.getElementById('main-content').append(f);
      f.focus();
    });
    await dash.page.keyboard.press('Control+k');
    assert.equal(await isOpen(dash, 'cmdk-modal'), true);
    await dash.waitInPage(() => document.activeElement?.id === 'cmdk-input', undefined, 'the palette input to take focus');
    // Only entries that lead somewhere: no views or dialogs of later parts of the page.
    assert.deepEqual(await items(dash), [
      'Add or Enroll Device',
      'Account & Profile',
      'Collapse Left Sidebar (⌘\\)',
      'Scan Local Network',
      'Switch to Studio Style',
      'Cycle Theme (System → Light)',
      'Switch Temperature Unit (°C → °F)',
      'Open Quick Start Guide',
      'Explore with Sample Fleet (Preview)',
      'Overview',
      'Favorites Dashboard',
      'Devices',
      'Discover & Network Map',
      'Activity Log',
    ]);
    await dash.screenshot('palette');
    await dash.page.keyboard.press('Meta+K');
    assert.equal(await isOpen(dash, 'cmdk-modal'), false);
    dash.expectNoErrors();
  });

  test('arrows wrap, typing resets the selection, Enter runs the item and closes the palette', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', beforeLoad: noDevices });
    await dash.waitForFirstRender();
    await dash.page.locator('#cmdk-trigger').click();
    await dash.waitInPage(() => document.activeElement?.id === 'cmdk-input');
    await dash.page.keyboard.press('ArrowUp');
    assert.equal(await selected(dash), 'Activity Log', 'ArrowUp on the first selects the last');
    await dash.page.keyboard.press('ArrowDown');
    assert.equal(await selected(dash), 'Add or Enroll Device');
    await dash.page.keyboard.press('ArrowDown');
    await dash.page.keyboard.type('s');
    assert.equal(await selected(dash), (await items(dash))[0], 'typing resets to the first item');
    await dash.page.locator('#cmdk-input').fill('theme');
    assert.deepEqual(await items(dash), ['Cycle Theme (System → Light)']);
    await dash.page.keyboard.press('Enter');
    assert.equal(await isOpen(dash, 'cmdk-modal'), false);
    assert.equal(await dash.page.evaluate(() => document.documentElement.getAttribute('data-theme-pref')), 'light');
    await dash.page.keyboard.press('Control+k');
    await dash.page.locator('#cmdk-input').fill('theme');
    assert.deepEqual(await items(dash), ['Cycle Theme (Light → Dark)'], 'the label follows the current preference');
  });

  test('the fleet leads the list, favourites first, and a device opens its detail', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    await dash.page.keyboard.press('Control+k');
    const list = await items(dash);
    assert.deepEqual(list.slice(0, 4), ['Kitchen Pi', 'Basement NAS', 'Gateway', 'Living Room Media Center with an Unreasonably Long Hostname Nobody Shortened']);
    assert.equal(list.length, 14, 'the list stops at fourteen entries');
    await dash.page.locator('#cmdk-input').fill('porch');
    await dash.page.keyboard.press('Enter');
    await dash.page.locator('[data-detail-device-id="dev-cabin-cam"]').waitFor();
    assert.equal(await isOpen(dash, 'cmdk-modal'), false);
  });

  test('a search that matches nothing says so and Enter does nothing', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    await dash.page.keyboard.press('Control+k');
    await dash.page.locator('#cmdk-input').fill('zzz-nothing');
    assert.equal(await dash.page.locator('#cmdk-results').innerText(), 'No matching devices or actions.');
    await dash.page.keyboard.press('Enter');
    assert.equal(await isOpen(dash, 'cmdk-modal'), true);
    dash.expectNoErrors();
  });

  test('a click on a result runs it; the variant item toasts the new look', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', beforeLoad: noDevices });
    await dash.waitForFirstRender();
    await dash.page.keyboard.press('Control+k');
    await dash.page.locator('.cmdk-item', { hasText: 'Switch to Studio Style' }).click();
    assert.equal(await dash.page.evaluate(() => document.documentElement.getAttribute('data-variant')), 'studio');
    assert.deepEqual(await dash.toasts(), ['Switched to Studio appearance']);
    assert.equal(await isOpen(dash, 'cmdk-modal'), false);
  });
});
