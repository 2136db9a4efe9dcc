// The fleet views' styles as the browser resolves them: the hero's padding
// in both variants, the status orb and its motion, the favourite cards'
// stripes and lift, the usage bars, and the pinned tree-map card.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

/** The colour a token resolves to, in the page's current look. */
const token = (dash, name) =>
  dash.page.evaluate((n) => {
    const probe = document.createElement('div');
    probe.style.color = `var(${n})`;
    document.body.append(probe);
    const value = getComputedStyle(probe).color;
    probe.remove();
    return value;
  }, name);

const style = (dash, selector, props, pseudo = null) =>
  dash.page.evaluate(([s, p, ps]) => {
    const el = document.querySelector(s);
    if (!el) return null;
    const cs = getComputedStyle(el, ps);
    return Object.fromEntries(p.map((k) => [k, cs.getPropertyValue(k)]));
  }, [selector, props, pseudo]);

async function favourites(t, options = {}) {
  const dash = await env.open(t, { signIn: 'operator', ...options });
  await dash.waitForFirstRender();
  await dash.page.locator('[data-action="inspect-attention-devices"]').first().click();
  await dash.page.locator('.filter-pill[data-set-site-filter="favorites"]').click();
  return dash;
}

describe('Fleet view styles', { skip: env.skipClient }, () => {
  test('the compact hero keeps 20px 24px in the calm variant and 18px 22px in the studio variant', async (t) => {
    for (const [variant, padding] of [['calm', '20px 24px'], ['studio', '18px 22px']]) {
      const dash = await env.open(t, { signIn: 'operator', storage: { corvantis_variant: variant } });
      await dash.waitForFirstRender();
      assert.equal((await style(dash, '.hero-card.hero-card-compact', ['padding'])).padding, padding, variant);
      await dash.close();
    }
  });

  test('the orb breathes when healthy, pulses on attention and stands still for reduced motion', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    const ring = await style(dash, '.calm-orb-wrap .calm-orb-ring', ['animation-name', 'animation-duration', 'background-color']);
    assert.deepEqual([ring['animation-name'], ring['animation-duration']], ['alertPulse', '2s']);
    assert.equal(ring['background-color'], await token(dash, '--alert-red'));
    await dash.page.evaluate(() => document.querySelector('.calm-orb-wrap').classList.replace('state-attention', 'state-calm'));
    const calm = await style(dash, '.calm-orb-wrap .calm-orb-ring', ['animation-name', 'animation-duration']);
    assert.deepEqual([calm['animation-name'], calm['animation-duration']], ['calmBreathe', '3.2s']);
    await dash.page.emulateMedia({ reducedMotion: 'reduce' });
    const still = await style(dash, '.calm-orb-wrap .calm-orb-ring', ['animation-name', 'opacity']);
    assert.deepEqual(still, { 'animation-name': 'none', opacity: '0.16' });
  });

  test('favourite cards carry a stripe by state and lift on hover unless motion is reduced', async (t) => {
    const dash = await favourites(t);
    const stripe = async (id) => (await style(dash, `.fav-card[data-device-card="${id}"]`, ['background-color'], '::before'))['background-color'];
    assert.equal(await stripe('dev-router'), await token(dash, '--emerald'));
    await dash.page.evaluate(() => document.querySelector('.fav-card[data-device-card="dev-router"]').classList.add('state-danger'));
    assert.equal(await stripe('dev-router'), await token(dash, '--alert-red'));
    await dash.page.evaluate(() => document.querySelector('.fav-card[data-device-card="dev-router"]').classList.replace('state-danger', 'state-amber'));
    assert.equal(await stripe('dev-router'), await token(dash, '--amber'));

    await dash.page.locator('.fav-card[data-device-card="dev-nas"] .fav-card-metrics').hover();
    await until(async () => (await style(dash, '.fav-card[data-device-card="dev-nas"]', ['transform'])).transform !== 'none', 'the hovered card to lift');
    await dash.page.emulateMedia({ reducedMotion: 'reduce' });
    await dash.page.mouse.move(0, 0);
    await dash.page.locator('.fav-card[data-device-card="dev-nas"] .fav-card-metrics').hover();
    await dash.page.waitForTimeout(250);
    assert.equal((await style(dash, '.fav-card[data-device-card="dev-nas"]', ['transform'])).transform, 'none', 'still');
  });

  test('usage bars fill to their value, amber from 72% and rose from 88%, and animate a change of width', async (t) => {
    const dash = await favourites(t);
    const bars = await dash.page.evaluate(() =>
      [...document.querySelectorAll('.fav-card[data-device-card="dev-nas"] .sparkbar-row')].map((row) => {
        const fill = row.querySelector('.sparkbar-fill');
        const track = row.querySelector('.sparkbar-track');
        const cs = getComputedStyle(fill);
        return { ratio: Math.round((fill.getBoundingClientRect().width / track.getBoundingClientRect().width) * 100), colour: cs.backgroundColor, transition: cs.transition };
      }),
    );
    assert.deepEqual(bars.map((b) => b.ratio), [64, 81, 92]);
    assert.deepEqual(bars.map((b) => b.colour), [await token(dash, '--emerald'), await token(dash, '--amber'), await token(dash, '--rose')]);
    assert.equal(bars[0].transition, 'width 0.4s');
  });

  test('the star button keeps its size and shrinks when pressed only with motion allowed', async (t) => {
    const dash = await favourites(t);
    const star = '.fav-card[data-device-card="dev-router"] .fav-btn';
    assert.deepEqual(await style(dash, star, ['width', 'height', 'color']), { width: '28px', height: '28px', color: await token(dash, '--amber') });
    const box = await dash.page.locator(star).boundingBox();
    await dash.page.mouse.move(box.x + 14, box.y + 14);
    await dash.page.mouse.down();
    await until(async () => /^matrix\(0\.9, 0, 0, 0\.9/.test((await style(dash, star, ['transform'])).transform), 'the pressed star to shrink');
    await dash.page.emulateMedia({ reducedMotion: 'reduce' });
    assert.equal((await style(dash, star, ['transform'])).transform, 'none');
    await dash.page.mouse.up();
  });

  test('a pinned tree-map card has the emerald border, an unpinned one the subtle border', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    await dash.page.evaluate(() => {
      const box = document.createElement('div');
      box.innerHTML = '<div class="tree-node-card is-pinned" id="probe-pinned"></div><div class="tree-node-card" id="probe-plain"></div>';
      // Outside the main region, which the sign-in scan's redraw may replace.
      document.body.append(box);
    });
    const borderOf = async (id) => (await style(dash, `#${id}`, ['border-top-color']))['border-top-color'];
    assert.equal(await borderOf('probe-pinned'), await token(dash, '--emerald-border'));
    assert.equal(await borderOf('probe-plain'), await token(dash, '--border-subtle'));
  });
});
