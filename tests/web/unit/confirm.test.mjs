import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { installFakeDom } from './fake-dom.mjs';

const IDS = ['confirm-modal', 'confirm-modal-title', 'confirm-modal-body', 'confirm-cancel-btn', 'confirm-proceed-btn', 'modal-macos-drag'];
let dom;
let mod;

before(async () => {
  dom = installFakeDom(IDS);
  dom.el('confirm-modal').hidden = true;
  mod = await import('../../../public/app/src/confirm.js');
  const { bindShellListeners } = await import('../../../public/app/src/shell-listeners.js');
  mod.installConfirm();
  // Only the confirmation buttons matter here; the other shell bindings find no elements.
  globalThis.window = { addEventListener() {} };
  globalThis.matchMedia = () => ({ matches: false, addEventListener() {} });
  bindShellListeners();
});

after(() => {
  dom.restore();
  delete globalThis.window;
  delete globalThis.matchMedia;
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('confirmation dialog', () => {
  test('shows the title, the message and the exact commands as text, and an enabled proceed button', () => {
    dom.el('confirm-proceed-btn').disabled = true;
    mod.openConfirm({ title: 'Remove <NAS>', message: 'Really <b>remove</b>?', commands: ['rm -rf "/var/lib/agent"', 'systemctl stop agent && echo <done>'], confirmLabel: 'Remove', danger: true, onConfirm: () => {} });
    assert.equal(dom.el('confirm-modal-title').textContent, 'Remove <NAS>');
    assert.equal(
      dom.el('confirm-modal-body').innerHTML,
      '<p>Really &lt;b&gt;remove&lt;/b&gt;?</p><div class="code-block-wrap"><div class="code-block-header"><span>Exact Commands</span></div><pre class="code-block-pre">rm -rf &quot;/var/lib/agent&quot;\nsystemctl stop agent &amp;&amp; echo &lt;done&gt;</pre></div>',
    );
    const proceed = dom.el('confirm-proceed-btn');
    assert.deepEqual([proceed.textContent, proceed.className, proceed.disabled], ['Remove', 'btn btn-danger', false]);
    assert.equal(dom.el('confirm-modal').hidden, false);
    assert.equal(dom.shell.hasAttribute('inert'), true, 'the page behind is inert');
    mod.openConfirm({ title: 't', message: 'm', onConfirm: () => {} });
    assert.deepEqual([proceed.textContent, proceed.className], ['Confirm', 'btn btn-primary']);
    assert.match(dom.el('confirm-modal-body').innerHTML, /^<p>m<\/p>$/, 'no command block without commands');
  });

  test('Cancel drops the work; proceed runs the latest work once and closes first', async () => {
    const runs = [];
    mod.openConfirm({ title: 't', message: 'm', onConfirm: () => runs.push('first') });
    dom.el('confirm-cancel-btn').click();
    assert.equal(dom.el('confirm-modal').hidden, true);
    dom.el('confirm-proceed-btn').click();
    await settle();
    assert.deepEqual(runs, [], 'nothing runs after a cancel');

    mod.openConfirm({ title: 't', message: 'm', onConfirm: () => runs.push('stale') });
    mod.openConfirm({ title: 't', message: 'm', onConfirm: () => runs.push(dom.el('confirm-modal').hidden ? 'closed-then-ran' : 'ran-while-open') });
    dom.el('confirm-proceed-btn').click();
    dom.el('confirm-proceed-btn').click();
    await settle();
    assert.deepEqual(runs, ['closed-then-ran'], 'the replaced work never runs, the kept one once');
  });

  test('work that fails is caught; the dialog keeps nothing of it', async () => {
    const failures = [];
    const onUnhandled = (err) => failures.push(err);
    process.on('unhandledRejection', onUnhandled);
    try {
      mod.openConfirm({ title: 't', message: 'm', onConfirm: async () => { throw new Error('Server refused'); } });
      dom.el('confirm-proceed-btn').click();
      await settle();
      await settle();
      assert.deepEqual(failures, []);
      mod.clearConfirmCallback();
      dom.el('confirm-proceed-btn').click();
      await settle();
      assert.deepEqual(failures, []);
    } finally {
      process.off('unhandledRejection', onUnhandled);
    }
  });
});
