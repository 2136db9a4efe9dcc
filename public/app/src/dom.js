// @ts-check
// Small DOM lookups that tolerate a missing document.

/**
 * @param {string} id
 * @returns {HTMLElement | null}
 */
export function byId(id) {
  return typeof document !== 'undefined' ? document.getElementById(id) : null;
}

/**
 * @param {string} selector
 * @param {ParentNode} [root]
 * @returns {HTMLElement[]}
 */
export function all(selector, root) {
  const base = root ?? (typeof document !== 'undefined' ? document : null);
  return base ? /** @type {HTMLElement[]} */ (Array.from(base.querySelectorAll(selector))) : [];
}
