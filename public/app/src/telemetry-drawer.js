// @ts-check
// The telemetry drawer under the device detail's health tab: figures, four
// (or one) scrubbable charts, the process table, the range choice and the
// copy of the raw reply; and the pointer scrubbing that moves the marks of
// every chart of a grid together without redrawing.
import { state } from './state.js';
import { html } from './html.js';
import { isPlainObject } from './text.js';
import { copyText } from './clipboard.js';
import { selectedDevice } from './devices.js';
import { cleanMetricsRange, fetchDeviceMetrics, METRICS_RANGES } from './device-ops.js';
import { numericValue, renderInlineSparkline, renderTelemetrySvgChart } from './charts.js';
import { CLICK_STEPS, registerActions, registerClickStep } from './clicks.js';
import { renderMain } from './router.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */
/** @typedef {import('./charts.js').ChartSample} ChartSample */

/** The sentence under the drawer's title when the reply brings none. */
export const RETENTION_NOTE = 'Samples are kept at 1-minute resolution for 24 hours and as hourly roll-ups beyond.';

const CARD_SELECTOR = '.telemetry-chart-card[data-chart-samples]';

/**
 * The cache entry of a device in a range.
 * @param {unknown} deviceId
 * @param {string} range
 * @returns {Rec | null}
 */
export function metricsEntry(deviceId, range) {
  const entry = state.metricsByDevice[`${deviceId}:${cleanMetricsRange(range)}`];
  return isPlainObject(entry) ? entry : null;
}

/**
 * The reply of a cache entry, or null.
 * @param {unknown} deviceId
 * @param {string} range
 * @returns {Rec | null}
 */
export function metricsData(deviceId, range) {
  const data = metricsEntry(deviceId, range)?.data;
  return isPlainObject(data) ? data : null;
}

/**
 * The sparkline row of the health card: 24h trend, seven-day uptime pill and the drawer toggle.
 * @param {Rec} device
 * @returns {Markup}
 */
export function renderSparkRow(device) {
  const agent = device.mode === 'agent';
  const current = metricsData(device.id, state.metricsRange);
  const day = metricsData(device.id, '24h');
  const points = (day ?? current)?.points;
  const uptime = numericValue(current?.uptime_7d_pct) ?? numericValue(day?.uptime_7d_pct);
  const spark = agent ? renderInlineSparkline(points, 'cpu', '%') : renderInlineSparkline(points, 'latency_ms', ' ms');
  const open = state.telemetryExpanded;
  return html`<div class="telemetry-spark-row"><div class="telemetry-spark-meta"><span class="telemetry-spark-label">${agent ? '24h CPU' : '24h Latency'}</span>${uptime !== null ? html`<span class="pill pill-neutral">7d ${uptime}% up</span>` : ''}</div><div class="telemetry-spark-viz">${spark}</div><button type="button" class="btn btn-ghost btn-xs telemetry-toggle" data-action="toggle-telemetry-drawer" aria-expanded="${open ? 'true' : 'false'}">${open ? 'Telemetry ▴' : 'Telemetry ▾'}</button></div>`;
}

/**
 * @param {string} label
 * @param {unknown} value
 */
function stat(label, value) {
  return html`<div class="telemetry-stat-cell"><div class="telemetry-stat-label">${label}</div><div class="telemetry-stat-val">${value}</div></div>`;
}

/** @param {unknown} v */
function percentOrDash(v) {
  const n = numericValue(v);
  return n === null ? '—' : `${n}%`;
}

/**
 * Points with the temperature in °F under `temp_f`, where `temp_c` is numeric.
 * @param {unknown} points
 * @returns {Rec[]}
 */
export function withFahrenheit(points) {
  if (!Array.isArray(points)) return [];
  return points.filter(isPlainObject).map((p) => {
    const c = numericValue(p.temp_c);
    return { ...p, temp_f: c === null ? null : Math.round(((c * 9) / 5 + 32) * 10) / 10 };
  });
}

/**
 * @param {Rec} device
 * @param {Rec} data
 * @returns {Markup}
 */
function charts(device, data) {
  const points = data.points;
  if (device.mode !== 'agent') return html`<div class="telemetry-chart-grid">${renderTelemetrySvgChart(points, 'latency_ms', 'LAN Latency', ' ms', 'var(--emerald)')}</div>`;
  const temp =
    state.tempUnit === 'F'
      ? renderTelemetrySvgChart(withFahrenheit(points), 'temp_f', 'Temperature', '°F', 'var(--rose)')
      : renderTelemetrySvgChart(points, 'temp_c', 'Temperature', '°C', 'var(--rose)');
  return html`<div class="telemetry-chart-grid">${renderTelemetrySvgChart(points, 'cpu', 'CPU', '%', 'var(--emerald)')}${renderTelemetrySvgChart(points, 'ram', 'Memory', '%', 'var(--amber)')}${renderTelemetrySvgChart(points, 'disk', 'Disk', '%', 'var(--text-secondary)')}${temp}</div>`;
}

/** @param {unknown} list @returns {Markup} */
function processTable(list) {
  if (!Array.isArray(list) || list.length === 0) return html``;
  const rows = list.filter(isPlainObject).map((p) => html`<tr><td class="mono">${p.pid ?? '—'}</td><td>${p.name ?? '—'}</td><td>${percentOrDash(p.cpu)}</td><td>${percentOrDash(p.mem)}</td></tr>`);
  return html`<div class="telemetry-processes"><h4 class="telemetry-subhead">Top Processes</h4><div class="table-scroll"><table class="data-table telemetry-process-table"><thead><tr><th scope="col">PID</th><th scope="col">Process</th><th scope="col">CPU %</th><th scope="col">Memory %</th></tr></thead><tbody>${rows}</tbody></table></div></div>`;
}

/**
 * The drawer of one device in the current range.
 * @param {Rec} device
 * @returns {Markup}
 */
export function renderDetailedTelemetryDrawer(device) {
  const range = cleanMetricsRange(state.metricsRange);
  const entry = metricsEntry(device.id, range);
  const data = isPlainObject(entry?.data) ? /** @type {Rec} */ (entry?.data) : null;
  const note = data && typeof data.disk_trend_note === 'string' && data.disk_trend_note.trim() ? data.disk_trend_note : RETENTION_NOTE;
  const rangeButtons = METRICS_RANGES.map((r) => html`<button type="button" class="${r === range ? 'active' : ''}" aria-pressed="${r === range ? 'true' : 'false'}" data-set-metrics-range="${r}">${r}</button>`);
  const head = html`<div class="telemetry-drawer-head"><div class="telemetry-drawer-heading"><div class="telemetry-drawer-title-row"><h3 class="telemetry-drawer-title">Detailed Telemetry</h3>${device.is_demo ? html`<span class="pill pill-amber">Sample Data</span>` : html`<span class="pill pill-emerald">Live Telemetry</span>`}</div><p class="telemetry-drawer-note">${note}</p></div><div class="telemetry-drawer-controls"><div class="segmented segmented-xs" role="group" aria-label="Telemetry time window">${rangeButtons}</div><button type="button" class="btn btn-secondary btn-xs" data-action="copy-telemetry-json">Copy JSON</button></div></div>`;
  if (!data) {
    const body = entry?.loading
      ? html`<div class="telemetry-loading" role="status"><span class="spinner spinner-sm" aria-hidden="true"></span>Loading ${range} telemetry…</div>`
      : html`<div class="telemetry-chart-empty">No telemetry for ${range} yet.</div>`;
    return html`<section class="card telemetry-drawer" aria-label="Detailed Telemetry">${head}${body}</section>`;
  }
  const detail = isPlainObject(data.detail) ? data.detail : isPlainObject(device.telemetry_detail) ? device.telemetry_detail : {};
  const points = Array.isArray(data.points) ? data.points : [];
  const loads = Array.isArray(detail.load_avg) ? detail.load_avg.map(numericValue).filter((n) => n !== null) : [];
  const figures = [
    stat('7d Uptime', `${numericValue(data.uptime_7d_pct) ?? 100}%`),
    stat('30d Uptime', `${numericValue(data.uptime_30d_pct) ?? 100}%`),
    device.mode === 'agent'
      ? [stat(`Avg CPU (${range})`, percentOrDash(data.avg_cpu)), stat(`Peak RAM (${range})`, percentOrDash(data.peak_ram))]
      : stat('Samples', points.length),
    detail.tailscale_ip ? stat('Tailscale IP', detail.tailscale_ip) : '',
    loads.length ? stat('Load Average', loads.map((n) => /** @type {number} */ (n).toFixed(2)).join(' · ')) : '',
  ];
  return html`<section class="card telemetry-drawer" aria-label="Detailed Telemetry">${head}<div class="telemetry-stat-grid">${figures}</div>${charts(device, data)}${processTable(detail.processes)}</section>`;
}

// ---------------------------------------------------------------------------
// Scrubbing.

/** @type {WeakMap<Element, ChartSample[]>} */
const parsedSamples = new WeakMap();

/**
 * The samples stored on a chart card, parsed once per card.
 * @param {Element} card
 * @returns {ChartSample[]}
 */
function samplesOf(card) {
  const known = parsedSamples.get(card);
  if (known) return known;
  /** @type {ChartSample[]} */
  let list = [];
  try {
    const parsed = JSON.parse(card.getAttribute('data-chart-samples') ?? '[]');
    if (Array.isArray(parsed)) list = /** @type {ChartSample[]} */ (parsed.filter(isPlainObject));
  } catch {
    list = [];
  }
  parsedSamples.set(card, list);
  return list;
}

/**
 * The scrubbable cards that move together with this one: those of its grid, or itself.
 * @param {Element} card
 * @returns {Element[]}
 */
function scrubGroup(card) {
  const grid = card.closest('.telemetry-chart-grid');
  return grid ? Array.from(grid.querySelectorAll(CARD_SELECTOR)) : [card];
}

/**
 * Puts one card's marks and texts on the sample nearest to the ratio.
 * @param {Element} card
 * @param {number} ratio from 0 to 1
 */
export function applyChartScrubAtRatio(card, ratio) {
  const samples = samplesOf(card);
  if (samples.length === 0) return;
  const r = Math.min(1, Math.max(0, Number.isFinite(ratio) ? ratio : 0));
  const idx = Math.min(samples.length - 1, Math.max(0, Math.round(r * (samples.length - 1))));
  const s = samples[idx];
  const line = /** @type {HTMLElement | null} */ (card.querySelector('.telemetry-crosshair-line'));
  if (line) {
    line.style.left = `${s.xPct}%`;
    line.style.display = 'block';
  }
  const pin = /** @type {HTMLElement | null} */ (card.querySelector('.telemetry-hover-pin'));
  if (pin) {
    pin.style.left = `${s.xPct}%`;
    pin.style.top = `${s.yPct}%`;
    pin.style.display = 'block';
  }
  const val = card.querySelector('[data-chart-val]');
  if (val) val.textContent = String(s.v ?? '');
  const meta = /** @type {HTMLElement | null} */ (card.querySelector('[data-chart-meta]'));
  if (meta) {
    meta.textContent = s.t ? String(s.t) : (card.getAttribute('data-chart-default-meta') ?? '');
    meta.style.color = 'var(--text-primary)';
  }
}

/**
 * Clears one card's scrub marks and puts its default texts back.
 * @param {Element} card
 */
export function resetChartScrub(card) {
  for (const sel of ['.telemetry-crosshair-line', '.telemetry-hover-pin']) {
    const el = /** @type {HTMLElement | null} */ (card.querySelector(sel));
    if (el) el.style.display = 'none';
  }
  const val = card.querySelector('[data-chart-val]');
  if (val) val.textContent = card.getAttribute('data-chart-default-val') ?? '';
  const meta = /** @type {HTMLElement | null} */ (card.querySelector('[data-chart-meta]'));
  if (meta) {
    meta.textContent = card.getAttribute('data-chart-default-meta') ?? '';
    meta.style.color = '';
  }
}

/**
 * Scrubs the card's grid at the pointer's horizontal position.
 * @param {Element} card
 * @param {number} clientX
 */
export function updateTelemetryChartScrub(card, clientX) {
  const box = card.querySelector('.telemetry-plot-wrap') ?? card.querySelector('svg');
  if (!box) return;
  const rect = box.getBoundingClientRect();
  if (!(rect.width > 0)) return;
  state.isScrubbingChart = true;
  const ratio = Math.min(1, Math.max(0, (clientX - rect.left) / rect.width));
  for (const c of scrubGroup(card)) applyChartScrubAtRatio(c, ratio);
}

/** @param {EventTarget | null} target */
function cardOf(target) {
  return target instanceof Element ? target.closest(CARD_SELECTOR) : null;
}

/** @param {PointerEvent} event */
function onPointerScrub(event) {
  const card = cardOf(event.target);
  if (card) updateTelemetryChartScrub(card, event.clientX);
}

/** @param {PointerEvent} event */
function onPointerOut(event) {
  const card = cardOf(event.target);
  if (!card) return;
  const next = event.relatedTarget instanceof Node ? event.relatedTarget : null;
  if (next && card.contains(next)) return;
  const group = scrubGroup(card);
  const into = cardOf(next);
  if (into && group.includes(into)) return;
  state.isScrubbingChart = false;
  for (const c of group) resetChartScrub(c);
}

// ---------------------------------------------------------------------------
// Handlers.

// The fetch starts before the redraw: it marks its cache entry loading at once,
// so a range without data yet is drawn with its loading line, not as empty.

export function toggleTelemetryDrawer() {
  state.telemetryExpanded = !state.telemetryExpanded;
  if (state.telemetryExpanded && state.selectedDeviceId) void fetchDeviceMetrics(state.selectedDeviceId, state.metricsRange, true);
  renderMain();
}

/** @param {string} range */
export function setMetricsRange(range) {
  state.metricsRange = cleanMetricsRange(range);
  if (state.selectedDeviceId) void fetchDeviceMetrics(state.selectedDeviceId, state.metricsRange);
  renderMain();
}

/** The text "Copy JSON" puts on the clipboard: the device and its reply in the current range. */
export function telemetryJson() {
  const device = selectedDevice();
  const metrics = device ? metricsData(device.id, state.metricsRange) : null;
  return JSON.stringify({ device: device ?? null, metrics: metrics ?? null }, null, 2);
}

let installed = false;

/** Registers the drawer's clicks and the scrubbing pointer listeners once. */
export function installTelemetryDrawer() {
  if (installed) return;
  installed = true;
  registerActions({
    'toggle-telemetry-drawer': () => toggleTelemetryDrawer(),
    'copy-telemetry-json': () => void copyText(telemetryJson(), 'Copied telemetry JSON'),
  });
  registerClickStep(CLICK_STEPS.metricsRange, (_event, target) => {
    const range = target ? target.getAttribute('data-set-metrics-range') : null;
    if (range === null) return false;
    setMetricsRange(range);
    return true;
  });
  document.addEventListener('pointermove', onPointerScrub);
  document.addEventListener('pointerdown', onPointerScrub);
  document.addEventListener('pointerout', onPointerOut);
}
