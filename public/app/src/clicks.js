// @ts-check
// The document-level click dispatch. Areas register their branch at a fixed
// step number; steps run in ascending order and the first that reports the
// click handled ends the dispatch. Steps below 2 run for every click, the
// rest only when the click landed on an actionable element.
import { state } from './state.js';
import { handleDesktopExternalLink } from './desktop.js';
import { applyTempUnit, applyTheme, applyVariant } from './appearance.js';
import { showToast } from './toast.js';
import { handleCopyDownloadClick } from './clipboard.js';
import { OrderedSteps } from './ordered-steps.js';
import { closeModalClickStep, removeFromFleetClickStep } from './dialogs.js';

/** @typedef {import('./ordered-steps.js').Step<MouseEvent, Element | null>} ClickStep */

/** Step numbers of the dispatch order, for the branches built so far. */
export const CLICK_STEPS = Object.freeze({
  siteMenuOutside: 1,
  externalLink: 3,
  siteMenu: 4,
  navigation: 5,
  appearance: 6,
  closeModal: 7,
  favourites: 8,
  openDevice: 9,
  removeFromFleet: 10,
  detailTabs: 11,
  action: 12,
  team: 13,
  copyDownload: 14,
  siteFilters: 15,
  metricsRange: 16,
  admin: 17,
  discover: 18,
  map: 19,
  pickIcon: 20,
  relayAction: 21,
  watchedServices: 22,
  renameSite: 23,
  deviceDetailActions: 24,
  deleteSite: 25,
  wizard: 26,
  palette: 27,
});

/** Elements a click acts on. */
export const ACTIONABLE = 'button, a, summary, tr.clickable-row, .map-node';

/** @type {OrderedSteps<MouseEvent, Element | null>} */
const steps = new OrderedSteps();

/**
 * @param {number} order one of `CLICK_STEPS`
 * @param {ClickStep} step returns true when it handled the click
 * @returns {() => void} removes the step again
 */
export function registerClickStep(order, step) {
  return steps.register(order, step);
}

/** @param {MouseEvent} event */
export function dispatchClick(event) {
  const origin = event.target instanceof Element ? event.target : null;
  const target = origin ? origin.closest(ACTIONABLE) : null;
  steps.run(event, target, (order) => order >= 2 && !target);
}

/** @typedef {(target: Element, event: MouseEvent) => void} ActionHandler */

/** @type {Map<string, ActionHandler>} */
const actions = new Map();

/**
 * Handlers of `data-action` values, run at the action step. A value has one
 * owner: registering it twice is a programming error.
 * @param {Record<string, ActionHandler>} table
 */
export function registerActions(table) {
  for (const [value, handler] of Object.entries(table)) {
    if (actions.has(value)) throw new Error(`data-action ${value} is registered twice`);
    actions.set(value, handler);
  }
}

/**
 * Whether some area handles a `data-action` value; views leave out buttons
 * whose handler is not part of the page.
 * @param {string} value
 */
export function hasAction(value) {
  return actions.has(value);
}

/** @type {ClickStep} */
function actionStep(event, target) {
  const value = target ? target.getAttribute('data-action') : null;
  const handler = value === null ? undefined : actions.get(value);
  if (!handler || !target) return false;
  handler(target, event);
  return true;
}

/** @type {ClickStep} */
function appearanceStep(_event, target) {
  if (!target) return false;
  const variant = target.getAttribute('data-set-variant');
  if (variant !== null) {
    applyVariant(variant);
    showToast(state.variant === 'studio' ? 'Switched to Studio appearance' : 'Switched to Calm appearance', 'calm');
    return true;
  }
  const theme = target.getAttribute('data-set-theme');
  if (theme !== null) {
    applyTheme(theme);
    return true;
  }
  const unit = target.getAttribute('data-set-temp-unit');
  if (unit !== null) {
    applyTempUnit(unit);
    showToast(
      state.tempUnit === 'F' ? 'Switched temperatures to °F (Fahrenheit)' : 'Switched temperatures to °C (Celsius)',
      'calm',
    );
    return true;
  }
  return false;
}

let installed = false;

/** Registers the branches built so far and binds the document listener once. */
export function installClickDispatch() {
  if (installed) return;
  installed = true;
  registerClickStep(CLICK_STEPS.externalLink, (event) => handleDesktopExternalLink(event));
  registerClickStep(CLICK_STEPS.appearance, appearanceStep);
  registerClickStep(CLICK_STEPS.closeModal, closeModalClickStep);
  registerClickStep(CLICK_STEPS.removeFromFleet, removeFromFleetClickStep);
  registerClickStep(CLICK_STEPS.action, actionStep);
  registerClickStep(CLICK_STEPS.copyDownload, (_e, target) => (target ? handleCopyDownloadClick(target) : false));
  document.addEventListener('click', dispatchClick);
}
