// @ts-check
// In-place patch of the open device detail for frequent telemetry, so that a
// report every few seconds touches a handful of text nodes and three bars
// instead of rebuilding the view.
import { byId } from './dom.js';
import { hooks } from './hooks.js';
import { state } from './state.js';
import { sparkbarClass, statusMeta } from './devices.js';
import { formatTemp } from './appearance.js';
import { detectPeekSourceLabel, formatPeekRelativeTime, formatRelativeTime } from './format.js';
import { isPlainObject } from './text.js';

/** @typedef {import('./state.js').Rec} Rec */

/** The tone classes `statusMeta` gives; size and animation classes are left alone. */
const PILL_TONES = ['pill-online', 'pill-amber', 'pill-healed', 'pill-offline', 'pill-danger', 'pill-neutral'];
const DOT_TONES = ['status-dot-online', 'status-dot-amber', 'status-dot-offline', 'status-dot-idle'];

/**
 * Replaces an element's tone class.
 * @param {Element} el
 * @param {string} base
 * @param {readonly string[]} tones
 * @param {string} tone
 */
function swapTone(el, base, tones, tone) {
  el.classList.remove(...tones);
  el.classList.add(base, tone);
}

/**
 * @param {Element} root
 * @param {string} field
 * @param {string} text
 */
function setField(root, field, text) {
  for (const el of root.querySelectorAll(`[data-live-field="${field}"]`)) el.textContent = text;
}

/** @param {unknown} v */
const present = (v) => v !== null && v !== undefined && v !== '';

/**
 * @param {unknown} v
 * @returns {number | null}
 */
function percentOf(v) {
  if (!present(v)) return null;
  const n = Number(v);
  return Number.isFinite(n) ? Math.round(n) : null;
}

/**
 * The element of the open device detail that shows this device, or null.
 * @param {unknown} id
 * @returns {Element | null}
 */
function detailRoot(id) {
  const main = byId('main-content');
  if (!main) return null;
  for (const el of main.querySelectorAll('[data-detail-device-id]')) {
    if (el.getAttribute('data-detail-device-id') === String(id)) return el;
  }
  return null;
}

/**
 * @param {Rec} device
 * @returns {boolean} false when the device is not shown
 */
export function patchDeviceDetailTelemetryInPlace(device) {
  const root = detailRoot(device.id);
  if (!root) return false;

  const meta = statusMeta(device);
  for (const pill of root.querySelectorAll('[data-live-field="status-pill"]')) {
    swapTone(pill, 'pill', PILL_TONES, meta.pill);
    const dot = pill.querySelector('.status-dot');
    if (dot) swapTone(dot, 'status-dot', DOT_TONES, meta.dot);
    const label = pill.querySelector('[data-live-field="status-label"], .status-label');
    if (label) label.textContent = meta.label;
  }

  const agent = device.mode === 'agent';
  if (present(device.uptime)) setField(root, 'uptime-meta', `Uptime ${device.uptime}`);
  setField(root, 'uptime', present(device.uptime) ? String(device.uptime) : '—');
  setField(root, 'addr', present(device.addr) ? String(device.addr) : '—');
  if (agent) setField(root, 'temp', formatTemp(device.temp));
  else {
    const latency = Number(device.latency_ms);
    setField(root, 'temp', present(device.latency_ms) && Number.isFinite(latency) ? `${latency.toFixed(1)} ms` : 'Unmeasured');
  }
  const detail = isPlainObject(device.telemetry_detail) ? device.telemetry_detail : {};
  if (present(detail.tailscale_ip)) setField(root, 'tailscale-ip', String(detail.tailscale_ip));
  if (present(device.ai_summary)) setField(root, 'ai-summary', String(device.ai_summary));

  if (agent) {
    setField(root, 'peek-source', detectPeekSourceLabel(device));
    const when = present(device.last_peek_at) ? device.last_peek_at : device.last_seen;
    if (present(when)) setField(root, 'peek-ts', formatPeekRelativeTime(when));
  } else if (present(device.last_peek_at)) {
    setField(root, 'peek-ts', `Captured ${formatRelativeTime(device.last_peek_at)}`);
  } else {
    setField(root, 'peek-ts', `Updated ${formatRelativeTime(device.last_seen)}`);
  }

  if (state.peekLightboxDeviceId !== null && String(state.peekLightboxDeviceId) === String(device.id)) hooks.syncPeekLightbox();

  for (const metric of ['cpu', 'ram', 'disk']) {
    const pct = percentOf(device[metric]);
    setField(root, `${metric}-val`, pct === null ? '—' : `${pct}%`);
    for (const bar of root.querySelectorAll(`[data-live-bar="${metric}"]`)) {
      const el = /** @type {HTMLElement} */ (bar);
      el.style.width = `${pct === null ? 0 : Math.min(100, Math.max(0, pct))}%`;
      el.className = ['sparkbar-fill', pct === null ? '' : sparkbarClass(pct)].filter(Boolean).join(' ');
    }
  }
  return true;
}
