// Icon sizes: an icon has no size of its own, the container it is placed in
// sizes it, and it takes the text colour around it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useDashboardBrowser } from '../harness/browser.mjs';
import { ICONS } from '../../../public/app/src/icons.js';

const env = useDashboardBrowser();

/** Container classes and the size in px they give an icon. */
const SIZES = [
  ['btn-icon', 15], ['icon-btn', 17], ['icon-btn icon-btn-xs', 14], ['nav-icon', 16],
  ['device-icon-box', 18], ['device-icon-box device-icon-box-sm', 15], ['icon-picker-tile-svg', 20], ['fav-btn', 15],
  ['fav-emblem', 17], ['attention-emblem', 17], ['agent-onboard-icons', 19], ['cmdk-input-row', 17], ['cmdk-trigger', 14],
  ['account-chip-chevron', 14], ['agent-onboard-copy-badge', 14], ['sidebar-desktop-cta-link', 14],
  ['site-nav-alert', 13], ['attention-pill-icon', 13], ['fav-pill-star', 13], ['site-pill-caret', 13], ['site-dropdown-check', 13],
  ['discover-relay-chevron', 13], ['sidebar-section-action', 13], ['theme-pill-btn', 13],
  ['site-nav-star', 12], ['service-chip-check', 12], ['sidebar-subtle-link', 12], ['brand-emblem', 28],
];

describe('Icon sizes', { skip: env.skipClient }, () => {
  test('each container of the size table gives its icon that size', async (t) => {
    const dash = await env.open(t, { signIn: 'maya' });
    await dash.waitForFirstRender();
    const got = await dash.page.evaluate(([sizes, svg]) => {
      const host = document.createElement('div');
      document.body.append(host);
      return sizes.map(([cls]) => {
        const box = document.createElement('span');
        box.className = cls;
        box.innerHTML = svg;
        host.append(box);
        const r = box.querySelector('svg').getBoundingClientRect();
        return [cls, Math.round(r.width), Math.round(r.height)];
      });
    }, [SIZES, ICONS.search]);
    assert.deepEqual(got, SIZES.map(([cls, px]) => [cls, px, px]));
  });

  test('the palette trigger shows its icon at 70 % opacity, and an icon takes the text colour', async (t) => {
    const dash = await env.open(t, { signIn: 'maya' });
    await dash.waitForFirstRender();
    const got = await dash.page.evaluate((svg) => {
      const box = document.createElement('span');
      box.style.color = 'rgb(239, 68, 68)';
      box.innerHTML = svg;
      document.body.append(box);
      const trigger = document.querySelector('#cmdk-trigger svg');
      return { stroke: getComputedStyle(box.querySelector('svg')).stroke, opacity: trigger ? getComputedStyle(trigger).opacity : null };
    }, ICONS.star);
    assert.deepEqual(got, { stroke: 'rgb(239, 68, 68)', opacity: '0.7' });
  });
});
