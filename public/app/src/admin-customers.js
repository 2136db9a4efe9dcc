// @ts-check
// The operator console's customers: the Customers & Workspaces tab (search,
// status and marketing filters, CSV export) and the Manage Customer dialog
// with its account changes and security actions. The server decides every
// change; the page shows what it refuses.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { api, parseReplyBody, pathId, unwrapList, withQuery } from './api.js';
import { byId } from './dom.js';
import { html, markupText } from './html.js';
import { countOf, initials } from './format.js';
import { formatError, isPlainObject } from './text.js';
import { showToast } from './toast.js';
import { saveBlob } from './clipboard.js';
import { openConfirm } from './confirm.js';
import { closeModal, isModalOpen, onModalClose, openModal } from './dialogs.js';
import { refreshCore } from './data.js';
import { CLICK_STEPS, registerActions, registerClickStep } from './clicks.js';
import { registerChangeStep, registerSubmitStep } from './delegation.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */

export const CUSTOMER_MODAL_ID = 'admin-customer-modal';
const BODY_ID = 'admin-customer-modal-body';
const FORM_ID = 'admin-customer-form';
/** Customers the dialog asks for when the one it shows is not in the loaded list. */
const MODAL_LOOKUP_LIMIT = 250;
const MODAL_TOAST = { key: 'admin-cust' };
const CSV_TOAST = { key: 'admin-csv' };
const OWN_ACCOUNT_NOTE = 'Use Settings → Delete Account for your own account';

const STATUS_FILTERS = Object.freeze([
  { value: 'all', label: 'All statuses' },
  { value: 'active', label: 'Active' },
  { value: 'suspended', label: 'Suspended' },
]);
const MARKETING_FILTERS = Object.freeze([
  { value: 'all', label: 'All marketing' },
  { value: 'yes', label: 'Marketing opt-in' },
  { value: 'no', label: 'Opted out' },
]);
/** The filter selects and the state field each one sets. */
const FILTER_FIELDS = Object.freeze({
  'admin-cust-status-filter': 'adminCustomerStatusFilter',
  'admin-cust-marketing-filter': 'adminCustomerMarketingFilter',
});

/** The search and filters of the list, in the order the server's query takes them. */
export function customerFilters() {
  return { q: state.adminCustomerQuery, status: state.adminCustomerStatusFilter, marketing: state.adminCustomerMarketingFilter };
}

/**
 * The avatar text of a user: the first two characters of the username, else of the e-mail.
 * @param {Rec} user
 */
export function customerAvatar(user) {
  return initials(user.username || user.email || '');
}

/**
 * @param {Rec} customer
 * @returns {string}
 */
const handleOf = (customer) => String(customer.username || '') || 'customer';

/**
 * The name of the exported file: today's date in UTC, whatever the local zone.
 * @param {Date} [now]
 */
export function customersCsvName(now = new Date()) {
  return `corvantis-customers-${now.toISOString().slice(0, 10)}.csv`;
}

/**
 * The question before a forced sign-out, which names how many sessions end.
 * @param {unknown} sessions
 */
export function revokeSessionsMessage(sessions) {
  const n = typeof sessions === 'number' && Number.isFinite(sessions) ? sessions : 0;
  return n === 1
    ? 'This immediately invalidates the active browser session for this customer.'
    : `This immediately invalidates all ${n} active browser sessions for this customer.`;
}

/** @param {unknown} id */
export function findAdminCustomerById(id) {
  const key = String(id ?? '');
  const listed = state.adminCustomers.find((c) => isPlainObject(c) && String(c.id) === key);
  if (listed) return listed;
  const fetched = state.adminModalCustomer;
  return fetched && String(fetched.id) === key ? fetched : null;
}

/** @param {Rec} customer */
function isSignedInOperator(customer) {
  const me = state.auth && isPlainObject(state.auth.user) ? state.auth.user.id : undefined;
  return me !== undefined && me !== null && String(me) === String(customer.id);
}

// ---- the tab ----------------------------------------------------------------

/**
 * @param {string} id
 * @param {string} label
 * @param {ReadonlyArray<{value: string, label: string}>} options
 * @param {string} current
 */
function filterSelect(id, label, options, current) {
  return html`<select id="${id}" class="select" aria-label="${label}">${options.map((o) => html`<option value="${o.value}"${o.value === current ? html` selected` : ''}>${o.label}</option>`)}</select>`;
}

/** @param {Rec} c */
function statusMark(c) {
  const [tone, word] = c.status === 'suspended' ? ['danger', 'Suspended'] : c.email_verified === true ? ['ok', 'Verified'] : ['warn', 'Unverified'];
  return html`<span class="admin-status-inline"><span class="admin-status-dot ${tone}" aria-hidden="true"></span>${word}</span>`;
}

/** @param {Rec} c */
function customerRow(c) {
  const ws = isPlainObject(c.workspace) ? c.workspace : {};
  const wsName = String(ws.name ?? '');
  const devices = typeof ws.active_devices === 'number' && Number.isFinite(ws.active_devices) ? ws.active_devices : 0;
  return html`<tr><td class="admin-cell-primary" data-label="Customer"><div class="admin-cust-cell"><span class="admin-avatar" aria-hidden="true">${customerAvatar(c)}</span><div class="admin-cust-meta"><div class="admin-cust-name"><span class="admin-cust-handle">@${c.username ?? ''}</span>${c.is_admin === true && html`<span class="pill pill-emerald">Admin</span>`}${c.marketing_opt_in === true && html`<span class="pill pill-neutral">Updates</span>`}</div><div class="admin-cust-sub">${c.email ?? ''}${wsName && ` · ${wsName}`}</div></div></div></td><td class="admin-num" data-label="Devices">${devices.toLocaleString()}</td><td data-label="Status">${statusMark(c)}</td><td class="admin-hide-compact admin-nowrap" data-label="Joined">${String(c.created_at ?? '').slice(0, 10)}</td><td class="admin-cell-actions"><button type="button" class="btn btn-secondary btn-xs" data-admin-edit-user="${c.id ?? ''}">Manage</button></td></tr>`;
}

/** The Customers & Workspaces tab. */
export function renderAdminCustomersTab() {
  const list = state.adminCustomers.filter(isPlainObject);
  const rows = list.length
    ? list.map(customerRow)
    : html`<tr><td colspan="5" class="admin-faint admin-empty-row">${state.adminLoading ? 'Loading customers…' : 'No matching customers found.'}</td></tr>`;
  return html`<section class="card admin-stack"><div class="admin-toolbar" role="search" aria-label="Filter customers"><input type="search" id="admin-cust-search" class="input admin-search" placeholder="Search users, email, workspace…" aria-label="Search customers" value="${state.adminCustomerQuery}" autocomplete="off"><div class="admin-toolbar-controls">${filterSelect('admin-cust-status-filter', 'Filter by status', STATUS_FILTERS, state.adminCustomerStatusFilter)}${filterSelect('admin-cust-marketing-filter', 'Filter by marketing consent', MARKETING_FILTERS, state.adminCustomerMarketingFilter)}<button type="button" class="btn btn-secondary btn-sm" data-action="admin-export-csv">Export CSV</button></div></div><div class="admin-section-meta admin-count">${countOf(list.length, 'customer', 'customers')}${state.adminLoading ? ' · Updating…' : ''}</div><div class="table-scroll admin-table-wrap" tabindex="0" role="region" aria-label="Customers and workspaces"><table class="data-table admin-table admin-customers-table"><thead><tr><th scope="col">Customer</th><th scope="col" class="admin-num">Devices</th><th scope="col">Status</th><th scope="col" class="admin-hide-compact">Joined</th><th scope="col" class="admin-cell-actions"><span class="sr-only">Actions</span></th></tr></thead><tbody>${rows}</tbody></table></div></section>`;
}

/** Loads the customers, and the overview too when it is the tab on screen. */
function reloadAfterChange() {
  const loads = [hooks.fetchAdminTabData({ tab: 'customers', force: true })];
  if (state.adminTab === 'overview') loads.push(hooks.fetchAdminTabData({ tab: 'overview', force: true }));
  return loads;
}

/** Saves the list's selection as a CSV file, as the server writes it. */
export async function exportCustomersCsv() {
  try {
    const res = await fetch(withQuery('/api/admin/customers.csv', customerFilters()), { credentials: 'same-origin' });
    if (!res.ok) {
      const data = parseReplyBody(await res.text());
      const sentence = isPlainObject(data) && typeof data.error === 'string' && data.error.trim() ? data.error : `HTTP ${res.status}`;
      throw new Error(sentence);
    }
    saveBlob(customersCsvName(), await res.blob());
    showToast('Exported customers CSV', 'calm', CSV_TOAST);
  } catch (err) {
    showToast(formatError(err, 'Could not export customers CSV'), 'danger', CSV_TOAST);
  }
}

// ---- the Manage Customer dialog ---------------------------------------------

/**
 * The values of the open form when it belongs to `id`, so a redraw keeps what
 * the operator changed but has not saved.
 * @param {string} id
 * @returns {{status: string, email_verified: boolean, is_admin: boolean, marketing_opt_in: boolean} | null}
 */
function formDraft(id) {
  const form = byId(FORM_ID);
  if (!(form instanceof HTMLFormElement) || form.getAttribute('data-customer-id') !== id) return null;
  const checked = (/** @type {string} */ fieldId) => {
    const box = byId(fieldId);
    return box instanceof HTMLInputElement && box.checked;
  };
  const status = byId('adm-cust-status');
  return {
    status: status instanceof HTMLSelectElement ? status.value : 'active',
    email_verified: checked('adm-cust-verified'),
    is_admin: checked('adm-cust-admin'),
    marketing_opt_in: checked('adm-cust-marketing'),
  };
}

/**
 * @param {string} id
 * @param {string} label
 * @param {boolean} on
 */
function checkLine(id, label, on) {
  return html`<label class="admin-plan-sync" for="${id}"><input type="checkbox" id="${id}"${on ? html` checked` : ''}><span>${label}</span></label>`;
}

/** @param {Rec} c @param {ReturnType<typeof formDraft>} draft */
function modalMarkup(c, draft) {
  const id = String(c.id ?? '');
  const own = isSignedInOperator(c);
  const ws = isPlainObject(c.workspace) ? String(c.workspace.name ?? '') : '';
  const values = draft ?? { status: c.status === 'suspended' ? 'suspended' : 'active', email_verified: c.email_verified === true, is_admin: c.is_admin === true, marketing_opt_in: c.marketing_opt_in === true };
  const sessions = typeof c.session_count === 'number' && Number.isFinite(c.session_count) ? c.session_count : 0;
  const reset = state.adminEditResetResult;
  const resetUrl = reset && typeof reset.reset_url === 'string' ? reset.reset_url : '';
  const callout = resetUrl
    ? html`<div class="admin-reset-callout" role="status"><div class="admin-reset-title">30-minute reset link generated${reset && reset.email_sent === true ? ' & emailed' : ''}:</div><div class="admin-reset-row"><input id="adm-cust-reset-url" class="input mono" readonly value="${resetUrl}" aria-label="Password reset link"><button type="button" id="adm-cust-reset-copy" class="btn btn-secondary btn-sm" data-copy-text="${resetUrl}">Copy</button></div></div>`
    : '';
  return html`<div class="admin-cust-header"><div class="admin-cust-meta"><div class="admin-cust-name"><span class="admin-cust-handle">@${c.username ?? ''}</span>${c.display_name ? html`<span class="admin-cust-display">(${c.display_name})</span>` : ''}${own && html`<span class="pill pill-neutral">You</span>`}</div><div class="admin-cust-sub mono">${c.email ?? ''} · ${ws || 'Workspace'}</div></div>${c.status === 'suspended' ? html`<span class="pill pill-danger">Suspended</span>` : html`<span class="pill pill-emerald">Active</span>`}</div>
<form id="${FORM_ID}" class="admin-cust-form" data-customer-id="${id}">
<fieldset class="admin-plan-section"><legend class="admin-plan-legend">Account &amp; role</legend><div class="admin-plan-field"><label for="adm-cust-status">Account status</label><select id="adm-cust-status" class="select"><option value="active"${values.status !== 'suspended' ? html` selected` : ''}>Active</option><option value="suspended"${values.status === 'suspended' ? html` selected` : ''}>Suspended</option></select></div>${checkLine('adm-cust-verified', 'Email verified', values.email_verified)}${checkLine('adm-cust-admin', 'Super-Admin role', values.is_admin)}${checkLine('adm-cust-marketing', 'Marketing & product updates', values.marketing_opt_in)}</fieldset>
<fieldset class="admin-plan-section"><legend class="admin-plan-legend">Security &amp; account actions</legend><div class="admin-cust-actions-bar"><div class="admin-cust-actions-left"><button type="button" id="adm-cust-revoke" class="btn btn-secondary btn-sm" data-admin-revoke-sess="${id}">Force Sign-Out (${sessions})</button><button type="button" id="adm-cust-reset" class="btn btn-secondary btn-sm" data-admin-send-reset="${id}">Send Reset Link</button></div><button type="button" id="adm-cust-delete" class="btn btn-danger btn-sm" data-admin-delete-user="${id}"${own ? html` disabled title="${OWN_ACCOUNT_NOTE}"` : ''}>Delete Customer</button></div>${callout}</fieldset>
<div class="admin-cust-footer"><button type="button" class="btn btn-secondary" data-close-modal="${CUSTOMER_MODAL_ID}">Cancel</button><button type="submit" id="adm-cust-save" class="btn btn-primary">Save Changes</button></div>
</form>`;
}

/**
 * Draws the dialog's body for `adminEditUserId`. A redraw keeps unsaved
 * changes of the same customer, the focused control and the scroll offset;
 * `fresh` starts from the customer's own values.
 * @param {{fresh?: boolean}} [opts]
 */
export function renderAdminCustomerModalBody({ fresh = false } = {}) {
  const body = byId(BODY_ID);
  if (!body) return;
  const id = String(state.adminEditUserId ?? '');
  const c = findAdminCustomerById(id);
  const active = document.activeElement;
  const focusId = !fresh && active instanceof HTMLElement && active.id && body.contains(active) ? active.id : '';
  const scroller = body.closest('.modal-card');
  const offsets = [body.scrollTop, scroller ? scroller.scrollTop : 0];
  const draft = fresh ? null : formDraft(id);
  body.innerHTML = markupText(
    c
      ? modalMarkup(c, draft)
      : html`<p class="admin-faint admin-modal-note">${state.adminCustomerModalLoading ? 'Loading customer details…' : 'Customer record unavailable. Close and refresh the table.'}</p>`,
  );
  if (fresh) return;
  body.scrollTop = offsets[0];
  if (scroller) scroller.scrollTop = offsets[1];
  const next = focusId ? byId(focusId) : null;
  if (next instanceof HTMLElement) next.focus({ preventScroll: true });
}

/**
 * Opens the dialog on one customer; one the loaded list lacks is looked up first.
 * @param {string} userId
 */
export async function openAdminCustomerModal(userId) {
  const id = String(userId);
  state.adminEditUserId = id;
  state.adminModalCustomer = null;
  state.adminEditResetResult = null;
  const listed = state.adminCustomers.some((c) => isPlainObject(c) && String(c.id) === id);
  state.adminCustomerModalLoading = !listed;
  renderAdminCustomerModalBody({ fresh: true });
  openModal(CUSTOMER_MODAL_ID, { focus: listed ? '#adm-cust-status' : '.modal-close' });
  if (listed) return;
  /** @type {any} */
  let reply = null;
  try {
    reply = await api(withQuery('/api/admin/customers', { limit: MODAL_LOOKUP_LIMIT }));
  } catch {
    // The body says the record is unavailable.
  }
  if (reply !== null) {
    const list = unwrapList(reply, 'customers').filter(isPlainObject);
    if (state.adminEditUserId === id) state.adminModalCustomer = list.find((c) => String(c.id) === id) ?? null;
    // An empty list under a search or filter stays empty: the lookup is unfiltered.
    const unfiltered = !state.adminCustomerQuery && state.adminCustomerStatusFilter === 'all' && state.adminCustomerMarketingFilter === 'all';
    if (!state.adminCustomers.length && unfiltered) state.adminCustomers = list;
  }
  if (state.adminEditUserId !== id) return;
  state.adminCustomerModalLoading = false;
  renderAdminCustomerModalBody({ fresh: true });
  const status = byId('adm-cust-status');
  if (status instanceof HTMLElement && isModalOpen(CUSTOMER_MODAL_ID)) status.focus();
}

/** @param {HTMLFormElement} form */
async function saveCustomer(form) {
  const id = form.getAttribute('data-customer-id') ?? '';
  const draft = formDraft(id);
  if (!draft) return;
  const save = byId('adm-cust-save');
  if (save instanceof HTMLButtonElement) save.disabled = true;
  try {
    const reply = await api(`/api/admin/customers/${pathId(id)}`, { method: 'PATCH', body: { ...draft, status: draft.status || 'active' } });
    if (state.adminEditUserId === id) closeModal(CUSTOMER_MODAL_ID);
    state.adminModalCustomer = null;
    state.adminOverview = null;
    const saved = isPlainObject(reply) && isPlainObject(reply.customer) ? String(reply.customer.username || '') : '';
    showToast(`Updated @${saved || 'customer'}`, 'calm', MODAL_TOAST);
    await Promise.all([...reloadAfterChange(), refreshCore().catch((err) => console.error('core refresh failed', err))]);
  } catch (err) {
    showToast(formatError(err, 'Could not update customer'), 'danger', MODAL_TOAST);
  } finally {
    const again = byId('adm-cust-save');
    if (again instanceof HTMLButtonElement) again.disabled = false;
  }
}

/** @param {string} id */
function confirmRevokeSessions(id) {
  const c = findAdminCustomerById(id);
  if (!c) return;
  openConfirm({
    title: `Force sign-out @${handleOf(c)}?`,
    message: revokeSessionsMessage(c.session_count),
    confirmLabel: 'Force Sign-Out',
    danger: true,
    onConfirm: async () => {
      await api(`/api/admin/customers/${pathId(id)}/revoke-sessions`, { method: 'POST' });
      if (state.adminEditUserId === id) {
        const shown = findAdminCustomerById(id);
        if (shown) shown.session_count = 0;
      }
      state.adminOverview = null;
      showToast('Revoked all browser sessions for customer', 'calm', MODAL_TOAST);
      const loads = reloadAfterChange();
      renderAdminCustomerModalBody();
      await Promise.all(loads);
    },
  });
}

/** @param {string} id */
function confirmSendReset(id) {
  const c = findAdminCustomerById(id);
  if (!c) return;
  const email = String(c.email ?? '');
  openConfirm({
    title: `Send reset link to @${handleOf(c)}?`,
    message: `Generates a 30-minute password reset link and emails it to ${email || 'this customer'}.`,
    confirmLabel: 'Send Reset Link',
    onConfirm: async () => {
      const reply = await api(`/api/admin/customers/${pathId(id)}/send-reset`, { method: 'POST' });
      if (state.adminEditUserId !== id) return;
      state.adminEditResetResult = isPlainObject(reply) ? reply : null;
      const sent = isPlainObject(reply) && reply.email_sent === true;
      showToast(sent ? `Sent 30-min reset link to ${String(reply.email ?? '')}` : 'Generated 30-min reset link below', 'calm', MODAL_TOAST);
      renderAdminCustomerModalBody();
    },
  });
}

/** @param {string} id */
function confirmDeleteCustomer(id) {
  const c = findAdminCustomerById(id);
  if (!c) return;
  if (isSignedInOperator(c)) {
    showToast(`${OWN_ACCOUNT_NOTE}.`, 'amber', MODAL_TOAST);
    return;
  }
  const name = handleOf(c);
  openConfirm({
    title: `Delete @${name}?`,
    message: 'This permanently removes the user, active sessions, and owned workspaces.',
    confirmLabel: 'Delete Customer',
    danger: true,
    onConfirm: async () => {
      await api(`/api/admin/customers/${pathId(id)}`, { method: 'DELETE' });
      state.adminModalCustomer = null;
      state.adminOverview = null;
      if (state.adminEditUserId === id) closeModal(CUSTOMER_MODAL_ID);
      showToast(`Deleted @${name}`, 'calm', MODAL_TOAST);
      await Promise.all(reloadAfterChange());
    },
  });
}

/**
 * The attributes of the list's and the dialog's buttons, each naming the customer it acts on.
 * @type {ReadonlyArray<[string, (id: string) => void]>}
 */
const CUSTOMER_ATTRS = [
  ['data-admin-edit-user', (id) => void openAdminCustomerModal(id)],
  ['data-admin-revoke-sess', confirmRevokeSessions],
  ['data-admin-send-reset', confirmSendReset],
  ['data-admin-delete-user', confirmDeleteCustomer],
];

/** @type {import('./ordered-steps.js').Step<MouseEvent, Element | null>} */
function customerClickStep(_event, target) {
  if (!target) return false;
  for (const [attr, run] of CUSTOMER_ATTRS) {
    const id = target.getAttribute(attr);
    if (id === null) continue;
    run(id);
    return true;
  }
  return false;
}

/** @type {import('./delegation.js').FieldStep} */
function filterChangeStep(_event, field) {
  const key = Object.prototype.hasOwnProperty.call(FILTER_FIELDS, field.id) ? FILTER_FIELDS[/** @type {keyof typeof FILTER_FIELDS} */ (field.id)] : null;
  if (!key || !(field instanceof HTMLSelectElement)) return false;
  state[key] = field.value;
  void hooks.fetchAdminTabData({ tab: 'customers', force: true });
  return true;
}

/** @type {import('./delegation.js').SubmitStep} */
function customerSubmitStep(_event, form) {
  if (form.id !== FORM_ID) return false;
  void saveCustomer(form);
  return true;
}

let installed = false;

/** Registers the tab's and the dialog's handlers once. */
export function installAdminCustomers() {
  if (installed) return;
  installed = true;
  registerClickStep(CLICK_STEPS.admin, customerClickStep);
  registerActions({ 'admin-export-csv': () => void exportCustomersCsv() });
  registerChangeStep(40, filterChangeStep);
  registerSubmitStep(40, customerSubmitStep);
  onModalClose(CUSTOMER_MODAL_ID, () => {
    // A lookup that answers after the dialog closed draws nothing.
    state.adminEditUserId = null;
    state.adminCustomerModalLoading = false;
  });
}
