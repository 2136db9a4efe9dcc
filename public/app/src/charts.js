// @ts-check
// The client's own SVG charts of a device's measurements: the inline
// sparkline of the health card and the larger scrubbable charts of the
// telemetry drawer. Pure: markup from the metrics reply's points.
import { html, raw } from './html.js';

/** @typedef {import('./html.js').Markup} Markup */
/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {{x: number, y: number, xPct: number, yPct: number, v: string, t: string}} ChartSample */

/** Upper bounds a percentage chart snaps to. */
const PERCENT_STEPS = [25, 50, 75, 100];
/** Upper bounds a latency (or other unit) chart snaps to. */
const OTHER_STEPS = [10, 25, 50, 100, 250, 500];
/** Share of a snapped upper bound the largest value may reach. */
const HEADROOM = 0.85;

const SPARK = Object.freeze({ width: 112, height: 24, pad: 2 });
const CHART = Object.freeze({ width: 280, height: 56, pad: 5 });

/** @param {number} v @param {number} step */
const floorTo = (v, step) => Math.floor(v / step) * step;
/** @param {number} v @param {number} step */
const ceilTo = (v, step) => Math.ceil(v / step) * step;
/** @param {number} v */
const oneDecimal = (v) => Math.round(v * 10) / 10;
/** @param {number} v */
const twoDecimals = (v) => Math.round(v * 100) / 100;

/**
 * A finite number from a sample's field: numbers and numeric texts; null for
 * anything else (missing, null, empty, unreadable).
 * @param {unknown} v
 * @returns {number | null}
 */
export function numericValue(v) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

/**
 * The vertical bounds and scale label of a chart of these values.
 * @param {number[]} values
 * @param {string} unit "%", "°F", "°C" or another suffix such as " ms"
 * @returns {{yMin: number, yMax: number, scaleLabel: string}}
 */
export function computeChartDomain(values, unit) {
  const list = values.filter((v) => Number.isFinite(v));
  const min = list.length ? Math.min(...list) : 0;
  const max = list.length ? Math.max(...list) : 0;
  const mid = (min + max) / 2;
  const spread = max - min;
  if (unit === '%') {
    const yMax = PERCENT_STEPS.find((c) => c * HEADROOM >= max) ?? 100;
    return { yMin: 0, yMax, scaleLabel: `0–${yMax}%` };
  }
  if (unit === '°F' || unit === '°C') {
    const f = unit === '°F';
    const near = f ? 20 : 12;
    const half = f ? 10 : 6;
    const margin = f ? 5 : 3;
    const least = f ? 20 : 15;
    const yMin = floorTo(spread < near ? mid - half : min - margin, 5);
    const yMax = Math.max(ceilTo(spread < near ? mid + half : max + margin, 5), yMin + least);
    return { yMin, yMax, scaleLabel: `${yMin}–${yMax}${unit}` };
  }
  const yMax = OTHER_STEPS.find((c) => c * HEADROOM >= max) ?? Math.ceil(max * 1.25);
  return { yMin: 0, yMax, scaleLabel: `0–${yMax}${unit}` };
}

/**
 * A sample value with its unit: whole numbers without decimals, others to one.
 * @param {unknown} value
 * @param {string} unit
 */
export function formatChartVal(value, unit) {
  const n = typeof value === 'number' ? value : numericValue(value);
  if (n === null || !Number.isFinite(n)) return '—';
  return `${Number.isInteger(n) ? String(n) : n.toFixed(1)}${unit}`;
}

/**
 * A sample time as the local short month and day with the hour and minute.
 * @param {unknown} time
 */
export function formatChartTime(time) {
  if (time === null || time === undefined || time === '') return '';
  const t = typeof time === 'number' ? time : Date.parse(String(time));
  if (!Number.isFinite(t)) return String(time);
  const d = new Date(t);
  const day = d.toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
  const clock = d.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
  return `${day} · ${clock}`;
}

/** @param {Rec} point */
function pointTime(point) {
  return point.ts ?? point.created_at ?? point.at ?? '';
}

/**
 * The points' values of one field, skipping points without a numeric one.
 * @param {unknown} points
 * @param {string} key
 * @returns {Array<{value: number, time: unknown}>}
 */
function seriesOf(points, key) {
  if (!Array.isArray(points)) return [];
  /** @type {Array<{value: number, time: unknown}>} */
  const out = [];
  for (const p of points) {
    if (p === null || typeof p !== 'object') continue;
    const value = numericValue(/** @type {Rec} */ (p)[key]);
    if (value !== null) out.push({ value, time: pointTime(/** @type {Rec} */ (p)) });
  }
  return out;
}

/**
 * Plot coordinates of values inside a box.
 * @param {number[]} values
 * @param {{yMin: number, yMax: number}} domain
 * @param {{width: number, height: number, pad: number}} box
 */
function plot(values, domain, box) {
  const span = Math.max(1, domain.yMax - domain.yMin);
  const n = values.length;
  return values.map((v, i) => {
    const clamped = Math.min(domain.yMax, Math.max(domain.yMin, v));
    const x = box.pad + (n > 1 ? i / (n - 1) : 0.5) * (box.width - 2 * box.pad);
    const y = box.height - box.pad - ((clamped - domain.yMin) / span) * (box.height - 2 * box.pad);
    return { x: oneDecimal(x), y: oneDecimal(y) };
  });
}

/** @param {Array<{x: number, y: number}>} pts */
const pointList = (pts) => pts.map((p) => `${p.x},${p.y}`).join(' ');

/**
 * The area under a line: from the bottom left, along the line, to the bottom right.
 * @param {Array<{x: number, y: number}>} pts
 * @param {{width: number, height: number, pad: number}} box
 */
function areaList(pts, box) {
  const base = box.height - box.pad;
  return `${box.pad},${base} ${pointList(pts)} ${box.width - box.pad},${base}`;
}

/**
 * A gradient id: fixed prefix, the metric key (letters and digits only) and the number of values.
 * @param {string} prefix
 * @param {string} key
 * @param {number} n
 */
function gradientId(prefix, key, n) {
  return `${prefix}${String(key).replace(/[^A-Za-z0-9]/g, '')}${n}`;
}

/**
 * @param {string} id
 * @param {string} colour a CSS colour value
 * @param {number} top opacity at the top
 * @param {number} bottom opacity at the bottom
 */
function gradient(id, colour, top, bottom) {
  return html`<defs><linearGradient id="${id}" x1="0" y1="0" x2="0" y2="1"><stop offset="0%" style="stop-color: ${colour}; stop-opacity: ${top}"/><stop offset="100%" style="stop-color: ${colour}; stop-opacity: ${bottom}"/></linearGradient></defs>`;
}

/**
 * The small line of a measurement in the health card.
 * @param {unknown} points
 * @param {string} key
 * @param {string} [unit]
 * @returns {Markup}
 */
export function renderInlineSparkline(points, key, unit = '%') {
  const values = seriesOf(points, key).map((s) => s.value);
  if (values.length < 2) return html`<span class="telemetry-spark-empty">collecting…</span>`;
  const domain = computeChartDomain(values, unit);
  const pts = plot(values, domain, SPARK);
  const id = gradientId('spark-', key, values.length);
  const colour = 'var(--emerald)';
  const last = formatChartVal(oneDecimal(values[values.length - 1]), unit);
  return html`<svg class="telemetry-sparkline" width="${SPARK.width}" height="${SPARK.height}" viewBox="0 0 ${SPARK.width} ${SPARK.height}" role="img" aria-label="Trend, latest ${last}">${gradient(id, colour, 0.24, 0.02)}<polygon points="${areaList(pts, SPARK)}" fill="url(#${id})"/><polyline points="${pointList(pts)}" fill="none" style="stroke: ${colour}" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round"/></svg>`;
}

/**
 * The samples a drawer chart draws and offers for scrubbing.
 * @param {unknown} points
 * @param {string} key
 * @param {string} unit
 * @returns {{samples: ChartSample[], values: number[], domain: {yMin: number, yMax: number, scaleLabel: string}}}
 */
export function chartSamples(points, key, unit) {
  const series = seriesOf(points, key).map((s) => ({ value: oneDecimal(s.value), time: s.time }));
  const values = series.map((s) => s.value);
  const domain = computeChartDomain(values, unit);
  const pts = plot(values, domain, CHART);
  const samples = series.map((s, i) => ({
    x: pts[i].x,
    y: pts[i].y,
    xPct: twoDecimals((pts[i].x / CHART.width) * 100),
    yPct: twoDecimals((pts[i].y / CHART.height) * 100),
    v: formatChartVal(s.value, unit),
    t: formatChartTime(s.time),
  }));
  return { samples, values, domain };
}

/**
 * One chart of the telemetry drawer.
 * @param {unknown} points
 * @param {string} key
 * @param {string} title
 * @param {string} unit
 * @param {string} colour a CSS colour value
 * @returns {Markup}
 */
export function renderTelemetrySvgChart(points, key, title, unit, colour) {
  const { samples, values, domain } = chartSamples(points, key, unit);
  const head = (/** @type {unknown} */ value, /** @type {unknown} */ meta, scrub = false) =>
    html`<div class="telemetry-chart-head"><div class="telemetry-chart-head-left"><span class="telemetry-chart-title">${title}</span><span class="telemetry-chart-value"${scrub ? raw(' data-chart-val') : ''}>${value}</span></div><span class="telemetry-chart-meta"${scrub ? raw(' data-chart-meta') : ''}>${meta}</span></div>`;
  if (samples.length === 0) {
    return html`<div class="telemetry-chart-card">${head('—', '')}<div class="telemetry-chart-empty">Waiting for first sample…</div></div>`;
  }
  const latest = samples[samples.length - 1].v;
  if (samples.length === 1) {
    const mid = CHART.height / 2;
    return html`<div class="telemetry-chart-card">${head(latest, '1 sample')}<div class="telemetry-plot-wrap"><svg class="telemetry-svg" viewBox="0 0 ${CHART.width} ${CHART.height}" preserveAspectRatio="none" aria-hidden="true"><line x1="${CHART.pad}" y1="${mid}" x2="${CHART.width - CHART.pad}" y2="${mid}" style="stroke: ${colour}" stroke-opacity="0.35" stroke-width="1.5" stroke-dasharray="4 4"/></svg></div></div>`;
  }
  const peak = formatChartVal(Math.max(...values), unit);
  const low = formatChartVal(Math.min(...values), unit);
  const pts = samples.map((s) => ({ x: s.x, y: s.y }));
  const id = gradientId('chart-', key, values.length);
  const mid = CHART.height / 2;
  const defaultMeta = `Peak ${peak}`;
  return html`<div class="telemetry-chart-card" data-chart-samples="${JSON.stringify(samples)}" data-chart-default-val="${latest}" data-chart-default-meta="${defaultMeta}">${head(latest, defaultMeta, true)}<div class="telemetry-plot-wrap"><svg class="telemetry-svg" viewBox="0 0 ${CHART.width} ${CHART.height}" preserveAspectRatio="none" role="img" aria-label="${title}, latest ${latest}, peak ${peak}">${gradient(id, colour, 0.26, 0.02)}<line x1="${CHART.pad}" y1="${mid}" x2="${CHART.width - CHART.pad}" y2="${mid}" style="stroke: var(--border-subtle)" stroke-width="1" stroke-dasharray="3 3"/><polygon points="${areaList(pts, CHART)}" fill="url(#${id})"/><polyline points="${pointList(pts)}" fill="none" style="stroke: ${colour}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" vector-effect="non-scaling-stroke"/></svg><span class="telemetry-crosshair-line" aria-hidden="true"></span><span class="telemetry-hover-pin" style="background: ${colour}" aria-hidden="true"></span></div><div class="telemetry-chart-foot"><span>Low ${low} · High ${peak}</span><span>${domain.scaleLabel}</span></div></div>`;
}
