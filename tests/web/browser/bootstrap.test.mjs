// Start-up from the page address: the keys `view`, `verified` and
// `invite_accepted`, and the operator console's path "/admin".
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

const TOAST_DELAY_MS = 350;

const address = (dash) => dash.page.evaluate(() => location.pathname + location.search + location.hash);

describe('Start view from the address', { skip: env.skipClient }, () => {
  const cases = [
    { name: 'no key starts on the overview', path: '/dashboard', user: 'maya', view: 'overview', after: '/dashboard' },
    { name: 'view=account opens the account view', path: '/dashboard?view=account', user: 'maya', view: 'account', after: '/dashboard' },
    { name: 'view=admin opens the console for an operator', path: '/dashboard?view=admin', user: 'operator', view: 'admin', after: '/dashboard' },
    { name: '/admin opens the console for an operator', path: '/admin', user: 'operator', view: 'admin', after: '/admin' },
    { name: 'a path below /admin opens the console too', path: '/admin/customers?x=1', user: 'operator', view: 'admin', after: '/admin/customers?x=1' },
    { name: '/admin for a plain user ends on the overview', path: '/admin', user: 'maya', view: 'overview', after: '/admin' },
    { name: 'view=admin for a plain user ends on the overview', path: '/dashboard?view=admin', user: 'maya', view: 'overview', after: '/dashboard' },
    { name: '/admin signed out ends on the overview', path: '/admin', user: null, view: 'overview', after: '/admin' },
    { name: 'another view value is removed and ignored', path: '/dashboard?view=settings&keep=1#frag', user: 'maya', view: 'overview', after: '/dashboard?keep=1#frag' },
  ];
  for (const c of cases) {
    test(c.name, async (t) => {
      const dash = await env.open(t, { signIn: c.user, path: c.path });
      await dash.waitForFirstRender();
      await dash.page.waitForFunction((v) => document.querySelector('#main-content [data-view]')?.getAttribute('data-view') === v, c.view, { timeout: 5000 })
        .catch(() => {});
      assert.equal(await dash.currentView(), c.view);
      assert.equal(await address(dash), c.after);
      dash.expectNoErrors();
    });
  }

  test('the address is cleaned in place: no reload, no new history entry', async (t) => {
    const dash = await env.open(t, {
      signIn: 'maya',
      path: '/dashboard?view=account&verified=1&invite_accepted=1&q=a%20b#top',
      beforeLoad: (d) => d.page.addInitScript(() => {
        window.__historyAtStart = history.length;
      }),
    });
    await dash.waitForFirstRender();
    const left = await dash.page.evaluate(() => ({ path: location.pathname, keys: [...new URLSearchParams(location.search).keys()], q: new URLSearchParams(location.search).get('q'), hash: location.hash }));
    assert.deepEqual(left, { path: '/dashboard', keys: ['q'], q: 'a b', hash: '#top' });
    assert.equal(await dash.page.evaluate(() => history.length - window.__historyAtStart), 0);
    assert.equal((await dash.server.requests({ path: '/api/auth/me' })).length, 1, 'the page loaded once');
  });
});

describe('Confirmation toasts from the address', { skip: env.skipClient }, () => {
  const cases = [
    { key: 'verified=1', text: 'Email address verified' },
    { key: 'invite_accepted=1', text: 'Joined workspace!' },
  ];
  for (const { key, text } of cases) {
    test(`${key} shows "${text}" once, 350 ms after start, and leaves the address without the key`, async (t) => {
      const dash = await env.open(t, { signIn: 'maya', clock: true, path: `/dashboard?${key}` });
      await dash.waitForFirstRender();
      assert.equal(await address(dash), '/dashboard');
      await dash.page.clock.runFor(TOAST_DELAY_MS - 1);
      assert.deepEqual(await dash.toasts(), []);
      await dash.page.clock.runFor(1);
      assert.deepEqual(await dash.toasts(), [text]);
      await dash.page.clock.runFor(TOAST_DELAY_MS * 2);
      assert.deepEqual(await dash.toasts(), [text], 'shown once');
      await dash.screenshot(key);
    });
  }

  test('both keys together show both toasts', async (t) => {
    const dash = await env.open(t, { signIn: 'maya', clock: true, path: '/dashboard?verified=1&invite_accepted=1' });
    await dash.waitForFirstRender();
    await dash.page.clock.runFor(TOAST_DELAY_MS);
    assert.deepEqual((await dash.toasts()).sort(), ['Email address verified', 'Joined workspace!']);
  });

  test('other values of the keys are removed and show nothing', async (t) => {
    const dash = await env.open(t, { signIn: 'maya', clock: true, path: '/dashboard?verified=0&invite_accepted=yes&view=' });
    await dash.waitForFirstRender();
    assert.equal(await address(dash), '/dashboard');
    await dash.page.clock.runFor(TOAST_DELAY_MS * 3);
    assert.deepEqual(await dash.toasts(), []);
  });
});
