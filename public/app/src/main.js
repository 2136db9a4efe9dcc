// @ts-check
// Entry of the web client: wires the areas together and starts the page.
import { provide } from './hooks.js';
import { bindShellListeners } from './shell-listeners.js';
import { installClickDispatch } from './clicks.js';
import { installDelegation } from './delegation.js';
import { installKeyboard } from './keyboard.js';
import { closeAllModals } from './dialogs.js';
import { chromeHooks, installChrome } from './chrome.js';
import { clearConfirmCallback, installConfirm } from './confirm.js';
import { handleCmdkKey, installPalette, openCmdk } from './palette.js';
import { closeHostStatusPopover, installHostStatus, updateHostStatusRow } from './host-status.js';
import { desktopRelayHooks, installDesktopRelay } from './desktop-relay.js';
import { installPageFunctions } from './desktop.js';
import { bootstrap } from './bootstrap.js';
import { installOverviewView } from './overview-view.js';
import { installDevicesView } from './devices-view.js';
import { installActivityView } from './activity-view.js';
import { installDeviceDialogs } from './edit-device.js';
import { installWelcome } from './welcome.js';
import { installDeviceOps } from './device-ops.js';
import { installAdmin } from './admin.js';
import { installSettingsView } from './settings-view.js';
import { installAccountView } from './account-view.js';
import { installUpdates } from './updates.js';
import { discKey, getFilteredDiscovered, isDiscHidden } from './discovered.js';
import { installScans, scanHooks } from './scan.js';
import { deviceActionHooks, installDeviceActions, runDeviceAction } from './device-actions.js';
import { bindMapPanHandlers, installNetworkMap } from './network-map.js';
import { installDiscoverView } from './discover-view.js';
import { installWizard, wizardHooks } from './wizard.js';
import { installDetailView } from './detail-view.js';
import { installTelemetryDrawer } from './telemetry-drawer.js';
import { installPeek } from './peek.js';

provide({
  ...chromeHooks,
  bindShellListeners,
  closeAllModals,
  clearConfirmCallback,
  openCmdk,
  handleCmdkKey,
  updateHostStatusRow,
  closeHostStatusPopover,
  ...desktopRelayHooks,
  ...scanHooks,
  ...deviceActionHooks,
  ...wizardHooks,
  runDeviceAction,
  discKey: (record) => discKey(record),
  getFilteredDiscovered: () => getFilteredDiscovered(),
  isDiscHidden: (record) => isDiscHidden(record),
  bindMapPanHandlers,
});
installPageFunctions();
installClickDispatch();
installDelegation();
installKeyboard();
installChrome();
installConfirm();
installPalette();
installHostStatus();
installDesktopRelay();
installOverviewView();
installDevicesView();
installActivityView();
installDeviceDialogs();
installWelcome();
installDeviceOps();
installAdmin();
installSettingsView();
installAccountView();
installUpdates();
installScans();
installDeviceActions();
installNetworkMap();
installDiscoverView();
installWizard();
installDetailView();
installTelemetryDrawer();
installPeek();
bootstrap();
