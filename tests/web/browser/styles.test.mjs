// Measured rules of the frame's stylesheet where a mistake would not show in
// a screenshot at once: size classes against the variant, disabled buttons,
// the select's chevron per theme, tab-bar fades, and the rail mode chosen by
// viewport and pointer.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

/** Puts markup into the page and measures it. */
const probe = (dash, markup, measure) =>
  dash.page.evaluate(
    ([m, fn]) => {
      const host = document.createElement('div');
      host.id = 'style-probe';
      host.innerHTML = m;
      document.body.append(host);
      return new Function('host', `return (${fn})(host)`)(host);
    },
    [markup, measure.toString()],
  );

describe('Controls', { skip: env.skipClient }, () => {
  for (const [variant, heights] of [
    ['calm', [36, 30, 26]],
    ['studio', [32, 32, 32]],
  ]) {
    test(`button heights in the ${variant} variant`, async (t) => {
      const dash = await env.open(t, { signIn: 'operator', storage: { corvantis_variant: variant } });
      await dash.waitForFirstRender();
      const got = await probe(dash, '<button class="btn btn-primary">a</button><button class="btn btn-secondary btn-sm">b</button><button class="btn btn-ghost btn-xs">c</button>', (host) =>
        [...host.querySelectorAll('.btn')].map((b) => b.getBoundingClientRect().height),
      );
      assert.deepEqual(got, heights);
    });
  }

  test('a disabled primary button keeps its colour under the pointer and does not shrink when pressed', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    await probe(dash, '<button id="dis" class="btn btn-primary" disabled style="position:fixed;left:400px;top:300px">Go</button>', () => null);
    const before = await dash.page.evaluate(() => getComputedStyle(document.getElementById('dis')).backgroundColor);
    await dash.page.mouse.move(420, 310);
    await dash.page.mouse.down();
    await dash.page.waitForTimeout(200);
    const pressed = await dash.page.evaluate(() => {
      const s = getComputedStyle(document.getElementById('dis'));
      return { bg: s.backgroundColor, transform: s.transform, opacity: s.opacity, cursor: s.cursor };
    });
    await dash.page.mouse.up();
    assert.deepEqual(pressed, { bg: before, transform: 'none', opacity: '0.5', cursor: 'not-allowed' });
  });

  for (const [scheme, stroke] of [
    ['light', '%23475569'],
    ['dark', '%2394A3B8'],
  ]) {
    test(`the select's chevron in the ${scheme} theme`, async (t) => {
      const dash = await env.open(t, { signIn: 'operator', colorScheme: scheme });
      await dash.waitForFirstRender();
      const image = await probe(dash, '<select class="select"><option>a</option></select>', (host) => getComputedStyle(host.querySelector('select')).backgroundImage);
      assert.ok(image.includes(`stroke='${stroke}'`), image);
    });
  }

  test('a tab bar that fits shows no fade; scrolled to the middle it fades at both ends', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    const fades = await probe(
      dash,
      '<div class="tabs-bar" id="fits" style="width:600px"><button class="tab-btn">A</button><button class="tab-btn">B</button></div>' +
        `<div class="tabs-bar" id="long" style="width:200px">${Array.from({ length: 12 }, (_, i) => `<button class="tab-btn">Tab ${i}</button>`).join('')}</div>`,
      async (host) => {
        const long = host.querySelector('#long');
        long.scrollLeft = (long.scrollWidth - long.clientWidth) / 2;
        await new Promise((r) => setTimeout(r, 400));
        const f = (el) => [getComputedStyle(el).getPropertyValue('--fade-start').trim(), getComputedStyle(el).getPropertyValue('--fade-end').trim()];
        return { fits: f(host.querySelector('#fits')), long: f(long) };
      },
    );
    assert.deepEqual(fades.fits, ['0px', '0px']);
    assert.ok(fades.long.every((v) => v !== '0px' && v !== ''), JSON.stringify(fades.long));
  });
});

describe('Touch screens', { skip: env.skipClient }, () => {
  test('larger targets, and 16px text in fields whatever the component says', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', viewport: { width: 1200, height: 800 }, touch: true });
    await dash.waitForFirstRender();
    const got = await probe(dash, '<button class="btn btn-primary btn-xs">x</button><button class="icon-btn icon-btn-xs">i</button><input class="input"><input class="cmdk-input">', (host) => ({
      btn: host.querySelector('.btn').getBoundingClientRect().height,
      icon: host.querySelector('.icon-btn').getBoundingClientRect().width,
      inputs: [...host.querySelectorAll('input')].map((i) => getComputedStyle(i).fontSize),
    }));
    assert.deepEqual(got, { btn: 38, icon: 44, inputs: ['16px', '16px'] });
  });
});

describe('Rail modes', { skip: env.skipClient }, () => {
  const cases = [
    ['821 by 520 with a mouse, collapsed stored: the full rail', { width: 821, height: 520 }, false, 232],
    ['821 by 520 on a touch screen: the drawer', { width: 821, height: 520 }, true, 'drawer'],
    ['821 by 521 with a mouse, collapsed stored: the mini rail', { width: 821, height: 521 }, false, 68],
    ['800 wide, collapsed stored: the drawer, off-screen', { width: 800, height: 700 }, false, 'drawer'],
  ];
  for (const [name, viewport, touch, want] of cases) {
    test(name, async (t) => {
      const dash = await env.open(t, { signIn: 'operator', viewport, touch, storage: { corvantis_sidebar_collapsed: '1' } });
      await dash.waitForFirstRender();
      await dash.transitionsDone();
      const rail = await dash.page.evaluate(() => {
        const r = document.getElementById('sidebar').getBoundingClientRect();
        return { width: Math.round(r.width), right: Math.round(r.right), visibility: getComputedStyle(document.getElementById('sidebar')).visibility };
      });
      if (want === 'drawer') assert.deepEqual([rail.right <= 0, rail.visibility], [true, 'hidden']);
      else assert.equal(rail.width, want);
    });
  }

  test('closing the drawer keeps it visible during its slide and hides it afterwards', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', viewport: { width: 390, height: 844 } });
    await dash.waitForFirstRender();
    await dash.page.locator('#mobile-menu-btn').click();
    await dash.transitionsDone('the drawer to slide in');
    const during = await dash.page.evaluate(async () => {
      const sidebar = document.getElementById('sidebar');
      document.getElementById('sidebar-close-btn').click();
      await new Promise((r) => requestAnimationFrame(r));
      const sliding = sidebar.getAnimations();
      const mid = [sliding.length > 0, getComputedStyle(sidebar).visibility];
      await Promise.all(sliding.map((a) => a.finished));
      return [...mid, getComputedStyle(sidebar).visibility];
    });
    assert.deepEqual(during, [true, 'visible', 'hidden']);
  });
});
