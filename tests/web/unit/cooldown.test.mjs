import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { startVerifyCooldown, syncVerifyCooldownUI } from '../../../public/app/src/cooldown.js';
import { state } from '../../../public/app/src/state.js';

const realTimers = { setInterval: globalThis.setInterval, clearInterval: globalThis.clearInterval };

afterEach(() => {
  delete globalThis.document;
  Object.assign(globalThis, realTimers);
  state.verifyCooldownUntil = 0;
});

/** Interval timers run by hand, one second at a time, with the mocked clock. */
function fakeIntervals(t) {
  t.mock.timers.enable({ apis: ['Date'], now: 1_000_000 });
  const live = new Map();
  let next = 1;
  globalThis.setInterval = /** @type {any} */ ((fn) => {
    live.set(next, fn);
    return next++;
  });
  globalThis.clearInterval = /** @type {any} */ ((id) => live.delete(id));
  return {
    count: () => live.size,
    seconds(n) {
      for (let i = 0; i < n; i += 1) {
        t.mock.timers.tick(1000);
        for (const fn of [...live.values()]) fn();
      }
    },
  };
}

test('the resend countdown ticks only while its button is on the page', (t) => {
  const clock = fakeIntervals(t);
  const button = { disabled: false, textContent: '' };
  let shown = true;
  globalThis.document = /** @type {any} */ ({ getElementById: (id) => (id === 'resend-verify-btn' && shown ? button : null) });

  startVerifyCooldown(5);
  assert.deepEqual(button, { disabled: true, textContent: 'Resend available in 5s' });
  clock.seconds(2);
  assert.equal(button.textContent, 'Resend available in 3s');

  // The account view closes: one more tick finds no button and stops the countdown.
  shown = false;
  clock.seconds(1);
  assert.equal(clock.count(), 0, 'no ticking without the button');

  // Back on the account view with time left, the render's sync restarts it.
  state.verifyCooldownUntil = Date.now() + 3000;
  shown = true;
  syncVerifyCooldownUI();
  assert.equal(button.textContent, 'Resend available in 3s');
  assert.equal(clock.count(), 1, 'ticking again');
  clock.seconds(3);
  assert.deepEqual(button, { disabled: false, textContent: 'Resend Verification Email' });
  assert.equal(clock.count(), 0, 'the countdown stopped at the end of the wait');
});
