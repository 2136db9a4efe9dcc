// @ts-check
// The nine modal dialogs of the page: opening, closing, backdrop clicks, the
// inert background and focus release. Dialogs are full-screen backdrops
// shown by clearing `hidden`; while any is open the application shell is
// inert, which keeps focus inside the open dialog.
import { state } from './state.js';
import { byId } from './dom.js';
import { hooks } from './hooks.js';
import { bindOverlayScrollGuard } from './scroll-guard.js';

/** The dialogs, in the order the page knows them. */
export const MODAL_IDS = Object.freeze([
  'welcome-modal',
  'add-device-modal',
  'edit-device-modal',
  'delete-account-modal',
  'admin-customer-modal',
  'desktop-permissions-modal',
  'desktop-diagnostics-modal',
  'confirm-modal',
  'cmdk-modal',
]);

/** The order in which Escape closes the dialogs (after the confirmation's own handling). */
export const ESCAPE_CLOSE_ORDER = Object.freeze([
  'cmdk-modal',
  'confirm-modal',
  'admin-customer-modal',
  'delete-account-modal',
  'desktop-permissions-modal',
  'desktop-diagnostics-modal',
  'edit-device-modal',
  'add-device-modal',
  'welcome-modal',
]);

/** @type {Map<string, Array<(wasOpen: boolean) => void>>} */
const closeSteps = new Map();

/**
 * Adds a side step of `closeModal` for one dialog (stopping a poll, marking a
 * guide dismissed); it learns whether the dialog was open. `closeAllModals`
 * runs none of them.
 * @param {string} id
 * @param {(wasOpen: boolean) => void} step
 */
export function onModalClose(id, step) {
  const list = closeSteps.get(id) ?? [];
  list.push(step);
  closeSteps.set(id, list);
}

/** @param {string} id */
export function isModalOpen(id) {
  const el = byId(id);
  return Boolean(el && !el.hidden);
}

export function anyModalOpen() {
  return MODAL_IDS.some(isModalOpen);
}

/** Takes focus off the focused element unless it is the page body. */
export function blurActiveElement() {
  try {
    const active = document.activeElement;
    if (active instanceof HTMLElement && active !== document.body) active.blur();
  } catch {
    /* nothing focused to release */
  }
}

/** Releases focus now and once more on the next frame, after the browser settles it. */
export function releaseFocus() {
  blurActiveElement();
  requestAnimationFrame(blurActiveElement);
}

/**
 * Shows a dialog (the add-device dialog also closes the compact drawer) and,
 * after `focusDelayMs`, focuses `focus` inside it (a
 * selector or an element).
 * @param {string} id
 * @param {{focus?: string | HTMLElement, focusDelayMs?: number}} [opts]
 * @returns {HTMLElement | null} the dialog, or null when the page has none of that id
 */
export function openModal(id, { focus, focusDelayMs = 0 } = {}) {
  const el = byId(id);
  if (!el) return null;
  if (id === 'add-device-modal') hooks.closeMobileSidebar();
  el.hidden = false;
  // The observer's update arrives as a microtask; make the shell inert now so
  // the focus step below lands in the dialog and not behind it.
  syncInertBackground();
  if (focus !== undefined) {
    setTimeout(() => {
      const target = typeof focus === 'string' ? el.querySelector(focus) : focus;
      if (target instanceof HTMLElement && !el.hidden) target.focus();
    }, focusDelayMs);
  }
  return el;
}

/**
 * The one way a single dialog is closed: hides it and runs its side steps.
 * @param {string} id
 */
export function closeModal(id) {
  const el = byId(id);
  const wasOpen = Boolean(el && !el.hidden);
  if (el) el.hidden = true;
  if (id === 'cmdk-modal') state.cmdkOpen = false;
  for (const step of closeSteps.get(id) ?? []) {
    try {
      step(wasOpen);
    } catch (err) {
      console.error(`closing ${id}`, err);
    }
  }
}

/** Hides every dialog at once (no side steps) and the screenshot viewer. */
export function closeAllModals() {
  for (const id of MODAL_IDS) {
    const el = byId(id);
    if (el) el.hidden = true;
  }
  state.cmdkOpen = false;
  state.editDeviceId = null;
  const viewer = byId('peek-lightbox');
  if (viewer instanceof HTMLDialogElement && viewer.open) viewer.close();
}

/**
 * Makes the shell inert while any dialog is open and shows the drag strip;
 * when the last one closes, the shell comes back and focus is released.
 */
export function syncInertBackground() {
  const shell = document.querySelector('.app-shell');
  const strip = byId('modal-macos-drag');
  const open = anyModalOpen();
  if (shell instanceof HTMLElement) {
    if (open) shell.setAttribute('inert', '');
    else shell.removeAttribute('inert');
  }
  if (strip) strip.hidden = !open;
  if (!open) releaseFocus();
}

let lastOpen = false;

function onHiddenChanged() {
  const open = anyModalOpen();
  // Focus is released only when the last dialog closes, not on every change.
  if (open || lastOpen) syncInertBackground();
  lastOpen = open;
}

let bound = false;

/** Binds backdrop clicks, scroll guards and the observers of the nine dialogs once. */
export function bindDialogs() {
  if (bound) return;
  bound = true;
  const observer = typeof MutationObserver === 'function' ? new MutationObserver(onHiddenChanged) : null;
  for (const id of MODAL_IDS) {
    const el = byId(id);
    if (!el) continue;
    el.addEventListener('click', (event) => {
      if (event.target === el && el.getAttribute('data-static-backdrop') !== 'true') closeModal(id);
    });
    bindOverlayScrollGuard(el);
    if (observer) observer.observe(el, { attributes: true, attributeFilter: ['hidden'] });
  }
  byId('modal-macos-drag')?.addEventListener('click', (event) => event.stopPropagation());
  lastOpen = anyModalOpen();
}

/**
 * The discover list's button that removes a pinned device from the fleet:
 * the device action "delete" on the loaded device.
 * @param {MouseEvent} _event
 * @param {Element | null} target
 */
export function removeFromFleetClickStep(_event, target) {
  const id = target ? target.getAttribute('data-remove-fleet-id') : null;
  if (id === null) return false;
  const device = state.devices.find((d) => String(d.id) === id);
  if (device) void hooks.runDeviceAction(device, 'delete').catch((err) => console.error('device action failed', err));
  return true;
}

/**
 * The click branch of `data-close-modal`: closes the dialog; the dispatch
 * goes on only when the element also opens a device.
 * @param {MouseEvent} _event
 * @param {Element | null} target
 */
export function closeModalClickStep(_event, target) {
  const id = target ? target.getAttribute('data-close-modal') : null;
  if (id === null || !target) return false;
  closeModal(id);
  return !target.hasAttribute('data-open-device');
}
