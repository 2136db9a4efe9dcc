// In-memory world of the local dashboard server: accounts, sessions,
// workspaces and their fleets. One Store per server; `reset` reseeds it.
// Every reader returns copies, so a route can never mutate stored records by
// accident; writers go through the methods below.
import { randomBytes } from 'node:crypto';
import { seedData, sampleFleet } from './seed.mjs';

/** Most activity entries kept per workspace (the client keeps the same). */
export const AUDIT_LIMIT = 250;

const clone = (v) => structuredClone(v);

function newId(prefix) {
  return `${prefix}-${randomBytes(6).toString('hex')}`;
}

export class Store {
  /** @param {{password?: string, testEmailAllowlist?: string[]}} [options] */
  constructor(options = {}) {
    this.options = options;
    this.reset();
  }

  reset() {
    this.world = seedData({ password: this.options.password, testEmailAllowlist: this.options.testEmailAllowlist });
    /** @type {Map<string, string>} session token -> user id */
    this.sessions = new Map();
    /** @type {Map<string, number>} user id -> time of the last verification e-mail */
    this.verifyStamps = new Map();
    /** @type {Map<string, {workspaceId: string, tokenId: string}>} digest of an enroll token -> its grant */
    this.enrollSecrets = new Map();
    /** @type {Map<string, {workspaceId: string, deviceId: string}>} digest of a device token -> its device */
    this.deviceSecrets = new Map();
  }

  // --- accounts and sessions -------------------------------------------

  userById(id) {
    return this.world.users.find((u) => u.id === id) || null;
  }

  userByName(name) {
    const wanted = String(name || '').trim().toLowerCase();
    return this.world.users.find((u) => u.username === wanted || u.email.toLowerCase() === wanted) || null;
  }

  /** Checks a password and returns the user, or null. */
  authenticate(username, password) {
    const user = this.userByName(username);
    if (!user || user.status === 'suspended' || !user.password || user.password !== String(password ?? '')) return null;
    return user;
  }

  openSession(userId) {
    const token = randomBytes(24).toString('hex');
    this.sessions.set(token, userId);
    return token;
  }

  closeSession(token) {
    this.sessions.delete(token);
  }

  sessionUser(token) {
    const id = token ? this.sessions.get(token) : undefined;
    return id ? this.userById(id) : null;
  }

  sessionCount(userId) {
    let n = 0;
    for (const uid of this.sessions.values()) if (uid === userId) n += 1;
    return n;
  }

  revokeOtherSessions(userId, keepToken) {
    for (const [token, uid] of this.sessions) if (uid === userId && token !== keepToken) this.sessions.delete(token);
  }

  /** Removes an account with its sessions, its memberships and the workspaces it owns. */
  removeUser(userId) {
    const owned = new Set(this.world.workspaces.filter((w) => this.roleIn(w, userId) === 'owner').map((w) => w.id));
    this.world.workspaces = this.world.workspaces.filter((w) => !owned.has(w.id));
    for (const id of owned) delete this.world.data[id];
    for (const ws of this.world.workspaces) ws.members = ws.members.filter((m) => m.user_id !== userId);
    this.world.users = this.world.users.filter((u) => u.id !== userId);
    this.revokeOtherSessions(userId, null);
  }

  /** The user as the client sees it: no password, counts filled in. */
  publicUser(user) {
    const { password, workspace_ids, current_workspace_id, ...rest } = user;
    return { ...clone(rest), has_password: Boolean(password), session_count: Math.max(user.session_count, this.sessionCount(user.id)) };
  }

  // --- workspaces --------------------------------------------------------

  workspaceById(id) {
    return this.world.workspaces.find((w) => w.id === id) || null;
  }

  roleIn(workspace, userId) {
    return workspace?.members.find((m) => m.user_id === userId)?.role || null;
  }

  workspacesOf(user) {
    return this.world.workspaces
      .filter((w) => this.roleIn(w, user.id))
      .map((w) => ({ id: w.id, name: w.name, role: this.roleIn(w, user.id) }));
  }

  currentWorkspace(user) {
    const ws = this.workspaceById(user.current_workspace_id);
    if (ws && this.roleIn(ws, user.id)) return { id: ws.id, name: ws.name, role: this.roleIn(ws, user.id) };
    const first = this.workspacesOf(user)[0];
    return first || null;
  }

  /** The mutable data bucket of a workspace (sites, devices, ...). */
  bucket(workspaceId) {
    if (!this.world.data[workspaceId]) {
      this.world.data[workspaceId] = { sites: [], devices: [], discovered: [], relays: [], audit: [], settings: {}, invites: [] };
    }
    return this.world.data[workspaceId];
  }

  // --- devices -------------------------------------------------------------

  /** Devices of a workspace, plus the sample fleet when `demo_mode` is on. */
  devices(workspaceId) {
    const b = this.bucket(workspaceId);
    const list = clone(b.devices);
    if (String(b.settings.demo_mode) === 'true') list.push(...sampleFleet(Date.now()));
    return list;
  }

  device(workspaceId, id) {
    return this.devices(workspaceId).find((d) => d.id === id) || null;
  }

  addDevice(workspaceId, fields) {
    const device = { id: newId('dev'), created_at: new Date().toISOString(), ...fields };
    this.bucket(workspaceId).devices.unshift(device);
    return clone(device);
  }

  /** Merges `fields` into a stored device; null when it does not exist (sample devices are read-only). */
  patchDevice(workspaceId, id, fields) {
    const d = this.bucket(workspaceId).devices.find((x) => x.id === id);
    if (!d) return null;
    Object.assign(d, fields);
    return clone(d);
  }

  removeDevice(workspaceId, id) {
    const b = this.bucket(workspaceId);
    const i = b.devices.findIndex((x) => x.id === id);
    if (i < 0) return null;
    const [removed] = b.devices.splice(i, 1);
    b.relays = b.relays.filter((r) => r.id !== id);
    return removed;
  }

  /** The stored device of this id in whichever workspace holds it. */
  findDevice(deviceId) {
    for (const [workspaceId, b] of Object.entries(this.world.data)) {
      const device = b.devices.find((d) => d.id === deviceId);
      if (device) return { workspaceId, device };
    }
    return null;
  }

  // --- device credentials and enrollment tokens -----------------------------

  /**
   * Grants a device its credential: the secret goes to the device once, the
   * store keeps its digest and the credential's list entry.
   * @param {(token: string) => string} digest
   */
  grantDeviceCredential(workspaceId, device, token, digest) {
    const ws = this.workspaceById(workspaceId);
    const owner = ws?.members.find((m) => m.role === 'owner');
    const entry = {
      id: newId('dt'), device_id: device.id, device_name: device.name || '', workspace_name: ws?.name || '',
      owner_username: (owner && this.userById(owner.user_id)?.username) || '', revoked: false, last_used_at: new Date().toISOString(),
    };
    this.world.platform.device_tokens.unshift(entry);
    this.deviceSecrets.set(digest(token), { workspaceId, deviceId: device.id, credentialId: entry.id });
    return entry;
  }

  /** Marks a device credential revoked and forgets its secret; null when there is none of this id. */
  revokeDeviceCredential(id) {
    const entry = this.world.platform.device_tokens.find((t) => t.id === id);
    if (!entry) return null;
    entry.revoked = true;
    for (const [digest, grant] of this.deviceSecrets) if (grant.deviceId === entry.device_id) this.deviceSecrets.delete(digest);
    return entry;
  }

  /** Marks an enrollment token revoked; null when there is none of this id. */
  revokeEnrollToken(id) {
    const entry = this.world.platform.enroll_tokens.find((t) => t.id === id);
    if (!entry) return null;
    entry.revoked = true;
    return entry;
  }

  // --- sites -----------------------------------------------------------------

  sites(workspaceId) {
    return clone(this.bucket(workspaceId).sites);
  }

  addSite(workspaceId, name) {
    const site = { id: newId('site'), name, created_at: new Date().toISOString() };
    this.bucket(workspaceId).sites.push(site);
    return clone(site);
  }

  renameSite(workspaceId, id, name) {
    const s = this.bucket(workspaceId).sites.find((x) => x.id === id);
    if (!s) return null;
    s.name = name;
    return clone(s);
  }

  removeSite(workspaceId, id) {
    const b = this.bucket(workspaceId);
    const before = b.sites.length;
    b.sites = b.sites.filter((s) => s.id !== id);
    return b.sites.length !== before;
  }

  // --- activity --------------------------------------------------------------

  audit(workspaceId) {
    return clone(this.bucket(workspaceId).audit);
  }

  addAudit(workspaceId, entry) {
    const full = { id: newId('a'), ts: new Date().toISOString(), device_id: '', device_name: '', detail: '', result: 'ok', severity: 'info', ...entry };
    const list = this.bucket(workspaceId).audit;
    list.unshift(full);
    if (list.length > AUDIT_LIMIT) list.length = AUDIT_LIMIT;
    return clone(full);
  }

  clearAudit(workspaceId) {
    this.bucket(workspaceId).audit = [];
  }

  // --- settings --------------------------------------------------------------

  settings(workspaceId) {
    return clone(this.bucket(workspaceId).settings);
  }

  /** Stores settings as texts, the way the service does ("true", "15"). */
  patchSettings(workspaceId, fields) {
    const s = this.bucket(workspaceId).settings;
    for (const [k, v] of Object.entries(fields)) s[k] = v === null || v === undefined ? '' : typeof v === 'object' ? JSON.stringify(v) : String(v);
    return clone(s);
  }

  newId(prefix) {
    return newId(prefix);
  }
}
