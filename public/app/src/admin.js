// @ts-check
// The operator console (view `admin`): the access card for everyone else, the
// header and tab list, the loading of each tab's data and the Overview and
// Audit Log tabs. The server decides who may read /api/admin/; the page only
// keeps the panel out of sight and shows what the server refuses.
import { state } from './state.js';
import { provide } from './hooks.js';
import { api, unwrapList, withQuery } from './api.js';
import { byId } from './dom.js';
import { html, raw } from './html.js';
import { ICONS } from './icons.js';
import { formatTimestamp } from './format.js';
import { formatError, isPlainObject } from './text.js';
import { showToast } from './toast.js';
import { tabsBar } from './render-helpers.js';
import { registerView, renderMain, renderMainPreserveFocus } from './router.js';
import { CLICK_STEPS, registerActions, registerClickStep } from './clicks.js';
import { KEY_STEPS, registerInputStep, registerKeyStep } from './delegation.js';
import { customerAvatar, customerFilters, installAdminCustomers, renderAdminCustomersTab } from './admin-customers.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */

/** Every tab of the panel in the order of the tab list; a tab is drawn once its body is registered. */
export const ADMIN_TABS = Object.freeze([
  { value: 'overview', label: 'Overview' },
  { value: 'customers', label: 'Customers & Workspaces' },
  { value: 'emails', label: 'Emails' },
  { value: 'tokens', label: 'Fleet & Tokens' },
  { value: 'platform', label: 'Platform' },
  { value: 'audit', label: 'Audit Log' },
]);

/** @typedef {{body: () => Markup, store?: (reply: any) => void}} AdminTab */
/** @type {Map<string, AdminTab>} */
const tabs = new Map();

/**
 * Adds a tab's body, and optionally how its load's reply is stored, to the panel.
 * @param {string} value one of `ADMIN_TABS`
 * @param {AdminTab} tab
 */
export function registerAdminTab(value, tab) {
  tabs.set(value, tab);
}

/** Pause after the last keystroke in a search box before its tab loads. */
export const ADMIN_SEARCH_DEBOUNCE_MS = 180;
/** Entries one audit request asks for. */
const AUDIT_LIMIT = 120;
/** Rows of the overview's two short lists. */
const OVERVIEW_ROWS = 6;
/** Entries of an audit detail shown in a row. */
const DETAIL_ENTRIES = 4;

/** Search boxes and the tab each one loads, with the state field holding its text. */
const SEARCH_BOXES = Object.freeze({
  'admin-cust-search': { tab: 'customers', field: 'adminCustomerQuery' },
  'admin-tok-search': { tab: 'tokens', field: 'adminTokenQuery' },
  'admin-audit-search': { tab: 'audit', field: 'adminAuditQuery' },
});
/** Fields whose focus survives a redraw of the panel. */
const FOCUS_KEPT_IDS = Object.freeze([...Object.keys(SEARCH_BOXES), 'admin-cust-status-filter', 'admin-cust-marketing-filter']);

/** @type {ReturnType<typeof setTimeout> | null} */
let adminSearchTimer = null;

export function isAdmin() {
  return Boolean(state.auth && isPlainObject(state.auth.user) && state.auth.user.is_admin === true);
}

/**
 * The text of an audit entry's details: the first few named values that say
 * something, or null when none does.
 * @param {unknown} detail
 * @returns {Array<{key: string, value: string}> | null}
 */
export function auditDetailParts(detail) {
  if (!isPlainObject(detail)) return null;
  const parts = [];
  for (const [key, value] of Object.entries(detail)) {
    if (value === null || value === undefined || value === '') continue;
    const shown = typeof value === 'boolean' ? (value ? 'yes' : 'no') : typeof value === 'object' ? JSON.stringify(value) : String(value);
    parts.push({ key: key.replace(/_/g, ' '), value: shown });
    if (parts.length === DETAIL_ENTRIES) break;
  }
  return parts.length ? parts : null;
}

/**
 * @param {unknown} detail
 * @returns {Markup}
 */
export function formatAdminAuditDetail(detail) {
  const parts = auditDetailParts(detail);
  if (!parts) return html`<span class="admin-faint">—</span>`;
  return html`<span class="admin-detail-list">${parts.map((p) => html`<span class="admin-detail-item"><span class="admin-detail-key">${p.key}:</span> ${p.value}</span>`)}</span>`;
}

/** @param {unknown} n */
function count(n) {
  const v = typeof n === 'number' && Number.isFinite(n) ? n : 0;
  return v.toLocaleString();
}

/**
 * The request of a tab and, for the tabs drawn here, how its reply is stored
 * (the other tabs register their own).
 * @param {string} tab
 * @returns {{path: string, store?: (reply: any) => void}}
 */
function tabRequest(tab) {
  switch (tab) {
    case 'customers':
      return {
        path: withQuery('/api/admin/customers', customerFilters()),
        store: (/** @type {any} */ d) => { state.adminCustomers = unwrapList(d, 'customers'); },
      };
    case 'emails':
      return { path: '/api/admin/emails' };
    case 'tokens':
      return { path: `/api/admin/tokens?q=${encodeURIComponent(state.adminTokenQuery)}` };
    case 'platform':
      return { path: '/api/admin/settings' };
    case 'audit':
      return {
        path: `/api/admin/audit?q=${encodeURIComponent(state.adminAuditQuery)}&limit=${AUDIT_LIMIT}`,
        store: (/** @type {any} */ d) => { state.adminAudit = unwrapList(d, 'entries'); },
      };
    default:
      return {
        path: '/api/admin/overview',
        store: (/** @type {any} */ d) => { state.adminOverview = isPlainObject(d) ? d : null; },
      };
  }
}

/** @param {boolean} busy */
function setRefreshButton(busy) {
  const btn = byId('admin-refresh-btn');
  if (!(btn instanceof HTMLButtonElement)) return;
  btn.disabled = busy;
  btn.querySelector('.btn-icon')?.classList.toggle('btn-icon-spin', busy);
  const label = btn.querySelector('.admin-refresh-label');
  if (label) label.textContent = busy ? 'Refreshing…' : 'Refresh';
}

/**
 * Loads one tab's data. Loads may overlap: only the latest stores its reply
 * and ends the loading state.
 * @param {{tab?: string, force?: boolean}} [opts]
 */
export async function fetchAdminTabData({ tab, force = false } = {}) {
  if (!isAdmin()) return;
  const which = tab || 'overview';
  state.adminFetchSeq += 1;
  const seq = state.adminFetchSeq;
  state.adminLoading = true;
  setRefreshButton(true);
  try {
    if (which !== 'overview' || force || !state.adminOverview) {
      const req = tabRequest(which);
      const store = tabs.get(which)?.store || req.store;
      const reply = await api(req.path);
      if (seq === state.adminFetchSeq && store) store(reply);
    }
  } catch (err) {
    showToast(formatError(err, 'Could not load admin data'), 'danger', { key: 'admin' });
  } finally {
    if (seq === state.adminFetchSeq) {
      state.adminLoading = false;
      setRefreshButton(false);
      if (state.view === 'admin') renderAdminPreservingSearchFocus();
    }
  }
}

/** Redraws the panel, keeping focus and selection in its search boxes and filters, and the tables' scroll. */
export function renderAdminPreservingSearchFocus() {
  // Each table scrolls on its own; its region's label finds it again after the redraw.
  const tables = () => Array.from(document.querySelectorAll('#main-content .admin-table-wrap[aria-label]'));
  const offsets = new Map(tables().map((el) => [el.getAttribute('aria-label'), [el.scrollLeft, el.scrollTop]]));
  redrawKeepingSearchFocus();
  for (const el of tables()) {
    const at = offsets.get(el.getAttribute('aria-label'));
    if (at) el.scrollTo(at[0], at[1]);
  }
}

function redrawKeepingSearchFocus() {
  const active = document.activeElement;
  const id = active && active.id && FOCUS_KEPT_IDS.includes(active.id) ? active.id : null;
  if (!id) {
    renderMainPreserveFocus();
    return;
  }
  const input = active instanceof HTMLInputElement ? active : null;
  const start = input ? input.selectionStart : null;
  const end = input ? input.selectionEnd : null;
  renderMain();
  const next = byId(id);
  if (!(next instanceof HTMLElement)) return;
  next.focus();
  if (next instanceof HTMLInputElement && start !== null && end !== null) {
    try {
      next.setSelectionRange(start, end);
    } catch {
      /* an input type without a selection keeps the caret where it is */
    }
  }
}

function accessCard() {
  return html`<div class="page-container admin-page" data-view="admin"><section class="card admin-access-card"><h1 class="page-title">Admin access required</h1><p class="page-subtitle">Sign in with a corvantis super-admin account to manage customers and platform controls.</p><button type="button" class="btn btn-primary" data-nav="overview">Return to Overview</button></section></div>`;
}

/** @param {Rec} entry @param {boolean} full */
function auditRow(entry, full) {
  const when = full ? 'Timestamp' : 'When';
  return html`<tr><td data-label="${when}" class="admin-nowrap">${formatTimestamp(entry.created_at)}</td><td data-label="Actor">@${entry.actor_username ?? ''}</td><td data-label="Action"><span class="pill pill-neutral admin-action-chip">${entry.action ?? ''}</span></td><td data-label="Target" class="admin-hide-compact admin-mono">${entry.target_id ?? ''}</td><td data-label="Details">${formatAdminAuditDetail(entry.detail)}</td></tr>`;
}

/** @param {{label: string, full: boolean, rows: Markup[] | Markup}} opts */
function auditTable({ label, full, rows }) {
  return html`<div class="table-scroll admin-table-wrap" tabindex="0" role="region" aria-label="${label}"><table class="data-table admin-table"><thead><tr><th scope="col">${full ? 'Timestamp' : 'When'}</th><th scope="col">Actor</th><th scope="col">Action</th><th scope="col" class="admin-hide-compact">Target</th><th scope="col">Details</th></tr></thead><tbody>${rows}</tbody></table></div>`;
}

/** @param {Rec} user */
function signupRow(user) {
  return html`<li class="admin-list-row"><span class="admin-cust-cell"><span class="admin-avatar" aria-hidden="true">${customerAvatar(user)}</span><span class="admin-cust-meta"><span class="admin-cust-name">@${user.username ?? ''}${user.is_admin === true ? html`<span class="admin-status-inline"><span class="admin-status-dot ok" aria-hidden="true"></span>Admin</span>` : ''}${user.status === 'suspended' ? html`<span class="admin-status-inline"><span class="admin-status-dot danger" aria-hidden="true"></span>Suspended</span>` : ''}</span><span class="admin-cust-sub">${user.email ?? ''}</span></span></span><button type="button" class="btn btn-secondary btn-xs" data-admin-edit-user="${user.id ?? ''}">Manage</button></li>`;
}

const hasTab = (/** @type {string} */ value) => tabs.has(value);

function overviewTab() {
  const o = state.adminOverview;
  if (!o) return html`<section class="card admin-loading-card">Loading platform metrics…</section>`;
  const k = isPlainObject(o.kpis) ? o.kpis : {};
  const users = unwrapList(o.recent_users).filter(isPlainObject).slice(0, OVERVIEW_ROWS);
  const audit = unwrapList(o.recent_audit).filter(isPlainObject).slice(0, OVERVIEW_ROWS);
  const link = (/** @type {string} */ tab, /** @type {string} */ text) => (hasTab(tab) ? html`<button type="button" class="btn btn-ghost btn-sm" data-admin-tab="${tab}">${text}</button>` : '');
  return html`<div class="admin-kpi-grid admin-kpi-grid-2"><section class="admin-kpi-card"><div class="admin-kpi-label">Customers</div><div class="admin-kpi-val">${count(k.total_users)}</div><div class="admin-kpi-sub">${count(k.verified_users)} verified · ${count(k.active_sessions)} active sessions</div></section><section class="admin-kpi-card"><div class="admin-kpi-label">Enrolled Devices</div><div class="admin-kpi-val">${count(k.active_devices)}</div><div class="admin-kpi-sub">${count(k.active_enroll_tokens)} active enrollment tokens</div></section></div>
<div class="admin-split-2"><section class="card admin-stack"><div class="admin-section-head"><h2 class="admin-section-title">Newest Signups</h2>${link('customers', 'View all →')}</div>${users.length ? html`<ul class="admin-list">${users.map(signupRow)}</ul>` : html`<p class="admin-faint">No users yet.</p>`}</section>
<section class="card admin-stack"><div class="admin-section-head"><h2 class="admin-section-title">Recent Admin Actions</h2>${link('audit', 'Full audit log →')}</div>${audit.length ? auditTable({ label: 'Recent admin actions', full: false, rows: audit.map((e) => auditRow(e, false)) }) : html`<p class="admin-faint">No admin changes recorded yet.</p>`}</section></div>`;
}

function auditTab() {
  const entries = state.adminAudit.filter(isPlainObject);
  const rows = entries.length ? entries.map((e) => auditRow(e, true)) : html`<tr><td colspan="5" class="admin-faint admin-empty-row">No admin audit entries found.</td></tr>`;
  return html`<section class="card admin-stack"><div class="admin-toolbar" role="search" aria-label="Filter admin audit log"><input type="search" id="admin-audit-search" class="input admin-search" placeholder="Search action, actor, target…" aria-label="Search audit log" value="${state.adminAuditQuery}" autocomplete="off"><span class="admin-section-meta admin-count">${entries.length}${entries.length === 1 ? ' entry' : ' entries'}</span></div>${auditTable({ label: 'Admin audit log', full: true, rows })}</section>`;
}

/** The whole panel. */
export function renderAdminView() {
  if (!isAdmin()) return accessCard();
  const busy = state.adminLoading;
  const body = (tabs.get(state.adminTab) || tabs.get('audit'))?.body() ?? '';
  return html`<div class="page-container admin-page" data-view="admin"><header class="page-header admin-header"><div><h1 class="page-title">corvantis Admin</h1><p class="page-subtitle">Customer workspaces, device credentials and platform controls.</p></div><button type="button" id="admin-refresh-btn" class="btn btn-secondary btn-sm" data-action="admin-refresh"${busy ? html` disabled` : ''}><span class="btn-icon${busy ? ' btn-icon-spin' : ''}" aria-hidden="true">${raw(ICONS.refresh)}</span><span class="admin-refresh-label">${busy ? 'Refreshing…' : 'Refresh'}</span></button></header><div class="admin-sections">${tabsBar({ tabs: ADMIN_TABS.filter((t) => hasTab(t.value)), active: state.adminTab, attr: 'data-admin-tab', label: 'Admin sections', extraClass: 'admin-tabs' })}<div class="admin-stack" role="tabpanel">${body}</div></div></div>`;
}

/** @param {string} tab */
function openAdminTab(tab) {
  state.adminTab = tab;
  // The load starts right after this draw: the tab draws its loading state, not an empty one.
  if (isAdmin()) state.adminLoading = true;
  renderMain();
  void fetchAdminTabData({ tab, force: true });
}

/** @type {import('./ordered-steps.js').Step<MouseEvent, Element | null>} */
function adminClickStep(_event, target) {
  const tab = target ? target.getAttribute('data-admin-tab') : null;
  if (tab === null) return false;
  openAdminTab(tab);
  return true;
}

/** @type {import('./ordered-steps.js').Step<Event, Element>} */
function adminSearchInput(_event, field) {
  const box = Object.prototype.hasOwnProperty.call(SEARCH_BOXES, field.id) ? SEARCH_BOXES[/** @type {keyof typeof SEARCH_BOXES} */ (field.id)] : null;
  if (!box || !(field instanceof HTMLInputElement)) return false;
  /** @type {Record<string, unknown>} */ (/** @type {unknown} */ (state))[box.field] = field.value;
  if (adminSearchTimer !== null) clearTimeout(adminSearchTimer);
  adminSearchTimer = setTimeout(() => {
    adminSearchTimer = null;
    void fetchAdminTabData({ tab: box.tab, force: true });
  }, ADMIN_SEARCH_DEBOUNCE_MS);
  return true;
}

/** Arrow keys, Home and End move focus along the tab list; activation opens a tab. */
/** @type {import('./ordered-steps.js').Step<KeyboardEvent, Element | null>} */
function adminTabKeys(event, focused) {
  if (!focused || !focused.matches('.admin-tabs [data-admin-tab]')) return false;
  const list = focused.closest('.admin-tabs');
  const tabs = list ? Array.from(list.querySelectorAll('[data-admin-tab]')) : [];
  const at = tabs.indexOf(focused);
  let next = -1;
  if (event.key === 'ArrowRight') next = (at + 1) % tabs.length;
  else if (event.key === 'ArrowLeft') next = (at - 1 + tabs.length) % tabs.length;
  else if (event.key === 'Home') next = 0;
  else if (event.key === 'End') next = tabs.length - 1;
  if (next < 0) return false;
  event.preventDefault();
  /** @type {HTMLElement} */ (tabs[next]).focus();
  return true;
}

let installed = false;

/** Registers the view, its handlers and its loader once, before the bootstrap. */
export function installAdmin() {
  if (installed) return;
  installed = true;
  registerView('admin', renderAdminView);
  registerAdminTab('overview', { body: overviewTab });
  registerAdminTab('audit', { body: auditTab });
  registerAdminTab('customers', { body: renderAdminCustomersTab });
  installAdminCustomers();
  registerClickStep(CLICK_STEPS.admin, adminClickStep);
  registerActions({ 'admin-refresh': () => void fetchAdminTabData({ tab: state.adminTab, force: true }) });
  registerInputStep(0, adminSearchInput);
  registerKeyStep(KEY_STEPS.adminTabs, adminTabKeys);
  provide({ fetchAdminTabData: (opts = {}) => fetchAdminTabData({ tab: state.adminTab, ...opts }) });
}
