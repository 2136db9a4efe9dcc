// @ts-check
// The activity view: the workspace's audit trail with five filters, a search
// box and a button that clears it; and the audit table that the device
// detail's history tab shares.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { api } from './api.js';
import { html } from './html.js';
import { showToast } from './toast.js';
import { formatTimestamp } from './format.js';
import { emptyState, icon } from './render-helpers.js';
import { openConfirm } from './confirm.js';
import { CLICK_STEPS, registerActions, registerClickStep } from './clicks.js';
import { registerInputStep } from './delegation.js';
import { registerView, renderMain, renderMainKeepingField } from './router.js';

/** @typedef {import('./state.js').Rec} Rec */

/** Entries the audit table shows at most. */
export const AUDIT_ROWS = 120;

/** @param {Rec} e */
const actionOf = (e) => String(e.action ?? '').toLowerCase();
/** @param {string[]} words @returns {(e: Rec) => boolean} */
const actionHas = (words) => (e) => words.some((w) => actionOf(e).includes(w));

/** The filter pills, in their order, with the test an entry passes. */
export const ACTIVITY_FILTERS = Object.freeze([
  { id: 'all', label: 'All Events', test: () => true },
  { id: 'recovery', label: 'Auto-Heal & Recovery', test: actionHas(['heal', 'reload', 'reboot', 'wol', 'freeze']) },
  { id: 'actions', label: 'Device Actions', test: actionHas(['exec', 'peek', 'ping', 'fingerprint', 'bridge', 'provision']) },
  { id: 'discovery', label: 'Discovery & Enrollment', test: actionHas(['scan', 'register', 'enroll', 'create', 'discover']) },
  {
    id: 'alerts',
    label: 'Alerts',
    /** @param {Rec} e */
    test: (e) => {
      const sev = String(e.severity ?? '').toLowerCase();
      return sev === 'warn' || sev === 'error' || actionHas(['alert', 'offline'])(e);
    },
  },
]);

/** @param {unknown} v */
const textOf = (v) => (v === null || v === undefined ? '' : String(v));

/**
 * The entries that pass a filter and a search.
 * @param {Rec[]} entries
 * @param {string} filter
 * @param {string} query
 */
export function filterAudit(entries, filter, query) {
  const f = ACTIVITY_FILTERS.find((x) => x.id === filter) ?? ACTIVITY_FILTERS[0];
  const q = query.trim().toLowerCase();
  return entries.filter((e) => {
    if (!f.test(e)) return false;
    if (!q) return true;
    return [e.device_name, e.action, e.detail, e.result].map(textOf).join(' ').toLowerCase().includes(q);
  });
}

/** @param {Rec} e */
function statusPillOf(e) {
  const result = textOf(e.result);
  const severity = textOf(e.severity).toLowerCase();
  const label = result || severity || 'info';
  let tone = 'pill-neutral';
  if (severity === 'error') tone = 'pill-danger';
  else if (severity === 'warn') tone = 'pill-amber';
  else if (result === 'ok') tone = 'pill-online';
  return html`<span class="pill ${tone}">${label}</span>`;
}

/**
 * The audit table of any list of entries (at most the first 120).
 * @param {Rec[]} rows
 */
export function renderAuditTable(rows) {
  const body = rows.slice(0, AUDIT_ROWS).map(
    (e) => html`<tr>
<td class="table-cell-sub audit-time">${formatTimestamp(e.ts)}</td>
<td class="table-cell-primary">${e.device_name || 'Control Plane'}</td>
<td><span class="service-chip">${e.action || 'event'}</span></td>
<td class="audit-detail">${e.detail || '—'}</td>
<td class="text-right">${statusPillOf(e)}</td>
</tr>`,
  );
  return html`<div class="table-card"><div class="table-scroll"><table class="data-table audit-table">
<thead><tr><th>Time</th><th>Device</th><th>Event</th><th>Detail</th><th class="text-right">Status</th></tr></thead>
<tbody>${body}</tbody></table></div></div>`;
}

/**
 * The history tab of a device: the entries that carry its id, or its name.
 * @param {Rec} d
 */
export function renderDetailHistoryTab(d) {
  const id = textOf(d.id);
  const name = textOf(d.name);
  const rows = state.audit.filter((e) => textOf(e.device_id) === id || (name !== '' && textOf(e.device_name) === name));
  if (rows.length === 0) {
    return emptyState({
      title: 'No recorded events yet',
      copy: `Actions, peeks, pings, and auto-heal recoveries for ${name || d.addr || 'this device'} will appear here.`,
    });
  }
  return renderAuditTable(rows);
}

/** The activity view's markup. */
export function renderActivityView() {
  const shown = filterAudit(state.audit, state.activityFilter, state.activityQuery);
  const pills = ACTIVITY_FILTERS.map((f) => {
    const on = state.activityFilter === f.id;
    return html`<button type="button" class="filter-pill${on ? ' active' : ''}" data-set-activity-filter="${f.id}" aria-pressed="${on ? 'true' : 'false'}">${f.label}</button>`;
  });
  return html`<div class="page-container" data-view="activity">
<header class="page-header"><div><h1 class="page-title">Activity</h1><p class="page-subtitle">Persistent 90-day SQLite audit trail of recoveries, pings, peeks, and configuration changes.</p></div><button type="button" class="btn btn-secondary" data-action="clear-audit"${state.audit.length === 0 ? html` disabled` : ''}>Clear Log</button></header>
<div class="toolbar"><div class="filter-pills" role="group" aria-label="Activity filter">${pills}</div><div class="toolbar-controls"><label class="search-box"><span class="search-box-icon" aria-hidden="true">${icon('search')}</span><input id="activity-search-input" class="input" type="search" placeholder="Search activity…" aria-label="Search activity" autocomplete="off" spellcheck="false" value="${state.activityQuery}"></label></div></div>
${shown.length === 0 ? emptyState({ title: 'Quiet timeline', copy: 'No audit entries match your current filter.' }) : renderAuditTable(shown)}
</div>`;
}

function clearAudit() {
  openConfirm({
    title: 'Clear activity log?',
    message: 'This permanently deletes the recorded SQLite audit history.',
    confirmLabel: 'Clear Log',
    danger: true,
    onConfirm: async () => {
      await api('/api/audit', { method: 'DELETE' });
      state.audit = [];
      showToast('Activity log cleared', 'calm');
      renderMain();
    },
  });
}

/** @type {import('./clicks.js').ClickStep} */
function activityFilterStep(_event, target) {
  const id = target ? target.getAttribute('data-set-activity-filter') : null;
  if (id === null) return false;
  state.activityFilter = ACTIVITY_FILTERS.some((f) => f.id === id) ? id : 'all';
  renderMain();
  return true;
}

/** @type {import('./delegation.js').FieldStep} */
function searchInputStep(event, field) {
  if (field.id !== 'activity-search-input' || !(field instanceof HTMLInputElement)) return false;
  state.activityQuery = field.value;
  if (/** @type {InputEvent} */ (event).isComposing) return true;
  renderMainKeepingField(field);
  return true;
}

let installed = false;

/** Registers the view and its handlers once. */
export function installActivityView() {
  if (installed) return;
  installed = true;
  registerView('activity', renderActivityView);
  registerActions({ 'clear-audit': () => clearAudit() });
  registerClickStep(CLICK_STEPS.discover, activityFilterStep);
  registerInputStep(11, searchInputStep);
}
