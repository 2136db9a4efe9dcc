// @ts-check
// The wait before the verification e-mail may be sent again.
import { state } from './state.js';
import { KEYS, storageSet } from './storage.js';
import { byId } from './dom.js';

const DEFAULT_COOLDOWN_SEC = 60;
const TICK_MS = 1000;

/** @type {ReturnType<typeof setInterval> | null} */
let ticker = null;

/**
 * Whole seconds left, rounded up, never below 0.
 * @param {number} [now]
 */
export function getVerifyCooldownRem(now = Date.now()) {
  return Math.max(0, Math.ceil((Number(state.verifyCooldownUntil) - now) / 1000));
}

function stopTicker() {
  if (ticker) clearInterval(ticker);
  ticker = null;
}

/**
 * Shows the wait on the resend button. The countdown ticks only while the
 * button is on the page and the wait lasts; every render of the account
 * view calls this again, which restarts it.
 */
export function syncVerifyCooldownUI() {
  const btn = /** @type {HTMLButtonElement | null} */ (byId('resend-verify-btn'));
  const rem = getVerifyCooldownRem();
  if (!btn || rem <= 0) stopTicker();
  if (!btn) return;
  if (rem > 0) {
    btn.disabled = true;
    btn.textContent = `Resend available in ${rem}s`;
    if (!ticker) ticker = setInterval(syncVerifyCooldownUI, TICK_MS);
    return;
  }
  btn.disabled = false;
  btn.textContent = 'Resend Verification Email';
}

/** @param {unknown} seconds */
export function startVerifyCooldown(seconds = DEFAULT_COOLDOWN_SEC) {
  const n = typeof seconds === 'number' && Number.isFinite(seconds) ? Math.floor(seconds) : DEFAULT_COOLDOWN_SEC;
  const duration = Math.max(1, n);
  state.verifyCooldownUntil = Date.now() + duration * 1000;
  storageSet(KEYS.verifyCooldownUntil, String(state.verifyCooldownUntil));
  syncVerifyCooldownUI();
}
