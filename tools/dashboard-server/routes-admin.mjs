// Operator console routes under /api/admin/. The dispatcher lets only users
// whose is_admin flag is true reach them (403 for everyone else).
import { HttpError, objectBody, requireText, textField } from './http-util.mjs';

/** Longest announcement banner accepted, in characters. */
const MAINTENANCE_BANNER_MAX = 220;
/** Most audit entries one request returns. */
const ADMIN_AUDIT_MAX = 500;
/** Most customers one request returns. */
const CUSTOMERS_MAX = 250;
const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
/** Longest e-mail address accepted. */
const EMAIL_MAX = 254;
/** Longest search text of a list. */
const SEARCH_MAX = 200;
/** Test e-mails one operator may send in an hour. */
const TEST_EMAILS_PER_HOUR = 15;
const HOUR_MS = 60 * 60 * 1000;
/** Test e-mails the outbox keeps. */
const OUTBOX_MAX = 500;

/** The service's own mail domain: its sender address's. */
function mailDomain(mail) {
  return mail.from_email.slice(mail.from_email.lastIndexOf('@') + 1).toLowerCase();
}

/** Whether a restricted deployment lets a test go to this address. */
function testRecipientAllowed(ctx, mail, to) {
  const addr = to.toLowerCase();
  return addr === ctx.user.email.toLowerCase() || addr.endsWith(`@${mailDomain(mail)}`) || mail.allowlist.some((a) => a.toLowerCase() === addr);
}

/** A list's search text, refused when it is absurdly long. */
function searchText(ctx) {
  const q = (ctx.query.get('q') || '').trim();
  if (q.length > SEARCH_MAX) throw new HttpError(400, `The search text is longer than ${SEARCH_MAX} characters`);
  return q;
}

function customer(store, user) {
  const wsId = user.workspace_ids.find((id) => store.roleIn(store.workspaceById(id), user.id) === 'owner') || user.current_workspace_id;
  const ws = store.workspaceById(wsId);
  const devices = ws ? store.bucket(ws.id).devices.filter((d) => String(d.status).toLowerCase() !== 'offline').length : 0;
  const pub = store.publicUser(user);
  return {
    id: pub.id, username: pub.username, display_name: pub.display_name, email: pub.email, is_admin: pub.is_admin,
    marketing_opt_in: pub.marketing_opt_in, status: pub.status, email_verified: pub.email_verified,
    created_at: pub.created_at, session_count: pub.session_count, workspace: { name: ws?.name || '', active_devices: devices },
  };
}

function matches(q, ...values) {
  if (!q) return true;
  const needle = q.toLowerCase();
  return values.some((v) => String(v ?? '').toLowerCase().includes(needle));
}

/** Values the customer filters take. */
const CUSTOMER_STATUS = new Set(['all', 'active', 'suspended']);
const CUSTOMER_MARKETING = new Set(['all', 'yes', 'no']);
/** A query key's value, refused with 400 unless it is one of `allowed`. */
function choice(ctx, key, allowed) {
  const v = ctx.query.get(key) || 'all';
  if (!allowed.has(v)) throw new HttpError(400, `${key} must be one of ${[...allowed].join(', ')}`);
  return v;
}

/** The customers a list or export asks for, newest sign-up first. */
function customers(ctx) {
  const q = searchText(ctx);
  const status = choice(ctx, 'status', CUSTOMER_STATUS);
  const marketing = choice(ctx, 'marketing', CUSTOMER_MARKETING);
  const asked = ctx.query.get('limit');
  const limit = asked === null ? CUSTOMERS_MAX : Number(asked);
  if (!Number.isInteger(limit) || limit < 1) throw new HttpError(400, 'limit must be a whole number above 0');
  return newestFirst(ctx.store.world.users)
    .map((u) => customer(ctx.store, u))
    .filter((c) => matches(q, c.username, c.email, c.display_name, c.workspace.name))
    .filter((c) => status === 'all' || (status === 'suspended') === (c.status === 'suspended'))
    .filter((c) => marketing === 'all' || (marketing === 'yes') === (c.marketing_opt_in === true))
    .slice(0, Math.min(limit, CUSTOMERS_MAX));
}

function newestFirst(users) {
  return [...users].sort((a, b) => String(b.created_at).localeCompare(String(a.created_at)));
}

/** A change's flag: absent stays absent, anything but a boolean is refused. */
function flag(body, key) {
  if (!(key in body)) return undefined;
  if (typeof body[key] !== 'boolean') throw new HttpError(400, `${key} must be true or false`);
  return body[key];
}

function csvCell(v) {
  let s = String(v ?? '');
  // A leading formula character would be run by spreadsheet programs.
  if (/^[=+\-@\t\r]/.test(s)) s = `'${s}`;
  return /[",\n\r]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
}

function adminAudit(ctx, entry) {
  const full = { id: ctx.store.newId('aa'), created_at: new Date().toISOString(), actor_username: ctx.user.username, detail: {}, ...entry };
  ctx.store.world.platform.admin_audit.unshift(full);
  return full;
}

function targetUser(ctx) {
  const user = ctx.store.userById(ctx.params.id);
  if (!user) throw new HttpError(404, 'Customer not found');
  return user;
}

/** @type {import('./routes.mjs').Route[]} */
export const adminRoutes = [
  {
    method: 'GET', path: '/api/admin/overview', handler: (ctx) => {
      const { users } = ctx.store.world;
      const p = ctx.store.world.platform;
      const activeDevices = Object.values(ctx.store.world.data).reduce((n, b) => n + b.devices.filter((d) => String(d.status).toLowerCase() !== 'offline').length, 0);
      return {
        kpis: {
          total_users: users.length,
          verified_users: users.filter((u) => u.email_verified).length,
          active_sessions: ctx.store.sessions.size,
          active_devices: activeDevices,
          active_enroll_tokens: p.enroll_tokens.filter((t) => !t.revoked && !t.expired).length,
        },
        recent_users: newestFirst(users).slice(0, 8).map((u) => ({ id: u.id, username: u.username, email: u.email, is_admin: u.is_admin, status: u.status })),
        recent_audit: structuredClone(p.admin_audit.slice(0, 20)),
      };
    },
  },
  { method: 'GET', path: '/api/admin/customers', handler: (ctx) => ({ customers: customers(ctx) }) },
  {
    method: 'GET', path: '/api/admin/customers.csv', raw: true, handler: (ctx) => {
      const cols = ['id', 'username', 'display_name', 'email', 'status', 'email_verified', 'is_admin', 'marketing_opt_in', 'created_at', 'workspace', 'active_devices'];
      const rows = customers(ctx).map((c) => [c.id, c.username, c.display_name, c.email, c.status, c.email_verified, c.is_admin, c.marketing_opt_in, c.created_at, c.workspace.name, c.workspace.active_devices]);
      const text = [cols, ...rows].map((r) => r.map(csvCell).join(',')).join('\r\n') + '\r\n';
      return { status: 200, type: 'text/csv; charset=utf-8', headers: { 'Content-Disposition': 'attachment; filename="corvantis-customers.csv"' }, text };
    },
  },
  {
    method: 'PATCH', path: '/api/admin/customers/:id', handler: (ctx) => {
      const body = objectBody(ctx.body);
      const user = targetUser(ctx);
      let status;
      if ('status' in body) {
        status = body.status;
        if (status !== 'active' && status !== 'suspended') throw new HttpError(400, 'status must be active or suspended');
      }
      const flags = { email_verified: flag(body, 'email_verified'), is_admin: flag(body, 'is_admin'), marketing_opt_in: flag(body, 'marketing_opt_in') };
      if (user.id === ctx.user.id && status === 'suspended') throw new HttpError(400, 'You cannot suspend your own account');
      if (user.id === ctx.user.id && flags.is_admin === false) throw new HttpError(400, 'You cannot remove your own operator role');
      const changed = {};
      if (status !== undefined) user.status = changed.status = status;
      for (const [k, v] of Object.entries(flags)) if (v !== undefined) user[k] = changed[k] = v;
      if (user.status === 'suspended') ctx.store.revokeOtherSessions(user.id, null);
      adminAudit(ctx, { action: 'customer.update', target_id: user.id, detail: changed });
      return { ok: true, customer: customer(ctx.store, user) };
    },
  },
  {
    method: 'DELETE', path: '/api/admin/customers/:id', handler: (ctx) => {
      const user = targetUser(ctx);
      if (user.id === ctx.user.id) throw new HttpError(400, 'Use Settings → Delete Account for your own account.');
      ctx.store.removeUser(user.id);
      adminAudit(ctx, { action: 'customer.delete', target_id: user.id, detail: { username: user.username } });
      return { ok: true };
    },
  },
  {
    method: 'POST', path: '/api/admin/customers/:id/revoke-sessions', handler: (ctx) => {
      const user = targetUser(ctx);
      ctx.store.revokeOtherSessions(user.id, user.id === ctx.user.id ? ctx.token : null);
      user.session_count = 0;
      adminAudit(ctx, { action: 'customer.revoke_sessions', target_id: user.id });
      return { ok: true };
    },
  },
  {
    method: 'POST', path: '/api/admin/customers/:id/send-reset', handler: (ctx) => {
      const user = targetUser(ctx);
      const token = ctx.store.newId('reset');
      adminAudit(ctx, { action: 'customer.send_reset', target_id: user.id });
      return { ok: true, reset_url: `${ctx.serverUrl}/login?reset=${token}`, email_sent: ctx.store.world.platform.integrations.email_configured === true, email: user.email };
    },
  },
  {
    method: 'GET', path: '/api/admin/emails', handler: (ctx) => {
      const mail = ctx.store.world.platform.email;
      return {
        emails: structuredClone(ctx.store.world.platform.emails), email_configured: mail.configured, from_email: mail.from_email,
        test_recipient_restricted: mail.test_recipient_restricted,
      };
    },
  },
  {
    method: 'POST', path: '/api/admin/emails/:id/test', handler: (ctx) => {
      const body = objectBody(ctx.body);
      const tpl = ctx.store.world.platform.emails.find((e) => e.id === ctx.params.id);
      if (!tpl) throw new HttpError(404, 'E-mail template not found');
      const to = requireText(body, 'to', 'Recipient', EMAIL_MAX).trim();
      if (!EMAIL_RE.test(to)) throw new HttpError(400, `"${to}" is not a valid e-mail address`);
      const mail = ctx.store.world.platform.email;
      if (!mail.configured) throw new HttpError(409, 'E-mail delivery is not configured on this deployment');
      if (mail.test_recipient_restricted && !testRecipientAllowed(ctx, mail, to)) {
        throw new HttpError(403, `Test e-mails may only go to your own address, to @${mailDomain(mail)} addresses or to the ADMIN_TEST_EMAIL_ALLOWLIST`);
      }
      const now = Date.now();
      const mine = mail.outbox.filter((m) => m.actor_id === ctx.user.id && now - m.at_ms < HOUR_MS);
      if (mine.length >= TEST_EMAILS_PER_HOUR) {
        const wait = Math.max(1, Math.ceil((mine[0].at_ms + HOUR_MS - now) / 60000));
        throw new HttpError(429, `Test e-mail limit reached (${TEST_EMAILS_PER_HOUR} an hour); try again in ${wait} min`);
      }
      // Nothing leaves this server: the outbox records what would have been sent.
      mail.outbox.push({ at_ms: now, at: new Date(now).toISOString(), actor_id: ctx.user.id, template_id: tpl.id, from: mail.from_email, to, subject: tpl.subject });
      if (mail.outbox.length > OUTBOX_MAX) mail.outbox.shift();
      adminAudit(ctx, { action: 'email.test', target_id: tpl.id, detail: { to } });
      return { ok: true, to };
    },
  },
  {
    method: 'GET', path: '/api/admin/tokens', handler: (ctx) => {
      const q = searchText(ctx);
      const p = ctx.store.world.platform;
      const now = Date.now();
      return {
        device_tokens: structuredClone(p.device_tokens.filter((t) => matches(q, t.device_name, t.workspace_name, t.owner_username, t.device_id))),
        enroll_tokens: p.enroll_tokens
          .filter((t) => matches(q, t.prefix, t.label, t.workspace_name))
          .map((t) => ({ ...structuredClone(t), expired: t.expired === true || !(Date.parse(t.expires_at) > now) })),
      };
    },
  },
  {
    method: 'DELETE', path: '/api/admin/tokens/:kind/:id', handler: (ctx) => {
      const { kind, id } = ctx.params;
      if (kind !== 'device' && kind !== 'enroll') throw new HttpError(400, 'Token kind must be "device" or "enroll"');
      const token = kind === 'device' ? ctx.store.revokeDeviceCredential(id) : ctx.store.revokeEnrollToken(id);
      if (!token) throw new HttpError(404, kind === 'device' ? 'Device credential not found' : 'Enrollment token not found');
      if (kind === 'device') {
        const found = ctx.store.findDevice(token.device_id);
        if (found) {
          const device = ctx.store.patchDevice(found.workspaceId, found.device.id, { token_revoked_at: new Date().toISOString(), status: 'offline' });
          ctx.live.broadcast(found.workspaceId, { type: 'device_update', device });
        }
        ctx.agents.disconnectDevice(token.device_id);
      }
      adminAudit(ctx, { action: `token.revoke_${kind}`, target_id: token.id, detail: kind === 'device' ? { device: token.device_name || token.device_id } : { prefix: token.prefix } });
      return { ok: true };
    },
  },
  {
    method: 'GET', path: '/api/admin/settings', handler: (ctx) => {
      const p = ctx.store.world.platform;
      return { settings: structuredClone(p.settings), integrations: { email_configured: p.email.configured, ...p.integrations } };
    },
  },
  {
    method: 'PATCH', path: '/api/admin/settings', handler: (ctx) => {
      const body = objectBody(ctx.body);
      const s = ctx.store.world.platform.settings;
      if ('signups_enabled' in body) {
        if (typeof body.signups_enabled !== 'boolean') throw new HttpError(400, 'signups_enabled must be true or false');
        s.signups_enabled = body.signups_enabled;
      }
      if ('default_demo_mode' in body) {
        const v = textField(body, 'default_demo_mode');
        if (!['', 'true', 'false'].includes(v)) throw new HttpError(400, 'default_demo_mode must be "", "true" or "false"');
        s.default_demo_mode = v;
      }
      if ('maintenance_banner' in body) {
        if (body.maintenance_banner !== null && typeof body.maintenance_banner !== 'string') throw new HttpError(400, 'maintenance_banner must be text');
        const v = textField(body, 'maintenance_banner').replace(/\s+/g, ' ');
        if (v.length > MAINTENANCE_BANNER_MAX) throw new HttpError(400, `The banner is longer than ${MAINTENANCE_BANNER_MAX} characters`);
        s.maintenance_banner = v;
      }
      adminAudit(ctx, { action: 'platform.settings', target_id: 'platform', detail: { ...s } });
      return { ok: true, settings: structuredClone(s) };
    },
  },
  {
    method: 'GET', path: '/api/admin/audit', handler: (ctx) => {
      const q = searchText(ctx);
      const limit = Math.max(1, Math.min(Number.parseInt(ctx.query.get('limit') || '', 10) || 120, ADMIN_AUDIT_MAX));
      const entries = ctx.store.world.platform.admin_audit.filter((e) => matches(q, e.action, e.actor_username, e.target_id, JSON.stringify(e.detail))).slice(0, limit);
      return { entries: structuredClone(entries) };
    },
  },
];
