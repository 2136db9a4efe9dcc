// @ts-check
// The confirmation dialog: a title, a message, a confirm button and the work
// to run when it is pressed. One confirmation is pending at a time; a new one
// replaces the old. A failure of the work ends in a danger toast.
import { byId } from './dom.js';
import { closeModal, onModalClose, openModal } from './dialogs.js';
import { CLICK_STEPS, registerClickStep } from './clicks.js';
import { showToast } from './toast.js';
import { formatError } from './text.js';
import { provide } from './hooks.js';

/** @type {(() => Promise<void> | void) | null} */
let pending = null;
let installed = false;

function install() {
  if (installed) return;
  installed = true;
  provide({ clearConfirmCallback: () => (pending = null) });
  onModalClose('confirm-modal', () => (pending = null));
  registerClickStep(CLICK_STEPS.closeModal, (_event, target) => {
    if (!target) return false;
    if (target.id === 'confirm-cancel-btn') {
      closeModal('confirm-modal');
      return true;
    }
    if (target.id !== 'confirm-proceed-btn') return false;
    const work = pending;
    pending = null;
    closeModal('confirm-modal');
    if (work) {
      Promise.resolve()
        .then(work)
        .catch((err) => showToast(formatError(err, 'Action failed'), 'danger'));
    }
    return true;
  });
}

/**
 * Opens the confirmation dialog.
 * @param {{title: string, message: string, confirmLabel?: string, danger?: boolean, onConfirm: () => Promise<void> | void}} opts
 */
export function askConfirmation({ title, message, confirmLabel = 'Confirm', danger = false, onConfirm }) {
  install();
  const titleEl = byId('confirm-modal-title');
  const body = byId('confirm-modal-body');
  const proceed = byId('confirm-proceed-btn');
  if (!titleEl || !body || !proceed) return;
  titleEl.textContent = title;
  titleEl.classList.toggle('modal-title-danger', danger);
  body.textContent = message;
  proceed.textContent = confirmLabel;
  proceed.className = `btn ${danger ? 'btn-danger' : 'btn-primary'}`;
  pending = onConfirm;
  openModal('confirm-modal', { focus: '#confirm-cancel-btn' });
}
