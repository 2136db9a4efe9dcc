// Screenshots of the device detail for a person to look at: an agent, an
// agentless device and the desktop relay device, the telemetry drawer, the
// snapshot viewer and two sample screens, at a desktop and a phone size in the light and the
// dark theme. The pictures land in artifacts/web/detail/.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useDashboardBrowser } from '../harness/browser.mjs';
import { withPageInternals } from '../harness/page-internals.mjs';

const env = useDashboardBrowser();

const SIZES = [
  { name: 'desktop', viewport: { width: 1440, height: 900 } },
  { name: 'phone', viewport: { width: 390, height: 844 } },
];
const THEMES = ['light', 'dark'];
const SHOTS = [
  { name: 'agent', id: 'dev-loft-mac' },
  { name: 'agentless', id: 'dev-router' },
  { name: 'desktop-relay', id: 'dev-desktop-olive' },
  { name: 'drawer', id: 'dev-nas', drawer: true },
  { name: 'lightbox', id: 'dev-loft-mac', lightbox: true },
  { name: 'sample-menu', id: 'demo-cafe-menu', sample: true },
  { name: 'sample-printer', id: 'demo-warehouse-print', sample: true },
];

describe('Device detail screenshots', { skip: env.skipClient }, () => {
  for (const size of SIZES) {
    for (const theme of THEMES) {
      test(`${size.name} ${theme}`, async (t) => {
        for (const shot of SHOTS) {
          const dash = await env.open(t, {
            signIn: 'operator',
            viewport: size.viewport,
            colorScheme: theme,
            storage: { corvantis_theme: theme, corvantis_last_scan_at: String(Date.now()) },
            beforeLoad: withPageInternals,
          });
          await dash.waitForFirstRender();
          if (shot.sample) {
            await dash.page.evaluate(() => window.__pageInternals.hooks.setDemoMode(true));
            await dash.waitInPage((id) => window.__pageInternals.state.devices.some((d) => d.id === id), shot.id, 'the sample fleet');
          }
          const metrics = dash.page.waitForResponse((r) => r.url().includes(`/api/devices/${shot.id}/metrics`));
          await dash.page.evaluate((id) => window.__pageInternals.hooks.navigate('device-detail', { deviceId: id, detailTab: 'health' }), shot.id);
          await metrics;
          await dash.waitInPage((id) => document.querySelector(`[data-detail-device-id="${id}"]`) !== null, shot.id, 'the detail');
          if (shot.drawer) {
            await dash.page.locator('[data-action="toggle-telemetry-drawer"]').click();
            await dash.page.locator('.telemetry-chart-card[data-chart-samples]').first().waitFor();
          }
          if (shot.lightbox) {
            await dash.page.locator('.peek-expand-btn').click({ force: true });
            await dash.page.locator('#peek-lightbox[open]').waitFor();
          }
          await dash.screenshot(shot.name);
          const tall = await dash.page.evaluate(() => {
            const scroller = document.getElementById('main-scroll');
            return scroller ? scroller.scrollHeight + scroller.getBoundingClientRect().top : 0;
          });
          if (!shot.lightbox && tall > size.viewport.height) {
            await dash.page.setViewportSize({ width: size.viewport.width, height: Math.min(Math.ceil(tall), 6000) });
            await dash.screenshot(`${shot.name}-whole`);
          }
          assert.deepEqual(dash.errors, [], `${shot.name}: the page reported errors`);
          await dash.close();
        }
      });
    }
  }
});
