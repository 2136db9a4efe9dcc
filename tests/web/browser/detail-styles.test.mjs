// The device detail's styles as the browser resolves them: the snapshot's
// expand button on a desktop and a touch screen, the narrow snapshot card's
// header, the scrubbable charts, and the surfaces that stay dark in the
// light theme.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useDashboardBrowser } from '../harness/browser.mjs';
import { withPageInternals } from '../harness/page-internals.mjs';

const env = useDashboardBrowser();

const style = (dash, selector, props) =>
  dash.page.evaluate(([s, p]) => {
    const el = document.querySelector(s);
    if (!el) return null;
    const cs = getComputedStyle(el);
    return Object.fromEntries(p.map((k) => [k, cs.getPropertyValue(k)]));
  }, [selector, props]);

async function openDetail(t, id, options = {}) {
  const dash = await env.open(t, { signIn: 'operator', beforeLoad: withPageInternals, storage: { corvantis_last_scan_at: String(Date.now()), corvantis_theme: 'light' }, ...options });
  await dash.waitForFirstRender();
  await dash.page.evaluate((deviceId) => window.__pageInternals.hooks.navigate('device-detail', { deviceId, detailTab: 'health' }), id);
  await dash.page.locator(`[data-detail-device-id="${id}"]`).waitFor();
  return dash;
}

describe('Device detail styles', { skip: env.skipClient }, () => {
  test('the expand button waits for the pointer on a desktop and is always there on a touch screen', async (t) => {
    const desk = await openDetail(t, 'dev-loft-mac', { viewport: { width: 1440, height: 900 } });
    await desk.page.mouse.move(5, 5);
    await desk.page.waitForFunction(() => getComputedStyle(document.querySelector('.peek-expand-btn')).opacity === '0');
    assert.equal((await style(desk, '.peek-expand-btn', ['transform'])).transform, 'matrix(1, 0, 0, 1, 0, 2)');
    await desk.page.locator('.peek-frame').hover();
    await desk.page.waitForFunction(() => getComputedStyle(document.querySelector('.peek-expand-btn')).opacity === '1');
    await desk.close();
    const touch = await openDetail(t, 'dev-loft-mac', { viewport: { width: 390, height: 844 }, touch: true });
    assert.deepEqual(await style(touch, '.peek-expand-btn', ['opacity', 'min-height']), { opacity: '0.92', 'min-height': '32px' });
  });

  test('a snapshot card narrower than 360px wraps its header', async (t) => {
    const dash = await openDetail(t, 'dev-loft-mac', { viewport: { width: 1440, height: 900 } });
    assert.equal((await style(dash, '.peek-card-header', ['flex-wrap']))['flex-wrap'], 'nowrap');
    await dash.page.evaluate(() => {
      document.querySelector('.peek-card').style.width = '340px';
    });
    assert.equal((await style(dash, '.peek-card-header', ['flex-wrap']))['flex-wrap'], 'wrap');
  });

  test('a scrubbable chart shows the crosshair and keeps touches to itself', async (t) => {
    const dash = await openDetail(t, 'dev-nas');
    await dash.page.locator('[data-action="toggle-telemetry-drawer"]').click();
    await dash.page.locator('.telemetry-chart-card[data-chart-samples]').first().waitFor();
    assert.deepEqual(await style(dash, '.telemetry-chart-card[data-chart-samples]', ['cursor', 'touch-action', 'user-select']), { cursor: 'crosshair', 'touch-action': 'none', 'user-select': 'none' });
    assert.deepEqual(await style(dash, '.telemetry-crosshair-line', ['display', 'pointer-events']), { display: 'none', 'pointer-events': 'none' });
  });

  test('the snapshot frame, the placeholder and the viewer stay dark in the light theme', async (t) => {
    const dash = await openDetail(t, 'dev-loft-mac');
    assert.equal(await dash.page.evaluate(() => document.documentElement.getAttribute('data-theme')), 'light');
    assert.equal((await style(dash, '.peek-frame', ['background-color']))['background-color'], 'rgb(11, 17, 32)');
    await dash.page.locator('.peek-frame').hover();
    await dash.page.locator('.peek-expand-btn').click();
    await dash.page.locator('#peek-lightbox[open]').waitFor();
    assert.equal((await style(dash, '.peek-lightbox-shell', ['background-color']))['background-color'], 'rgb(15, 23, 42)');
    assert.equal((await style(dash, '.peek-lightbox-stage', ['background-color']))['background-color'], 'rgb(7, 11, 20)');
    assert.equal((await style(dash, '.peek-lightbox-title', ['color'])).color, 'rgb(248, 250, 252)');
    await dash.page.keyboard.press('Escape');
    await dash.page.evaluate(() => window.__pageInternals.hooks.navigate('device-detail', { deviceId: 'dev-pi-kitchen', detailTab: 'health' }));
    await dash.page.locator('.peek-placeholder').waitFor();
    assert.equal((await style(dash, '.peek-placeholder', ['color'])).color, 'rgb(203, 213, 225)');
  });
});
