// @ts-check
// Entry of the web client: wires the areas together and starts the page.
import { provide } from './hooks.js';
import { navigateBase } from './router.js';
import { bindBaseShellListeners } from './shell-listeners.js';
import { installClickDispatch } from './clicks.js';
import { installPageFunctions } from './desktop.js';
import { bootstrap } from './bootstrap.js';

provide({ navigate: navigateBase, bindShellListeners: bindBaseShellListeners });
installPageFunctions();
installClickDispatch();
bootstrap();
