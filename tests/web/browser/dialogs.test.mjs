// Dialog management: the inert background while a dialog is open, backdrop
// clicks, Escape, focus release and scroll containment.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

/** Shows a dialog the way its opener does: by clearing its hidden flag. */
const show = (dash, id) => dash.page.evaluate((i) => (document.getElementById(i).hidden = false), id);
const isOpen = (dash, id) => dash.page.evaluate((i) => !document.getElementById(i).hidden, id);
const shellInert = (dash) => dash.page.evaluate(() => document.querySelector('.app-shell').hasAttribute('inert'));

describe('Dialogs', { skip: env.skipClient }, () => {
  test('an open dialog makes the shell inert; closing the last one gives the page back', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    await show(dash, 'desktop-diagnostics-modal');
    await dash.waitInPage(() => document.querySelector('.app-shell').hasAttribute('inert'), undefined, 'the shell turns inert');
    assert.equal(await dash.page.evaluate(() => document.getElementById('modal-macos-drag').hidden), false, 'the drag strip shows');
    await show(dash, 'confirm-modal');
    await dash.page.keyboard.press('Escape');
    assert.equal(await isOpen(dash, 'confirm-modal'), false, 'Escape closes the confirmation');
    assert.equal(await isOpen(dash, 'desktop-diagnostics-modal'), true, 'and only the confirmation');
    assert.equal(await shellInert(dash), true);
    await dash.page.keyboard.press('Escape');
    assert.equal(await isOpen(dash, 'desktop-diagnostics-modal'), false);
    await dash.waitInPage(() => !document.querySelector('.app-shell').hasAttribute('inert'), undefined, 'the shell is back');
    assert.equal(await dash.page.evaluate(() => document.getElementById('modal-macos-drag').hidden), true);
    // Focus moves through the page again, and nothing of the closed dialog takes it.
    await dash.page.keyboard.press('Tab');
    const focused = await dash.page.evaluate(() => ({ inShell: Boolean(document.activeElement?.closest('.app-shell')), inDialog: Boolean(document.activeElement?.closest('.modal-backdrop')) }));
    assert.deepEqual(focused, { inShell: true, inDialog: false });
    dash.expectNoErrors();
  });

  test('while a dialog is open, Tab stays inside it', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    await show(dash, 'desktop-permissions-modal');
    await dash.waitInPage(() => document.querySelector('.app-shell').hasAttribute('inert'));
    for (let i = 0; i < 6; i += 1) {
      await dash.page.keyboard.press('Tab');
      const inShell = await dash.page.evaluate(() => Boolean(document.activeElement?.closest('.app-shell')));
      assert.equal(inShell, false, `Tab ${i + 1} stays out of the inert shell`);
    }
  });
});
