import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { OrderedSteps } from '../../../public/app/src/ordered-steps.js';
import { isPlainEscape, isShortcut } from '../../../public/app/src/delegation.js';
import { shouldCancelScroll, touchIsDrag } from '../../../public/app/src/scroll-guard.js';

describe('ordered dispatch steps', () => {
  test('steps run by number, equal numbers in registration order, and the first handler ends the run', () => {
    /** @type {OrderedSteps<any, any>} */
    const steps = new OrderedSteps();
    const seen = [];
    steps.register(12, () => void seen.push('12'));
    steps.register(3, () => void seen.push('3a'));
    steps.register(3, () => void seen.push('3b'));
    steps.register(7, () => {
      seen.push('7');
      return true;
    });
    steps.register(9, () => void seen.push('9'));
    assert.equal(steps.run({}, null), true);
    assert.deepEqual(seen, ['3a', '3b', '7']);
  });

  test('a stop rule ends the run before later steps; removing a step takes it out', () => {
    /** @type {OrderedSteps<any, any>} */
    const steps = new OrderedSteps();
    const seen = [];
    steps.register(1, () => void seen.push(1));
    const remove = steps.register(2, () => void seen.push(2));
    steps.register(5, () => void seen.push(5));
    assert.equal(steps.run({}, null, (order) => order >= 2), false);
    assert.deepEqual(seen, [1]);
    remove();
    seen.length = 0;
    steps.run({}, null);
    assert.deepEqual(seen, [1, 5]);
  });

  test('a step registered while a run is under way waits for the next run', () => {
    /** @type {OrderedSteps<any, any>} */
    const steps = new OrderedSteps();
    const seen = [];
    steps.register(1, () => {
      steps.register(2, () => void seen.push('late'));
    });
    steps.run({}, null);
    assert.deepEqual(seen, []);
    steps.run({}, null);
    assert.deepEqual(seen, ['late']);
  });
});

describe('shortcut keys', () => {
  const cases = [
    [{ key: 'k', ctrlKey: true, metaKey: false }, 'k', true],
    [{ key: 'K', ctrlKey: false, metaKey: true }, 'k', true],
    [{ key: 'k', ctrlKey: false, metaKey: false }, 'k', false],
    [{ key: 'j', ctrlKey: true, metaKey: false }, 'k', false],
  ];
  for (const [event, letter, want] of cases) {
    test(`${JSON.stringify(event)} is ${want ? '' : 'not '}the shortcut`, () => assert.equal(isShortcut(event, letter), want));
  }
  test('an Escape that ends a composition is not a plain Escape', () => {
    assert.equal(isPlainEscape(/** @type {any} */ ({ key: 'Escape', isComposing: false })), true);
    assert.equal(isPlainEscape(/** @type {any} */ ({ key: 'Escape', isComposing: true })), false);
  });
});

describe('overlay scroll containment', () => {
  const box = (scrollTop) => ({ scrollTop, scrollHeight: 500, clientHeight: 200 });
  const cases = [
    ['no scroller: cancelled', { dx: 0, dy: 10, blockHorizontal: false, scroller: null }, true],
    ['sideways with blockHorizontal: cancelled', { dx: 20, dy: 5, blockHorizontal: true, scroller: box(100) }, true],
    ['sideways without blockHorizontal: kept', { dx: 20, dy: 0, blockHorizontal: false, scroller: box(100) }, false],
    ['in the middle: kept', { dx: 0, dy: -10, blockHorizontal: false, scroller: box(100) }, false],
    ['at the top going up: cancelled', { dx: 0, dy: -10, blockHorizontal: false, scroller: box(0) }, true],
    ['at the top going down: kept', { dx: 0, dy: 10, blockHorizontal: false, scroller: box(0) }, false],
    ['at the bottom going down: cancelled', { dx: 0, dy: 10, blockHorizontal: false, scroller: box(300) }, true],
    ['within 1 px of the bottom going down: cancelled', { dx: 0, dy: 10, blockHorizontal: false, scroller: box(299.5) }, true],
    ['at the bottom going up: kept', { dx: 0, dy: -10, blockHorizontal: false, scroller: box(300) }, false],
  ];
  for (const [name, move, want] of cases) test(name, () => assert.equal(shouldCancelScroll(move), want));

  test('a finger jitter on a button is no drag; the same travel elsewhere is', () => {
    assert.equal(touchIsDrag(12, true), false);
    assert.equal(touchIsDrag(14, true), true);
    assert.equal(touchIsDrag(12, false), true);
    assert.equal(touchIsDrag(9, false), false);
  });
});

describe('remove-from-fleet button', () => {
  test('runs the delete action on a loaded device, and nothing for an unknown one', async () => {
    const { removeFromFleetClickStep } = await import('../../../public/app/src/dialogs.js');
    const { state } = await import('../../../public/app/src/state.js');
    const { hooks, provide } = await import('../../../public/app/src/hooks.js');
    const saved = hooks.runDeviceAction;
    const runs = [];
    provide({ runDeviceAction: async (device, action) => void runs.push([device.id, action]) });
    state.devices = [{ id: 'dev-nas', name: 'NAS' }];
    const target = (id) => /** @type {any} */ ({ getAttribute: (k) => (k === 'data-remove-fleet-id' ? id : null) });
    try {
      assert.equal(removeFromFleetClickStep(/** @type {any} */ ({}), target('dev-nas')), true);
      assert.equal(removeFromFleetClickStep(/** @type {any} */ ({}), target('gone')), true);
      assert.equal(removeFromFleetClickStep(/** @type {any} */ ({}), target(null)), false);
      assert.deepEqual(runs, [['dev-nas', 'delete']]);
    } finally {
      provide({ runDeviceAction: saved });
      state.devices = [];
    }
  });
});
