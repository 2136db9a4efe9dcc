// Screenshots of the fleet views for a person to look at: every view at a
// desktop and a phone size, in the light and the dark theme, from the seeded
// fleet (and the new account's empty one). Each page must draw its view
// without errors; the pictures land in artifacts/web/fleet-screenshots/.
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
const VIEWS = [
  { name: 'overview', signIn: 'operator', view: 'overview' },
  { name: 'overview-empty', signIn: 'noor', view: 'overview', closeWelcome: true },
  { name: 'welcome', signIn: 'noor', view: 'overview' },
  { name: 'devices', signIn: 'operator', view: 'devices', filter: 'all' },
  { name: 'devices-attention', signIn: 'operator', view: 'devices', filter: 'attention' },
  { name: 'devices-favorites', signIn: 'operator', view: 'devices', filter: 'favorites' },
  { name: 'activity', signIn: 'operator', view: 'activity' },
  { name: 'edit-device', signIn: 'operator', view: 'overview', opener: ['openEditDeviceModal', 'dev-pi-kitchen'], dialog: 'edit-device-modal' },
  { name: 'remove-agent', signIn: 'operator', view: 'overview', opener: ['openDeleteAgentModal', 'dev-nas'], dialog: 'confirm-modal' },
];

describe('Fleet view screenshots', { skip: env.skipClient }, () => {
  for (const size of SIZES) {
    for (const theme of THEMES) {
      test(`${size.name} ${theme}`, async (t) => {
        for (const v of VIEWS) {
          const dash = await env.open(t, {
            signIn: v.signIn,
            viewport: size.viewport,
            colorScheme: theme,
            storage: { corvantis_theme: theme },
            beforeLoad: v.opener ? withPageInternals : undefined,
          });
          await dash.waitForFirstRender();
          if (v.view === 'devices') await dash.page.locator('[data-action="inspect-attention-devices"]').first().click();
          if (v.view === 'activity') await dash.page.evaluate(() => document.querySelector('[data-nav="activity"]')?.click());
          await dash.waitInPage((view) => document.querySelector(`#main-content [data-view="${view}"]`) !== null, v.view, `the ${v.view} view`);
          if (v.filter) await dash.page.locator(`[data-set-site-filter="${v.filter}"]`).first().click();
          if (v.name === 'welcome' || v.closeWelcome) await dash.page.locator('#welcome-modal:not([hidden])').waitFor();
          if (v.closeWelcome) await dash.page.locator('#welcome-modal [data-close-modal="welcome-modal"]').first().click();
          if (v.opener) {
            await dash.page.evaluate(([opener, id]) => {
              const { hooks, state } = window.__pageInternals;
              hooks[opener](state.devices.find((d) => d.id === id));
            }, v.opener);
            await dash.page.locator(`#${v.dialog}:not([hidden])`).waitFor();
          }
          await dash.screenshot(`${v.name}`);
          // The page scrolls inside its main region: a second picture with a
          // window tall enough to hold the whole view.
          const tall = await dash.page.evaluate(() => {
            const scroller = document.getElementById('main-scroll');
            return scroller ? scroller.scrollHeight + scroller.getBoundingClientRect().top : 0;
          });
          if (!v.name.includes('welcome') && !v.dialog && tall > size.viewport.height) {
            await dash.page.setViewportSize({ width: size.viewport.width, height: Math.min(Math.ceil(tall), 6000) });
            await dash.screenshot(`${v.name}-whole`);
          }
          assert.deepEqual(dash.errors, [], `${v.name}: the page reported errors`);
          await dash.close();
        }
      });
    }
  }
});
