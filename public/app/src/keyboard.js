// @ts-check
// The page's own key steps: the palette and rail shortcuts, the reload key,
// Escape (which closes the topmost things in a fixed order) and the
// palette's keys while it is open. Views add their steps at `KEY_STEPS`.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { KEY_STEPS, isShortcut, registerKeyStep } from './delegation.js';
import { ESCAPE_CLOSE_ORDER, closeModal, isModalOpen, releaseFocus } from './dialogs.js';

/** @type {import('./delegation.js').KeyStep} */
function paletteShortcut(event) {
  if (!isShortcut(event, 'k')) return false;
  event.preventDefault();
  if (state.cmdkOpen) closeModal('cmdk-modal');
  else hooks.openCmdk();
  return true;
}

/** @type {import('./delegation.js').KeyStep} */
function railShortcut(event) {
  if (!((event.ctrlKey || event.metaKey) && event.key === '\\')) return false;
  event.preventDefault();
  hooks.setSidebarCollapsed(!state.sidebarCollapsed);
  return true;
}

/** @type {import('./delegation.js').KeyStep} */
function reloadShortcut(event) {
  if (!(event.metaKey && !event.ctrlKey && !event.altKey && String(event.key).toLowerCase() === 'r')) return false;
  event.preventDefault();
  location.reload();
  return true;
}

/** @type {import('./delegation.js').KeyStep} */
function escapeStep(event) {
  if (event.key !== 'Escape') return false;
  if (isModalOpen('confirm-modal')) {
    hooks.clearConfirmCallback();
    closeModal('confirm-modal');
    return true;
  }
  if (state.siteMenuOpen) hooks.closeSiteMenu();
  for (const id of ESCAPE_CLOSE_ORDER) closeModal(id);
  hooks.closeHostStatusPopover(true);
  hooks.closeMobileSidebar();
  releaseFocus();
  return true;
}

/** @type {import('./delegation.js').KeyStep} */
function paletteKeys(event) {
  if (!state.cmdkOpen) return false;
  hooks.handleCmdkKey(event);
  return true;
}

let installed = false;

/** Registers the page's own key steps once. */
export function installKeyboard() {
  if (installed) return;
  installed = true;
  registerKeyStep(KEY_STEPS.palette, paletteShortcut);
  registerKeyStep(KEY_STEPS.rail, railShortcut);
  registerKeyStep(KEY_STEPS.reload, reloadShortcut);
  registerKeyStep(KEY_STEPS.escape, escapeStep);
  registerKeyStep(KEY_STEPS.paletteKeys, paletteKeys);
}
