// @ts-check
// The Account view: profile and e-mail, password and sessions, the members
// and invitations of the workspace, the workspace choice, and the two-step
// deletion of the account.
import { state } from './state.js';
import { hooks, provide } from './hooks.js';
import { html } from './html.js';
import { api, pathId } from './api.js';
import { byId } from './dom.js';
import { showToast } from './toast.js';
import { formatError, isPlainObject } from './text.js';
import { refreshCore } from './data.js';
import { registerView, renderMain, renderMainPreserveFocus } from './router.js';
import { CLICK_STEPS, registerActions, registerClickStep } from './clicks.js';
import { registerChangeStep, registerSubmitStep } from './delegation.js';
import { openConfirm } from './confirm.js';
import { openModal } from './dialogs.js';
import { getVerifyCooldownRem, startVerifyCooldown, syncVerifyCooldownUI } from './cooldown.js';
import { copyText } from './clipboard.js';
import { initials } from './format.js';

/** @typedef {Record<string, any>} Rec */

/** @param {string} text */
const capital = (text) => (text ? text[0].toUpperCase() + text.slice(1) : text);

/** The user's role in the workspace: "owner" when the server says nothing. */
export function myRole(auth = state.auth) {
  const role = auth && auth.workspace ? String(auth.workspace.role ?? '') : '';
  return role || 'owner';
}

export function mayManage(auth = state.auth) {
  const role = myRole(auth);
  return role === 'owner' || role === 'admin';
}

/**
 * What I may do with one member's row.
 * @param {Rec} member
 * @param {Rec | null} auth
 */
export function memberRights(member, auth = state.auth) {
  const me = String(member.user_id ?? '') === String(auth?.user?.id ?? '');
  const role = String(member.role ?? '');
  const mine = myRole(auth);
  return {
    me,
    changeRole: mine === 'owner' && role !== 'owner' && !me,
    remove: (mayManage(auth) && role !== 'owner' && !me) || (me && mine !== 'owner'),
  };
}

/** @param {unknown} reply @param {Rec} user */
function userOf(reply, user) {
  return isPlainObject(reply) && isPlainObject(reply.user) ? { ...user, ...reply.user } : user;
}

/** @param {unknown} reply */
function storeUser(reply) {
  if (state.auth && isPlainObject(state.auth.user)) state.auth.user = userOf(reply, state.auth.user);
}

function redraw() {
  if (state.view === 'account') renderMain();
}

// --- markup -------------------------------------------------------------------

function renderProfileCard() {
  const auth = state.auth || {};
  const user = auth.user || {};
  const username = String(user.username ?? '');
  const verified = user.email_verified === true;
  const pending = String(user.pending_email ?? '');
  const chips = [
    verified ? html`<span class="pill pill-emerald">Email Verified</span>` : html`<span class="pill pill-amber">Unverified Email</span>`,
    user.has_password ? html`<span class="pill pill-neutral">Password enabled</span>` : '',
    ...(Array.isArray(user.oauth_providers) ? user.oauth_providers : []).map((/** @type {unknown} */ p) => html`<span class="pill pill-neutral">${capital(String(p))} connected</span>`),
  ];
  const rem = getVerifyCooldownRem();
  const resend = auth.providers && auth.providers.magic_link
    ? html`<button type="button" class="btn btn-secondary btn-sm" id="resend-verify-btn" data-action="resend-verify-email"${rem > 0 ? html` disabled` : ''}>${rem > 0 ? `Resend available in ${rem}s` : 'Resend Verification Email'}</button>`
    : '';
  const callout = !verified || pending
    ? html`<div class="callout-banner callout-amber account-verify-callout"><div class="callout-left">${pending ? `Confirmation link sent to ${pending}. Click the link in that inbox to finish updating your email.` : html`Verify <strong class="mono">${String(user.email ?? '')}</strong> so password recovery and fleet alerts always reach you.`}</div>${resend}</div>`
    : '';
  return html`<section class="card account-card"><div class="account-card-head"><span class="settings-avatar" aria-hidden="true">${initials(username)}</span><div><h2 class="section-title">Profile</h2><div class="mono account-handle">@${username || 'member'} · ${String(auth.workspace?.name ?? '') || 'Workspace'}</div></div></div>
    <div class="account-chips">${chips}</div>${callout}
    <form id="account-profile-form" class="account-form"><label class="field"><span class="field-label">Display Name</span><input class="input" id="acct-display-name" name="display_name" maxlength="80" required value="${String(user.display_name ?? '') || username}"></label>
    <label class="field"><span class="field-label">Email Address</span><input class="input" type="email" id="acct-email" name="email" required value="${String(user.email ?? '')}"></label>
    <label class="checkbox-row"><input type="checkbox" id="acct-marketing" name="marketing_opt_in"${user.marketing_opt_in ? html` checked` : ''}> Receive occasional corvantis product updates and release notes</label>
    <div class="settings-form-actions"><button type="submit" class="btn btn-primary">Save Profile</button></div></form></section>`;
}

function renderPasswordCard() {
  const user = state.auth?.user || {};
  const has = user.has_password === true;
  const sessions = Number.isFinite(Number(user.session_count)) && user.session_count !== undefined && user.session_count !== null ? Number(user.session_count) : 1;
  return html`<section class="card account-card"><div class="section-header"><div><h2 class="section-title">${has ? 'Change Password' : 'Set a Password'}</h2><p class="section-sub">${has ? 'Updating your password automatically signs out older browser sessions.' : 'You currently sign in with OAuth or Magic Link. Set a password if you also want username + password sign-in.'}</p></div><span class="pill pill-neutral">${sessions} ${sessions === 1 ? 'active session' : 'active sessions'}</span></div>
    <form id="account-password-form" class="account-form">${has ? html`<label class="field"><span class="field-label">Current Password</span><input class="input" type="password" id="acct-cur-pw" name="current_password" autocomplete="current-password" required></label>` : ''}
    <label class="field"><span class="field-label">New Password</span><input class="input" type="password" id="acct-new-pw" name="new_password" minlength="8" required autocomplete="new-password" placeholder="At least 8 characters"></label>
    <label class="field"><span class="field-label">Confirm New Password</span><input class="input" type="password" id="acct-confirm-pw" name="confirm_password" minlength="8" required autocomplete="new-password" placeholder="Re-enter new password"></label>
    <div class="settings-form-actions"><button type="submit" class="btn btn-primary">${has ? 'Update Password' : 'Set Password'}</button><button type="button" class="btn btn-secondary" data-action="revoke-other-sessions">Sign out other browsers</button></div></form></section>`;
}

function renderTeamCard() {
  const auth = state.auth || {};
  const wsName = String(auth.workspace?.name ?? '');
  const team = state.team || { members: [], invites: [] };
  const members = Array.isArray(team.members) ? team.members : [];
  const invites = Array.isArray(team.invites) ? team.invites : [];
  const workspaces = Array.isArray(auth.workspaces) && auth.workspaces.length ? auth.workspaces : auth.workspace ? [auth.workspace] : [];
  const role = myRole();
  const active = Math.max(1, members.length) + invites.length;
  const chooser = workspaces.length > 1
    ? html`<label class="account-ws-choice"><span class="field-label">Active workspace:</span><select class="select" id="account-workspace-select" aria-label="Active workspace">${workspaces.map((w) => html`<option value="${String(w.id ?? '')}"${String(w.id) === String(auth.workspace?.id) ? html` selected` : ''}>${String(w.name ?? '')} (${String(w.role ?? 'owner')})</option>`)}</select></label>`
    : html`<span class="pill pill-neutral">Role: ${capital(role)} · ${active} active</span>`;
  const invite = mayManage()
    ? html`<form id="account-invite-form" class="team-invite-row"><input class="input" type="email" id="acct-invite-email" name="email" required placeholder="teammate@example.com" aria-label="Invite e-mail"><select class="select" id="acct-invite-role" name="role" aria-label="Role"><option value="member" selected>Member</option><option value="admin">Admin</option></select><button type="submit" class="btn btn-primary">Send Invite</button></form>`
    : '';
  const rows = members.length
    ? members.map((m) => {
        const rights = memberRights(m);
        const label = `@${String(m.username ?? '')}`;
        const isAdmin = String(m.role) === 'admin';
        return html`<div class="team-row" data-member-row="${String(m.user_id ?? '')}"><div class="admin-cust-cell"><span class="admin-avatar" aria-hidden="true">${initials(m.username)}</span><div class="admin-cust-meta"><div class="admin-cust-name">${label}${rights.me ? html`<span class="pill pill-neutral">You</span>` : ''}</div><div class="admin-cust-sub mono">${String(m.email ?? '')}</div></div></div><div class="setting-actions"><span class="pill ${String(m.role) === 'owner' ? 'pill-emerald' : 'pill-neutral'}">${capital(String(m.role ?? ''))}</span>${rights.changeRole ? html`<button type="button" class="btn btn-secondary btn-xs" data-change-member-role="${String(m.user_id)}" data-next-role="${isAdmin ? 'member' : 'admin'}" data-member-label="${label}">${isAdmin ? 'Make Member' : 'Make Admin'}</button>` : ''}${rights.remove ? html`<button type="button" class="btn btn-ghost btn-xs" data-remove-member="${String(m.user_id)}" data-member-label="${label}">${rights.me ? 'Leave' : 'Remove'}</button>` : ''}</div></div>`;
      })
    : html`<p class="setting-desc">${state.teamLoading ? 'Loading workspace members…' : 'Owner access active.'}</p>`;
  const pending = invites.length
    ? html`<div class="account-invites"><h3 class="setting-title">Pending Invitations</h3><div class="team-list">${invites.map((i) => html`<div class="team-row"><span class="mono">${String(i.email ?? '')}</span><div class="setting-actions"><span class="pill pill-amber">${capital(String(i.role ?? 'member'))}</span>${mayManage() ? html`<button type="button" class="btn btn-ghost btn-xs" data-revoke-invite="${String(i.id ?? '')}" data-invite-email="${String(i.email ?? '')}">Revoke</button>` : ''}</div></div>`)}</div></div>`
    : '';
  return html`<section class="card account-card"><div class="section-header"><div><h2 class="section-title">Team &amp; Workspaces</h2><p class="section-sub">Invite teammates to monitor and manage ${wsName || 'this workspace'}.</p></div>${chooser}</div>${invite}<div class="team-list">${rows}</div>${pending}</section>`;
}

export function renderAccountView() {
  if (!state.auth || !state.auth.authenticated) {
    return html`<div class="page-container" data-view="account"><div class="page-header"><div><h1 class="page-title">Account</h1><p class="page-subtitle">Sign in to manage your profile.</p></div></div></div>`;
  }
  return html`<div class="page-container" data-view="account"><div class="page-header"><div><h1 class="page-title">Account</h1><p class="page-subtitle">Your profile, e-mail address and sign-in security.</p></div><button type="button" class="btn btn-secondary" data-action="sign-out">Sign out</button></div>
    <div class="settings-stack">${renderProfileCard()}${renderPasswordCard()}${renderTeamCard()}
    <section class="card danger-zone-row"><div class="danger-zone-copy"><h2 class="danger-zone-title">Delete Account</h2><p class="danger-zone-desc">Permanently delete your account, active sessions, and sole-owned workspaces.</p></div><button type="button" class="btn btn-danger danger-zone-btn" data-action="open-delete-account-modal">Delete Account…</button></section></div></div>`;
}

// --- team data ------------------------------------------------------------------

/** @param {{force?: boolean}} [opts] */
export async function fetchTeamData({ force = false } = {}) {
  if (!state.auth || !state.auth.authenticated) return;
  if (state.teamLoading) return;
  if (state.team && !force) return;
  state.teamLoading = true;
  try {
    const r = /** @type {Rec} */ (await api('/api/account/team'));
    state.team = { members: Array.isArray(r?.members) ? r.members : [], invites: Array.isArray(r?.invites) ? r.invites : [] };
    if (Array.isArray(r?.workspaces) && state.auth) state.auth.workspaces = r.workspaces;
  } catch {
    /* the last member data stays */
  } finally {
    state.teamLoading = false;
  }
  if (state.view === 'account') renderMainPreserveFocus();
}

// --- actions ------------------------------------------------------------------

async function signOut() {
  await api('/api/auth/logout', { method: 'POST' }).catch(() => {});
  location.assign('/login');
}

async function resendVerification() {
  if (getVerifyCooldownRem() > 0) {
    syncVerifyCooldownUI();
    return;
  }
  try {
    const r = /** @type {Rec} */ (await api('/api/account/verify-email/resend', { method: 'POST' }));
    storeUser(r);
    startVerifyCooldown(typeof r?.cooldown_sec === 'number' ? r.cooldown_sec : 60);
    showToast(`Sent verification email to ${String(r?.email || 'your inbox')}`, 'calm', { key: 'verify-email' });
    redraw();
    syncVerifyCooldownUI();
  } catch (err) {
    const e = /** @type {{status?: number, data?: Rec}} */ (err);
    if (e && e.status === 429 && e.data && typeof e.data.retry_after_sec === 'number') startVerifyCooldown(e.data.retry_after_sec);
    showToast(formatError(err, 'Could not send verification email'), 'danger', { key: 'verify-email' });
  }
}

/** @param {HTMLFormElement} form */
async function saveProfile(form) {
  const get = (/** @type {string} */ id) => /** @type {HTMLInputElement | null} */ (form.querySelector(`#${id}`));
  const body = {
    display_name: String(get('acct-display-name')?.value ?? '').trim(),
    email: String(get('acct-email')?.value ?? '').trim(),
    marketing_opt_in: get('acct-marketing')?.checked === true,
  };
  try {
    const r = /** @type {Rec} */ (await api('/api/account/profile', { method: 'PATCH', body }));
    storeUser(r);
    if (r?.email_verification_sent === true) {
      startVerifyCooldown(60);
      showToast(`Verification link sent to ${String(r.pending_email ?? '')} to confirm email change`, 'calm', { key: 'profile' });
    } else showToast('Profile saved', 'calm', { key: 'profile' });
    hooks.renderChrome();
    redraw();
  } catch (err) {
    showToast(formatError(err, 'Could not save profile'), 'danger', { key: 'profile' });
  }
}

/** @param {HTMLFormElement} form */
async function savePassword(form) {
  const value = (/** @type {string} */ id) => String(/** @type {HTMLInputElement | null} */ (form.querySelector(`#${id}`))?.value ?? '');
  if (value('acct-new-pw') !== value('acct-confirm-pw')) {
    showToast('New passwords do not match', 'amber');
    return;
  }
  try {
    storeUser(await api('/api/account/password', { method: 'POST', body: { current_password: value('acct-cur-pw'), new_password: value('acct-new-pw') } }));
    showToast('Password updated and older sessions signed out', 'calm');
    redraw();
  } catch (err) {
    showToast(formatError(err, 'Could not update password'), 'danger');
  }
}

/** @param {HTMLFormElement} form */
async function sendInvite(form) {
  const emailEl = /** @type {HTMLInputElement | null} */ (form.querySelector('#acct-invite-email'));
  const roleEl = /** @type {HTMLSelectElement | null} */ (form.querySelector('#acct-invite-role'));
  const email = String(emailEl?.value ?? '').trim();
  try {
    const r = /** @type {Rec} */ (await api('/api/account/team/invite', { method: 'POST', body: { email, role: roleEl?.value || 'member' } }));
    if (emailEl) emailEl.value = '';
    if (r?.email_sent === false && r.invite_url) await copyText(String(r.invite_url), 'Invite created — invite link copied to clipboard');
    else showToast(`Invitation sent to ${email}`, 'calm', { key: 'team' });
    await fetchTeamData({ force: true });
    redraw();
  } catch (err) {
    showToast(formatError(err, 'Could not send invite'), 'danger', { key: 'team' });
  }
}

/**
 * A team change behind the confirmation dialog.
 * @param {{title: string, message: string, confirmLabel: string, danger: boolean, request: () => Promise<unknown>, toast: string}} o
 */
function confirmTeamChange({ title, message, confirmLabel, danger, request, toast }) {
  openConfirm({
    title, message, confirmLabel, danger,
    onConfirm: async () => {
      await request();
      showToast(toast, 'calm', { key: 'team' });
      await fetchTeamData({ force: true });
      redraw();
    },
  });
}

/** @type {import('./clicks.js').ClickStep} */
function teamClickStep(_event, target) {
  if (!target) return false;
  const label = target.getAttribute('data-member-label') || 'this teammate';
  const invite = target.getAttribute('data-revoke-invite');
  if (invite !== null) {
    const email = target.getAttribute('data-invite-email');
    confirmTeamChange({
      title: `Revoke invitation for ${email || 'this invitation'}?`,
      message: 'The pending invite link will stop working immediately until you send a new invite.',
      confirmLabel: 'Revoke Invite', danger: true,
      request: () => api(`/api/account/team/invites/${pathId(invite)}`, { method: 'DELETE' }),
      toast: 'Invitation revoked',
    });
    return true;
  }
  const member = target.getAttribute('data-change-member-role');
  if (member !== null) {
    const role = target.getAttribute('data-next-role') === 'member' ? 'member' : 'admin';
    confirmTeamChange({
      title: role === 'admin' ? `Make ${label} an Admin?` : `Change ${label} to Member?`,
      message: role === 'admin' ? 'Admins can invite or remove teammates and manage fleet settings in this workspace.' : 'Members can view and operate devices, but can no longer manage teammates.',
      confirmLabel: role === 'admin' ? 'Make Admin' : 'Make Member', danger: false,
      request: () => api(`/api/account/team/members/${pathId(member)}`, { method: 'PATCH', body: { role } }),
      toast: `Updated teammate role to ${role}`,
    });
    return true;
  }
  const removed = target.getAttribute('data-remove-member');
  if (removed !== null) {
    confirmTeamChange({
      title: `Remove ${label}?`,
      message: 'They will immediately lose access to this workspace and its enrolled devices.',
      confirmLabel: 'Remove Member', danger: true,
      request: () => api(`/api/account/team/members/${pathId(removed)}`, { method: 'DELETE' }),
      toast: `Removed ${label} from workspace`,
    });
    return true;
  }
  return false;
}

/** @param {string} id */
async function switchWorkspace(id) {
  try {
    const r = /** @type {Rec} */ (await api('/api/account/workspace/switch', { method: 'POST', body: { workspace_id: id } }));
    if (state.auth && isPlainObject(r?.workspace)) state.auth.workspace = r.workspace;
    state.team = null;
    await Promise.all([refreshCore().catch(() => {}), fetchTeamData({ force: true })]);
    showToast(`Switched to ${String(r?.workspace?.name || 'workspace')}`, 'calm', { key: 'workspace-switch' });
    hooks.renderChrome();
    redraw();
  } catch (err) {
    showToast(formatError(err, 'Could not switch workspace'), 'danger', { key: 'workspace-switch' });
  }
}

// --- account deletion -------------------------------------------------------------

function deleteUsername() {
  return String(state.auth?.user?.username ?? '') || 'username';
}

export function openDeleteAccountModal() {
  state.deleteModalStep = 1;
  state.deleteModalCred = '';
  state.deleteModalError = '';
  state.deleteModalBusy = false;
  openModal('delete-account-modal');
  renderDeleteAccountModalBody();
}

export function renderDeleteAccountModalBody() {
  const modal = byId('delete-account-modal');
  const body = byId('delete-account-modal-body');
  if (!modal || !body) return;
  const step = state.deleteModalStep === 2 ? 2 : 1;
  const title = byId('delete-acct-title') || byId('delete-account-modal-title');
  if (title) title.textContent = step === 1 ? 'Delete Account' : 'Confirm Permanent Deletion';
  const sub = modal.querySelector('.modal-subtitle');
  if (sub) sub.textContent = step === 1 ? 'Verify your identity before proceeding to final confirmation.' : 'This action is permanent and cannot be undone.';
  const hasPassword = state.auth?.user?.has_password === true;
  const name = deleteUsername();
  const busy = state.deleteModalBusy === true;
  const error = state.deleteModalError ? html`<div class="callout-banner callout-rose" role="alert"><span>${state.deleteModalError}</span></div>` : '';
  const pills = html`<div class="delete-step-pills"><span class="pill ${step === 1 ? 'pill-amber' : 'pill-neutral'}">Step 1 · Verify Identity</span><span class="pill ${step === 2 ? 'pill-danger' : 'pill-neutral'}">Step 2 · Final Confirmation</span></div>`;
  const content = step === 1
    ? html`<form id="delete-acct-step1-form" class="account-form">${hasPassword
        ? html`<label class="field"><span class="field-label">Current Password</span><input class="input" type="password" id="del-modal-pw" autocomplete="current-password" placeholder="Enter your current password" value="${state.deleteModalCred}"></label>`
        : html`<label class="field"><span class="field-label">Type @${name} to continue</span><input class="input mono" id="del-modal-confirm" autocomplete="off" placeholder="@${name}" value="${state.deleteModalCred}"></label>`}
      <div class="modal-footer"><button type="button" class="btn btn-secondary" data-close-modal="delete-account-modal">Cancel</button><button type="submit" class="btn btn-danger">Continue →</button></div></form>`
    : html`<div class="callout-banner callout-rose"><span>Deleting <strong class="mono">@${name}</strong> permanently removes your profile, all active browser sessions, sole-owned workspaces and enrolled devices.</span></div>
      <div class="modal-footer"><button type="button" class="btn btn-secondary" data-action="delete-acct-back"${busy ? html` disabled` : ''}>← Back</button><button type="button" class="btn btn-secondary" data-close-modal="delete-account-modal"${busy ? html` disabled` : ''}>Cancel</button><button type="button" class="btn btn-danger" data-action="delete-acct-final"${busy ? html` disabled` : ''}>${busy ? 'Deleting…' : 'Delete Account Permanently'}</button></div>`;
  body.innerHTML = html`${error}${pills}${content}`.text;
  if (step === 1) {
    setTimeout(() => {
      const field = byId('del-modal-pw') || byId('del-modal-confirm');
      if (field instanceof HTMLInputElement && !modal.hidden) field.focus();
    }, 40);
  }
}

/**
 * Checks the step-1 credential: the error to show, or "" when it passes.
 * @param {string} cred @param {boolean} hasPassword @param {string} username
 */
export function deleteCredentialError(cred, hasPassword, username) {
  if (!cred) return hasPassword ? 'Please enter your current password.' : `Please type @${username} to continue.`;
  if (hasPassword) return '';
  const typed = cred.toLowerCase();
  const name = username.toLowerCase();
  return typed === `@${name}` || typed === name ? '' : `Type @${username} to verify.`;
}

function submitDeleteStep1() {
  const hasPassword = state.auth?.user?.has_password === true;
  const field = byId(hasPassword ? 'del-modal-pw' : 'del-modal-confirm');
  const raw = field instanceof HTMLInputElement ? field.value : '';
  const cred = hasPassword ? raw : raw.trim();
  const error = deleteCredentialError(cred, hasPassword, deleteUsername());
  state.deleteModalCred = cred;
  state.deleteModalError = error;
  if (!error) state.deleteModalStep = 2;
  renderDeleteAccountModalBody();
}

async function deleteAccountFinal() {
  const hasPassword = state.auth?.user?.has_password === true;
  const body = hasPassword ? { password: state.deleteModalCred } : { confirm_username: state.deleteModalCred };
  state.deleteModalBusy = true;
  state.deleteModalError = '';
  renderDeleteAccountModalBody();
  try {
    await api('/api/account', { method: 'DELETE', body });
    location.assign('/');
  } catch (err) {
    state.deleteModalBusy = false;
    state.deleteModalError = formatError(err, 'Could not delete account');
    const status = /** @type {{status?: number}} */ (err)?.status;
    if (status === 400 || status === 401 || status === 403) state.deleteModalStep = 1;
    renderDeleteAccountModalBody();
  }
}

let installed = false;
export function installAccountView() {
  if (installed) return;
  installed = true;
  registerView('account', renderAccountView);
  provide({ fetchTeamData });
  registerClickStep(CLICK_STEPS.team, teamClickStep);
  registerActions({
    'sign-out': () => void signOut(),
    'resend-verify-email': () => void resendVerification(),
    'revoke-other-sessions': () => openConfirm({
      title: 'Sign out other browsers?',
      message: 'Every other signed-in browser or device will be signed out immediately. Your current browser stays signed in.',
      confirmLabel: 'Sign Out Others',
      onConfirm: async () => {
        const r = /** @type {Rec} */ (await api('/api/account/sessions/revoke-others', { method: 'POST' }));
        if (state.auth?.user) state.auth.user.session_count = typeof r?.session_count === 'number' ? r.session_count : 1;
        showToast('Signed out all other browsers', 'calm');
        redraw();
      },
    }),
    'open-delete-account-modal': () => openDeleteAccountModal(),
    'delete-acct-back': () => {
      state.deleteModalStep = 1;
      state.deleteModalError = '';
      renderDeleteAccountModalBody();
    },
    'delete-acct-final': () => void deleteAccountFinal(),
  });
  registerSubmitStep(11, (_event, form) => {
    if (form.id === 'account-profile-form') void saveProfile(form);
    else if (form.id === 'account-password-form') void savePassword(form);
    else if (form.id === 'account-invite-form') void sendInvite(form);
    else if (form.id === 'delete-acct-step1-form') submitDeleteStep1();
    else return false;
    return true;
  });
  registerChangeStep(12, (_event, el) => {
    if (!(el instanceof HTMLSelectElement) || el.id !== 'account-workspace-select') return false;
    void switchWorkspace(el.value);
    return true;
  });
}
