// @ts-check
// The quick-start guide that greets a new user, and the sample fleet switch
// it shares with the settings: four read-only example devices the server
// adds to the workspace while its `demo_mode` setting is on.
import { state } from './state.js';
import { hooks, isProvided, provide } from './hooks.js';
import { api } from './api.js';
import { html, markupText } from './html.js';
import { byId } from './dom.js';
import { KEYS, storageGet, storageSet } from './storage.js';
import { canScanLocalNetwork } from './env.js';
import { isDesktopDurudadazRelay } from './devices.js';
import { MODAL_IDS, closeModal, isModalOpen, onModalClose, openModal } from './dialogs.js';
import { registerActions } from './clicks.js';
import { registerChangeStep } from './delegation.js';

const WELCOME_ID = 'welcome-modal';

/** Whether the sample fleet is on, by the workspace setting or the status reply. */
export function isSampleFleetOn() {
  return String(state.settings.demo_mode ?? '') === 'true' || Boolean(state.status && state.status.demo_mode === true);
}

/** The guide's body. */
export function renderWelcomeModalBody() {
  const scanCopy = canScanLocalNetwork()
    ? 'Scan your LAN to discover Apple TVs, routers, NAS boxes, and smart-home gear without installing an agent.'
    : 'Install the Mac/Windows Desktop App or enable Zorerov Idovi on a Pi to scan your LAN for Apple TVs, routers, and NAS boxes.';
  const sampleOn = isSampleFleetOn();
  const canAdd = isProvided('openAddDeviceModal');
  return html`<div class="welcome-paths-grid">
<div class="welcome-path-card"><div><div class="welcome-path-title"><span class="welcome-step-badge">1</span>Enroll a device (60 sec)</div><p class="welcome-path-copy">Paste one command on a Raspberry Pi, Mac, or Linux machine for live metrics, browser shell, Quillview, and auto-heal.</p></div>${canAdd && html`<button type="button" class="btn btn-secondary btn-sm" data-action="welcome-add-device">Open Add Device →</button>`}</div>
<div class="welcome-path-card"><div><div class="welcome-path-title"><span class="welcome-step-badge">2</span>Scan your local network</div><p class="welcome-path-copy">${scanCopy}</p></div><button type="button" class="btn btn-secondary btn-sm" data-action="welcome-discover">Go to Discover →</button></div>
</div>
<div class="welcome-sample-card"><div><div class="welcome-sample-title">Just looking around? Try Sample Fleet${sampleOn && html`<span class="pill pill-amber">Preview On</span>`}</div><p class="welcome-path-copy">Adds 4 read-only example devices so you can see how corvantis works before connecting hardware. Turn off anytime</p></div><label class="switch" title="Toggle Sample Fleet preview"><input type="checkbox" id="welcome-sample-toggle" aria-label="Toggle Sample Fleet preview"${sampleOn ? html` checked` : ''}><span class="switch-track"></span></label></div>
<div class="welcome-footer-row"><span class="welcome-footer-hint">Reopen anytime from the ? button in the bottom-left sidebar.</span><button type="button" class="btn btn-primary" data-close-modal="welcome-modal">Get started</button></div>`;
}

function fillWelcomeBody() {
  const body = byId('welcome-modal-body');
  if (body) body.innerHTML = markupText(renderWelcomeModalBody());
}

/**
 * Redraws the open guide, whose body follows the sample fleet setting
 * wherever it was changed (the guide, Settings, the palette, another tab);
 * the control that had focus gets it back.
 */
export function redrawWelcomeModal() {
  if (!isModalOpen(WELCOME_ID)) return;
  const body = byId('welcome-modal-body');
  const active = typeof document !== 'undefined' ? document.activeElement : null;
  const focusedId = active && body && body.contains(active) ? active.id : '';
  fillWelcomeBody();
  const again = focusedId ? byId(focusedId) : null;
  if (again instanceof HTMLElement) again.focus({ preventScroll: true });
}

export function openWelcomeModal() {
  fillWelcomeBody();
  openModal(WELCOME_ID);
}

/** Remembers that the guide was closed, in this browser and for the account. */
export function markWelcomeDismissed() {
  storageSet(KEYS.welcomeDismissed, '1');
  if (String(state.settings.welcome_dismissed ?? '') !== 'true') {
    api('/api/settings', { method: 'PATCH', body: { welcome_dismissed: true } }).catch(() => {});
  }
  state.settings.welcome_dismissed = 'true';
}

/** A device the user added: neither a sample nor the desktop companion's own relay. */
function hasRealDevice() {
  return state.devices.some((d) => !d.is_demo && !isDesktopDurudadazRelay(d));
}

/** Opens the guide once after the first load, for a user who has nothing yet and never closed it. */
export function maybeOpenWelcomeModal() {
  if (state.welcomeChecked) return;
  state.welcomeChecked = true;
  if (String(state.settings.welcome_dismissed ?? '') === 'true') return;
  if (storageGet(KEYS.welcomeDismissed) === '1') return;
  if (state.view === 'account' || state.view === 'admin') return;
  if (hasRealDevice()) return;
  if (MODAL_IDS.some((id) => id !== WELCOME_ID && isModalOpen(id))) return;
  openWelcomeModal();
}

/** @type {import('./delegation.js').FieldStep} */
function sampleToggleStep(_event, field) {
  if (field.id !== 'welcome-sample-toggle' || !(field instanceof HTMLInputElement)) return false;
  void hooks.setDemoMode(field.checked); // the settings' one switch, which redraws the guide
  return true;
}

let installed = false;

/** Registers the guide's handlers once. */
export function installWelcome() {
  if (installed) return;
  installed = true;
  provide({ maybeOpenWelcomeModal, openWelcomeModal, redrawWelcomeModal });
  onModalClose(WELCOME_ID, (wasOpen) => {
    if (wasOpen) markWelcomeDismissed();
  });
  registerActions({
    'open-welcome-modal': () => openWelcomeModal(),
    'welcome-add-device': () => {
      closeModal(WELCOME_ID);
      hooks.openAddDeviceModal('agent');
    },
    'welcome-discover': () => {
      closeModal(WELCOME_ID);
      hooks.navigate('discover');
    },
    'enable-demo': () => void hooks.setDemoMode(true),
    'disable-demo': () => void hooks.setDemoMode(false),
  });
  registerChangeStep(20, sampleToggleStep);
}
