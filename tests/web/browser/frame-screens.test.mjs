// Screenshots of the frame for a person to look at: the rail and top bar,
// the command palette, the host status popover and the desktop dialogs, at
// desktop and phone sizes in both themes (artifacts/web/frame-screens/).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

const SIZES = [
  ['desktop', { width: 1440, height: 900 }],
  ['phone', { width: 390, height: 844 }],
];

describe('Frame screenshots', { skip: env.skipClient }, () => {
  for (const [size, viewport] of SIZES) {
    for (const theme of ['light', 'dark']) {
      test(`${size} ${theme}`, async (t) => {
        const dash = await env.open(t, { signIn: 'operator', viewport, colorScheme: theme, bridge: {} });
        await dash.waitForFirstRender();
        await until(async () => (await dash.page.locator('#host-status-text').textContent()) !== 'Connecting…', 'the host row');
        assert.equal(await dash.page.evaluate(() => document.documentElement.getAttribute('data-theme')), theme);
        const phone = size === 'phone';
        await dash.screenshot('frame');
        if (phone) {
          await dash.page.locator('#mobile-menu-btn').click();
          await dash.page.waitForTimeout(260);
          await dash.screenshot('drawer');
        }
        await dash.page.locator('#sidebar-host-status').focus();
        await dash.page.waitForTimeout(60);
        await dash.page.keyboard.press('Enter');
        await dash.page.waitForTimeout(200);
        await dash.screenshot('host-popover');
        await dash.page.keyboard.press('Escape');
        if (phone) await dash.page.keyboard.press('Escape');
        await dash.page.keyboard.press('Control+k');
        await dash.page.waitForTimeout(100);
        await dash.screenshot('palette');
        await dash.page.keyboard.press('Escape');
        await dash.page.evaluate(() => window.__corvantisOpenDiagnostics());
        await until(() => dash.page.locator('.diag-kv-card').count(), 'the diagnostics');
        await dash.screenshot('diagnostics');
        await dash.page.locator('#desktop-diagnostics-modal [data-close-modal]').click();
        await dash.page.keyboard.press('Control+\\');
        await dash.page.waitForTimeout(260);
        if (!phone) await dash.screenshot('collapsed-rail');
        dash.expectNoErrors();
      });
    }
  }
});
