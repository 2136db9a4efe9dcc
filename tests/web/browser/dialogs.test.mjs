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
    // Focus moves through the page again, and nothing of the closed dialog takes it
    // (after the release on the next frame).
    await dash.afterFrames();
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

  test('a backdrop click closes a plain dialog, not a static one; Escape closes both', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    for (const [id, closesOnBackdrop] of [
      ['welcome-modal', true],
      ['edit-device-modal', false],
    ]) {
      await show(dash, id);
      await dash.page.mouse.click(5, 5);
      assert.equal(await isOpen(dash, id), !closesOnBackdrop, `${id} after a backdrop click`);
      await dash.page.keyboard.press('Escape');
      assert.equal(await isOpen(dash, id), false, `${id} after Escape`);
    }
    // A click inside the card does not count as a backdrop click.
    await show(dash, 'welcome-modal');
    await dash.page.locator('#welcome-modal .modal-title').click();
    assert.equal(await isOpen(dash, 'welcome-modal'), true);
    await dash.page.locator('#welcome-modal [data-close-modal="welcome-modal"]').click();
    assert.equal(await isOpen(dash, 'welcome-modal'), false, 'the close icon closes it');
  });

  test('a wheel over a dialog never scrolls the page behind it', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', viewport: { width: 900, height: 500 } });
    await dash.waitForFirstRender();
    // Tall content behind, so the main area could scroll.
    await dash.page.evaluate(() => {
      document.getElementById('main-content').insertAdjacentHTML('beforeend', '<div style="height:3000px"></div>');
      const body = document.getElementById('desktop-diagnostics-modal-body');
      body.style.maxHeight = '120px';
      body.style.overflowY = 'auto';
      body.innerHTML = '<div style="height:400px;flex-shrink:0">long</div>';
    });
    await show(dash, 'desktop-diagnostics-modal');
    const box = await dash.page.locator('#desktop-diagnostics-modal-body').boundingBox();
    await dash.page.mouse.move(box.x + 20, box.y + 20);
    for (let i = 0; i < 8; i += 1) await dash.page.mouse.wheel(0, 200);
    await dash.waitInPage(() => document.getElementById('desktop-diagnostics-modal-body').scrollTop > 0, undefined, 'the dialog body to scroll');
    const offsets = await dash.page.evaluate(() => ({
      page: document.getElementById('main-scroll').scrollTop + document.scrollingElement.scrollTop,
      body: document.getElementById('desktop-diagnostics-modal-body').scrollTop,
    }));
    assert.equal(offsets.page, 0, 'the page behind did not move');
    assert.ok(offsets.body > 0, 'the dialog body scrolled');
    // Over the header, where nothing scrolls, the wheel is cancelled too.
    const head = await dash.page.locator('#desktop-diagnostics-modal .modal-header').boundingBox();
    await dash.page.mouse.move(head.x + 20, head.y + 10);
    await dash.page.mouse.wheel(0, 300);
    await dash.page.waitForTimeout(100);
    assert.equal(await dash.page.evaluate(() => document.getElementById('main-scroll').scrollTop + document.scrollingElement.scrollTop), 0);
  });
});
