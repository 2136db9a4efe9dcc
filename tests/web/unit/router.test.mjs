import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { FakeElement, installFakeDom } from './fake-dom.mjs';
import { html } from '../../../public/app/src/html.js';

let dom;
before(() => {
  dom = installFakeDom(['main-content', 'main-scroll']);
});
after(() => dom.restore());

test('a redraw puts back the remembered open flags of disclosures, and the toggles it causes are not remembered', async () => {
  const { registerView, renderFirstLoad, renderMain } = await import('../../../public/app/src/router.js');
  const { dispatchToggle, installDelegation } = await import('../../../public/app/src/delegation.js');
  const { state } = await import('../../../public/app/src/state.js');
  installDelegation();
  globalThis.HTMLDetailsElement = class extends FakeElement {};
  /** A details element whose flag change fires its toggle at once, as the router sees it. */
  const details = (id, open) => {
    const d = new globalThis.HTMLDetailsElement();
    d.setAttribute('data-disclosure-id', id);
    let value = open;
    Object.defineProperty(d, 'open', {
      get: () => value,
      set: (v) => {
        value = v;
        dispatchToggle(/** @type {any} */ ({ target: d }));
      },
    });
    return d;
  };
  const drawn = [details('relays', false), details('logs', true), details('never-touched', false)];
  globalThis.document.querySelectorAll = (sel) => (sel === 'details[data-disclosure-id]' ? drawn : []);
  registerView('overview', () => html`<div class="page-container" data-view="overview"></div>`);
  state.view = 'overview';
  state.disclosureStates = { relays: true, logs: false };

  renderFirstLoad();
  assert.equal(dom.el('main-content').innerHTML, '<div class="page-container" data-view="overview"></div>');
  assert.deepEqual(drawn.map((d) => d.open), [true, false, false]);
  assert.deepEqual(state.disclosureStates, { relays: true, logs: false }, 'the restore recorded nothing');
  assert.equal(state._restoringDisclosures, false);

  // A user's toggle outside a redraw is remembered.
  drawn[2].open = true;
  assert.equal(state.disclosureStates['never-touched'], true);
  renderMain();
  assert.equal(drawn[2].open, true);
});
