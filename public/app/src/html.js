// @ts-check
// The one way views build markup. `html` is a tagged template: every value
// placed into it is escaped, unless it is markup this page built itself
// (another `html` result, or text passed through `raw`). Lists are joined,
// and null, undefined and false leave nothing, so conditional pieces read
// as `${cond && html`...`}`.
import { esc } from './text.js';

/** Markup built by the page itself; its text is placed as it stands. */
export class Markup {
  /** @param {string} text */
  constructor(text) {
    /** @readonly */
    this.text = text;
  }

  toString() {
    return this.text;
  }
}

/**
 * One interpolated value as markup text.
 * @param {unknown} value
 * @returns {string}
 */
function piece(value) {
  if (value instanceof Markup) return value.text;
  if (value === null || value === undefined || value === false) return '';
  if (Array.isArray(value)) return value.map(piece).join('');
  return esc(value);
}

/**
 * Builds markup; interpolations are escaped unless they are `Markup`.
 * @param {TemplateStringsArray} strings
 * @param {...unknown} values
 * @returns {Markup}
 */
export function html(strings, ...values) {
  let out = strings[0];
  for (let i = 0; i < values.length; i += 1) out += piece(values[i]) + strings[i + 1];
  return new Markup(out);
}

/**
 * Marks text as markup the page built itself (an icon from the built-in
 * set, a fragment of the page's own). Never for outside values.
 * @param {string} text
 * @returns {Markup}
 */
export function raw(text) {
  return new Markup(String(text));
}

/**
 * Joins pieces of markup with a separator (escaped unless it is markup).
 * @param {Iterable<unknown>} items
 * @param {unknown} [separator]
 * @returns {Markup}
 */
export function joinMarkup(items, separator = '') {
  const sep = piece(separator);
  return new Markup(Array.from(items, piece).join(sep));
}

/**
 * The text of markup, for places that take a string (`innerHTML`).
 * Plain strings pass through escaped, so outside text can never become markup.
 * @param {unknown} value
 * @returns {string}
 */
export function markupText(value) {
  return piece(value);
}
