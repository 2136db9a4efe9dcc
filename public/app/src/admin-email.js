// @ts-check
// The console's Emails tab: the catalogue of the service's transactional
// e-mails, the inspector with its test form, and the preview. The templates,
// their sending and the test limits are the server's; the page shows them and
// renders a template only inside a frame sandboxed without any permission.
import { DEFAULT_SENDER, PRODUCTION_HOST, state } from './state.js';
import { api, pathId, unwrapList } from './api.js';
import { byId } from './dom.js';
import { html } from './html.js';
import { formatError, isPlainObject } from './text.js';
import { showToast } from './toast.js';
import { renderMainFocusing, renderMainKeepingFocus } from './router.js';
import { CLICK_STEPS, registerActions, registerClickStep } from './clicks.js';
import { registerInputStep, registerSubmitStep } from './delegation.js';
import { registerAdminTab } from './admin.js';

/** @typedef {import('./state.js').Rec} Rec */

/** Catalogue groups in the order they are listed; other categories are not listed. */
export const EMAIL_GROUPS = Object.freeze(['Onboarding', 'Security', 'Team & Fleet']);
/** Windows this narrow show catalogue and inspector in one column. */
const ONE_COLUMN_QUERY = '(max-width: 1060px)';
/** Test e-mails the server lets one operator send in an hour. */
export const TEST_EMAILS_PER_HOUR = 15;
const PREVIEW_MODES = Object.freeze([
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
  { value: 'text', label: 'Plain Text' },
]);

const DARK_QUERY = '@media (prefers-color-scheme: dark)';
const COLOR_SCHEME_META = '<meta name="color-scheme" content="light dark" />';
const SUPPORTED_SCHEMES_META = '<meta name="supported-color-schemes" content="light dark" />';

/**
 * Where the document's dark-scheme rules sit: the first dark media query and
 * the braces of its block, found in one pass. Null when there is none or its
 * block never closes.
 * @param {string} doc
 * @returns {{query: number, open: number, close: number} | null}
 */
export function findDarkBlock(doc) {
  const query = doc.indexOf(DARK_QUERY);
  if (query < 0) return null;
  const open = doc.indexOf('{', query + DARK_QUERY.length);
  if (open < 0) return null;
  let depth = 0;
  for (let i = open; i < doc.length; i += 1) {
    const ch = doc.charCodeAt(i);
    if (ch === 123) depth += 1;
    else if (ch === 125) {
      depth -= 1;
      if (depth === 0) return { query, open, close: i };
    }
  }
  return null;
}

/**
 * The preview document of a template as a mail program shows it in one
 * colour scheme. Dark forces the dark scheme and applies the template's own
 * dark rules unconditionally; light pins the light scheme and drops them.
 * @param {unknown} source the template's HTML document
 * @param {string} [mode] "light" or "dark"
 * @returns {string}
 */
export function buildEmailPreviewSrcdoc(source, mode = 'light') {
  const doc = typeof source === 'string' ? source : source === null || source === undefined ? '' : String(source);
  if (!doc) return '';
  const block = findDarkBlock(doc);
  if (mode === 'dark') {
    const inner = block ? doc.slice(block.open + 1, block.close) : '';
    const forced = `<style>:root{color-scheme:dark;}\n${inner}</style>`;
    const head = doc.indexOf('</head>');
    return head >= 0 ? `${doc.slice(0, head)}${forced}\n${doc.slice(head)}` : `${forced}${doc}`;
  }
  // Both tags keep their length, so the block's positions stay valid.
  let out = doc.replace(COLOR_SCHEME_META, '<meta name="color-scheme" content="only light" />');
  out = out.replace(SUPPORTED_SCHEMES_META, '<meta name="supported-color-schemes" content="only light" />');
  if (block) out = out.slice(0, block.query) + out.slice(block.close + 1);
  return out;
}

/** The templates as records. */
function templates() {
  return state.adminEmails.filter(isPlainObject);
}

/**
 * The shown template: the selected one, else the first.
 * @param {Rec[]} list
 * @returns {Rec | null}
 */
export function shownTemplate(list, selectedId = state.adminSelectedEmailId) {
  return list.find((t) => t.id === selectedId) || list[0] || null;
}

/** The signed-in operator's own address. */
function ownEmail() {
  const user = state.auth && isPlainObject(state.auth.user) ? state.auth.user : null;
  return user && typeof user.email === 'string' ? user.email : '';
}

function senderAddress() {
  const from = state.adminEmailMeta.from_email;
  return typeof from === 'string' && from ? from : DEFAULT_SENDER;
}

/** The service's own mail domain: its sender address's. */
function mailDomain() {
  const at = senderAddress().lastIndexOf('@');
  return at >= 0 ? senderAddress().slice(at + 1) : PRODUCTION_HOST;
}

/**
 * Stores the reply of the tab's load.
 * @param {unknown} reply
 */
export function storeAdminEmails(reply) {
  state.adminEmails = unwrapList(reply, 'emails');
  if (isPlainObject(reply)) {
    state.adminEmailMeta = {
      ...state.adminEmailMeta,
      email_configured: reply.email_configured === true,
      from_email: typeof reply.from_email === 'string' && reply.from_email ? reply.from_email : state.adminEmailMeta.from_email,
      test_recipient_restricted: reply.test_recipient_restricted === true,
    };
  }
  if (!state.adminEmailTestTo) state.adminEmailTestTo = ownEmail();
}

/** @param {Rec} t @param {Rec | null} shown */
function catalogItem(t, shown) {
  const current = shown !== null && t === shown;
  return html`<li><button type="button" class="admin-email-item" data-admin-select-email="${t.id ?? ''}" aria-current="${current ? 'true' : 'false'}"><span class="admin-email-item-name">${t.name ?? ''}</span><span class="admin-email-item-sub">${t.subject ?? ''}</span></button></li>`;
}

/** @param {Rec[]} list @param {Rec | null} shown */
function catalog(list, shown) {
  const meta = state.adminEmailMeta;
  const status = meta.email_configured
    ? html`<span class="admin-status-inline"><span class="admin-status-dot ok" aria-hidden="true"></span><span class="admin-email-sender">Sending from ${senderAddress()}</span></span>`
    : html`<span class="admin-status-inline"><span class="admin-status-dot warn" aria-hidden="true"></span>Email delivery disabled in env</span>`;
  const groups = EMAIL_GROUPS.map((group) => {
    const members = list.filter((t) => t.category === group);
    if (!members.length) return '';
    const labelId = `admin-email-group-${group.replace(/\W+/g, '-').toLowerCase()}`;
    return html`<div class="admin-email-group"><div class="admin-email-group-label" id="${labelId}">${group}</div><ul class="admin-email-group-list" aria-labelledby="${labelId}">${members.map((t) => catalogItem(t, shown))}</ul></div>`;
  });
  return html`<nav class="card admin-email-nav-card" id="admin-email-catalog" aria-label="Transactional email catalog"><div class="admin-section-head"><h2 class="admin-section-title">Email Catalog</h2><span class="admin-section-meta">${list.length} templates</span></div>${status}<div class="admin-email-groups">${groups}</div></nav>`;
}

/** @param {Rec} t */
function triggerRoutes(t) {
  const routes = Array.isArray(t.trigger_routes) ? t.trigger_routes.filter((r) => typeof r === 'string' && r) : [];
  if (!routes.length) return '';
  return html`<span class="admin-email-routes">${routes.map((r) => html`<span class="admin-action-chip">${r}</span>`)}</span>`;
}

function testHint() {
  if (state.adminEmailMeta.test_recipient_restricted) {
    return html`<p class="admin-email-hint admin-email-guardrail" role="note"><strong>Guardrail:</strong> test emails may only go to your own address, to addresses at @${mailDomain()}, or to addresses listed in the server's <code>ADMIN_TEST_EMAIL_ALLOWLIST</code> setting (up to ${TEST_EMAILS_PER_HOUR}/hr).</p>`;
  }
  return html`<p class="admin-email-hint">Staging mode: you can send test previews to any inbox to verify rendering across clients (up to 15/hr).</p>`;
}

function testForm() {
  const sending = state.adminEmailSending;
  const blocked = sending || !state.adminEmailMeta.email_configured;
  const to = state.adminEmailTestTo || ownEmail();
  return html`<form id="admin-email-test-form" class="admin-email-test-form"><div class="admin-email-test-row"><div class="admin-plan-field"><label for="admin-email-test-to">Send a dummy example to</label><input type="email" id="admin-email-test-to" class="input" required autocomplete="email" placeholder="you@${mailDomain()}" value="${to}"></div><button type="submit" class="btn btn-primary" id="admin-email-test-btn"${blocked ? html` disabled` : ''}>${sending ? 'Sending…' : 'Send Test Email'}</button></div>${testHint()}</form>`;
}

/** @param {Rec} t */
function preview(t) {
  const mode = PREVIEW_MODES.some((m) => m.value === state.adminEmailPreviewMode) ? state.adminEmailPreviewMode : 'light';
  const modes = html`<div class="segmented" role="group" aria-label="Email preview mode">${PREVIEW_MODES.map((m) => html`<button type="button" class="${m.value === mode ? 'active' : ''}" data-admin-email-mode="${m.value}" aria-pressed="${m.value === mode ? 'true' : 'false'}">${m.label}</button>`)}</div>`;
  const body =
    mode === 'text'
      ? html`<pre class="admin-email-text-pre">${typeof t.text === 'string' ? t.text : ''}</pre>`
      : html`<iframe id="admin-email-preview-frame" class="admin-email-iframe${mode === 'dark' ? ' is-dark' : ''}" title="${t.name ?? ''} preview (${mode} mode)" sandbox="" referrerpolicy="no-referrer" loading="lazy" srcdoc="${buildEmailPreviewSrcdoc(t.html, mode)}"></iframe>`;
  return html`<section class="card admin-stack admin-email-preview"><div class="admin-email-preview-head"><div><h3 class="admin-section-title">Live Preview</h3><div class="admin-section-meta">Rendered from production template</div></div>${modes}</div>${body}</section>`;
}

/** @param {Rec} t @param {number} total */
function inspector(t, total) {
  const expiry = typeof t.expiry === 'string' && t.expiry ? t.expiry : 'None';
  return html`<div class="admin-email-inspector" id="admin-email-inspector"><button type="button" class="btn btn-ghost btn-sm admin-email-jump-btn" data-action="admin-email-top">↑ All ${total} templates</button><section class="card admin-stack"><div class="admin-email-title-row"><h2 class="admin-section-title admin-email-name">${t.name ?? ''}</h2>${t.category ? html`<span class="pill pill-neutral">${t.category}</span>` : ''}</div>${t.description ? html`<p class="admin-email-desc">${t.description}</p>` : ''}<dl class="admin-email-meta-grid"><div><dt class="admin-email-meta-label">Subject Line</dt><dd class="admin-email-meta-val">${t.subject ?? ''}</dd></div><div><dt class="admin-email-meta-label">Link Expiry</dt><dd class="admin-email-meta-val">${expiry}</dd></div><div class="admin-email-meta-wide"><dt class="admin-email-meta-label">Systematic Trigger</dt><dd class="admin-email-meta-val">${t.trigger_summary ?? ''}${triggerRoutes(t)}</dd></div></dl>${testForm()}</section>${preview(t)}</div>`;
}

/** The tab's body. */
export function emailsTab() {
  const list = templates();
  if (!list.length) {
    return html`<section class="card admin-loading-card">${state.adminLoading ? 'Loading transactional email templates…' : 'No email templates loaded.'}</section>`;
  }
  const shown = shownTemplate(list);
  return html`<div class="admin-email-layout">${catalog(list, shown)}${shown ? inspector(shown, list.length) : ''}</div>`;
}

function oneColumn() {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' && window.matchMedia(ONE_COLUMN_QUERY).matches;
}

/** @param {string} id */
function pickTemplate(id) {
  state.adminSelectedEmailId = id;
  renderMainFocusing(`[data-admin-select-email="${CSS.escape(id)}"]`);
  if (oneColumn()) requestAnimationFrame(() => byId('admin-email-inspector')?.scrollIntoView({ behavior: 'smooth', block: 'start' }));
}

/** @param {string} mode */
function pickMode(mode) {
  state.adminEmailPreviewMode = PREVIEW_MODES.some((m) => m.value === mode) ? mode : 'light';
  renderMainFocusing(`[data-admin-email-mode="${state.adminEmailPreviewMode}"]`);
}

/** Sends a test copy of the shown template. */
export async function sendTestEmail() {
  const t = shownTemplate(templates());
  // Without delivery the button is disabled; Enter in the field sends nothing either.
  if (!t || state.adminEmailSending || !state.adminEmailMeta.email_configured) return;
  const field = byId('admin-email-test-to');
  const typed = field instanceof HTMLInputElement ? field.value.trim() : '';
  const to = typed || state.adminEmailTestTo;
  if (!to) return;
  // The button is disabled while sending, so it loses focus; it gets it back at the end.
  const fromButton = document.activeElement?.id === 'admin-email-test-btn';
  state.adminEmailTestTo = to;
  state.adminEmailSending = true;
  renderMainKeepingFocus();
  try {
    const reply = await api(`/api/admin/emails/${pathId(t.id)}/test`, { method: 'POST', body: { to } });
    const sentTo = isPlainObject(reply) && typeof reply.to === 'string' && reply.to ? reply.to : to;
    showToast(`Sent dummy "${t.name ?? ''}" email to ${sentTo}`, 'calm', { key: 'admin-email' });
  } catch (err) {
    showToast(formatError(err, 'Could not send test email'), 'danger', { key: 'admin-email' });
  } finally {
    state.adminEmailSending = false;
    if (state.view === 'admin') {
      renderMainKeepingFocus();
      if (fromButton && (document.activeElement === document.body || !document.activeElement)) byId('admin-email-test-btn')?.focus({ preventScroll: true });
    }
  }
}

/** @type {import('./ordered-steps.js').Step<MouseEvent, Element | null>} */
function emailClickStep(_event, target) {
  if (!target) return false;
  const id = target.getAttribute('data-admin-select-email');
  if (id !== null) {
    pickTemplate(id);
    return true;
  }
  const mode = target.getAttribute('data-admin-email-mode');
  if (mode !== null) {
    pickMode(mode);
    return true;
  }
  return false;
}

let installed = false;

/** Registers the tab and its handlers once, before the bootstrap. */
export function installAdminEmail() {
  if (installed) return;
  installed = true;
  registerAdminTab('emails', { body: emailsTab, store: storeAdminEmails });
  registerClickStep(CLICK_STEPS.admin, emailClickStep);
  registerActions({ 'admin-email-top': () => byId('admin-email-catalog')?.scrollIntoView({ behavior: 'smooth', block: 'start' }) });
  registerInputStep(0, (_event, field) => {
    if (field.id !== 'admin-email-test-to' || !(field instanceof HTMLInputElement)) return false;
    state.adminEmailTestTo = field.value;
    return true;
  });
  registerSubmitStep(0, (_event, form) => {
    if (form.id !== 'admin-email-test-form') return false;
    void sendTestEmail();
    return true;
  });
}
