// @ts-check
// The desktop shell's injected bridge as the page sees it, and the one
// wrapper through which the page invokes native commands. Reads the window
// only when called, so it imports cleanly outside a browser.
import { formatError } from './text.js';

/**
 * @typedef {object} BridgeEvent
 * @property {unknown} payload
 */
/**
 * @typedef {object} Bridge
 * @property {{invoke?: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>}} [core]
 * @property {{listen?: (name: string, handler: (e: BridgeEvent) => void) => Promise<unknown>, unlisten?: Function}} [event]
 */

/** Name of the bridge object the shell injects on the window. */
export const BRIDGE_GLOBAL = '__CORVANTIS__';
/** Name of the shell's internal injected object. */
export const INTERNALS_GLOBAL = '__CORVANTIS_INTERNALS__';

/** @returns {Bridge | null} */
export function getBridge() {
  const g = /** @type {Record<string, unknown>} */ (/** @type {unknown} */ (globalThis));
  const b = g[BRIDGE_GLOBAL];
  return b && typeof b === 'object' ? /** @type {Bridge} */ (b) : null;
}

/** True inside the desktop shell. */
export function isDesktopAppRuntime() {
  const g = /** @type {Record<string, unknown>} */ (/** @type {unknown} */ (globalThis));
  const bridge = getBridge();
  return Boolean(bridge && bridge.core && typeof bridge.core.invoke === 'function') || Boolean(g[INTERNALS_GLOBAL]);
}

export const IPC_UNAVAILABLE = 'Desktop companion IPC is unavailable';

/**
 * Invokes a native command. A rejection becomes an Error whose message is the
 * shell's own text, or a sentence naming the command when that is empty.
 * @param {string} command
 * @param {Record<string, unknown>} [args]
 * @returns {Promise<any>}
 */
export async function desktopInvoke(command, args = {}) {
  const core = getBridge()?.core;
  const invoke = core && core.invoke;
  if (!core || typeof invoke !== 'function') throw new Error(IPC_UNAVAILABLE);
  try {
    return await invoke.call(core, command, args);
  } catch (err) {
    throw new Error(formatError(err, `Desktop command "${command}" failed`));
  }
}

/**
 * Subscribes to a native event when the shell offers a usable listen
 * function. Resolves true once the subscription is in place, false when the
 * shell has none or the subscription failed.
 * @param {string} name
 * @param {(payload: unknown) => void} handler receives the event's payload
 * @returns {Promise<boolean>}
 */
export async function desktopListen(name, handler) {
  const ev = getBridge()?.event;
  const listen = ev && ev.listen;
  if (!ev || typeof listen !== 'function') return false;
  try {
    await listen.call(ev, name, (e) => {
      try {
        handler(e && typeof e === 'object' ? e.payload : undefined);
      } catch (err) {
        console.error(`handler of "${name}" failed`, err);
      }
    });
    return true;
  } catch {
    return false;
  }
}

/** True when the shell exposes a usable event listen function. */
export function canListen() {
  const bridge = getBridge();
  return Boolean(bridge && bridge.event && typeof bridge.event.listen === 'function');
}
