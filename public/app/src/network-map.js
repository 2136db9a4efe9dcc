// @ts-check
// The network map of the Discover view: a tree that groups the discovered
// devices under the network they were found on, and a radial map drawn as
// SVG (up to three rings around a hub) with selection, zoom, drag-to-pan
// and an inspector. The geometry is pure; dragging rewrites one transform.
import { state } from './state.js';
import { html, raw } from './html.js';
import { byId } from './dom.js';
import { isDesktopAppRuntime } from './bridge.js';
import { desktopAppLabel, desktopNetworkLabel } from './env.js';
import { deviceTypeIcon, friendlyTypeLabel } from './devices.js';
import {
  discoverCategory,
  discoverCategoryLabel,
  discoverTransports,
  discoverWebUrl,
  findPinnedDevice,
  formatTransportLabel,
  resolveDiscoveredDisplay,
} from './discovery.js';
import { countOf } from './format.js';
import { KEYS, storageSet } from './storage.js';
import { icon } from './render-helpers.js';
import { renderMain } from './router.js';
import { CLICK_STEPS, registerClickStep } from './clicks.js';
import { pinDiscoveredDevice, probeDiscovered } from './device-actions.js';
import { discKey, findByDiscKey } from './discovered.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */

export const MAP_WIDTH = 840;
export const MAP_HEIGHT = 540;
export const HUB = Object.freeze({ x: 420, y: 270 });
export const ZOOM_STEP = 0.2;
export const ZOOM_MIN = 0.55;
export const ZOOM_MAX = 2.4;
const RING1_CAP = 10;
const RING2_CAP = 18;
const LABEL_CHARS = 18;

export const MAP_COLOURS = Object.freeze([
  { id: 'fleet', colour: '#10B981', label: 'In Fleet' },
  { id: 'media', colour: '#0EA5E9', label: 'Apple TV & Media' },
  { id: 'linux', colour: '#8B5CF6', label: 'Linux / Pi / NAS' },
  { id: 'router', colour: '#F59E0B', label: 'Routers' },
  { id: 'other', colour: '#64748B', label: 'Other LAN' },
]);

/**
 * The colour of a node.
 * @param {Rec} record
 * @param {boolean} inFleet
 */
export function nodeColour(record, inFleet) {
  if (inFleet) return MAP_COLOURS[0].colour;
  const c = discoverCategory(record);
  if (c === 'media') return MAP_COLOURS[1].colour;
  if (c === 'nas' || c === 'linux-host' || c === 'raspberry-pi') return MAP_COLOURS[2].colour;
  if (c === 'router') return MAP_COLOURS[3].colour;
  return MAP_COLOURS[4].colour;
}

/** @param {number} v */
const oneDecimal = (v) => Math.round(v * 10) / 10;
/** @param {number} v */
const twoDecimals = (v) => Math.round(v * 100) / 100;

/**
 * Positions of the radial map's nodes: records ordered by category, then
 * ring 1 (10), ring 2 (18) and ring 3 (the rest), each starting at the top.
 * @param {Rec[]} list
 * @returns {Array<{record: Rec, ring: number, x: number, y: number}>}
 */
export function radialLayout(list) {
  const ordered = list
    .map((record, i) => ({ record, i, cat: discoverCategory(record) }))
    .sort((a, b) => a.cat.localeCompare(b.cat) || a.i - b.i)
    .map((e) => e.record);
  const n = ordered.length;
  const ring1 = Math.min(n, RING1_CAP);
  const ring2 = Math.min(Math.max(0, n - ring1), RING2_CAP);
  const ring3 = n - ring1 - ring2;
  const r1 = n <= 8 ? 162 : 138;
  return ordered.map((record, idx) => {
    let ring;
    let j;
    let k;
    let radius;
    let offset;
    if (idx < ring1) [ring, j, k, offset] = [1, idx, ring1, 0];
    else if (idx < ring1 + ring2) [ring, j, k, offset] = [2, idx - ring1, ring2, 0.17];
    else [ring, j, k, offset] = [3, idx - ring1 - ring2, ring3, 0.08];
    if (ring === 1) radius = r1;
    else if (ring === 2) radius = j % 2 === 0 ? 212 : 230;
    else radius = j % 2 === 0 ? 285 : 305;
    const angle = (j / Math.max(1, k)) * 2 * Math.PI - Math.PI / 2 + offset;
    return { record, ring, x: oneDecimal(HUB.x + Math.cos(angle) * radius), y: oneDecimal(HUB.y + Math.sin(angle) * radius) };
  });
}

/** @param {number} zoom @param {string} direction "in", "out" or "reset" */
export function nextZoom(zoom, direction) {
  if (direction === 'in') return Math.min(ZOOM_MAX, twoDecimals(zoom + ZOOM_STEP));
  if (direction === 'out') return Math.max(ZOOM_MIN, twoDecimals(zoom - ZOOM_STEP));
  return 1;
}

/** The transform of the drawn group: the pan, then the zoom about the hub. */
export function mapTransform(pan = state.mapPan, zoom = state.mapZoom) {
  return `translate(${pan.x} ${pan.y}) translate(${HUB.x} ${HUB.y}) scale(${zoom}) translate(${-HUB.x} ${-HUB.y})`;
}

/** @param {Rec} record @param {Rec | null} pinned */
function makerLabel(record, pinned) {
  const d = resolveDiscoveredDisplay(record, pinned);
  return d.vendorLabel || friendlyTypeLabel(d.deviceType);
}

/** @param {unknown} url */
function isWebAddress(url) {
  return /^https?:\/\//i.test(String(url ?? ''));
}

/** @param {Rec} record */
function openLink(record) {
  const url = discoverWebUrl(record);
  return isWebAddress(url) ? html`<a class="btn btn-ghost btn-xs" href="${url}" target="_blank" rel="noopener noreferrer" title="Open ${url}">Open ↗</a>` : '';
}

/** @param {string} type */
function typeIcon(type) {
  return html`<span class="device-icon-box device-icon-box-sm" aria-hidden="true">${raw(deviceTypeIcon(type))}</span>`;
}

// ---------------------------------------------------------------------------
// Tree.

/** @param {Rec[]} list @returns {Markup} */
export function renderTreeNetworkMap(list) {
  /** @type {Map<string, Rec[]>} */
  const branches = new Map();
  for (const r of list) {
    const label = String(r.network_label || '').trim() || formatTransportLabel(discoverTransports(r)[0]);
    const group = branches.get(label) ?? [];
    group.push(r);
    branches.set(label, group);
  }
  const host = isDesktopAppRuntime()
    ? String(state.desktopInfo?.hostname || '').trim() || desktopAppLabel()
    : String(state.status?.lan_ip || '').trim() || 'This Network';
  const count = `${countOf(list.length, 'device', 'devices')} across ${countOf(branches.size, 'connection', 'connections')}`;
  const cards = (/** @type {Rec[]} */ records) =>
    records.map((r) => {
      const pinned = findPinnedDevice(r);
      const d = resolveDiscoveredDisplay(r, pinned);
      const action = pinned
        ? html`<button type="button" class="btn btn-secondary btn-xs" data-open-device="${pinned.id}">In Fleet →</button>`
        : html`<button type="button" class="btn btn-primary btn-xs" data-pin-addr="${r.addr ?? ''}" data-disc-key="${discKey(r)}">+ Add</button>`;
      return html`<div class="tree-node-card${pinned ? ' is-pinned' : ''}"><div class="tree-node-main">${typeIcon(d.deviceType)}<div class="tree-node-text"><div class="tree-node-name" title="${d.displayName}">${d.displayName}</div><div class="tree-node-sub">${r.addr || '—'} · ${discoverCategoryLabel(discoverCategory(r))}</div></div></div><div class="tree-node-actions">${openLink(r)}${action}</div></div>`;
    });
  return html`<section class="card tree-map-card" aria-label="Network tree">
<div class="tree-map-root"><span class="device-icon-box" aria-hidden="true">${icon('router')}</span><div><div class="tree-map-host">${host}</div><div class="table-cell-sub">${count}</div></div></div>
<div class="tree-map-branches">${[...branches].map(([label, records]) => html`<div class="tree-branch"><div class="tree-branch-head"><span class="tree-branch-title">${label}</span><span class="filter-pill-count">${records.length}</span></div><div class="tree-branch-nodes">${cards(records)}</div></div>`)}</div>
</section>`;
}

// ---------------------------------------------------------------------------
// Radial map.

function hubAddress() {
  if (isDesktopAppRuntime()) return String(state.desktopInfo?.lan_ip || '').trim() || desktopNetworkLabel();
  return String(state.status?.lan_ip || '').trim() || (typeof location !== 'undefined' ? location.hostname : '');
}

/** @param {Rec | null} record @param {Rec | null} pinned @returns {Markup} */
function inspector(record, pinned) {
  if (!record) return html`<aside class="map-inspector" aria-label="Device inspector"><p class="map-inspector-hint">Select any node on the map to inspect its details.</p></aside>`;
  const d = resolveDiscoveredDisplay(record, pinned);
  const services = Array.isArray(record.services) ? record.services.map((s) => String(s ?? '').trim()).filter(Boolean) : [];
  const row = (/** @type {string} */ key, /** @type {unknown} */ value) => html`<div class="map-inspector-row"><span class="map-inspector-key">${key}</span><span class="map-inspector-val">${value}</span></div>`;
  const addr = record.addr ?? '';
  const key = discKey(record);
  return html`<aside class="map-inspector" aria-label="Device inspector">
<div class="map-inspector-head">${typeIcon(d.deviceType)}<div class="map-inspector-ident"><div class="map-inspector-name">${d.displayName}</div><div class="table-cell-sub">${makerLabel(record, pinned)}${d.showRawAlias ? ` · ${d.rawName}` : ''}</div></div></div>
<div class="map-inspector-rows">${row('IP Address', addr || '—')}${row('MAC', d.mac || '—')}${row('Type', friendlyTypeLabel(d.deviceType))}${row('Status', pinned ? 'In Fleet' : 'Discovered on LAN')}</div>
${services.length ? html`<div><div class="section-eyebrow">Detected Services</div><div class="chip-row">${services.map((s) => html`<span class="service-chip">${s}</span>`)}</div></div>` : ''}
<div class="map-inspector-actions">${pinned ? html`<button type="button" class="btn btn-primary btn-sm" data-open-device="${pinned.id}">Open in Fleet →</button>` : html`<button type="button" class="btn btn-primary btn-sm" data-pin-addr="${addr}" data-disc-key="${key}">Add to Fleet</button>`}<button type="button" class="btn btn-secondary btn-sm" data-probe-addr="${addr}" data-disc-key="${key}">Probe</button><button type="button" class="btn btn-secondary btn-sm" data-setup-addr="${addr}" data-disc-key="${key}">Device Setup</button></div>
</aside>`;
}

/** @param {Rec[]} list @returns {Markup} */
export function renderRadialNetworkMap(list) {
  const nodes = radialLayout(list);
  const n = nodes.length;
  const selected = nodes.find((p) => state.mapSelectedAddr !== null && String(p.record.addr ?? '') === state.mapSelectedAddr) ?? nodes[0] ?? null;
  const guides = [138, 218, ...(n > 28 ? [295] : [])].map((r) => html`<circle class="map-guide" cx="${HUB.x}" cy="${HUB.y}" r="${r}"></circle>`);
  const drawn = nodes.map((p) => {
    const pinned = findPinnedDevice(p.record);
    const d = resolveDiscoveredDisplay(p.record, pinned);
    const colour = nodeColour(p.record, Boolean(pinned));
    const isSelected = p === selected;
    const full = d.displayName || String(p.record.name || p.record.addr || '');
    const labelled = n <= 18 || p.ring === 1 || Boolean(pinned) || isSelected;
    const labelY = p.y >= HUB.y ? p.y + 22 : p.y - 16;
    const spoke = isSelected
      ? html`<line class="map-spoke is-selected" x1="${HUB.x}" y1="${HUB.y}" x2="${p.x}" y2="${p.y}" stroke="${colour}" stroke-width="1.8" opacity="0.85"></line>`
      : html`<line class="map-spoke" x1="${HUB.x}" y1="${HUB.y}" x2="${p.x}" y2="${p.y}" stroke-width="1" opacity="0.7"></line>`;
    const radius = isSelected ? 9.5 : pinned ? 8.5 : 7;
    const node = html`<g class="map-node${isSelected ? ' is-selected' : ''}" data-map-select="${p.record.addr ?? ''}" role="button" tabindex="0" aria-label="${full}"><title>${full} (${p.record.addr ?? ''}) — ${makerLabel(p.record, pinned)}</title>${isSelected ? html`<circle cx="${p.x}" cy="${p.y}" r="16" fill="${colour}" opacity="0.18"></circle>` : ''}<circle class="map-node-ring" cx="${p.x}" cy="${p.y}" r="${radius}" stroke="${colour}" stroke-width="${isSelected ? 2.5 : 2}"></circle><circle cx="${p.x}" cy="${p.y}" r="3.2" fill="${colour}"></circle>${labelled ? html`<text class="map-label" x="${p.x}" y="${labelY}" text-anchor="middle" font-size="10.5" font-weight="${isSelected ? 600 : 500}">${full.slice(0, LABEL_CHARS)}</text>` : ''}</g>`;
    return { spoke, node };
  });
  const hub = html`<g class="map-hub"><circle class="map-hub-outer" cx="${HUB.x}" cy="${HUB.y}" r="42" stroke-width="1.5"></circle><circle class="map-hub-inner" cx="${HUB.x}" cy="${HUB.y}" r="34"></circle><circle cx="${HUB.x}" cy="${HUB.y - 8}" r="5.5" fill="#10B981"></circle><text class="map-hub-word" x="${HUB.x}" y="${HUB.y + 9}" text-anchor="middle" font-size="11.5" font-weight="700">corvantis</text><text class="map-hub-addr" x="${HUB.x}" y="${HUB.y + 23}" text-anchor="middle" font-size="9.5">${hubAddress()}</text></g>`;
  const pinnedSelected = selected ? findPinnedDevice(selected.record) : null;
  return html`<div class="map-layout">
<div class="map-stage-card">
<div class="map-controls"><button type="button" class="btn btn-ghost btn-xs" data-map-zoom="in" title="Zoom In" aria-label="Zoom In">+</button><button type="button" class="btn btn-ghost btn-xs" data-map-zoom="out" title="Zoom Out" aria-label="Zoom Out">−</button><button type="button" class="btn btn-ghost btn-xs" data-map-zoom="reset">Reset</button></div>
<svg id="discover-map-svg" class="map-svg" viewBox="0 0 ${MAP_WIDTH} ${MAP_HEIGHT}" role="img" aria-label="Network map"><g id="discover-map-group" transform="${mapTransform()}">${guides}${drawn.map((x) => x.spoke)}${hub}${drawn.map((x) => x.node)}</g></svg>
<div class="map-legend">${MAP_COLOURS.map((c) => html`<span class="map-legend-item"><span class="map-legend-dot" style="background:${c.colour}"></span>${c.label}</span>`)}</div>
</div>
${inspector(selected ? selected.record : null, pinnedSelected)}
</div>`;
}

/** The "Tree" / "Radial" control of the Discover header. @returns {Markup} */
export function renderMapLayoutControl() {
  const layouts = [
    ['tree', 'Tree'],
    ['radial', 'Radial'],
  ];
  const current = state.discoverMapLayout === 'tree' ? 'tree' : 'radial';
  return html`<div class="segmented segmented-xs" role="group" aria-label="Map layout">${layouts.map(([value, label]) => html`<button type="button" class="${current === value ? 'active' : ''}" data-set-map-layout="${value}" aria-pressed="${current === value ? 'true' : 'false'}">${label}</button>`)}</div>`;
}

/** The map of the filtered list in the chosen layout. @param {Rec[]} list */
export function renderNetworkMap(list) {
  return state.discoverMapLayout === 'tree' ? renderTreeNetworkMap(list) : renderRadialNetworkMap(list);
}

// ---------------------------------------------------------------------------
// Drag-to-pan: one transform rewrite per pointer move, no redraw.

export function bindMapPanHandlers() {
  const svg = byId('discover-map-svg');
  const group = byId('discover-map-group');
  if (!svg || !group) return;
  /** @type {{x: number, y: number, pan: {x: number, y: number}, id: number} | null} */
  let drag = null;
  svg.addEventListener('pointerdown', (event) => {
    if (event.target instanceof Element && event.target.closest('.map-node')) return;
    drag = { x: event.clientX, y: event.clientY, pan: { ...state.mapPan }, id: event.pointerId };
    try {
      svg.setPointerCapture(event.pointerId);
    } catch {
      /* the pointer is already gone */
    }
  });
  svg.addEventListener('pointermove', (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    state.mapPan = { x: drag.pan.x + (event.clientX - drag.x), y: drag.pan.y + (event.clientY - drag.y) };
    group.setAttribute('transform', mapTransform());
  });
  const stop = () => {
    drag = null;
  };
  svg.addEventListener('pointerup', stop);
  svg.addEventListener('pointercancel', stop);
}

// ---------------------------------------------------------------------------
// Clicks.

/**
 * The record a map button was drawn for: by its discovery key, so that two
 * sites' devices at one address stay apart; else the first with the address.
 * @param {Element} target
 * @param {string} addr
 */
function recordOfButton(target, addr) {
  return findByDiscKey(state.discovered, target.getAttribute('data-disc-key')) ?? state.discovered.find((r) => String(r.addr ?? '') === addr) ?? null;
}

/** @type {import('./clicks.js').ClickStep} */
function layoutAndAddrStep(_event, target) {
  if (!target) return false;
  const layout = target.getAttribute('data-set-map-layout');
  if (layout !== null) {
    state.discoverMapLayout = layout === 'radial' ? 'radial' : 'tree';
    storageSet(KEYS.mapLayout, state.discoverMapLayout);
    renderMain();
    return true;
  }
  for (const [attr, run] of /** @type {Array<[string, (r: Rec) => void]>} */ ([
    ['data-pin-addr', (r) => void pinDiscoveredDevice(r, false)],
    ['data-setup-addr', (r) => void pinDiscoveredDevice(r, true)],
    ['data-probe-addr', (r) => void probeDiscovered(r)],
  ])) {
    const addr = target.getAttribute(attr);
    if (addr === null) continue;
    const record = recordOfButton(target, addr);
    if (record) run(record);
    return true;
  }
  return false;
}

/** @type {import('./clicks.js').ClickStep} */
function selectAndZoomStep(_event, target) {
  if (!target) return false;
  const addr = target.getAttribute('data-map-select');
  if (addr !== null) {
    state.mapSelectedAddr = addr;
    renderMain();
    return true;
  }
  const zoom = target.getAttribute('data-map-zoom');
  if (zoom !== null) {
    state.mapZoom = nextZoom(state.mapZoom, zoom);
    if (zoom === 'reset') state.mapPan = { x: 0, y: 0 };
    renderMain();
    return true;
  }
  return false;
}

let installed = false;

export function installNetworkMap() {
  if (installed) return;
  installed = true;
  registerClickStep(CLICK_STEPS.discover, layoutAndAddrStep);
  registerClickStep(CLICK_STEPS.map, selectAndZoomStep);
}
