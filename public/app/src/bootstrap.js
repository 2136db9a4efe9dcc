// @ts-check
// Start-up: reads the page address, binds the shell, applies the look, runs
// the first load and opens the live channel.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { showToast } from './toast.js';
import { loadAllData } from './data.js';
import { connectWS } from './live.js';
import { syncNativeWindowTheme, updateThemeButtons, updateVariantButtons } from './appearance.js';

/** Address keys read once at start and then removed from the address. */
const START_KEYS = ['view', 'verified', 'invite_accepted'];
/** Delay of the toasts that confirm an address key. */
const START_TOAST_DELAY_MS = 350;

/**
 * What the page address asks of the start.
 * @param {string} href
 * @returns {{view: string | null, verified: boolean, inviteAccepted: boolean, cleanedUrl: string | null}}
 *   cleanedUrl is the path, query and fragment without the start keys, or
 *   null when the address holds none of them
 */
export function parseStartAddress(href) {
  const url = new URL(href);
  const p = url.searchParams;
  let view = null;
  const path = url.pathname;
  if (p.get('view') === 'account') view = 'account';
  if (p.get('view') === 'admin' || path === '/admin' || path.startsWith('/admin/')) view = 'admin';
  const verified = p.get('verified') === '1';
  const inviteAccepted = p.get('invite_accepted') === '1';
  let cleanedUrl = null;
  if (START_KEYS.some((k) => p.has(k))) {
    for (const k of START_KEYS) p.delete(k);
    const query = p.toString();
    cleanedUrl = `${path}${query ? `?${query}` : ''}${url.hash}`;
  }
  return { view, verified, inviteAccepted, cleanedUrl };
}

function readStartAddress() {
  try {
    const start = parseStartAddress(location.href);
    if (start.view) state.view = start.view;
    if (start.cleanedUrl !== null) history.replaceState(history.state, '', start.cleanedUrl);
    if (start.verified) setTimeout(() => showToast('Email address verified', 'calm', { key: 'verify-email' }), START_TOAST_DELAY_MS);
    if (start.inviteAccepted) setTimeout(() => showToast('Joined workspace!', 'calm', { key: 'team' }), START_TOAST_DELAY_MS);
  } catch {
    /* a strange address changes nothing */
  }
}

async function afterFirstLoad() {
  if (state.view === 'account') await hooks.fetchTeamData({ force: true });
  else if (state.view === 'admin') {
    if (state.auth && state.auth.user && state.auth.user.is_admin) await hooks.fetchAdminTabData({ force: true });
    else hooks.navigate('overview');
  }
  hooks.maybeOpenWelcomeModal();
}

let started = false;

export function bootstrap() {
  if (started) return;
  started = true;
  readStartAddress();
  hooks.bindShellListeners();
  hooks.setSidebarCollapsed(state.sidebarCollapsed);
  updateThemeButtons();
  updateVariantButtons();
  syncNativeWindowTheme();
  loadAllData()
    .then(afterFirstLoad)
    .catch((err) => console.error('first load failed', err));
  connectWS();
}
