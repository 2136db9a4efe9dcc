// @ts-check
// An ordered list of dispatch steps. Areas register their branch at a fixed
// step number; steps run in ascending order (equal numbers in registration
// order) and the first that reports the event handled ends the run.

/**
 * @template {Event} E
 * @template {Element | null} T
 * @typedef {(event: E, target: T) => boolean | void} Step
 *   returns true when it handled the event
 */

/**
 * @template {Event} E
 * @template {Element | null} T
 */
export class OrderedSteps {
  constructor() {
    /** @type {Array<{order: number, seq: number, step: Step<E, T>}>} */
    this.steps = [];
    this.seq = 0;
  }

  /**
   * @param {number} order
   * @param {Step<E, T>} step
   * @returns {() => void} removes the step again
   */
  register(order, step) {
    const entry = { order, seq: this.seq++, step };
    this.steps.push(entry);
    this.steps.sort((a, b) => a.order - b.order || a.seq - b.seq);
    return () => {
      const at = this.steps.indexOf(entry);
      if (at >= 0) this.steps.splice(at, 1);
    };
  }

  /**
   * Runs the steps in order until one reports the event handled.
   * @param {E} event
   * @param {T} target
   * @param {(order: number) => boolean} [stopBefore] ends the run before a step of this order
   * @returns {boolean} whether a step handled the event
   */
  run(event, target, stopBefore) {
    for (const { order, step } of [...this.steps]) {
      if (stopBefore && stopBefore(order)) return false;
      if (step(event, target) === true) return true;
    }
    return false;
  }
}
