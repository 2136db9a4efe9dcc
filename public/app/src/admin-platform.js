// @ts-check
// The console's Fleet & Tokens and Platform tabs: the credentials of enrolled
// devices and the enrollment tokens across all workspaces, with their revoke;
// the deployment-wide controls, the integrations' readiness and the agent
// uninstall command. Token secrets never reach the page: a device credential
// is listed by its device, an enrollment token by its first characters.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { api, pathId, unwrapList } from './api.js';
import { byId } from './dom.js';
import { html } from './html.js';
import { formatTimestamp } from './format.js';
import { formatError, isPlainObject } from './text.js';
import { showToast } from './toast.js';
import { copyBox } from './render-helpers.js';
import { serverBase } from './env.js';
import { openConfirm } from './confirm.js';
import { CLICK_STEPS, registerClickStep } from './clicks.js';
import { registerChangeStep, registerInputStep, registerSubmitStep } from './delegation.js';
import { fetchAdminTabData, registerAdminTab, renderAdminPreservingSearchFocus } from './admin.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */

/** Longest announcement banner, in characters. */
export const BANNER_MAX = 220;

/** The controls as drawn before the first load. */
const DEFAULT_SETTINGS = Object.freeze({ signups_enabled: true, default_demo_mode: '', maintenance_banner: '' });

const DEMO_MODES = Object.freeze([
  { value: '', label: 'Environment Default' },
  { value: 'true', label: 'Force Enabled' },
  { value: 'false', label: 'Force Disabled' },
]);

/** Integration rows: the member each reads, and its words when on and off. */
export const INTEGRATIONS = Object.freeze([
  { key: 'email_configured', title: 'Transactional Email Delivery', line: 'Verification, reset links & team invites', on: 'Active', off: 'Disabled' },
  { key: 'google_oauth', title: 'Google OAuth 2.0', line: 'One-click workspace sign in', on: 'Enabled', off: 'Not Configured' },
  { key: 'github_oauth', title: 'GitHub OAuth 2.0', line: 'Developer login integration', on: 'Enabled', off: 'Not Configured' },
  { key: 'staging_gate', title: 'Staging Password Gate', line: 'Access lock on non-production hosts', on: 'Protected', off: 'Public' },
]);

/**
 * The revoke dialog's texts for a token.
 * @param {string} kind "device" or "enroll"
 * @param {string} label
 */
export function revokeTexts(kind, label) {
  return kind === 'device'
    ? { title: `Revoke credential for ${label}?`, message: 'This device will be disconnected and must re-enroll with a new token to reconnect.' }
    : { title: `Revoke enrollment token "${label}"?`, message: 'Any setup command using this enrollment token will stop working immediately.' };
}

/**
 * An enrollment token's state: revoked wins over expired.
 * @param {Rec} t
 * @returns {'revoked' | 'expired' | 'active'}
 */
export function enrollTokenState(t) {
  if (t.revoked === true) return 'revoked';
  if (t.expired === true) return 'expired';
  return 'active';
}

// ---- Fleet & Tokens ----------------------------------------------------------

/** @param {string} tone "ok", "danger" or "" (faint) @param {string} word */
function statusMark(tone, word) {
  return html`<span class="admin-status-inline"><span class="admin-status-dot${tone ? ` ${tone}` : ''}" aria-hidden="true"></span>${word}</span>`;
}

/** @param {unknown} v */
const text = (v) => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));

/** @param {string} kind @param {Rec} t @param {string} label */
function revokeButton(kind, t, label) {
  return html`<button type="button" class="btn btn-secondary btn-xs admin-revoke-btn" data-admin-revoke-token="${kind}" data-token-id="${text(t.id)}" data-token-label="${label}">Revoke</button>`;
}

/** @param {Rec} t */
function deviceRow(t) {
  const label = text(t.device_name) || text(t.device_id);
  return html`<tr><td data-label="Device"><span class="admin-token-cell">${t.device_name ? html`<span class="admin-token-name">${text(t.device_name)}</span>` : ''}<span class="admin-token-sub">${text(t.device_id)}</span></span></td><td data-label="Workspace">${text(t.workspace_name)}</td><td data-label="Owner" class="admin-hide-compact">${t.owner_username ? `@${text(t.owner_username)}` : '—'}</td><td data-label="Status">${t.revoked === true ? statusMark('danger', 'Revoked') : statusMark('ok', 'Active')}</td><td data-label="Last used" class="admin-nowrap">${t.last_used_at ? formatTimestamp(t.last_used_at) : 'Never'}</td><td data-label="Actions" class="admin-action-cell">${t.revoked === true ? '' : revokeButton('device', t, label)}</td></tr>`;
}

/** @param {Rec} t */
function enrollRow(t) {
  const st = enrollTokenState(t);
  const mark = st === 'revoked' ? statusMark('danger', 'Revoked') : st === 'expired' ? statusMark('', 'Expired') : statusMark('ok', 'Active');
  const label = text(t.label) || text(t.prefix);
  return html`<tr><td data-label="Prefix"><code class="admin-token-prefix">${text(t.prefix)}…</code></td><td data-label="Label">${text(t.label)}</td><td data-label="Workspace">${text(t.workspace_name)}</td><td data-label="Status">${mark}</td><td data-label="Expires" class="admin-nowrap">${formatTimestamp(t.expires_at)}</td><td data-label="Actions" class="admin-action-cell">${st === 'active' ? revokeButton('enroll', t, label) : ''}</td></tr>`;
}

/**
 * @param {{label: string, columns: Array<[string, string?]>, rows: Markup[], empty: string}} opts
 *   columns are [heading, extra class]; the last one is the action column
 */
function tokenTable({ label, columns, rows, empty }) {
  const head = columns.map(([name, cls]) => (name === 'Actions' ? html`<th scope="col"><span class="sr-only">Actions</span></th>` : html`<th scope="col"${cls ? html` class="${cls}"` : ''}>${name}</th>`));
  const body = rows.length ? rows : html`<tr><td colspan="${columns.length}" class="admin-faint admin-empty-row">${empty}</td></tr>`;
  return html`<div class="table-scroll admin-table-wrap" tabindex="0" role="region" aria-label="${label}"><table class="data-table admin-table admin-token-table"><thead><tr>${head}</tr></thead><tbody>${body}</tbody></table></div>`;
}

/** The tab's body. */
export function tokensTab() {
  const held = state.adminTokens;
  const devices = held ? unwrapList(held.device_tokens).filter(isPlainObject) : [];
  const enrolls = held ? unwrapList(held.enroll_tokens).filter(isPlainObject) : [];
  const loading = state.adminLoading;
  return html`<section class="card admin-stack"><div class="admin-toolbar" role="search" aria-label="Filter device and enrollment tokens"><input type="search" id="admin-tok-search" class="input admin-search" placeholder="Filter devices, workspaces, owners…" aria-label="Filter tokens" value="${state.adminTokenQuery}" autocomplete="off"><span class="admin-section-meta admin-count">${devices.length} device · ${enrolls.length} enrollment</span></div>
<div class="admin-section-head"><h2 class="admin-section-title">Enrolled Device Credentials</h2><span class="admin-section-meta">${devices.length} total</span></div>${tokenTable({
    label: 'Enrolled device credentials',
    columns: [['Device'], ['Workspace'], ['Owner', 'admin-hide-compact'], ['Status'], ['Last used'], ['Actions']],
    rows: devices.map(deviceRow),
    empty: loading ? 'Loading device tokens…' : 'No device credentials match this filter.',
  })}
<div class="admin-section-head"><h2 class="admin-section-title">Enrollment Tokens</h2><span class="admin-section-meta">${enrolls.length} total</span></div>${tokenTable({
    label: 'Enrollment tokens',
    columns: [['Prefix'], ['Label'], ['Workspace'], ['Status'], ['Expires'], ['Actions']],
    rows: enrolls.map(enrollRow),
    empty: loading ? 'Loading enrollment tokens…' : 'No enrollment tokens match this filter.',
  })}</section>`;
}

/** @param {unknown} reply */
function storeTokens(reply) {
  state.adminTokens = isPlainObject(reply) ? { device_tokens: unwrapList(reply.device_tokens), enroll_tokens: unwrapList(reply.enroll_tokens) } : null;
}

/** @param {Element} button */
function askRevoke(button) {
  const kind = button.getAttribute('data-admin-revoke-token') === 'device' ? 'device' : 'enroll';
  const id = button.getAttribute('data-token-id') || '';
  const label = button.getAttribute('data-token-label') || id;
  openConfirm({
    ...revokeTexts(kind, label),
    confirmLabel: 'Revoke Token',
    danger: true,
    onConfirm: async () => {
      await api(`/api/admin/tokens/${pathId(kind)}/${pathId(id)}`, { method: 'DELETE' });
      showToast('Token revoked', 'calm', { key: 'admin-tok' });
      await fetchAdminTabData({ tab: 'tokens', force: true });
    },
  });
}

// ---- Platform ------------------------------------------------------------------

/**
 * What the form holds: the typed values while the operator edits, else the
 * settings in force. Kept here so a redraw never throws typed values away.
 * @type {{signups_enabled: boolean, default_demo_mode: string, maintenance_banner: string} | null}
 */
let draft = null;
let saving = false;

/** The settings in force, with the defaults for missing members. */
export function platformSettings(s = state.adminSettings) {
  const held = isPlainObject(s) ? s : {};
  const demo = held.default_demo_mode === 'true' || held.default_demo_mode === 'false' ? held.default_demo_mode : '';
  return {
    signups_enabled: held.signups_enabled !== false,
    default_demo_mode: demo,
    maintenance_banner: typeof held.maintenance_banner === 'string' ? held.maintenance_banner : DEFAULT_SETTINGS.maintenance_banner,
  };
}

/** The form's values as typed. */
function formValues() {
  const signups = byId('admin-plat-signups');
  const demo = byId('admin-plat-demo');
  const banner = byId('admin-plat-banner');
  return {
    signups_enabled: signups instanceof HTMLInputElement ? signups.checked : true,
    default_demo_mode: demo instanceof HTMLSelectElement ? demo.value || '' : '',
    maintenance_banner: banner instanceof HTMLInputElement ? banner.value : '',
  };
}

function platformForm() {
  const v = draft || platformSettings();
  const banner = v.maintenance_banner.trim();
  return html`<form id="admin-platform-form" class="card admin-stack" aria-labelledby="admin-platform-heading"><div><h2 class="admin-section-title" id="admin-platform-heading">Platform Controls</h2><p class="admin-section-meta admin-card-lede">Control customer registrations, default demo mode, and live announcements.</p></div>
<fieldset class="admin-plan-section"><legend class="admin-plan-legend">Access &amp; defaults</legend><label class="admin-plan-sync"><input type="checkbox" id="admin-plat-signups"${v.signups_enabled ? html` checked` : ''}><span>Allow new customer registrations</span></label><div class="admin-plan-field"><label for="admin-plat-demo">Default Sample Fleet mode</label><select id="admin-plat-demo" class="select">${DEMO_MODES.map((m) => html`<option value="${m.value}"${m.value === v.default_demo_mode ? html` selected` : ''}>${m.label}</option>`)}</select></div></fieldset>
<fieldset class="admin-plan-section"><legend class="admin-plan-legend">Announcement banner</legend><div class="admin-plan-field"><label for="admin-plat-banner">Dashboard banner text (optional)</label><input type="text" id="admin-plat-banner" class="input" maxlength="${BANNER_MAX}" placeholder="e.g. Scheduled maintenance tonight at 11 PM EST" value="${v.maintenance_banner}" autocomplete="off"></div><div id="admin-plat-banner-preview" class="admin-banner-preview" role="status"${banner ? '' : html` hidden`}>${banner}</div></fieldset>
<div><button type="submit" class="btn btn-primary" id="admin-plat-save">Save Platform Settings</button></div></form>`;
}

function integrationsCard() {
  const held = isPlainObject(state.adminIntegrations) ? state.adminIntegrations : {};
  const rows = INTEGRATIONS.map((i) => {
    const on = held[i.key] === true;
    return html`<li class="admin-list-row" data-integration="${i.key}"><div class="admin-cust-meta"><div class="admin-cust-name">${i.title}</div><div class="admin-cust-sub">${i.line}</div></div>${statusMark(on ? 'ok' : '', on ? i.on : i.off)}</li>`;
  });
  return html`<section class="card admin-stack"><div><h2 class="admin-section-title">Integration Health</h2><p class="admin-section-meta admin-card-lede">Live environment readiness on this deployment.</p></div><ul class="admin-list">${rows}</ul></section>`;
}

function uninstallCard() {
  return html`<section class="card admin-stack"><div class="admin-section-head"><div><h2 class="admin-section-title">Agent Install &amp; Uninstall Reference</h2><p class="admin-section-meta admin-card-lede">Standard one-line agent uninstall command for Raspberry Pi, Linux, and macOS hosts.</p></div><a class="btn btn-ghost btn-sm" href="/docs#uninstall" target="_blank" rel="noopener noreferrer">Uninstall Docs ↗</a></div>${copyBox(`curl -fsSL ${serverBase()}/uninstall.sh | sh`)}</section>`;
}

/** The tab's body. */
export function platformTab() {
  return html`<div class="admin-split-2 admin-platform-grid">${platformForm()}${integrationsCard()}</div>${uninstallCard()}`;
}

/** @param {unknown} reply */
function storePlatform(reply) {
  state.adminSettings = isPlainObject(reply) && isPlainObject(reply.settings) ? reply.settings : null;
  state.adminIntegrations = isPlainObject(reply) && isPlainObject(reply.integrations) ? reply.integrations : null;
  draft = null;
}

/** Saves the platform controls; on success the chrome shows the new banner at once. */
export async function savePlatformSettings() {
  if (saving) return;
  const typed = formValues();
  const values = { ...typed, maintenance_banner: typed.maintenance_banner.trim() };
  saving = true;
  try {
    const reply = await api('/api/admin/settings', { method: 'PATCH', body: values });
    const settings = isPlainObject(reply) && isPlainObject(reply.settings) ? reply.settings : values;
    state.adminSettings = settings;
    if (state.auth) state.auth.platform = settings;
    draft = null;
    hooks.renderChrome();
    if (state.view === 'admin') renderAdminPreservingSearchFocus();
    showToast('Platform settings updated', 'calm', { key: 'admin-plat' });
  } catch (err) {
    showToast(formatError(err, 'Could not update platform settings'), 'danger', { key: 'admin-plat' });
  } finally {
    saving = false;
  }
}

/** Keeps the typed values and the banner preview in step with the form, without a redraw. */
function platformFieldStep(/** @type {Event} */ _event, /** @type {Element} */ field) {
  if (!field.id.startsWith('admin-plat-') || !field.closest('#admin-platform-form')) return false;
  draft = formValues();
  if (field.id === 'admin-plat-banner') {
    const box = byId('admin-plat-banner-preview');
    if (box) {
      box.textContent = draft.maintenance_banner.trim();
      box.hidden = !box.textContent;
    }
  }
  return true;
}

/** @type {import('./ordered-steps.js').Step<MouseEvent, Element | null>} */
function revokeClickStep(_event, target) {
  if (!target || !target.hasAttribute('data-admin-revoke-token')) return false;
  askRevoke(target);
  return true;
}

let installed = false;

/** Registers the two tabs and their handlers once, before the bootstrap. */
export function installAdminPlatform() {
  if (installed) return;
  installed = true;
  registerAdminTab('tokens', { body: tokensTab, store: storeTokens });
  registerAdminTab('platform', { body: platformTab, store: storePlatform });
  registerClickStep(CLICK_STEPS.admin, revokeClickStep);
  registerInputStep(0, platformFieldStep);
  registerChangeStep(0, platformFieldStep);
  registerSubmitStep(0, (_event, form) => {
    if (form.id !== 'admin-platform-form') return false;
    void savePlatformSettings();
    return true;
  });
}
