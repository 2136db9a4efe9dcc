// Toasts in the page: at most two at once, repeats folded into one toast with
// a count, texts set as text, and the dismissal timing with hover and the
// close button. Warning activity entries pushed over the live channel make
// the toasts, so the page's own showToast is what runs. Page time is paused.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

const DISMISS_MS = 3400;
const REARM_MS = 2200;
const LEAVE_MS = 200;

async function openPage(t) {
  const dash = await env.open(t, { signIn: 'maya', clock: true });
  await dash.waitForFirstRender();
  await until(async () => (await dash.server.ws()).open === 1, 'the live socket');
  return dash;
}

/** Pushes a warning entry; its toast reads "{device}: {detail}". */
function warn(dash, device, detail) {
  return dash.server.push({ type: 'audit', entry: { action: 'check', severity: 'warn', device_name: device, detail } });
}

const stack = (dash) => dash.page.evaluate(() => [...document.querySelectorAll('#toast-stack .toast')].map((el) => ({
  text: el.querySelector('.toast-body')?.textContent ?? '',
  count: el.querySelector('.toast-count')?.hidden ? '' : el.querySelector('.toast-count')?.textContent ?? '',
  leaving: el.classList.contains('toast-leaving'),
  markup: el.querySelector('.toast-body')?.children.length ?? 0,
})));

const waitForStack = (dash, want, what) => until(async () => {
  const s = await stack(dash);
  return JSON.stringify(s.map((x) => x.text)) === JSON.stringify(want) ? s : null;
}, what);

describe('Toast stack', { skip: env.skipClient }, () => {
  test('three different toasts in a row leave the second and third visible', async (t) => {
    const dash = await openPage(t);
    await warn(dash, 'A', 'one');
    await waitForStack(dash, ['A: one'], 'the first toast');
    await warn(dash, 'B', 'two');
    await waitForStack(dash, ['A: one', 'B: two'], 'the second toast');
    await warn(dash, 'C', 'three');
    await waitForStack(dash, ['B: two', 'C: three'], 'the oldest to make room');
  });

  test('the same toast three times is one toast with the count 3', async (t) => {
    const dash = await openPage(t);
    await warn(dash, 'A', 'same');
    await waitForStack(dash, ['A: same'], 'the toast');
    assert.equal((await stack(dash))[0].count, '', 'no count for a single toast');
    for (const want of ['×2', '×3']) {
      await warn(dash, 'A', 'same');
      await until(async () => (await stack(dash))[0]?.count === want, `the count ${want}`);
    }
    assert.equal((await stack(dash)).length, 1);
  });

  test('markup in a message is shown as text', async (t) => {
    const dash = await openPage(t);
    await warn(dash, '<img src=x onerror="window.__pwned=1">', '<b>bold</b>');
    const [toast] = await waitForStack(dash, ['<img src=x onerror="window.__pwned=1">: <b>bold</b>'], 'the toast');
    assert.equal(toast.markup, 0);
    assert.equal(await dash.page.evaluate(() => window.__pwned), undefined);
  });
});

describe('Toast dismissal', { skip: env.skipClient }, () => {
  test('a toast leaves after 3400 ms and is removed 200 ms later', async (t) => {
    const dash = await openPage(t);
    await warn(dash, 'A', 'bye');
    await waitForStack(dash, ['A: bye'], 'the toast');
    await dash.page.clock.runFor(DISMISS_MS - 1);
    assert.equal((await stack(dash))[0].leaving, false);
    await dash.page.clock.runFor(1);
    assert.equal((await stack(dash))[0].leaving, true);
    await dash.page.clock.runFor(LEAVE_MS);
    assert.deepEqual(await stack(dash), []);
  });

  test('a repeat re-arms the dismissal at 3400 ms', async (t) => {
    const dash = await openPage(t);
    await warn(dash, 'A', 'again');
    await waitForStack(dash, ['A: again'], 'the toast');
    await dash.page.clock.runFor(DISMISS_MS - 100);
    await warn(dash, 'A', 'again');
    await until(async () => (await stack(dash))[0]?.count === '×2', 'the repeat');
    await dash.page.clock.runFor(DISMISS_MS - 1);
    assert.equal((await stack(dash))[0].leaving, false);
    await dash.page.clock.runFor(1);
    assert.equal((await stack(dash))[0].leaving, true);
  });

  test('a hovered toast stays, and leaves 2200 ms after the pointer goes', async (t) => {
    const dash = await openPage(t);
    await warn(dash, 'A', 'hover');
    await waitForStack(dash, ['A: hover'], 'the toast');
    await dash.page.hover('#toast-stack .toast .toast-body');
    await dash.page.clock.runFor(DISMISS_MS * 2);
    assert.deepEqual((await stack(dash)).map((x) => x.leaving), [false]);
    await dash.page.mouse.move(5, 5);
    await dash.page.clock.runFor(REARM_MS - 1);
    assert.equal((await stack(dash))[0].leaving, false);
    await dash.page.clock.runFor(1);
    assert.equal((await stack(dash))[0].leaving, true);
  });

  test('the close button removes the toast at once', async (t) => {
    const dash = await openPage(t);
    await warn(dash, 'A', 'close me');
    await warn(dash, 'B', 'stay');
    await waitForStack(dash, ['A: close me', 'B: stay'], 'two toasts');
    await dash.page.click('#toast-stack .toast:first-child .toast-close');
    assert.deepEqual((await stack(dash)).map((x) => x.text), ['B: stay']);
  });
});
