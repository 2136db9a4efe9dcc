// @ts-check
// The router: draws the current view into the main region from the state,
// carrying scroll offset, open disclosures and mounted terminals across the
// redraw. Views register their renderers; a view whose renderer is not
// registered yet shows an empty page container.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { all, byId } from './dom.js';
import { html, markupText } from './html.js';

/** @typedef {import('./html.js').Markup} Markup */
import { findPinnedDevice } from './discovery.js';
import { isDesktopDurudadazRelay } from './devices.js';
import { syncCliCopyScrollers, syncTabsBars } from './markup-sync.js';
import { syncVerifyCooldownUI } from './cooldown.js';

/** The views of the client, by `state.view`. */
export const VIEW_NAMES = Object.freeze(['overview', 'devices', 'discover', 'device-detail', 'activity', 'settings', 'account', 'admin']);

/** Drift in pixels after which the scroll offset is put back once more. */
const SCROLL_DRIFT_PX = 2;

/** @type {Map<string, () => Markup>} */
const renderers = new Map();

/**
 * Registers the renderer of one view; it returns the markup of the whole view,
 * built with `html` (a plain string would be shown as text).
 * @param {string} view
 * @param {() => Markup} renderer
 */
export function registerView(view, renderer) {
  if (!VIEW_NAMES.includes(view)) throw new Error(`unknown view ${view}`);
  renderers.set(view, renderer);
}

/**
 * Whether a view has its renderer (views not built yet show an empty page).
 * @param {string} view
 */
export function hasView(view) {
  return renderers.has(view);
}

/**
 * Markup of a view: its renderer's, or an empty container until one exists.
 * Unknown view names give null (the content stays as it is).
 * @param {string} view
 * @returns {string | null}
 */
export function viewMarkup(view) {
  if (!VIEW_NAMES.includes(view)) return null;
  const renderer = renderers.get(view);
  return markupText(renderer ? renderer() : html`<div class="page-container" data-view="${view}"></div>`);
}

function finishDiscover() {
  if (state.discoverView === 'map' && state.discoverMapLayout === 'radial') hooks.bindMapPanHandlers();
  const box = byId('discover-select-all');
  if (!(box instanceof HTMLInputElement)) return;
  const keys = hooks
    .getFilteredDiscovered()
    .filter((r) => !findPinnedDevice(r))
    .map((r) => hooks.discKey(r))
    .filter(Boolean);
  const selected = keys.filter((k) => state.discoverSelected.has(k)).length;
  box.indeterminate = selected > 0 && selected < keys.length;
}

function finishDeviceDetail() {
  if (state.detailTab !== 'terminal') return;
  const device = state.devices.find((d) => String(d.id) === String(state.selectedDeviceId));
  if (device && device.mode === 'agent' && !device.is_demo && !isDesktopDurudadazRelay(device)) hooks.mountInteractiveTerminal(device);
}

function restoreDisclosures() {
  state._restoringDisclosures = true;
  try {
    for (const el of all('details[data-disclosure-id]')) {
      const id = el.getAttribute('data-disclosure-id') ?? '';
      if (Object.prototype.hasOwnProperty.call(state.disclosureStates, id)) {
        /** @type {HTMLDetailsElement} */ (el).open = Boolean(state.disclosureStates[id]);
      }
    }
  } finally {
    state._restoringDisclosures = false;
  }
}

/** Until the first load has rendered, the main region keeps the shell's loading placeholder. */
let firstLoadRendered = false;

/** True once the first load has drawn the main region. */
export function hasFirstLoadRendered() {
  return firstLoadRendered;
}

/**
 * Draws the main region for the first time, once the first load has been
 * applied. A full redraw: the placeholder holds nothing to disturb.
 */
export function renderFirstLoad() {
  firstLoadRendered = true;
  renderMain();
}

/**
 * A full redraw of the current view; nothing before the first load has rendered.
 * @param {{animate?: boolean, resetScroll?: boolean}} [opts]
 */
export function renderMain({ animate = false, resetScroll = false } = {}) {
  if (!firstLoadRendered) return;
  const main = byId('main-content');
  if (!main) return;
  hooks.detachMountedTerminals();
  const scroller = byId('main-scroll');
  const offset = resetScroll || !scroller ? 0 : scroller.scrollTop;
  const markup = viewMarkup(state.view);
  if (markup !== null) {
    main.innerHTML = markup;
    if (state.view === 'discover') finishDiscover();
    else if (state.view === 'device-detail') finishDeviceDetail();
  }
  restoreDisclosures();
  if (animate) main.querySelector('.page-container')?.classList.add('page-enter');
  if (!resetScroll && scroller && offset > 0) scroller.scrollTop = offset;
  requestAnimationFrame(() => {
    if (!resetScroll && scroller && offset > 0 && Math.abs(scroller.scrollTop - offset) > SCROLL_DRIFT_PX) scroller.scrollTop = offset;
    syncCliCopyScrollers();
    syncTabsBars();
    syncVerifyCooldownUI();
  });
}

/**
 * The redraw after the user typed into a field of the view: the field drawn
 * anew (found by its id) gets focus, without scrolling, and the caret back.
 * @param {HTMLInputElement} field
 */
export function renderMainKeepingField(field) {
  const { id } = field;
  const start = field.selectionStart;
  const end = field.selectionEnd;
  renderMain();
  const next = id ? byId(id) : null;
  if (!(next instanceof HTMLInputElement)) return;
  next.focus({ preventScroll: true });
  if (start !== null && end !== null) {
    try {
      next.setSelectionRange(start, end);
    } catch {
      /* a field type without a caret */
    }
  }
}

/**
 * The redraw after the user pressed or switched a control of the view: the
 * control drawn anew (found by `selector`) gets focus back, without
 * scrolling, when it had it (`control` given: that very element; else any
 * element of the view).
 * @param {string} selector
 * @param {Element | null} [control]
 */
export function renderMainFocusing(selector, control = null) {
  const active = typeof document !== 'undefined' ? document.activeElement : null;
  const hadFocus = control ? active === control : Boolean(active && active !== document.body && byId('main-content')?.contains(active));
  renderMain();
  if (!hadFocus) return;
  const next = byId('main-content')?.querySelector(selector);
  if (next instanceof HTMLElement) next.focus({ preventScroll: true });
}

/**
 * A full redraw that keeps the text field of the view the user is typing in:
 * it is drawn anew with focus and caret back. Other focus is not kept.
 */
export function renderMainKeepingFocus() {
  const active = typeof document !== 'undefined' ? document.activeElement : null;
  if (active instanceof HTMLInputElement && active.id && byId('main-content')?.contains(active)) renderMainKeepingField(active);
  else renderMain();
}

/**
 * True when a background redraw now would disturb the user: a field of the
 * view has focus (a field of a dialog or of the top bar is not redrawn).
 */
export function redrawWouldDisturb() {
  if (state.isScrubbingChart) return true;
  if (document.querySelector('.telemetry-chart-card[data-chart-samples]:hover')) return true;
  if (state.view === 'discover' && state.discoverScanning) return true;
  const active = document.activeElement;
  if (!active || !byId('main-content')?.contains(active)) return false;
  return active.tagName === 'INPUT' || active.tagName === 'TEXTAREA' || active.tagName === 'SELECT';
}

/** The redraw of every background update: skipped while it would disturb, and before the first load has rendered. */
export function renderMainPreserveFocus() {
  if (!firstLoadRendered || typeof document === 'undefined' || redrawWouldDisturb()) return;
  renderMain();
}
