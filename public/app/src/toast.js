// @ts-check
// Toast notifications: at most two visible, repeats folded into one toast
// with a count, text always set as text. Never throws to its callers.
import { byId } from './dom.js';
import {
  ANNOUNCE_DELAY_MS,
  MAX_VISIBLE_TOASTS,
  TOAST_BUMP_MS,
  TOAST_DISMISS_MS,
  TOAST_LEAVE_MS,
  TOAST_REARM_MS,
  toastDotClass,
  toastGroupKey,
} from './toast-keys.js';

/**
 * @typedef {object} ToastEntry
 * @property {string} key
 * @property {HTMLElement} el
 * @property {HTMLElement} dot
 * @property {HTMLElement} body
 * @property {HTMLElement} count
 * @property {string} message
 * @property {number} repeat
 * @property {boolean} hovered
 * @property {boolean} focused
 * @property {Element | null} returnFocus
 * @property {ReturnType<typeof setTimeout> | null} dismissTimer
 * @property {ReturnType<typeof setTimeout> | null} removeTimer
 */

/** @type {Map<string, ToastEntry>} */
const registry = new Map();

/** @param {ToastEntry} entry */
function clearTimers(entry) {
  if (entry.dismissTimer) clearTimeout(entry.dismissTimer);
  if (entry.removeTimer) clearTimeout(entry.removeTimer);
  entry.dismissTimer = null;
  entry.removeTimer = null;
}

/** @param {ToastEntry} entry */
function removeNow(entry) {
  clearTimers(entry);
  entry.el.remove();
  if (registry.get(entry.key) === entry) registry.delete(entry.key);
}

/** @param {ToastEntry} entry */
function dismiss(entry) {
  if (entry.hovered || entry.focused) return;
  entry.el.classList.add('toast-leaving');
  entry.removeTimer = setTimeout(() => removeNow(entry), TOAST_LEAVE_MS);
}

/**
 * @param {ToastEntry} entry
 * @param {number} ms
 */
function arm(entry, ms) {
  clearTimers(entry);
  entry.el.classList.remove('toast-leaving');
  entry.dismissTimer = setTimeout(() => dismiss(entry), ms);
}

/** @param {string} text */
function announce(text) {
  const doc = /** @type {Document & {ariaNotify?: (t: string) => void, announce?: (t: string) => void}} */ (document);
  const notify = typeof doc.ariaNotify === 'function' ? doc.ariaNotify : typeof doc.announce === 'function' ? doc.announce : null;
  if (notify) {
    try {
      notify.call(doc, text);
      return;
    } catch {
      /* fall through to the live region */
    }
  }
  const region = byId('toast-announcer');
  if (!region) return;
  region.textContent = '';
  setTimeout(() => {
    region.textContent = text;
  }, ANNOUNCE_DELAY_MS);
}

/** @param {ToastEntry} entry */
function showCount(entry) {
  if (entry.repeat >= 2) {
    entry.count.textContent = `×${entry.repeat}`;
    entry.count.hidden = false;
  } else {
    entry.count.textContent = '';
    entry.count.hidden = true;
  }
}

/**
 * @param {ToastEntry} entry
 * @param {string} tone
 */
function setTone(entry, tone) {
  entry.dot.className = `status-dot ${toastDotClass(tone)}`;
}

/** @param {ToastEntry} entry */
function closeByButton(entry) {
  const hadFocus = entry.el.contains(document.activeElement);
  const stack = entry.el.parentElement;
  removeNow(entry);
  if (!hadFocus) return;
  const next = stack ? /** @type {HTMLElement | null} */ (stack.querySelector('.toast .toast-close')) : null;
  if (next) next.focus();
  else if (entry.returnFocus instanceof HTMLElement && entry.returnFocus.isConnected) entry.returnFocus.focus();
}

/**
 * @param {string} key
 * @param {string} text
 * @param {string} tone
 * @returns {ToastEntry}
 */
function createToast(key, text, tone) {
  const el = document.createElement('div');
  el.className = 'toast';
  el.dataset.toastKey = key;
  const dot = document.createElement('span');
  dot.setAttribute('aria-hidden', 'true');
  const body = document.createElement('span');
  body.className = 'toast-body';
  body.textContent = text;
  const count = document.createElement('span');
  count.className = 'toast-count';
  count.hidden = true;
  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'toast-close';
  close.setAttribute('aria-label', 'Dismiss notification');
  close.textContent = '×';
  el.append(dot, body, count, close);

  /** @type {ToastEntry} */
  const entry = {
    key,
    el,
    dot,
    body,
    count,
    message: text,
    repeat: 1,
    hovered: false,
    focused: false,
    returnFocus: document.activeElement,
    dismissTimer: null,
    removeTimer: null,
  };
  setTone(entry, tone);
  el.addEventListener('pointerenter', () => {
    entry.hovered = true;
    clearTimers(entry);
    el.classList.remove('toast-leaving');
  });
  el.addEventListener('pointerleave', () => {
    entry.hovered = false;
    if (!entry.focused) arm(entry, TOAST_REARM_MS);
  });
  el.addEventListener('focusin', () => {
    entry.focused = true;
    clearTimers(entry);
    el.classList.remove('toast-leaving');
  });
  el.addEventListener('focusout', (e) => {
    if (e.relatedTarget instanceof Node && el.contains(e.relatedTarget)) return;
    entry.focused = false;
    if (!entry.hovered) arm(entry, TOAST_REARM_MS);
  });
  close.addEventListener('click', (e) => {
    e.stopPropagation();
    closeByButton(entry);
  });
  return entry;
}

/**
 * Shows a toast. Tones: "calm", "amber", "danger". Toasts that share a key
 * (option `key`, else one derived from the message) replace each other.
 * @param {unknown} message
 * @param {string} [tone]
 * @param {{key?: string}} [options]
 */
export function showToast(message, tone = 'calm', options = {}) {
  try {
    const stack = byId('toast-stack');
    const text = String(message ?? '').trim();
    if (!stack || !text) return;
    const key = options && options.key ? options.key : toastGroupKey(text);
    const existing = registry.get(key);
    if (existing && existing.el.isConnected) {
      setTone(existing, tone);
      if (existing.message === text) existing.repeat += 1;
      else {
        existing.message = text;
        existing.body.textContent = text;
        existing.repeat = 1;
      }
      showCount(existing);
      existing.el.classList.remove('toast-bump');
      void existing.el.offsetWidth;
      existing.el.classList.add('toast-bump');
      setTimeout(() => existing.el.classList.remove('toast-bump'), TOAST_BUMP_MS);
      arm(existing, TOAST_DISMISS_MS);
      announce(existing.repeat >= 2 ? `${text} (${existing.repeat})` : text);
      return;
    }
    if (existing) registry.delete(key);
    let visible = Array.from(stack.querySelectorAll('.toast'));
    while (visible.length >= MAX_VISIBLE_TOASTS) {
      const oldest = /** @type {HTMLElement} */ (visible[0]);
      const entry = registry.get(oldest.dataset.toastKey ?? '');
      if (entry && entry.el === oldest) removeNow(entry);
      else oldest.remove();
      visible = Array.from(stack.querySelectorAll('.toast'));
    }
    const entry = createToast(key, text, tone);
    registry.set(key, entry);
    stack.append(entry.el);
    arm(entry, TOAST_DISMISS_MS);
    announce(text);
  } catch (err) {
    console.error('toast failed', err);
  }
}
