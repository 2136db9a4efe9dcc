// @ts-check
// The two dialogs that change or remove one managed device: the edit dialog
// (name, site, web-admin link and label, kiosk address, icon) and the
// remove-agent choice, which fills the confirmation dialog's frame itself.
import { state } from './state.js';
import { hooks, provide } from './hooks.js';
import { api, pathId } from './api.js';
import { html, markupText, raw } from './html.js';
import { ICONS } from './icons.js';
import { all, byId } from './dom.js';
import { formatError, isPlainObject } from './text.js';
import { showToast } from './toast.js';
import { DEVICE_ICON_CATALOG, canonicalIconId, isDesktopDurudadazRelay } from './devices.js';
import { copyBox } from './render-helpers.js';
import { adoptDeviceReply } from './devices-view.js';
import { closeModal, openModal } from './dialogs.js';
import { setConfirmCallback } from './confirm.js';
import { CLICK_STEPS, registerClickStep } from './clicks.js';
import { registerChangeStep, registerSubmitStep } from './delegation.js';
import { renderMain } from './router.js';

/** @typedef {import('./state.js').Rec} Rec */

const EDIT_ID = 'edit-device-modal';
const CONFIRM_ID = 'confirm-modal';
/** Longest device name the form takes. */
const NAME_MAX = 80;
/** Longest admin button label kept. */
export const ADMIN_LABEL_MAX = 32;
/** Wait before the name field takes focus, so the dialog is on screen first. */
const NAME_FOCUS_MS = 30;
const WEB_ADDRESS = /^https?:\/\//i;

/** @param {Rec} d */
function nameOf(d) {
  return String(d.name || d.addr || 'Device');
}

/** @param {unknown} id */
function loadedDevice(id) {
  return state.devices.find((d) => String(d.id) === String(id)) ?? null;
}

/** @param {Rec} d */
function isAgentHost(d) {
  return d.mode === 'agent' && !isDesktopDurudadazRelay(d);
}

// ---- edit dialog -------------------------------------------------------------

/** The edit dialog's body for `editDeviceId`. */
export function renderEditDeviceModal() {
  const body = byId('edit-device-modal-body');
  const d = loadedDevice(state.editDeviceId);
  if (!body || !d) return;
  const rules = isPlainObject(d.watchdog_rules) ? d.watchdog_rules : {};
  const sites = state.sites.length ? state.sites : [{ id: d.site_id || 'home', name: d.site_id || 'Home' }];
  const tiles = DEVICE_ICON_CATALOG.map((entry) => {
    const on = entry.id === state.editIconType;
    return html`<button type="button" class="icon-picker-tile${on ? ' active' : ''}" role="radio" aria-checked="${on ? 'true' : 'false'}" data-pick-icon="${entry.id}"><span class="icon-picker-tile-svg" aria-hidden="true">${raw(ICONS[entry.icon] ?? ICONS.device)}</span>${entry.label}</button>`;
  });
  const markup = html`<form id="edit-device-form" class="edit-device-form">
<div class="form-grid-2">
<label class="field"><span class="field-label">Device Name</span><input id="edit-dev-name" class="input" name="name" required maxlength="${NAME_MAX}" placeholder="e.g. Hallway Nightlight Plug" value="${d.name ?? ''}"></label>
<label class="field"><span class="field-label">Site</span><select id="edit-dev-site" class="select" name="site_id">${sites.map((s) => html`<option value="${s.id}"${String(s.id) === String(d.site_id) ? html` selected` : ''}>${s.name ?? s.id}</option>`)}</select></label>
</div>
<div class="form-grid-2">
<label class="field"><span class="field-label">Web Admin URL <span class="field-optional">(Optional)</span></span><input id="edit-dev-admin-url" class="input" name="admin_url" type="url" autocomplete="off" autocorrect="off" autocapitalize="off" spellcheck="false" placeholder="http://192.168.45.10/" value="${d.admin_url ?? ''}" aria-describedby="edit-dev-admin-help"></label>
<label class="field"><span class="field-label">Admin Button Label <span class="field-optional">(Optional)</span></span><input id="edit-dev-admin-label" class="input" name="admin_label" maxlength="${ADMIN_LABEL_MAX}" placeholder="Open Admin (e.g. Homebridge)" value="${rules.admin_label ?? ''}"></label>
</div>
<p id="edit-dev-admin-help" class="field-hint">Adds a 1-click button on this device's toolbar to open its local web interface (Homebridge, Pi-hole, Synology DSM, or router UI).</p>
${isAgentHost(d) && html`<label class="field"><span class="field-label">Kiosk Display URL <span class="field-optional">(Optional · HDMI displays only)</span></span><input id="edit-dev-kiosk-url" class="input" name="kiosk_url" type="url" autocomplete="off" autocorrect="off" autocapitalize="off" spellcheck="false" placeholder="http://localhost:8080/menu-board" value="${d.kiosk_url ?? ''}"><span class="field-hint">Enables <strong>Reload Kiosk</strong> to open or refresh this URL in Chromium on an attached screen. Leave blank for headless servers.</span></label>`}
<div class="field"><span class="field-label" id="edit-dev-icon-label">Device Icon</span><div class="icon-picker-grid" role="radiogroup" aria-labelledby="edit-dev-icon-label">${tiles}</div></div>
<div class="modal-form-actions"><button type="button" class="btn btn-secondary" data-close-modal="${EDIT_ID}">Cancel</button><button type="submit" id="edit-dev-save-btn" class="btn btn-primary">Save Changes</button></div>
</form>`;
  body.innerHTML = markupText(markup);
}

/**
 * Opens the edit dialog for a device; a missing or sample device is left alone.
 * @param {Rec | null | undefined} device
 */
export function openEditDeviceModal(device) {
  if (!device || device.is_demo) return;
  state.editDeviceId = String(device.id);
  state.editIconType = canonicalIconId(device.device_type);
  renderEditDeviceModal();
  openModal(EDIT_ID, { focus: '#edit-dev-name', focusDelayMs: NAME_FOCUS_MS });
}

/** @param {string} id */
function pickIcon(id) {
  if (!DEVICE_ICON_CATALOG.some((e) => e.id === id)) return;
  state.editIconType = id;
  for (const tile of all(`#${EDIT_ID} [data-pick-icon]`)) {
    const on = tile.getAttribute('data-pick-icon') === id;
    tile.classList.toggle('active', on);
    tile.setAttribute('aria-checked', on ? 'true' : 'false');
  }
}

/** @param {string} id */
function fieldValue(id) {
  const el = byId(id);
  return el instanceof HTMLInputElement || el instanceof HTMLSelectElement ? el.value : null;
}

/**
 * Saves the edit form.
 * @param {HTMLFormElement} form
 */
export async function saveEditDevice(form) {
  const d = loadedDevice(state.editDeviceId);
  if (!d) return;
  const name = String(fieldValue('edit-dev-name') ?? '').trim();
  const site = fieldValue('edit-dev-site') || d.site_id;
  const adminUrl = String(fieldValue('edit-dev-admin-url') ?? '').trim();
  const adminLabel = String(fieldValue('edit-dev-admin-label') ?? '').trim().slice(0, ADMIN_LABEL_MAX);
  const kioskRaw = fieldValue('edit-dev-kiosk-url');
  const kioskUrl = kioskRaw === null ? null : kioskRaw.trim();
  if (!name) return;
  if (adminUrl && !WEB_ADDRESS.test(adminUrl)) {
    showToast('Web Admin URL must start with http:// or https://', 'danger');
    byId('edit-dev-admin-url')?.focus();
    return;
  }
  if (kioskUrl && !WEB_ADDRESS.test(kioskUrl)) {
    showToast('Kiosk Display URL must start with http:// or https://', 'danger');
    byId('edit-dev-kiosk-url')?.focus();
    return;
  }
  /** @type {Rec} */
  const body = {
    name,
    device_type: state.editIconType,
    site_id: site,
    admin_url: adminUrl,
    watchdog_rules: { ...(isPlainObject(d.watchdog_rules) ? d.watchdog_rules : {}), admin_label: adminLabel },
  };
  if (kioskUrl !== null) body.kiosk_url = kioskUrl;
  const save = form.querySelector('#edit-dev-save-btn');
  if (save instanceof HTMLButtonElement) save.disabled = true;
  try {
    const reply = await api(`/api/devices/${pathId(d.id)}`, { method: 'PATCH', body });
    const device = adoptDeviceReply(reply) ?? d;
    closeModal(EDIT_ID);
    showToast(`Saved changes to ${nameOf(device)}`, 'calm');
    hooks.renderChrome();
    renderMain();
  } catch (err) {
    showToast(`Could not update device: ${formatError(err)}`, 'danger');
  } finally {
    if (save instanceof HTMLButtonElement && save.isConnected) save.disabled = false;
  }
}

// ---- remove-agent dialog -----------------------------------------------------

/** Base address of the service for the manual uninstall command. */
function serviceBase() {
  const given = state.status && typeof state.status.server_url === 'string' ? state.status.server_url.trim() : '';
  const base = given || (typeof location !== 'undefined' ? location.origin : '');
  return base.replace(/\/+$/, '');
}

/** @param {string} mode */
function proceedLabel(mode) {
  return mode === 'uninstall' ? 'Uninstall & Remove' : 'Remove Device';
}

/** @returns {HTMLButtonElement | null} */
function proceedButton() {
  const el = byId('confirm-proceed-btn');
  return el instanceof HTMLButtonElement ? el : null;
}

function checkedMode() {
  const checked = document.querySelector(`#${CONFIRM_ID} input[name="delete-agent-mode"]:checked`);
  return checked instanceof HTMLInputElement && checked.value === 'uninstall' ? 'uninstall' : 'fleet-only';
}

/**
 * @param {string} label
 * @param {boolean} [busy]
 */
function setProceed(label, busy = false) {
  const btn = proceedButton();
  if (!btn) return;
  btn.className = 'btn btn-danger';
  btn.textContent = label;
  btn.disabled = busy;
}

/**
 * Offers to uninstall a managed agent before removing it, or to remove it
 * from the fleet only.
 * @param {Rec} device
 * @param {{defaultMode?: 'uninstall' | 'fleet-only'}} [opts]
 */
export function openDeleteAgentModal(device, { defaultMode = 'uninstall' } = {}) {
  const online = String(device.status ?? '').toLowerCase() !== 'offline';
  const mode = online && defaultMode === 'uninstall' ? 'uninstall' : 'fleet-only';
  const name = nameOf(device);
  const command = `curl -fsSL ${serviceBase()}/uninstall.sh | sh`;
  const title = byId('confirm-modal-title');
  if (title) title.textContent = `Remove ${name}?`;
  const body = byId('confirm-modal-body');
  if (body) {
    body.innerHTML = markupText(html`<p>Choose whether to uninstall the corvantis agent from <strong>${name}</strong> before removing it from your fleet.</p>
<div class="delete-choice-list" role="radiogroup" aria-label="Removal">
<label class="delete-choice-card${online ? '' : ' is-disabled'}"><input type="radio" name="delete-agent-mode" value="uninstall"${mode === 'uninstall' ? html` checked` : ''}${online ? '' : html` disabled`}><span><span class="delete-choice-title">Uninstall from device &amp; remove from fleet</span><span class="delete-choice-copy">${online ? 'Stops and removes the agent & service on the device, verifies uninstall succeeded, then deletes it from your fleet.' : 'Device is currently offline — remote uninstall requires an online connection.'}</span></span></label>
<label class="delete-choice-card"><input type="radio" name="delete-agent-mode" value="fleet-only"${mode === 'fleet-only' ? html` checked` : ''}><span><span class="delete-choice-title">Remove from fleet only (revoke credential)</span><span class="delete-choice-copy">Immediately revokes this device's credential so it cannot reconnect. You can run the command below on the device anytime to clean up local files.</span></span></label>
</div>
<div id="delete-agent-error" class="delete-agent-error" role="alert" hidden></div>
<div class="field"><span class="field-label">Manual Uninstall Command</span>${copyBox(command)}</div>`);
  }
  setProceed(proceedLabel(mode));
  setConfirmCallback(() => runRemoval(device));
  openModal(CONFIRM_ID);
}

/**
 * The removal the user chose; an unverified uninstall keeps the device and
 * offers the retry, the manual command and the fleet-only path.
 * @param {Rec} device
 */
async function runRemoval(device) {
  const name = nameOf(device);
  if (checkedMode() === 'fleet-only') {
    await api(`/api/devices/${pathId(device.id)}`, { method: 'DELETE' });
    dropDevice(device.id);
    showToast(`Removed ${name} & revoked credential`, 'calm');
    hooks.navigate('devices');
    return;
  }
  // The proceed step hid the dialog; it stays on screen while the device confirms.
  const errorBox = byId('delete-agent-error');
  if (errorBox) errorBox.hidden = true;
  setProceed('Verifying uninstall…', true);
  openModal(CONFIRM_ID);
  let message = '';
  try {
    const reply = await api(`/api/devices/${pathId(device.id)}/uninstall`, { method: 'POST' });
    if (isPlainObject(reply) && reply.ok === true && reply.verified === true) {
      dropDevice(device.id);
      closeModal(CONFIRM_ID);
      showToast(`Uninstalled & removed ${name}`, 'calm');
      hooks.navigate('devices');
      return;
    }
    message = formatError(isPlainObject(reply) ? reply.error : '', 'Could not confirm uninstall on device.');
  } catch (err) {
    message = formatError(err, 'Remote uninstall failed.');
  }
  if (errorBox) {
    errorBox.textContent = `${message} ${name} was NOT deleted — retry, copy the manual command below, or choose "Remove from fleet only".`;
    errorBox.hidden = false;
  }
  setProceed('Retry Uninstall & Remove');
  openModal(CONFIRM_ID);
  setConfirmCallback(() => runRemoval(device));
}

/** @param {unknown} id */
function dropDevice(id) {
  state.devices = state.devices.filter((d) => String(d.id) !== String(id));
  hooks.disposeInteractiveTerminal(id);
  hooks.renderChrome();
}

// ---- delegated handlers --------------------------------------------------------

/** @type {import('./clicks.js').ClickStep} */
function pickIconStep(_event, target) {
  const id = target ? target.getAttribute('data-pick-icon') : null;
  if (id === null) return false;
  pickIcon(id);
  return true;
}

/** @type {import('./delegation.js').SubmitStep} */
function editSubmitStep(_event, form) {
  if (form.id !== 'edit-device-form') return false;
  void saveEditDevice(form);
  return true;
}

/** @type {import('./delegation.js').FieldStep} */
function deleteModeStep(_event, field) {
  if (!(field instanceof HTMLInputElement) || field.name !== 'delete-agent-mode') return false;
  const btn = proceedButton();
  if (btn && !btn.disabled) btn.textContent = proceedLabel(checkedMode());
  return true;
}

let installed = false;

/** Registers the dialogs' handlers once. */
export function installDeviceDialogs() {
  if (installed) return;
  installed = true;
  provide({ openEditDeviceModal, openDeleteAgentModal });
  registerClickStep(CLICK_STEPS.pickIcon, pickIconStep);
  registerSubmitStep(10, editSubmitStep);
  registerChangeStep(21, deleteModeStep);
}
