// Session and account routes: sign-in and out, the session record, the
// profile, password, sessions, team and workspace switch, account deletion.
import { HttpError, objectBody, requireText, textField } from './http-util.mjs';

/** Seconds a user waits between two verification e-mails. */
export const VERIFY_COOLDOWN_SEC = 60;
/** Shortest password accepted. */
const MIN_PASSWORD_LENGTH = 8;
const ROLES = new Set(['owner', 'admin', 'member']);
const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The reply of GET /api/auth/me for a signed-in user. */
export function sessionRecord(store, user) {
  const stamp = store.verifyStamps.get(user.id) || 0;
  const left = Math.ceil((stamp + VERIFY_COOLDOWN_SEC * 1000 - Date.now()) / 1000);
  return {
    authenticated: true,
    user: store.publicUser(user),
    workspace: store.currentWorkspace(user),
    workspaces: store.workspacesOf(user),
    providers: { magic_link: false, google: true, github: true, password: true },
    platform: structuredClone(store.world.platform.settings),
    verify_cooldown_sec: left > 0 ? left : 0,
  };
}

function myWorkspace(ctx) {
  const ws = ctx.store.workspaceById(ctx.ws);
  if (!ws) throw new HttpError(404, 'Workspace not found');
  return ws;
}

function myRole(ctx) {
  return ctx.store.roleIn(myWorkspace(ctx), ctx.user.id) || 'member';
}

function requireManager(ctx) {
  if (!['owner', 'admin'].includes(myRole(ctx))) throw new HttpError(403, 'Only workspace owners and admins can manage the team');
}

function team(ctx) {
  const ws = myWorkspace(ctx);
  const members = ws.members.map((m) => {
    const u = ctx.store.userById(m.user_id);
    return { user_id: m.user_id, username: u?.username || '', email: u?.email || '', role: m.role };
  });
  return { members, invites: structuredClone(ctx.store.bucket(ws.id).invites), workspaces: ctx.store.workspacesOf(ctx.user) };
}

/** @type {import('./routes.mjs').Route[]} */
export const accountRoutes = [
  {
    method: 'GET', path: '/api/auth/me', access: 'public', handler: (ctx) => (ctx.user ? sessionRecord(ctx.store, ctx.user) : { authenticated: false }),
  },
  {
    method: 'POST', path: '/api/auth/login', access: 'public', handler: (ctx) => {
      const body = objectBody(ctx.body);
      const user = ctx.store.authenticate(textField(body, 'username'), body.password);
      if (!user) throw new HttpError(401, 'Wrong username or password');
      ctx.setSession(ctx.store.openSession(user.id));
      return { ok: true, ...sessionRecord(ctx.store, user) };
    },
  },
  {
    method: 'POST', path: '/api/auth/logout', access: 'public', handler: (ctx) => {
      if (ctx.token) ctx.store.closeSession(ctx.token);
      ctx.setSession(null);
      return { ok: true };
    },
  },

  {
    method: 'POST', path: '/api/account/sessions/revoke-others', handler: (ctx) => {
      ctx.store.revokeOtherSessions(ctx.user.id, ctx.token);
      ctx.user.session_count = 1;
      return { ok: true, session_count: 1 };
    },
  },
  {
    method: 'POST', path: '/api/account/verify-email/resend', handler: (ctx) => {
      const user = ctx.user;
      if (user.email_verified && !user.pending_email) throw new HttpError(400, 'Your e-mail address is already verified');
      const last = ctx.store.verifyStamps.get(user.id) || 0;
      const wait = Math.ceil((last + VERIFY_COOLDOWN_SEC * 1000 - Date.now()) / 1000);
      if (wait > 0) throw new HttpError(429, `Please wait ${wait} seconds before requesting another e-mail`, { retry_after_sec: wait });
      ctx.store.verifyStamps.set(user.id, Date.now());
      return { ok: true, user: ctx.store.publicUser(user), cooldown_sec: VERIFY_COOLDOWN_SEC, email: user.pending_email || user.email };
    },
  },
  {
    method: 'PATCH', path: '/api/account/profile', handler: (ctx) => {
      const body = objectBody(ctx.body);
      const user = ctx.user;
      if ('display_name' in body) user.display_name = textField(body, 'display_name').slice(0, 80);
      if ('marketing_opt_in' in body) user.marketing_opt_in = body.marketing_opt_in === true;
      let sent = false;
      if ('email' in body) {
        const email = textField(body, 'email').toLowerCase();
        if (!EMAIL_RE.test(email)) throw new HttpError(400, 'Enter a valid e-mail address');
        if (email !== user.email) {
          user.pending_email = email;
          sent = true;
        }
      }
      return { ok: true, user: ctx.store.publicUser(user), email_verification_sent: sent, pending_email: user.pending_email };
    },
  },
  {
    method: 'POST', path: '/api/account/password', handler: (ctx) => {
      const body = objectBody(ctx.body);
      const user = ctx.user;
      if (user.password && String(body.current_password ?? '') !== user.password) throw new HttpError(400, 'Current password is wrong');
      const next = String(body.new_password ?? '');
      if (next.length < MIN_PASSWORD_LENGTH) throw new HttpError(400, `New password must be at least ${MIN_PASSWORD_LENGTH} characters`);
      user.password = next;
      ctx.store.revokeOtherSessions(user.id, ctx.token);
      return { ok: true, user: ctx.store.publicUser(user) };
    },
  },
  {
    method: 'DELETE', path: '/api/account', handler: (ctx) => {
      const body = objectBody(ctx.body);
      const user = ctx.user;
      // The page accepts the username typed in any case, with or without "@".
      const typed = textField(body, 'confirm_username').replace(/^@/, '').toLowerCase();
      const ok = user.password ? String(body.password ?? '') === user.password : typed !== '' && typed === String(user.username).toLowerCase();
      if (!ok) throw new HttpError(403, user.password ? 'Password is wrong' : 'Type your username to confirm');
      ctx.store.removeUser(user.id);
      ctx.setSession(null);
      return { ok: true };
    },
  },

  { method: 'GET', path: '/api/account/team', handler: team },
  {
    method: 'POST', path: '/api/account/team/invite', handler: (ctx) => {
      requireManager(ctx);
      const body = objectBody(ctx.body);
      const email = requireText(body, 'email', 'E-mail', 200).toLowerCase();
      if (!EMAIL_RE.test(email)) throw new HttpError(400, 'Enter a valid e-mail address');
      const role = textField(body, 'role', 'member') || 'member';
      if (!ROLES.has(role) || role === 'owner') throw new HttpError(400, 'Role must be admin or member');
      const invite = { id: ctx.store.newId('inv'), email, role, created_at: new Date().toISOString() };
      ctx.store.bucket(ctx.ws).invites.push(invite);
      return { ok: true, email_sent: false, invite_url: `${ctx.serverUrl}/?invite=${invite.id}`, invite };
    },
  },
  {
    method: 'DELETE', path: '/api/account/team/invites/:id', handler: (ctx) => {
      requireManager(ctx);
      const b = ctx.store.bucket(ctx.ws);
      const before = b.invites.length;
      b.invites = b.invites.filter((i) => i.id !== ctx.params.id);
      if (b.invites.length === before) throw new HttpError(404, 'Invitation not found');
      return { ok: true };
    },
  },
  {
    method: 'PATCH', path: '/api/account/team/members/:id', handler: (ctx) => {
      if (myRole(ctx) !== 'owner') throw new HttpError(403, 'Only the owner can change roles');
      const role = requireText(objectBody(ctx.body), 'role', 'Role', 20);
      if (!ROLES.has(role) || role === 'owner') throw new HttpError(400, 'Role must be admin or member');
      const member = myWorkspace(ctx).members.find((m) => m.user_id === ctx.params.id);
      if (!member) throw new HttpError(404, 'Member not found');
      if (member.role === 'owner' || member.user_id === ctx.user.id) throw new HttpError(403, 'The owner role cannot be changed');
      member.role = role;
      return { ok: true };
    },
  },
  {
    method: 'DELETE', path: '/api/account/team/members/:id', handler: (ctx) => {
      const ws = myWorkspace(ctx);
      const member = ws.members.find((m) => m.user_id === ctx.params.id);
      if (!member) throw new HttpError(404, 'Member not found');
      const self = member.user_id === ctx.user.id;
      if (member.role === 'owner') throw new HttpError(403, 'The owner cannot be removed');
      if (!self) requireManager(ctx);
      ws.members = ws.members.filter((m) => m !== member);
      return { ok: true };
    },
  },
  {
    method: 'POST', path: '/api/account/workspace/switch', handler: (ctx) => {
      const id = requireText(objectBody(ctx.body), 'workspace_id', 'workspace_id', 80);
      const ws = ctx.store.workspaceById(id);
      if (!ws || !ctx.store.roleIn(ws, ctx.user.id)) throw new HttpError(404, 'Workspace not found');
      ctx.user.current_workspace_id = ws.id;
      return { ok: true, workspace: ctx.store.currentWorkspace(ctx.user) };
    },
  },
];
