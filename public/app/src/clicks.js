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

/** @typedef {(event: MouseEvent, target: Element | null) => boolean | void} ClickStep */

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
});

/** Elements a click acts on. */
export const ACTIONABLE = 'button, a, summary, tr.clickable-row, .map-node';

/** @type {Array<{order: number, step: ClickStep}>} */
const steps = [];

/**
 * @param {number} order
 * @param {ClickStep} step returns true when it handled the click
 */
export function registerClickStep(order, step) {
  steps.push({ order, step });
  steps.sort((a, b) => a.order - b.order);
}

/** @param {MouseEvent} event */
export function dispatchClick(event) {
  const origin = event.target instanceof Element ? event.target : null;
  const target = origin ? origin.closest(ACTIONABLE) : null;
  for (const { order, step } of steps) {
    if (order >= 2 && !target) return;
    if (step(event, target) === true) return;
  }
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
  registerClickStep(CLICK_STEPS.copyDownload, (_e, target) => (target ? handleCopyDownloadClick(target) : false));
  document.addEventListener('click', dispatchClick);
}
