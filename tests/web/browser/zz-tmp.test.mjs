import { describe, test } from 'node:test';
import { useDashboardBrowser } from '../harness/browser.mjs';
const env = useDashboardBrowser();
describe('tmp', () => {
  for (const [w, h] of [[1440, 900], [390, 844]]) for (const scheme of ['light', 'dark']) {
    test(`shot ${w} ${scheme}`, async (t) => {
      const dash = await env.open(t, { signIn: 'operator', viewport: { width: w, height: h }, colorScheme: scheme });
      await dash.waitForFirstRender();
      await dash.page.waitForTimeout(300);
      await dash.screenshot(`${w}-${scheme}`);
    });
  }
});
