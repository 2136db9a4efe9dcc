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
import { installSettingsView } from './settings-view.js';
import { installAccountView } from './account-view.js';
import { installUpdates } from './updates.js';

provide({ navigate: navigateBase, bindShellListeners, closeAllModals });
installPageFunctions();
installClickDispatch();
installDelegation();
installKeyboard();
installSettingsView();
installAccountView();
installUpdates();
bootstrap();
