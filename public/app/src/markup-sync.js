// @ts-check
// Synchronisers of rendered markup, run by the router after every render:
// overflow marks of one-line command boxes and the active tab of tab bars.
import { all } from './dom.js';

/** Scroll slack in pixels before a command box counts as scrollable. */
const OVERFLOW_SLACK_PX = 2;
/** Scroll offset in pixels after which the start fade shows. */
const START_FADE_PX = 4;
/** The scrolling mark stays this long after the last scroll event. */
const SCROLLING_MARK_MS = 900;

/** @type {WeakSet<Element>} */
const scrollBound = new WeakSet();
/** @type {WeakSet<Element>} */
const tabsObserved = new WeakSet();

/**
 * @param {HTMLElement} box
 * @param {HTMLElement} code
 */
function markOverflow(box, code) {
  const max = code.scrollWidth - code.clientWidth;
  const scrollable = max > OVERFLOW_SLACK_PX;
  const atEnd = code.scrollLeft >= max - OVERFLOW_SLACK_PX;
  box.dataset.overflowEnd = scrollable && !atEnd ? 'true' : 'false';
  box.dataset.overflowStart = code.scrollLeft > START_FADE_PX ? 'true' : 'false';
}

export function syncCliCopyScrollers() {
  for (const box of all('.cli-copy-scroll')) {
    const code = /** @type {HTMLElement | null} */ (box.querySelector('.cli-copy-code'));
    if (!code) continue;
    markOverflow(box, code);
    if (scrollBound.has(code)) continue;
    scrollBound.add(code);
    /** @type {ReturnType<typeof setTimeout> | null} */
    let idle = null;
    code.addEventListener(
      'scroll',
      () => {
        box.classList.add('is-scrolling');
        markOverflow(box, code);
        if (idle) clearTimeout(idle);
        idle = setTimeout(() => box.classList.remove('is-scrolling'), SCROLLING_MARK_MS);
      },
      { passive: true },
    );
  }
}

function supportsScrollTimeline() {
  try {
    return typeof CSS !== 'undefined' && CSS.supports('animation-timeline: scroll()');
  } catch {
    return false;
  }
}

/** @param {HTMLElement} bar */
function centreActiveTab(bar) {
  const tab = /** @type {HTMLElement | null} */ (bar.querySelector('.tab-btn[aria-selected="true"], .tab-btn.active'));
  if (!tab) return;
  // offsetLeft counts from the nearest positioned ancestor, which may be the bar itself.
  const left = tab.offsetParent === bar ? tab.offsetLeft : tab.offsetLeft - bar.offsetLeft;
  const inside = left >= bar.scrollLeft && left + tab.offsetWidth <= bar.scrollLeft + bar.clientWidth;
  if (inside) return;
  const free = bar.clientWidth - tab.offsetWidth;
  bar.scrollLeft = Math.round(Math.max(0, left - free / 2));
}

/** @param {HTMLElement} bar */
function observeEdges(bar) {
  if (tabsObserved.has(bar) || bar.children.length < 2) return;
  tabsObserved.add(bar);
  const first = bar.children[0];
  const last = bar.children[bar.children.length - 1];
  const observer = new IntersectionObserver(
    (entries) => {
      for (const e of entries) {
        const hidden = e.intersectionRatio < 1;
        if (e.target === first) bar.classList.toggle('more-start', hidden);
        if (e.target === last) bar.classList.toggle('more-end', hidden);
      }
    },
    { root: bar, threshold: 1, rootMargin: '1px' },
  );
  observer.observe(first);
  observer.observe(last);
}

export function syncTabsBars() {
  const fallbackFades = !supportsScrollTimeline() && typeof IntersectionObserver === 'function';
  for (const bar of all('.tabs-bar')) {
    centreActiveTab(bar);
    if (fallbackFades) observeEdges(bar);
  }
}
