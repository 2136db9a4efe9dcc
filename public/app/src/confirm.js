// @ts-check
// The one confirmation dialog every destructive or far-reaching action goes
// through. It holds at most one pending piece of work; a new confirmation
// replaces an unanswered one, and the work runs only on proceed.
import { byId } from './dom.js';
import { html, markupText } from './html.js';
import { closeModal, openModal } from './dialogs.js';
import { showToast } from './toast.js';
import { formatError } from './text.js';
import { SHELL_STEPS, registerShellBinding } from './shell-listeners.js';

/** @typedef {() => unknown} ConfirmWork */

/** @type {ConfirmWork | null} */
let confirmCallback = null;

/**
 * Sets the work to run on proceed; the remove-agent dialog fills the same
 * dialog itself and hands its work over here.
 * @param {ConfirmWork | null} work
 */
export function setConfirmCallback(work) {
  confirmCallback = work;
}

/** Forgets the pending work (cancel, Escape). */
export function clearConfirmCallback() {
  confirmCallback = null;
}

/**
 * Asks before an action.
 * @param {{title: string, message: string, commands?: string[], confirmLabel?: string, danger?: boolean, onConfirm: ConfirmWork}} opts
 *   `commands` are shown exactly as they will run, as text
 */
export function openConfirm({ title, message, commands = [], confirmLabel = 'Confirm', danger = false, onConfirm }) {
  const titleEl = byId('confirm-modal-title');
  if (titleEl) titleEl.textContent = title;
  const body = byId('confirm-modal-body');
  if (body) {
    body.innerHTML = markupText(
      html`<p>${message}</p>${
        commands.length > 0
          ? html`<div class="code-block-wrap"><div class="code-block-header"><span>Exact Commands</span></div><pre class="code-block-pre">${commands.join('\n')}</pre></div>`
          : ''
      }`,
    );
  }
  const proceed = byId('confirm-proceed-btn');
  if (proceed instanceof HTMLButtonElement) {
    proceed.textContent = confirmLabel;
    proceed.className = `btn ${danger ? 'btn-danger' : 'btn-primary'}`;
    proceed.disabled = false;
  }
  confirmCallback = onConfirm;
  // Focus on Cancel: a stray Enter must not run a destructive action.
  openModal('confirm-modal', { focus: '#confirm-cancel-btn' });
}

async function proceed() {
  const work = confirmCallback;
  confirmCallback = null;
  closeModal('confirm-modal');
  if (!work) return;
  try {
    await work();
  } catch (err) {
    showToast(formatError(err, 'Action failed'), 'danger');
  }
}

function bindConfirmButtons() {
  byId('confirm-cancel-btn')?.addEventListener('click', () => {
    confirmCallback = null;
    closeModal('confirm-modal');
  });
  byId('confirm-proceed-btn')?.addEventListener('click', () => void proceed());
}

let installed = false;

export function installConfirm() {
  if (installed) return;
  installed = true;
  registerShellBinding(SHELL_STEPS.confirm, bindConfirmButtons);
}
