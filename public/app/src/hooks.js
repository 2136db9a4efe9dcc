// @ts-check
// Extension points that later areas of the client fill in (chrome, dialogs,
// scans, views...). Each starts as the quiet form the page can run with
// before its owner is loaded; owners replace entries through `provide`.

import { html } from './html.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {{siteFilter?: string, deviceId?: string, detailTab?: string, scrollTo?: string}} NavigateOptions */

const resolved = () => Promise.resolve();
const nothing = () => {};

export const hooks = {
  /** Redraws every dynamic piece of the chrome from the state. */
  renderChrome: /** @type {() => void} */ (nothing),
  /** Switches the current view. The base form sets the view and redraws; the chrome replaces it. */
  navigate: /** @type {(view: string, opts?: NavigateOptions) => void} */ (nothing),
  /** Applies and stores the rail state. */
  setSidebarCollapsed: /** @type {(collapsed: boolean) => void} */ (nothing),
  /** Binds the shell controls and window triggers once at start-up. */
  bindShellListeners: /** @type {() => void} */ (nothing),
  /** Closes every dialog at once. */
  closeAllModals: /** @type {() => void} */ (nothing),
  /** Refreshes the host status row of the rail. */
  updateHostStatusRow: /** @type {() => void} */ (nothing),
  /** Closes the host status popover; with `dismissHover` hovering does not reopen it until the pointer leaves. */
  closeHostStatusPopover: /** @type {(dismissHover?: boolean) => void} */ (nothing),
  /** Closes the compact drawer. */
  closeMobileSidebar: /** @type {() => void} */ (nothing),
  /** Closes the device detail's site menu and redraws. */
  closeSiteMenu: /** @type {() => void} */ (nothing),
  /** A viewport resize or orientation change: close what no longer fits, re-sync the rail. */
  onViewportChange: /** @type {() => void} */ (nothing),
  /** Opens the command palette. */
  openCmdk: /** @type {() => void} */ (nothing),
  /** Handles a key while the palette is open (arrows and Enter). */
  handleCmdkKey: /** @type {(event: KeyboardEvent) => void} */ (nothing),
  /** Forgets the pending confirmation's work (the dialog is closed by its caller). */
  clearConfirmCallback: /** @type {() => void} */ (nothing),
  /** Opens the add-device dialog on a tab. */
  openAddDeviceModal: /** @type {(tab?: string) => void} */ (nothing),
  /** Polls the add-device dialog's enrolment once. */
  pollWizardEnrollment: /** @type {() => void} */ (nothing),

  // Desktop relay, permissions, diagnostics and updates
  bindDesktopRelayEvents: /** @type {() => void} */ (nothing),
  refreshDesktopRelayStatus: /** @type {() => Promise<void>} */ (resolved),
  refreshDesktopPermissions: /** @type {(opts?: {autoPrompt?: boolean}) => Promise<unknown>} */ (resolved),
  openDesktopDiagnosticsModal: /** @type {() => void} */ (nothing),
  checkDurudadazUpdates: /** @type {(userInitiated?: boolean) => Promise<void>} */ (resolved),

  // Scans
  runNetworkScan: /** @type {(goToDiscover?: boolean, opts?: {silent?: boolean, scanAllSites?: boolean}) => Promise<void>} */ (resolved),
  scheduleAutoScan: /** @type {() => void} */ (nothing),
  maybeRunLoginAutoScan: /** @type {() => void} */ (nothing),
  /** The debounced silent scan that follows a change of network. */
  onNetworkChanged: /** @type {() => void} */ (nothing),

  // Device actions
  /** The one entry of every device action (it opens the confirmation that suits the action). */
  runDeviceAction: /** @type {(device: Rec, action: string) => Promise<void>} */ (resolved),

  // Discovered list and map
  getFilteredDiscovered: /** @type {() => Rec[]} */ (() => []),
  discKey: /** @type {(record: Rec) => string} */ (() => ''),
  bindMapPanHandlers: /** @type {() => void} */ (nothing),

  // Add-device wizard
  checkWizardEnrolledDevice: /** @type {(candidates: Rec[], opts?: {isExplicitEnroll?: boolean, authKind?: string, enrollTokenPrefix?: string}) => boolean} */ (
    () => false
  ),

  // Device detail: terminal and screen snapshot
  /** The body of the detail's terminal tab. */
  renderDetailTerminalTab: /** @type {(device: Rec) => import('./html.js').Markup} */ (() => html``),
  /** Whether a device has a live terminal session (the tab's dot). */
  hasLivePty: /** @type {(deviceId: string) => boolean} */ (() => false),
  /** The body of the detail's settings tab. */
  renderDetailSettingsTab: /** @type {(device: Rec) => import('./html.js').Markup} */ (() => html``),
  detachMountedTerminals: /** @type {() => void} */ (nothing),
  mountInteractiveTerminal: /** @type {(device: Rec) => void} */ (nothing),
  handlePtyWsMessage: /** @type {(msg: Rec) => void} */ (nothing),
  /** Ends and discards a device's terminal session (every session without an id). */
  disposeInteractiveTerminal: /** @type {(deviceId?: unknown) => void} */ (nothing),
  syncPeekLightbox: /** @type {() => void} */ (nothing),

  // Device detail data
  /** Loads a device's metrics for a range. */
  fetchDeviceMetrics: /** @type {(deviceId: string, range: string) => void} */ (nothing),

  // Account, operator console, welcome guide
  fetchTeamData: /** @type {(opts?: {force?: boolean}) => Promise<void>} */ (resolved),
  fetchAdminTabData: /** @type {(opts?: {tab?: string, force?: boolean}) => Promise<void>} */ (resolved),
  maybeOpenWelcomeModal: /** @type {() => void} */ (nothing),
  /** Opens the quick-start guide. */
  openWelcomeModal: /** @type {() => void} */ (nothing),
  /** Turns the sample fleet on or off. */
  setDemoMode: /** @type {(on: boolean) => Promise<void>} */ (resolved),
  /** Redraws the open quick-start guide from the state (nothing while it is closed). */
  redrawWelcomeModal: /** @type {() => void} */ (nothing),

  // Device actions
  /** Runs one device action that needs no confirmation (ping, wol, reload, peek...). */
  executeDeviceAction: /** @type {(device: Rec, action: string, extraBody?: Rec) => Promise<void>} */ (resolved),
  /** Opens the edit dialog of a device. */
  openEditDeviceModal: /** @type {(device: Rec | null | undefined) => void} */ (nothing),
  /** Offers to uninstall a managed agent before removing it, or to remove it from the fleet only. */
  openDeleteAgentModal: /** @type {(device: Rec, opts?: {defaultMode?: 'uninstall' | 'fleet-only'}) => void} */ (nothing),
  /** Whether a discovered record is hidden by the user. */
  isDiscHidden: /** @type {(record: Rec) => boolean} */ (() => false),
};

/** @typedef {typeof hooks} Hooks */

/** @type {Set<string>} names of the extension points an area has filled */
const provided = new Set();

/**
 * Installs implementations of extension points.
 * @param {Partial<Hooks>} impl
 */
export function provide(impl) {
  Object.assign(hooks, impl);
  for (const name of Object.keys(impl)) provided.add(name);
}

/**
 * Whether an owner has installed this extension point (so the page can offer
 * what it leads to, and leave out entries that would do nothing).
 * @param {keyof Hooks} name
 */
export function isProvided(name) {
  return provided.has(name);
}
