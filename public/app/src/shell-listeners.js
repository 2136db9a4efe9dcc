// @ts-check
// The shell's own listeners, bound once at start-up by `bindShellListeners`:
// an ordered list of bindings (rail tooltip, shell controls, host status,
// viewport changes, colour scheme, window triggers, confirmation buttons,
// scroll guards, dialogs). The base window triggers are two of its steps;
// the areas of the chrome add theirs with `registerShellBinding`.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { applyTheme } from './appearance.js';
import { ensureWsConnected } from './live.js';
import { isDesktopAppRuntime } from './bridge.js';
import { byId } from './dom.js';
import { bindDialogs } from './dialogs.js';
import { bindOverlayScrollGuard } from './scroll-guard.js';
import { syncCliCopyScrollers, syncTabsBars } from './markup-sync.js';

/** Step numbers of the shell binding, in the order they are bound. */
export const SHELL_STEPS = Object.freeze({
  railTooltip: 1,
  shellControls: 2,
  hostStatus: 3,
  viewport: 4,
  colorScheme: 5,
  windowTriggers: 6,
  confirm: 7,
  scrollGuards: 8,
  dialogs: 9,
});

/** Quiet time in milliseconds after the last viewport change before boxes are re-measured. */
const VIEWPORT_SETTLE_MS = 120;

/** @type {Array<{order: number, seq: number, bind: () => void}>} */
const bindings = [];

/**
 * Adds a binding at one of `SHELL_STEPS`; bindings of one step run in the
 * order they were added. Registered after the shell was bound, it binds at once.
 * @param {number} order
 * @param {() => void} bind
 */
export function registerShellBinding(order, bind) {
  if (shellBound) {
    bind();
    return;
  }
  bindings.push({ order, seq: bindings.length, bind });
  bindings.sort((a, b) => a.order - b.order || a.seq - b.seq);
}

function bindColorScheme() {
  try {
    const query = matchMedia('(prefers-color-scheme: dark)');
    query.addEventListener('change', () => {
      if (state.themePref === 'system') applyTheme('system', false);
    });
  } catch {
    /* no media queries: the theme stays as resolved */
  }
}

/** Coming back: the live channel and the enrolment poll; on focus the desktop side is re-read too. */
function bindWindowTriggers() {
  const comeBack = () => {
    ensureWsConnected();
    hooks.pollWizardEnrollment();
  };
  window.addEventListener('focus', () => {
    comeBack();
    if (isDesktopAppRuntime()) {
      void hooks.refreshDesktopRelayStatus().catch(() => {});
      void hooks.refreshDesktopPermissions({ autoPrompt: false }).catch(() => {});
    }
  });
  window.addEventListener('online', comeBack);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') comeBack();
  });
}

function bindViewport() {
  /** @type {ReturnType<typeof setTimeout> | null} */
  let settle = null;
  const onChange = () => {
    hooks.onViewportChange();
    if (settle) clearTimeout(settle);
    settle = setTimeout(() => {
      settle = null;
      syncCliCopyScrollers();
      syncTabsBars();
    }, VIEWPORT_SETTLE_MS);
  };
  window.addEventListener('resize', onChange);
  window.addEventListener('orientationchange', onChange);
}

function bindScrollGuards() {
  bindOverlayScrollGuard(byId('sidebar'), { includeSelf: true, blockHorizontal: true });
  bindOverlayScrollGuard(byId('sidebar-backdrop'));
}

let baseRegistered = false;

function registerBase() {
  if (baseRegistered) return;
  baseRegistered = true;
  registerShellBinding(SHELL_STEPS.viewport, bindViewport);
  registerShellBinding(SHELL_STEPS.colorScheme, bindColorScheme);
  registerShellBinding(SHELL_STEPS.windowTriggers, bindWindowTriggers);
  registerShellBinding(SHELL_STEPS.scrollGuards, bindScrollGuards);
  registerShellBinding(SHELL_STEPS.dialogs, bindDialogs);
}

let shellBound = false;

/** Binds the shell controls and window triggers once; the bootstrap calls it. */
export function bindShellListeners() {
  if (shellBound) return;
  registerBase();
  shellBound = true;
  for (const { bind } of bindings) {
    try {
      bind();
    } catch (err) {
      console.error('shell binding failed', err);
    }
  }
}
