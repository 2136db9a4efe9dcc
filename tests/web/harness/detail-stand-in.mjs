// A test build of the client whose device detail view falls back to a bare
// stand-in (tab bar and the active tab's body) while the page has no detail
// view of its own, so the terminal and settings tabs can be driven through
// the real router, tab switches included. Once the page has its own detail
// view the stand-in registers nothing and the tests run against that view.
// Also exposes `window.__pageInternals` ({state, hooks}).
import { serveAppScript, testBundle } from './page-internals.mjs';

const ENTRY = `
import './main.js';
import { state } from './state.js';
import { hooks } from './hooks.js';
import { html } from './html.js';
import { hasView, registerView, renderMain } from './router.js';
import { tabsBar } from './render-helpers.js';
import { CLICK_STEPS, registerClickStep } from './clicks.js';
import { isDesktopDurudadazRelay } from './devices.js';
window.__pageInternals = { state, hooks };
if (!hasView('device-detail')) {
  registerView('device-detail', () => {
    const d = state.devices.find((x) => String(x.id) === String(state.selectedDeviceId));
    if (!d) return html\`<div class="page-container" data-view="device-detail"></div>\`;
    const relay = isDesktopDurudadazRelay(d);
    const tab = ['terminal', 'history', 'settings'].includes(state.detailTab) && !(relay && state.detailTab === 'terminal') ? state.detailTab : 'health';
    const tabs = [{ value: 'health', label: 'Health' }, ...(relay ? [] : [{ value: 'terminal', label: 'Terminal', live: hooks.hasLivePty(d.id) }]), { value: 'history', label: 'History' }, { value: 'settings', label: 'Settings' }];
    const body = tab === 'terminal' ? hooks.renderDetailTerminalTab(d) : tab === 'settings' ? hooks.renderDetailSettingsTab(d) : html\`<p>\${tab}</p>\`;
    return html\`<div class="page-container" data-view="device-detail" data-detail-device-id="\${d.id}"><h1 class="detail-title">\${d.name}</h1>\${tabsBar({ tabs, active: tab, attr: 'data-detail-tab', label: 'Device sections' })}<div class="detail-tab-body">\${body}</div></div>\`;
  });
  registerClickStep(CLICK_STEPS.detailTabs, (_e, target) => {
    const tab = target ? target.getAttribute('data-detail-tab') : null;
    if (tab === null) return false;
    state.detailTab = tab;
    renderMain();
    return true;
  });
  registerClickStep(CLICK_STEPS.deviceDetailActions, (_e, target) => {
    const action = target ? target.getAttribute('data-dev-action') : null;
    const d = state.devices.find((x) => String(x.id) === String(state.selectedDeviceId));
    if (action === null || !d) return false;
    void hooks.runDeviceAction(d, action);
    return true;
  });
}
`;

/**
 * Serves the stand-in build to one page; use as (or inside) the `beforeLoad` option.
 * @param {{context: import('playwright-core').BrowserContext}} dash
 */
export async function withDetailStandIn(dash) {
  await serveAppScript(dash, await testBundle(ENTRY));
}

/**
 * Opens a device's detail on a tab through the page's `navigate`, as a
 * device row and a tab click would.
 * @param {{page: import('playwright-core').Page}} dash
 * @param {string} deviceId
 * @param {'terminal' | 'settings' | 'health' | 'history'} tab
 */
export async function openDetailTab(dash, deviceId, tab) {
  await dash.page.evaluate(([id, t]) => window.__pageInternals.hooks.navigate('device-detail', { deviceId: id, detailTab: t }), [deviceId, tab]);
  await dash.page.locator(`#main-content [data-view="device-detail"]`).waitFor();
}
