// @ts-check
// Entry of the web client: wires the areas together and starts the page.
import { provide } from './hooks.js';
import { navigateBase } from './router.js';
import { bindShellListeners } from './shell-listeners.js';
import { installClickDispatch } from './clicks.js';
import { installDelegation } from './delegation.js';
import { installKeyboard } from './keyboard.js';
import { closeAllModals } from './dialogs.js';
import { installPageFunctions } from './desktop.js';
import { bootstrap } from './bootstrap.js';
import { installOverviewView } from './overview-view.js';
import { installDevicesView } from './devices-view.js';
import { installActivityView } from './activity-view.js';
import { installDeviceDialogs } from './edit-device.js';
import { installWelcome } from './welcome.js';

provide({ navigate: navigateBase, bindShellListeners, closeAllModals });
installPageFunctions();
installClickDispatch();
installDelegation();
installKeyboard();
installOverviewView();
installDevicesView();
installActivityView();
installDeviceDialogs();
installWelcome();
bootstrap();
