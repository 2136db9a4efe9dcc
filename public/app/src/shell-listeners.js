// @ts-check
// The window-level triggers the foundation needs: the system colour scheme
// for a "system" theme, and focus, coming online and becoming visible for the
// live channel. The full shell binding replaces this as a whole.
import { state } from './state.js';
import { applyTheme } from './appearance.js';
import { ensureWsConnected } from './live.js';

let bound = false;

export function bindBaseShellListeners() {
  if (bound) return;
  bound = true;
  try {
    const query = matchMedia('(prefers-color-scheme: dark)');
    query.addEventListener('change', () => {
      if (state.themePref === 'system') applyTheme('system', false);
    });
  } catch {
    /* no media queries: the theme stays as resolved */
  }
  window.addEventListener('focus', () => ensureWsConnected());
  window.addEventListener('online', () => ensureWsConnected());
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') ensureWsConnected();
  });
}
