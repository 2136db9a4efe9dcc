// The design tokens as the stylesheet resolves them: every token in each of
// the four looks (light or dark, calm or studio), unknown attribute values,
// the narrow-viewport density, and the hidden attribute over component rules.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

/** Resolved value of each token, in the looks light calm, dark calm, light studio, dark studio. */
const LOOKS = {
  '--bg-canvas': ['#FAF9F7', '#0B0E14', '#F8F8FA', '#090B10'],
  '--bg-rail': ['#F5F3EF', '#0E121A', '#F3F4F6', '#0C0E15'],
  '--bg-surface': ['#FFFFFF', '#121620', '#FFFFFF', '#11141D'],
  '--bg-surface-subtle': ['#F7F6F3', '#161B27', '#F9FAFB', '#151924'],
  '--bg-surface-hover': ['#F2F0EC', '#1B2230', '#F1F3F6', '#1A2030'],
  '--bg-inset': ['#F1EFEA', '#0D1119', '#EFEFF3', '#0A0C12'],
  '--bg-code': ['#0F172A', '#080B10', '#0F172A', '#080B10'],
  '--border-subtle': ['rgba(15, 23, 42, 0.08)', 'rgba(255, 255, 255, 0.075)', 'rgba(15, 23, 42, 0.095)', 'rgba(255, 255, 255, 0.085)'],
  '--border-strong': ['rgba(15, 23, 42, 0.14)', 'rgba(255, 255, 255, 0.14)', 'rgba(15, 23, 42, 0.17)', 'rgba(255, 255, 255, 0.16)'],
  '--border-focus': ['rgba(15, 23, 42, 0.32)', 'rgba(255, 255, 255, 0.34)', '#0F172A', '#F1F5F9'],
  '--text-primary': ['#0F172A', '#F1F5F9', '#0F172A', '#F1F5F9'],
  '--text-secondary': ['#475569', '#CBD5E1', '#475569', '#CBD5E1'],
  '--text-muted': ['#64748B', '#94A3B8', '#64748B', '#94A3B8'],
  '--text-faint': ['#94A3B8', '#64748B', '#94A3B8', '#64748B'],
  '--emerald': ['#10B981', '#10B981', '#10B981', '#10B981'],
  '--emerald-deep': ['#047857', '#34D399', '#047857', '#34D399'],
  '--emerald-soft': ['rgba(16, 185, 129, 0.10)', 'rgba(16, 185, 129, 0.13)', 'rgba(16, 185, 129, 0.10)', 'rgba(16, 185, 129, 0.13)'],
  '--emerald-border': ['rgba(16, 185, 129, 0.26)', 'rgba(16, 185, 129, 0.28)', 'rgba(16, 185, 129, 0.26)', 'rgba(16, 185, 129, 0.28)'],
  '--amber': ['#F59E0B', '#F59E0B', '#F59E0B', '#F59E0B'],
  '--amber-deep': ['#B45309', '#FBBF24', '#B45309', '#FBBF24'],
  '--amber-soft': ['rgba(245, 158, 11, 0.11)', 'rgba(245, 158, 11, 0.13)', 'rgba(245, 158, 11, 0.11)', 'rgba(245, 158, 11, 0.13)'],
  '--amber-border': ['rgba(245, 158, 11, 0.28)', 'rgba(245, 158, 11, 0.28)', 'rgba(245, 158, 11, 0.28)', 'rgba(245, 158, 11, 0.28)'],
  '--rose': ['#EF4444', '#F87171', '#EF4444', '#F87171'],
  '--rose-deep': ['#B91C1C', '#FCA5A5', '#B91C1C', '#FCA5A5'],
  '--rose-soft': ['rgba(239, 68, 68, 0.10)', 'rgba(239, 68, 68, 0.14)', 'rgba(239, 68, 68, 0.10)', 'rgba(239, 68, 68, 0.14)'],
  '--rose-border': ['rgba(239, 68, 68, 0.25)', 'rgba(239, 68, 68, 0.28)', 'rgba(239, 68, 68, 0.25)', 'rgba(239, 68, 68, 0.28)'],
  '--alert-red': ['#EF4444', '#EF4444', '#EF4444', '#EF4444'],
  '--alert-red-core': ['#DC2626', '#EF4444', '#DC2626', '#EF4444'],
  '--alert-red-ring': ['rgba(239, 68, 68, 0.26)', 'rgba(239, 68, 68, 0.30)', 'rgba(239, 68, 68, 0.26)', 'rgba(239, 68, 68, 0.30)'],
  '--btn-primary-bg': ['#0F172A', '#F1F5F9', '#0F172A', '#F1F5F9'],
  '--btn-primary-hover': ['#1E293B', '#FFFFFF', '#1E293B', '#FFFFFF'],
  '--btn-primary-text': ['#FFFFFF', '#0B0E14', '#FFFFFF', '#0B0E14'],
  '--shadow-xs': ['0 1px 2px rgba(15, 23, 42, 0.03)', '0 1px 2px rgba(0, 0, 0, 0.25)', '0 1px 1px rgba(15, 23, 42, 0.03)', '0 1px 1px rgba(15, 23, 42, 0.03)'],
  '--shadow-sm': ['0 1px 2px rgba(15, 23, 42, 0.04), 0 6px 20px -6px rgba(15, 23, 42, 0.06)', '0 1px 2px rgba(0, 0, 0, 0.35), 0 8px 24px -8px rgba(0, 0, 0, 0.45)', '0 1px 2px rgba(15, 23, 42, 0.04)', '0 1px 2px rgba(15, 23, 42, 0.04)'],
  '--shadow-md': ['0 4px 12px -2px rgba(15, 23, 42, 0.05), 0 18px 40px -12px rgba(15, 23, 42, 0.10)', '0 8px 28px -8px rgba(0, 0, 0, 0.55)', '0 4px 14px -4px rgba(15, 23, 42, 0.08)', '0 4px 14px -4px rgba(15, 23, 42, 0.08)'],
  '--shadow-modal': ['0 24px 64px -16px rgba(15, 23, 42, 0.26)', '0 28px 72px -12px rgba(0, 0, 0, 0.72)', '0 24px 64px -16px rgba(15, 23, 42, 0.26)', '0 28px 72px -12px rgba(0, 0, 0, 0.72)'],
  '--radius-sm': ['8px', '8px', '6px', '6px'],
  '--radius-md': ['12px', '12px', '8px', '8px'],
  '--radius-lg': ['16px', '16px', '10px', '10px'],
  '--radius-xl': ['20px', '20px', '12px', '12px'],
  '--radius-pill': ['999px', '999px', '999px', '999px'],
  '--rail-width': ['232px', '232px', '232px', '232px'],
  '--rail-width-collapsed': ['68px', '68px', '68px', '68px'],
  '--topbar-height': ['58px', '58px', '50px', '50px'],
  '--container-max': ['1080px', '1080px', '1140px', '1140px'],
  '--page-pad-x': ['36px', '36px', '28px', '28px'],
  '--page-pad-y': ['32px', '32px', '22px', '22px'],
  '--card-pad': ['22px', '22px', '16px', '16px'],
  '--hero-pad': ['30px', '30px', '20px', '20px'],
  '--section-gap': ['28px', '28px', '20px', '20px'],
  '--grid-gap': ['16px', '16px', '12px', '12px'],
};

const LOOK_NAMES = [['light', 'calm'], ['dark', 'calm'], ['light', 'studio'], ['dark', 'studio']];

/** Spacing tokens that narrow viewports set again for both variants. */
const NARROW = {
  '--page-pad-x': '16px',
  '--page-pad-y': '16px',
  '--card-pad': '15px',
  '--hero-pad': '16px',
  '--section-gap': '16px',
  '--grid-gap': '12px',
};

const norm = (v) => String(v).trim().replace(/\s+/g, ' ').toLowerCase();

async function openPage(t, options = {}) {
  const dash = await env.open(t, { signIn: 'operator', ...options });
  await dash.waitForFirstRender();
  return dash;
}

/** Sets the root attributes (null removes one) and reads the tokens named. */
function tokensWith(dash, attrs, names) {
  return dash.page.evaluate(([a, n]) => {
    const root = document.documentElement;
    for (const [k, v] of Object.entries(a)) {
      if (v === null) root.removeAttribute(k);
      else root.setAttribute(k, v);
    }
    const cs = getComputedStyle(root);
    return Object.fromEntries(n.map((name) => [name, cs.getPropertyValue(name)]));
  }, [attrs, names]);
}

describe('Design tokens', { skip: env.skipClient }, () => {
  test('every token takes its value in each of the four looks', async (t) => {
    const dash = await openPage(t);
    const names = Object.keys(LOOKS);
    for (const [i, [theme, variant]] of LOOK_NAMES.entries()) {
      const got = await tokensWith(dash, { 'data-theme': theme, 'data-variant': variant }, names);
      for (const name of names) assert.equal(norm(got[name]), norm(LOOKS[name][i]), `${name} in ${theme} ${variant}`);
    }
  });

  test('an unknown theme or variant leaves the light or calm values', async (t) => {
    const dash = await openPage(t);
    const names = ['--bg-canvas', '--text-primary', '--radius-md', '--shadow-sm'];
    const cases = [
      [{ 'data-theme': 'sepia', 'data-variant': 'calm' }, 0],
      [{ 'data-theme': 'dark', 'data-variant': 'loud' }, 1],
      [{ 'data-theme': 'light', 'data-variant': 'Studio' }, 0],
      [{ 'data-theme': null, 'data-variant': null }, 0],
    ];
    for (const [attrs, look] of cases) {
      const got = await tokensWith(dash, attrs, names);
      for (const name of names) assert.equal(norm(got[name]), norm(LOOKS[name][look]), `${name} with ${JSON.stringify(attrs)}`);
    }
  });

  test('at 820 px wide the spacing tokens are the narrow ones in both variants; at 821 px with a mouse they return', async (t) => {
    const names = Object.keys(NARROW);
    for (const [width, narrow] of [[820, true], [821, false]]) {
      const dash = await openPage(t, { viewport: { width, height: 800 } });
      for (const variant of ['calm', 'studio']) {
        const got = await tokensWith(dash, { 'data-theme': 'light', 'data-variant': variant }, names);
        const look = variant === 'calm' ? 0 : 2;
        for (const name of names) {
          assert.equal(norm(got[name]), norm(narrow ? NARROW[name] : LOOKS[name][look]), `${name} at ${width} px, ${variant}`);
        }
      }
      await dash.close();
    }
  });

  test('the hidden attribute hides an element whatever display its own rule gives it', async (t) => {
    const dash = await openPage(t);
    const shown = await dash.page.evaluate(() => {
      const style = document.createElement('style');
      style.textContent = '#token-probe { display: flex; }';
      document.head.append(style);
      const el = document.createElement('div');
      el.id = 'token-probe';
      el.hidden = true;
      document.body.append(el);
      const hiddenDisplay = getComputedStyle(el).display;
      el.hidden = false;
      return [hiddenDisplay, getComputedStyle(el).display];
    });
    assert.deepEqual(shown, ['none', 'flex']);
  });
});
