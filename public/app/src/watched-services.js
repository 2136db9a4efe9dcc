// @ts-check
// Saving the list of processes a device's agent watches.
import { state } from './state.js';
import { api, pathId } from './api.js';
import { normalizeDevice } from './devices.js';
import { formatError, isPlainObject } from './text.js';
import { showToast } from './toast.js';
import { renderMainPreserveFocus } from './router.js';

const MAX_ENTRY_CHARS = 64;
const MAX_ENTRIES = 12;

/**
 * Cleans a watched-service list: allowed characters only, at most 64 per
 * entry, no empties or duplicates, at most 12 entries.
 * @param {unknown[]} list
 * @returns {string[]}
 */
export function cleanWatchedServices(list) {
  /** @type {string[]} */
  const out = [];
  for (const raw of Array.isArray(list) ? list : []) {
    const entry = String(raw ?? '').trim().replace(/[^A-Za-z0-9._@:-]/g, '').slice(0, MAX_ENTRY_CHARS);
    if (!entry || out.includes(entry)) continue;
    out.push(entry);
    if (out.length === MAX_ENTRIES) break;
  }
  return out;
}

/**
 * @param {import('./state.js').Rec} device
 * @param {unknown[]} list
 * @param {string} [toastText]
 */
export async function saveWatchedServices(device, list, toastText) {
  const entries = cleanWatchedServices(list);
  const rules = isPlainObject(device.watchdog_rules) ? device.watchdog_rules : {};
  try {
    const reply = await api(`/api/devices/${pathId(device.id)}`, {
      method: 'PATCH',
      body: { watchdog_rules: { ...rules, watch_process: entries.join(',') } },
    });
    const updated = normalizeDevice(isPlainObject(reply) && isPlainObject(reply.device) ? reply.device : reply);
    if (updated) {
      const i = state.devices.findIndex((d) => String(d.id) === String(device.id));
      if (i >= 0) state.devices[i] = updated;
    }
    renderMainPreserveFocus();
    if (toastText) showToast(toastText, 'calm', { key: `watch-${device.id}` });
  } catch (err) {
    showToast(`Could not update watched services: ${formatError(err)}`, 'danger');
  }
}
