// A few elements by id, enough for modules that set text, markup, classes,
// flags and click listeners on the page shell's fixed elements. Not a DOM:
// no parsing, no tree; `innerHTML` is kept as the string it was given.

class FakeClassList {
  constructor(el) {
    this.el = el;
  }
  get set() {
    return new Set(String(this.el.className).split(/\s+/).filter(Boolean));
  }
  contains(c) {
    return this.set.has(c);
  }
  add(...cs) {
    const s = this.set;
    for (const c of cs) s.add(c);
    this.el.className = [...s].join(' ');
  }
  remove(...cs) {
    const s = this.set;
    for (const c of cs) s.delete(c);
    this.el.className = [...s].join(' ');
  }
  toggle(c, on) {
    if (on ?? !this.contains(c)) this.add(c);
    else this.remove(c);
  }
}

export class FakeElement {
  constructor(id = '') {
    this.id = id;
    this.hidden = false;
    this.textContent = '';
    this.innerHTML = '';
    this.className = '';
    this.disabled = false;
    this.attrs = new Map();
    this.listeners = new Map();
    this.classList = new FakeClassList(this);
  }
  setAttribute(k, v) {
    this.attrs.set(k, String(v));
  }
  getAttribute(k) {
    return this.attrs.has(k) ? this.attrs.get(k) : null;
  }
  hasAttribute(k) {
    return this.attrs.has(k);
  }
  removeAttribute(k) {
    this.attrs.delete(k);
  }
  addEventListener(type, fn) {
    const list = this.listeners.get(type) ?? [];
    list.push(fn);
    this.listeners.set(type, list);
  }
  click() {
    for (const fn of this.listeners.get('click') ?? []) fn({ target: this, preventDefault() {}, stopPropagation() {} });
  }
  focus() {
    globalThis.document.activeElement = this;
  }
  blur() {
    if (globalThis.document.activeElement === this) globalThis.document.activeElement = globalThis.document.body;
  }
  querySelector() {
    return null;
  }
}

export class FakeButton extends FakeElement {}

/**
 * Installs a document holding the given ids (buttons for ids ending in
 * "-btn") and the globals the modules test with `instanceof`.
 * @param {string[]} ids
 * @returns {{el: (id: string) => FakeElement, restore: () => void}}
 */
export function installFakeDom(ids) {
  const saved = {};
  for (const k of ['document', 'HTMLElement', 'HTMLButtonElement', 'HTMLInputElement', 'HTMLDialogElement', 'MutationObserver', 'requestAnimationFrame']) saved[k] = globalThis[k];
  const els = new Map(ids.map((id) => [id, id.endsWith('-btn') ? new FakeButton(id) : new FakeElement(id)]));
  const shell = new FakeElement('');
  shell.className = 'app-shell';
  const body = new FakeElement('body');
  globalThis.HTMLElement = FakeElement;
  globalThis.HTMLButtonElement = FakeButton;
  globalThis.HTMLInputElement = class {};
  globalThis.HTMLDialogElement = class {};
  globalThis.requestAnimationFrame = (fn) => setTimeout(fn, 0);
  globalThis.document = {
    body,
    activeElement: body,
    getElementById: (id) => els.get(id) ?? null,
    querySelector: (sel) => (sel === '.app-shell' ? shell : null),
    querySelectorAll: () => [],
    addEventListener() {},
  };
  return {
    el: (id) => els.get(id),
    shell,
    restore() {
      for (const [k, v] of Object.entries(saved)) {
        if (v === undefined) delete globalThis[k];
        else globalThis[k] = v;
      }
    },
  };
}
