// @ts-check
// Scroll containment for overlays: scrolling inside a dialog, the drawer or
// a popover never scrolls the page behind it.

/** Edge slack in pixels: content this much taller than its box does not scroll. */
const SCROLLABLE_SLACK_PX = 1;
/** Finger travel in pixels before a touch counts as a drag, from an interactive element. */
const DRAG_START_INTERACTIVE_PX = 14;
/** The same from anywhere else. */
const DRAG_START_PX = 10;

const INTERACTIVE = 'button, a, input, select, textarea, label, [role="button"]';
const SCROLLING_OVERFLOW = ['auto', 'scroll', 'overlay'];

/**
 * The scroller a movement acts on: the first ancestor-or-self of `start`
 * inside `boundary` whose vertical overflow scrolls and whose content is
 * taller than its box. The boundary itself counts only with `includeSelf`.
 * @param {Node | null} start
 * @param {Element} boundary
 * @param {boolean} [includeSelf]
 * @returns {Element | null}
 */
export function findScrollableInside(start, boundary, includeSelf = false) {
  let node = start instanceof Element ? start : start ? start.parentElement : null;
  while (node && node !== boundary && boundary.contains(node)) {
    if (scrolls(node)) return node;
    node = node.parentElement;
  }
  if (includeSelf && node === boundary && scrolls(boundary)) return boundary;
  return null;
}

/** @param {Element} el */
function scrolls(el) {
  const overflow = getComputedStyle(el).overflowY;
  return SCROLLING_OVERFLOW.includes(overflow) && el.scrollHeight - el.clientHeight > SCROLLABLE_SLACK_PX;
}

/**
 * Whether a movement over an overlay must be cancelled. Pure.
 * @param {{dx: number, dy: number, blockHorizontal: boolean,
 *   scroller: {scrollTop: number, scrollHeight: number, clientHeight: number} | null}} move
 *   dy > 0 scrolls down (wheel delta; for a finger, the opposite of its travel)
 * @returns {boolean}
 */
export function shouldCancelScroll({ dx, dy, blockHorizontal, scroller }) {
  if (blockHorizontal && Math.abs(dx) > Math.abs(dy)) return true;
  if (!scroller) return true;
  if (dy === 0) return false;
  const atTop = scroller.scrollTop <= 0;
  const atBottom = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - SCROLLABLE_SLACK_PX;
  return (dy < 0 && atTop) || (dy > 0 && atBottom);
}

/**
 * Whether a finger has travelled far enough to count as a drag. Pure.
 * @param {number} distance pixels from the touch start
 * @param {boolean} startedOnInteractive
 */
export function touchIsDrag(distance, startedOnInteractive) {
  return distance >= (startedOnInteractive ? DRAG_START_INTERACTIVE_PX : DRAG_START_PX);
}

/** @type {WeakSet<Element>} */
const guarded = new WeakSet();

/**
 * Keeps wheel and touch scrolling inside `overlay`. Binds once per element.
 * @param {HTMLElement | null} overlay
 * @param {{includeSelf?: boolean, blockHorizontal?: boolean}} [opts]
 */
export function bindOverlayScrollGuard(overlay, { includeSelf = false, blockHorizontal = false } = {}) {
  if (!overlay || guarded.has(overlay)) return;
  guarded.add(overlay);
  overlay.addEventListener(
    'wheel',
    (event) => {
      const scroller = findScrollableInside(/** @type {Node | null} */ (event.target), overlay, includeSelf);
      if (shouldCancelScroll({ dx: event.deltaX, dy: event.deltaY, blockHorizontal, scroller })) event.preventDefault();
    },
    { passive: false },
  );

  /** @type {{x: number, y: number, lastX: number, lastY: number, interactive: boolean, dragging: boolean} | null} */
  let touch = null;
  overlay.addEventListener(
    'touchstart',
    (event) => {
      if (event.touches.length !== 1) {
        touch = null;
        return;
      }
      const t = event.touches[0];
      const target = event.target instanceof Element ? event.target : null;
      touch = { x: t.clientX, y: t.clientY, lastX: t.clientX, lastY: t.clientY, interactive: Boolean(target && target.closest(INTERACTIVE)), dragging: false };
    },
    { passive: true },
  );
  overlay.addEventListener(
    'touchmove',
    (event) => {
      if (!touch || event.touches.length !== 1) return;
      const t = event.touches[0];
      if (!touch.dragging) {
        if (!touchIsDrag(Math.hypot(t.clientX - touch.x, t.clientY - touch.y), touch.interactive)) return;
        touch.dragging = true;
      }
      const dx = touch.lastX - t.clientX;
      const dy = touch.lastY - t.clientY;
      touch.lastX = t.clientX;
      touch.lastY = t.clientY;
      const scroller = findScrollableInside(/** @type {Node | null} */ (event.target), overlay, includeSelf);
      if (shouldCancelScroll({ dx, dy, blockHorizontal, scroller }) && event.cancelable) event.preventDefault();
    },
    { passive: false },
  );
  const reset = () => {
    touch = null;
  };
  overlay.addEventListener('touchend', reset, { passive: true });
  overlay.addEventListener('touchcancel', reset, { passive: true });
}
