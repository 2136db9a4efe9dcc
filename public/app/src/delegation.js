// @ts-check
// The document-level listeners for submit, change, input, toggle and
// keydown, each an ordered registry like the click dispatch. Views register
// their branch here and bind no listeners of their own on rendered markup.
import { state } from './state.js';
import { OrderedSteps } from './ordered-steps.js';

/** @typedef {import('./ordered-steps.js').Step<SubmitEvent, HTMLFormElement>} SubmitStep */
/** @typedef {import('./ordered-steps.js').Step<Event, Element>} FieldStep */
/** @typedef {import('./ordered-steps.js').Step<Event, HTMLDetailsElement>} ToggleStep */
/** @typedef {import('./ordered-steps.js').Step<KeyboardEvent, Element | null>} KeyStep */

/** Step numbers of the key handling, in the order the page checks them. */
export const KEY_STEPS = Object.freeze({
  siteRenameEscape: 1,
  customServiceEscape: 2,
  palette: 3,
  rail: 4,
  reload: 5,
  escape: 6,
  paletteKeys: 7,
  adminTabs: 8,
  terminalHistory: 9,
});

/** @type {OrderedSteps<SubmitEvent, HTMLFormElement>} */
const submitSteps = new OrderedSteps();
/** @type {OrderedSteps<Event, Element>} */
const changeSteps = new OrderedSteps();
/** @type {OrderedSteps<Event, Element>} */
const inputSteps = new OrderedSteps();
/** @type {OrderedSteps<Event, HTMLDetailsElement>} */
const toggleSteps = new OrderedSteps();
/** @type {OrderedSteps<KeyboardEvent, Element | null>} */
const keySteps = new OrderedSteps();

/**
 * A submit branch, given the submitted form. When a branch reports the
 * submit handled, the browser's own submission is prevented.
 * @param {number} order
 * @param {SubmitStep} step
 */
export function registerSubmitStep(order, step) {
  return submitSteps.register(order, step);
}

/**
 * A change branch, given the changed field.
 * @param {number} order
 * @param {FieldStep} step
 */
export function registerChangeStep(order, step) {
  return changeSteps.register(order, step);
}

/**
 * An input branch, given the field typed into.
 * @param {number} order
 * @param {FieldStep} step
 */
export function registerInputStep(order, step) {
  return inputSteps.register(order, step);
}

/**
 * A toggle branch (capturing: `toggle` does not bubble), given the details element.
 * @param {number} order
 * @param {ToggleStep} step
 */
export function registerToggleStep(order, step) {
  return toggleSteps.register(order, step);
}

/**
 * A key branch at one of `KEY_STEPS`, given the focused element.
 * @param {number} order
 * @param {KeyStep} step
 */
export function registerKeyStep(order, step) {
  return keySteps.register(order, step);
}

/** @param {SubmitEvent} event */
export function dispatchSubmit(event) {
  const form = event.target;
  if (!(form instanceof HTMLFormElement)) return;
  if (submitSteps.run(event, form)) event.preventDefault();
}

/** @param {Event} event */
export function dispatchChange(event) {
  if (event.target instanceof Element) changeSteps.run(event, event.target);
}

/** @param {Event} event */
export function dispatchInput(event) {
  if (event.target instanceof Element) inputSteps.run(event, event.target);
}

/** @param {Event} event */
export function dispatchToggle(event) {
  if (event.target instanceof HTMLDetailsElement) toggleSteps.run(event, event.target);
}

/** @param {KeyboardEvent} event */
export function dispatchKeydown(event) {
  keySteps.run(event, event.target instanceof Element ? event.target : null);
}

/**
 * Remembers the open flag of every disclosure the user opens or closes, so a
 * redraw can put it back; the router's own restore is not a user's choice.
 * @type {ToggleStep}
 */
function rememberDisclosure(_event, details) {
  const id = details.getAttribute('data-disclosure-id');
  if (!id || state._restoringDisclosures) return false;
  state.disclosureStates[id] = details.open;
  return false;
}

/**
 * True for the key of a shortcut letter with Ctrl or ⌘, in either case.
 * @param {{key: string, ctrlKey: boolean, metaKey: boolean}} event
 * @param {string} letter
 */
export function isShortcut(event, letter) {
  return (event.ctrlKey || event.metaKey) && String(event.key).toLowerCase() === letter.toLowerCase();
}

/**
 * True for an Escape that does not end an input-method composition.
 * @param {KeyboardEvent} event
 */
export function isPlainEscape(event) {
  return event.key === 'Escape' && !event.isComposing;
}

let installed = false;

/** Binds the five document listeners once; runs when the script starts, before the bootstrap. */
export function installDelegation() {
  if (installed) return;
  installed = true;
  registerToggleStep(0, rememberDisclosure);
  document.addEventListener('submit', dispatchSubmit);
  document.addEventListener('change', dispatchChange);
  document.addEventListener('input', dispatchInput);
  document.addEventListener('toggle', dispatchToggle, true);
  document.addEventListener('keydown', dispatchKeydown);
}
