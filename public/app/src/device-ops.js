// @ts-check
// Two server operations the device detail's tabs share: the cached fetch of
// one device's metrics for a time range, and a one-shot shell command on an
// agent device.
import { state } from './state.js';
import { provide } from './hooks.js';
import { api, pathId, withQuery } from './api.js';
import { byId } from './dom.js';
import { formatError, isPlainObject } from './text.js';
import { renderMain, renderMainPreserveFocus } from './router.js';

/** @typedef {import('./state.js').Rec} Rec */

export const METRICS_RANGES = Object.freeze(['1h', '24h', '7d', '30d', '90d']);
/** How long a fetched metrics reply is reused, in milliseconds. */
export const METRICS_CACHE_MS = 15000;

/** @param {unknown} range */
export function cleanMetricsRange(range) {
  return typeof range === 'string' && METRICS_RANGES.includes(range) ? range : '24h';
}

/**
 * The metrics of one device for a range; a fresh cached reply is reused
 * unless `force`. A failure keeps what the cache had and gives null.
 * @param {unknown} deviceId
 * @param {unknown} [range]
 * @param {boolean} [force]
 * @returns {Promise<Rec | null>}
 */
export async function fetchDeviceMetrics(deviceId, range = state.metricsRange, force = false) {
  if (deviceId === null || deviceId === undefined || deviceId === '') return null;
  const id = String(deviceId);
  const r = cleanMetricsRange(range);
  const key = `${id}:${r}`;
  const cached = state.metricsByDevice[key];
  if (!force && cached && cached.data && Date.now() - Number(cached.fetchedAt) < METRICS_CACHE_MS) return cached.data;
  state.metricsByDevice[key] = { ...(cached || {}), loading: true };
  try {
    const reply = await api(withQuery(`/api/devices/${pathId(id)}/metrics`, { range: r }));
    state.metricsByDevice[key] = { fetchedAt: Date.now(), loading: false, data: reply };
    if (state.view === 'device-detail' && String(state.selectedDeviceId) === id && state.detailTab === 'health') renderMainPreserveFocus();
    return reply;
  } catch {
    state.metricsByDevice[key] = { ...(state.metricsByDevice[key] || {}), loading: false };
    return null;
  }
}

/**
 * The command-runner record of a device, made on first use.
 * @param {unknown} deviceId
 */
export function getTerminalState(deviceId) {
  const id = String(deviceId);
  if (!isPlainObject(state.terminals[id])) state.terminals[id] = { entries: [], history: [], histIdx: -1, running: false };
  const t = state.terminals[id];
  if (!Array.isArray(t.entries)) t.entries = [];
  if (!Array.isArray(t.history)) t.history = [];
  return t;
}

/**
 * The first member of a reply that is a text; a member that is present but
 * empty still wins.
 * @param {Rec} r
 * @param {string[]} keys
 */
function firstText(r, keys) {
  for (const k of keys) if (typeof r[k] === 'string') return r[k];
  return '';
}

/**
 * The entry a command reply gives.
 * @param {string} cmd
 * @param {unknown} reply
 */
export function commandEntry(cmd, reply) {
  const r = isPlainObject(reply) ? reply : {};
  const failed = r.ok === false;
  const stdout = firstText(r, ['stdout', 'output']);
  const stderr = firstText(r, failed ? ['stderr', 'error', 'detail'] : ['stderr', 'detail']);
  const code = r.exit_code !== undefined && r.exit_code !== null ? Number(r.exit_code) : failed ? 1 : 0;
  return { cmd, stdout, stderr, exit_code: Number.isFinite(code) ? code : 1 };
}

/**
 * Runs one shell command on an agent device and appends its result.
 * @param {Rec} device
 * @param {unknown} command
 */
export async function runTerminalCommand(device, command) {
  const cmd = String(command ?? '').trim();
  if (!cmd || !device) return;
  const t = getTerminalState(device.id);
  t.history.push(cmd);
  t.histIdx = t.history.length;
  t.running = true;
  renderMain();
  try {
    const reply = await api(`/api/devices/${pathId(device.id)}/action`, { method: 'POST', body: { action: 'exec', cmd } });
    t.entries.push(commandEntry(cmd, reply));
  } catch (err) {
    t.entries.push({ cmd, stdout: '', stderr: formatError(err), exit_code: 1 });
  } finally {
    t.running = false;
    renderMain();
    const out = byId('terminal-output');
    if (out) out.scrollTop = out.scrollHeight;
    byId('terminal-input')?.focus();
  }
}

/** Lends the metrics fetch to the chrome, which starts it when a device's detail opens. */
export function installDeviceOps() {
  provide({
    fetchDeviceMetrics: (deviceId, range) => {
      void fetchDeviceMetrics(deviceId, range);
    },
  });
}
