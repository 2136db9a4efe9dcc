// Fleet routes: status, settings, sites, devices, discovery, activity,
// provisioning and enrollment tokens. Every handler works on the signed-in
// user's current workspace (`ctx.ws`) and tells live clients what changed.
import { generateKeyPairSync } from 'node:crypto';
import { HttpError, objectBody, requireText, textField } from './http-util.mjs';
import { enrollAgent, mintEnrollToken } from './enroll.mjs';
import { snapshotFor } from './snapshots.mjs';

/** Longest site name accepted (the client cuts renames to 60). */
const SITE_NAME_MAX = 60;
/** Longest device name accepted. */
const DEVICE_NAME_MAX = 120;
/** Lifetime of an enrollment token when the request names none, in seconds. */
const DEFAULT_ENROLL_TTL_SEC = 3600;
/** Longest enrollment token lifetime accepted, in seconds (30 days). */
const MAX_ENROLL_TTL_SEC = 30 * 24 * 3600;
/** Metrics ranges and how many samples each one returns. */
const METRIC_RANGES = { '1h': { points: 12, stepMs: 5 * 60e3 }, '24h': { points: 48, stepMs: 30 * 60e3 }, '7d': { points: 56, stepMs: 3 * 3600e3 }, '30d': { points: 60, stepMs: 12 * 3600e3 }, '90d': { points: 90, stepMs: 24 * 3600e3 } };

/** Device members a PATCH may change; everything else is the server's. */
const DEVICE_PATCH_FIELDS = ['name', 'device_type', 'site_id', 'admin_url', 'kiosk_url', 'watchdog_rules', 'is_favorite', 'is_site_relay', 'role'];
/** Members a POST /api/devices may set. */
const DEVICE_CREATE_FIELDS = ['name', 'addr', 'mac', 'vendor', 'device_type', 'site_id', 'mode', 'status', 'latency_ms', 'open_ports', 'services', 'admin_url', 'ai_summary'];
/** Device actions the sample agents understand. */
const DEVICE_ACTIONS = new Set(['ping', 'wol', 'fingerprint', 'reboot', 'reload', 'simulate_freeze', 'update_agent', 'reinstall_agent', 'exec', 'peek', 'clear_peek']);

/** The probe record of an address: what the sample network knows of it. */
function probeReply(known, body) {
  const ports = known?.open_ports ?? [];
  return {
    ok: true,
    label: known?.name || known?.hostname || '',
    vendor: known?.vendor || textField(body, 'vendor'),
    device_type: known?.device_type || 'network-device',
    open_ports: ports,
    services: known?.services ?? (Array.isArray(body.services) ? body.services : []),
    ssh_open: ports.includes(22),
    admin_url: known?.admin_url ?? '',
    suggestion: ports.length ? 'Looks like a device you can monitor agentless.' : 'No open service answered the probe.',
  };
}

function pick(body, keys) {
  const out = {};
  for (const k of keys) if (k in body) out[k] = body[k];
  return out;
}

function status(ctx) {
  const { store, ws, serverUrl } = ctx;
  const devices = store.devices(ws);
  const b = store.bucket(ws);
  const online = devices.filter((d) => ['online', 'healed'].includes(String(d.status).toLowerCase())).length;
  return {
    ok: true,
    cloud_mode: true,
    server_url: serverUrl,
    lan_ip: '127.0.0.1',
    host_os: 'linux',
    install_cmd: `curl -fsSL ${serverUrl}/install.sh | sh`,
    latest_agent_version: store.world.latest_agent_version,
    demo_mode: String(b.settings.demo_mode) === 'true',
    counts: { devices: devices.length, online, offline: devices.filter((d) => String(d.status).toLowerCase() === 'offline').length, sites: b.sites.length, discovered: b.discovered.length },
    relays: structuredClone(b.relays),
    site_relays: siteRelaySummary(b),
  };
}

export function siteRelaySummary(b) {
  return b.sites.map((s) => {
    const configured = b.devices.filter((d) => d.is_site_relay && d.site_id === s.id).map((d) => ({
      id: d.id, name: d.name, site_id: s.id, addr: d.addr || '', last_seen: d.last_seen || '', status: d.status,
      is_desktop_relay: d.is_desktop_relay === true, fleet_monitored: d.watchdog_rules?.fleet_monitored === true,
    }));
    const active = configured.filter((r) => b.relays.some((x) => x.id === r.id));
    const offline = configured.filter((r) => !active.includes(r));
    const state = active.length === 0 ? 'offline' : offline.length ? 'degraded' : active.length > 1 ? 'redundant' : 'active';
    return { site_id: s.id, status: state, configured, active, offline };
  }).filter((s) => s.configured.length);
}

function mergeDiscovered(existing, incoming) {
  const key = (r) => `${r.site_id || ''}|${String(r.addr || '').toLowerCase()}`;
  const map = new Map(existing.map((r) => [key(r), r]));
  for (const r of incoming) map.set(key(r), { ...map.get(key(r)), ...r });
  return [...map.values()];
}

/** A deterministic value in [0, 1) for a device and a sample index. */
function jitter(id, i) {
  let h = 2166136261;
  for (const ch of `${id}:${i}`) h = Math.imul(h ^ ch.codePointAt(0), 16777619) >>> 0;
  return (h % 1000) / 1000;
}

function metrics(device, range) {
  const spec = METRIC_RANGES[range] || METRIC_RANGES['24h'];
  const now = Date.now();
  const agent = device.mode === 'agent';
  const offline = String(device.status).toLowerCase() === 'offline';
  const temp = Number.parseFloat(device.temp);
  const points = [];
  for (let i = spec.points - 1; i >= 0; i -= 1) {
    const n = spec.points - i;
    const wave = Math.sin(n / 4) + (jitter(device.id, n) - 0.5) * 0.8;
    const p = { ts: new Date(now - i * spec.stepMs).toISOString() };
    // An offline device sent nothing for the newest quarter of the range.
    const silent = offline && i < spec.points / 4;
    if (agent) {
      p.cpu = silent ? null : Math.round(Math.max(1, Math.min(100, (device.cpu ?? 20) + wave * 9)));
      p.ram = silent ? null : Math.round(Math.max(1, Math.min(100, (device.ram ?? 40) + wave * 3)));
      p.disk = silent ? null : device.disk ?? 40;
      if (Number.isFinite(temp)) p.temp_c = silent ? null : Math.round((temp + wave * 2) * 10) / 10;
    } else {
      p.latency_ms = silent || (device.latency_ms ?? null) === null ? null : Math.round((device.latency_ms + Math.abs(wave) * 2) * 10) / 10;
    }
    points.push(p);
  }
  const avg = (k) => {
    const vals = points.map((p) => p[k]).filter((v) => typeof v === 'number');
    return vals.length ? Math.round(vals.reduce((a, v) => a + v, 0) / vals.length) : null;
  };
  return {
    device_id: device.id, range, points,
    uptime_7d_pct: device.status === 'offline' ? 71.4 : 99.8,
    uptime_30d_pct: device.status === 'offline' ? 88.2 : 99.5,
    avg_cpu: agent ? avg('cpu') : null,
    peak_ram: agent && points.some((p) => typeof p.ram === 'number') ? Math.max(...points.map((p) => p.ram ?? 0)) : null,
    detail: agent ? { tailscale_ip: '100.64.0.7', processes: [{ pid: 412, name: 'corvantis-agent', cpu: 0.7, mem: 1.9 }, { pid: 977, name: 'chromium', cpu: 6.3, mem: 12.4 }], load_avg: [0.21, 0.18, 0.12] } : {},
    disk_trend_note: agent && (device.disk ?? 0) > 85 ? 'Disk use grew 3% this week.' : '',
  };
}

function ensureDevice(ctx) {
  const d = ctx.store.device(ctx.ws, ctx.params.id);
  if (!d) throw new HttpError(404, 'Device not found');
  return d;
}

function ensureWritableDevice(ctx) {
  const d = ensureDevice(ctx);
  if (d.is_demo) throw new HttpError(403, 'Sample devices are read-only');
  return d;
}

/** Device actions a connected site relay runs on its own network, by the relay's action name. */
const RELAY_DEVICE_ACTIONS = { ping: 'relay_ping', wol: 'relay_wol', fingerprint: 'relay_fingerprint' };

/** The device action run through a relay connected for the device's site; null when none is. */
async function relayAction(ctx, device, body) {
  const relayName = RELAY_DEVICE_ACTIONS[textField(body, 'action')];
  if (!relayName) return null;
  const [agent] = ctx.agents.online(ctx.ws, { siteId: device.site_id });
  if (!agent) return null;
  const params = { ping: { addr: device.addr || '' }, wol: { mac: device.mac || '' }, fingerprint: { addr: device.addr || '', name: device.name || '', vendor: device.vendor || '' } }[body.action];
  return { ...(await ctx.agents.command(agent, relayName, params)), via_relay: agent.deviceId };
}

function runAction(ctx, device, body) {
  const action = requireText(body, 'action', 'action', 40);
  if (!DEVICE_ACTIONS.has(action)) throw new HttpError(400, `Unknown action "${action}"`);
  const online = !['offline'].includes(String(device.status).toLowerCase());
  switch (action) {
    case 'ping':
      return online
        ? { ok: true, reachable: true, latency_ms: device.latency_ms ?? 1.7, method: 'relay', detail: `Reply from ${device.addr}` }
        : { ok: true, reachable: false, latency_ms: null, method: 'relay', detail: `No reply from ${device.addr}` };
    case 'wol':
      if (!device.mac) return { ok: false, error: 'Device has no MAC address' };
      return { ok: true, detail: `Magic packet sent to ${device.mac}` };
    case 'fingerprint':
      return probeReply(device, {});
    case 'peek':
    case 'clear_peek': {
      if (device.mode !== 'agent') return { ok: false, error: 'Screen capture needs the corvantis agent' };
      const rules = device.watchdog_rules || {};
      if (action === 'peek' && !online) return { ok: false, error: `${device.name} is offline` };
      if (action === 'peek' && rules.screen_peek_enabled === false) return { ok: false, error: `Quillview is turned off on ${device.name}` };
      const at = new Date().toISOString();
      const mode = textField(body, 'peek_mode') || String(rules.screen_peek_mode || 'auto').toLowerCase();
      const fields = action === 'peek' ? { last_peek_at: at, last_peek_b64: snapshotFor(device, mode, at) } : { last_peek_at: '', last_peek_b64: '' };
      const updated = ctx.store.patchDevice(ctx.ws, device.id, fields);
      return { ok: true, device: updated ?? { ...device, ...fields } };
    }
    case 'exec': {
      const cmd = textField(body, 'cmd');
      if (!cmd) return { ok: false, error: 'cmd is required' };
      if (device.mode !== 'agent') return { ok: false, error: 'Commands need the corvantis agent' };
      if (!online) return { ok: false, error: `${device.name} is offline` };
      // stderr is present and empty: the client shows `detail` as stderr when it is missing.
      return { ok: true, exit_code: 0, stdout: simulatedCommandOutput(device, cmd), stderr: '' };
    }
    case 'update_agent':
    case 'reinstall_agent': {
      if (device.mode !== 'agent') return { ok: false, error: 'Only agent devices can be updated' };
      const updated = ctx.store.patchDevice(ctx.ws, device.id, { agent_version: ctx.store.world.latest_agent_version });
      return { ok: true, detail: `Agent ${ctx.store.world.latest_agent_version} queued`, device: updated ?? device };
    }
    default:
      if (!online) return { ok: false, error: `${device.name} is offline` };
      return { ok: true, detail: `${action} sent to ${device.name}` };
  }
}

/** Output of the few commands the sample agents answer. */
export function simulatedCommandOutput(device, cmd) {
  const first = cmd.trim().split(/\s+/)[0];
  switch (first) {
    case 'uptime': return ` 12:00:00 up ${device.uptime || '1d'},  1 user,  load average: 0.21, 0.18, 0.12`;
    case 'whoami': return 'corvantis';
    case 'hostname': return String(device.name || 'device').toLowerCase().replace(/[^a-z0-9-]+/g, '-');
    case 'df': return `Filesystem  Use%\n/dev/root   ${device.disk ?? 40}%`;
    case 'echo': return cmd.trim().slice(5);
    default: return `${first}: command simulated by the local dashboard server`;
  }
}

/** WireGuard port of a home endpoint named without one. */
const WIREGUARD_PORT = 51820;

function cleanHostname(text, fallback) {
  return String(text || '').toLowerCase().replace(/[^a-z0-9-]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 63) || fallback;
}

/** An X25519 key pair as WireGuard writes keys: 32 raw bytes in base64. */
function wireguardKeyPair() {
  const { publicKey, privateKey } = generateKeyPairSync('x25519');
  const raw = (key, type) => key.export({ format: 'der', type }).subarray(-32).toString('base64');
  return { publicKey: raw(publicKey, 'spki'), privateKey: raw(privateKey, 'pkcs8') };
}

/** The private-link files of the device set-up: a Tailscale script or a WireGuard config. */
function overlay(body) {
  const kind = Number(body.kind);
  if (kind !== 0 && kind !== 1) throw new HttpError(400, 'kind must be 0 (Tailscale) or 1 (WireGuard)');
  const hostname = cleanHostname(textField(body, 'hostname'), 'corvantis-node');
  if (kind === 0) {
    const authKey = textField(body, 'auth_key');
    if (authKey && !/^tskey-[A-Za-z0-9-]+$/.test(authKey)) throw new HttpError(400, 'The Tailscale auth key should look like tskey-…');
    const up = `tailscale up --hostname=${hostname}${authKey ? ` --authkey=${authKey}` : ''}`;
    return { ok: true, kind, filename: 'tailscale-setup.sh', config: `#!/bin/sh\nset -e\ncommand -v tailscale >/dev/null || { echo "install Tailscale from your distribution first" >&2; exit 1; }\n${up}\n` };
  }
  const homeKey = textField(body, 'home_public_key');
  if (homeKey && Buffer.from(homeKey, 'base64').length !== 32) throw new HttpError(400, 'The home router public key must be a base64 WireGuard key');
  const endpoint = textField(body, 'home_endpoint');
  if (endpoint && !/^[A-Za-z0-9.-]+(:\d{1,5})?$/.test(endpoint)) throw new HttpError(400, 'The home endpoint must be a host name with an optional port');
  const keys = wireguardKeyPair();
  const config = [
    '[Interface]', `# ${hostname}`, `PrivateKey = ${keys.privateKey}`, 'Address = 10.77.0.2/32', '',
    '[Peer]', `PublicKey = ${homeKey || '<home router public key>'}`,
    `Endpoint = ${endpoint ? (endpoint.includes(':') ? endpoint : `${endpoint}:${WIREGUARD_PORT}`) : `<home endpoint>:${WIREGUARD_PORT}`}`,
    'AllowedIPs = 10.77.0.0/24', 'PersistentKeepalive = 25', '',
  ].join('\n');
  return { ok: true, kind, filename: `${hostname}-wg0.conf`, config, public_key: keys.publicKey };
}

function enrollToken(ctx, body) {
  const label = textField(body, 'label', 'Enrollment token').slice(0, 80) || 'Enrollment token';
  const ttlRaw = body.ttl_sec === undefined ? DEFAULT_ENROLL_TTL_SEC : Number(body.ttl_sec);
  if (!Number.isInteger(ttlRaw) || ttlRaw <= 0 || ttlRaw > MAX_ENROLL_TTL_SEC) throw new HttpError(400, `ttl_sec must be a whole number of seconds between 1 and ${MAX_ENROLL_TTL_SEC}`);
  const expiresAt = new Date(Date.now() + ttlRaw * 1000).toISOString();
  const { token, prefix } = mintEnrollToken(ctx.store, ctx.ws, { label, expiresAt });
  return { ok: true, token, prefix, expires_at: expiresAt, install_cmd: `curl -fsSL ${ctx.serverUrl}/install.sh | sh -s -- --token ${token}` };
}

/** Settings that are secrets: replies and live messages say only whether one is stored. */
export const SECRET_SETTINGS = Object.freeze(['alert_webhook_url', 'gemini_api_key']);

/** The settings as the page sees them: each secret replaced by its `{key}_set` flag. */
export function publicSettings(settings) {
  const out = { ...settings };
  for (const key of SECRET_SETTINGS) {
    out[`${key}_set`] = typeof out[key] === 'string' && out[key] !== '';
    delete out[key];
  }
  return out;
}

/** @type {import('./routes.mjs').Route[]} */
export const coreRoutes = [
  { method: 'GET', path: '/api/status', handler: status },

  { method: 'GET', path: '/api/settings', handler: (ctx) => ({ settings: publicSettings(ctx.store.settings(ctx.ws)) }) },
  {
    method: 'PATCH', path: '/api/settings', handler: (ctx) => {
      const body = objectBody(ctx.body);
      const before = ctx.store.settings(ctx.ws);
      const stored = ctx.store.patchSettings(ctx.ws, body);
      const settings = publicSettings(stored);
      ctx.live.broadcast(ctx.ws, { type: 'settings_update', settings });
      if (before.demo_mode !== stored.demo_mode) ctx.live.broadcast(ctx.ws, { type: 'audit', entry: ctx.store.addAudit(ctx.ws, { action: 'demo_mode', detail: `Sample fleet ${stored.demo_mode === 'true' ? 'on' : 'off'}` }) });
      return { ok: true, settings };
    },
  },
  {
    method: 'POST', path: '/api/settings/test-alert', handler: (ctx) => {
      const s = ctx.store.settings(ctx.ws);
      const emailWanted = s.email_alerts_enabled === 'true' && Boolean(s.alert_email);
      return {
        ok: true,
        email_sent: false, email_error: emailWanted ? 'E-mail delivery is not configured on this server' : '',
        webhook_sent: false, webhook_error: s.alert_webhook_url ? 'Webhooks are not sent by the local dashboard server' : '',
      };
    },
  },

  { method: 'GET', path: '/api/sites', handler: (ctx) => ({ sites: ctx.store.sites(ctx.ws) }) },
  {
    method: 'POST', path: '/api/sites', handler: (ctx) => {
      const name = requireText(objectBody(ctx.body), 'name', 'Site name', SITE_NAME_MAX);
      const site = ctx.store.addSite(ctx.ws, name);
      ctx.live.broadcast(ctx.ws, { type: 'sites_update', sites: ctx.store.sites(ctx.ws) });
      return { ok: true, site, sites: ctx.store.sites(ctx.ws) };
    },
  },
  {
    method: 'PATCH', path: '/api/sites/:id', handler: (ctx) => {
      const name = requireText(objectBody(ctx.body), 'name', 'Site name', SITE_NAME_MAX);
      const site = ctx.store.renameSite(ctx.ws, ctx.params.id, name);
      if (!site) throw new HttpError(404, 'Site not found');
      const sites = ctx.store.sites(ctx.ws);
      ctx.live.broadcast(ctx.ws, { type: 'sites_update', sites });
      return { ok: true, site, sites };
    },
  },
  {
    method: 'DELETE', path: '/api/sites/:id', handler: (ctx) => {
      if (ctx.store.devices(ctx.ws).some((d) => d.site_id === ctx.params.id && !d.is_demo)) throw new HttpError(409, 'Move or remove the devices of this site first');
      if (!ctx.store.removeSite(ctx.ws, ctx.params.id)) throw new HttpError(404, 'Site not found');
      ctx.live.broadcast(ctx.ws, { type: 'sites_update', sites: ctx.store.sites(ctx.ws) });
      return { ok: true };
    },
  },

  { method: 'GET', path: '/api/devices', handler: (ctx) => ({ devices: ctx.store.devices(ctx.ws) }) },
  {
    method: 'POST', path: '/api/devices', handler: (ctx) => {
      const body = objectBody(ctx.body);
      const fields = pick(body, DEVICE_CREATE_FIELDS);
      fields.name = requireText(body, 'name', 'Device name', DEVICE_NAME_MAX);
      fields.mode = fields.mode === 'agent' ? 'agent' : 'agentless';
      fields.site_id = textField(body, 'site_id') || ctx.store.sites(ctx.ws)[0]?.id || 'home';
      for (const k of ['open_ports', 'services']) if (!Array.isArray(fields[k])) fields[k] = [];
      const device = ctx.store.addDevice(ctx.ws, {
        status: 'online', addr: '', mac: '', vendor: '', device_type: 'network-device', latency_ms: null, admin_url: '', ai_summary: '',
        is_favorite: false, is_site_relay: false, is_demo: false, token_revoked_at: '', last_seen: new Date().toISOString(),
        watchdog_rules: { fleet_monitored: true, alert_on_offline: true }, ...fields,
      });
      ctx.live.broadcast(ctx.ws, { type: 'device_added', device, is_new: true });
      return { ok: true, device };
    },
  },
  {
    method: 'PATCH', path: '/api/devices/:id', handler: (ctx) => {
      ensureWritableDevice(ctx);
      const body = objectBody(ctx.body);
      const fields = pick(body, DEVICE_PATCH_FIELDS);
      if ('name' in fields) fields.name = requireText(body, 'name', 'Device name', DEVICE_NAME_MAX);
      if ('watchdog_rules' in fields && (typeof fields.watchdog_rules !== 'object' || fields.watchdog_rules === null || Array.isArray(fields.watchdog_rules))) {
        throw new HttpError(400, 'watchdog_rules must be an object');
      }
      if ('is_favorite' in fields) fields.is_favorite = fields.is_favorite === true;
      if ('is_site_relay' in fields) fields.is_site_relay = fields.is_site_relay === true;
      // Turning snapshots off clears the cached one, as the agent does.
      if (fields.watchdog_rules?.screen_peek_enabled === false) Object.assign(fields, { last_peek_b64: '', last_peek_at: '' });
      const device = ctx.store.patchDevice(ctx.ws, ctx.params.id, fields);
      ctx.live.broadcast(ctx.ws, { type: 'device_update', device });
      return { ok: true, device };
    },
  },
  {
    method: 'DELETE', path: '/api/devices/:id', handler: (ctx) => {
      const d = ensureWritableDevice(ctx);
      ctx.store.removeDevice(ctx.ws, d.id);
      ctx.live.broadcast(ctx.ws, { type: 'device_removed', device_id: d.id });
      ctx.live.broadcast(ctx.ws, { type: 'audit', entry: ctx.store.addAudit(ctx.ws, { device_id: d.id, device_name: d.name, action: 'device_removed', detail: 'Removed from the fleet and credential revoked' }) });
      return { ok: true };
    },
  },
  {
    method: 'POST', path: '/api/devices/:id/action', handler: async (ctx) => {
      const d = ensureWritableDevice(ctx);
      const result = (await relayAction(ctx, d, objectBody(ctx.body))) ?? runAction(ctx, d, objectBody(ctx.body));
      const detail = result.detail || result.error || (ctx.body.action === 'exec' ? `Ran ${textField(ctx.body, 'cmd')}` : '');
      const entry = ctx.store.addAudit(ctx.ws, { device_id: d.id, device_name: d.name, action: String(ctx.body.action), detail, result: result.ok ? 'ok' : 'failed', severity: result.ok ? 'info' : 'warn' });
      ctx.live.broadcast(ctx.ws, { type: 'audit', entry });
      if (result.device) ctx.live.broadcast(ctx.ws, { type: 'device_update', device: result.device });
      return result;
    },
  },
  {
    method: 'POST', path: '/api/devices/:id/uninstall', handler: (ctx) => {
      const d = ensureWritableDevice(ctx);
      if (d.mode !== 'agent') throw new HttpError(400, 'Only agent devices can be uninstalled');
      if (String(d.status).toLowerCase() === 'offline') return { ok: false, verified: false, error: `${d.name} is offline; the uninstall could not be confirmed.` };
      ctx.store.removeDevice(ctx.ws, d.id);
      ctx.live.broadcast(ctx.ws, { type: 'device_removed', device_id: d.id });
      return { ok: true, verified: true };
    },
  },
  {
    method: 'POST', path: '/api/devices/:id/revoke-token', handler: (ctx) => {
      ensureWritableDevice(ctx);
      const device = ctx.store.patchDevice(ctx.ws, ctx.params.id, { token_revoked_at: new Date().toISOString(), status: 'offline' });
      for (const t of ctx.store.world.platform.device_tokens) if (t.device_id === device.id) t.revoked = true;
      ctx.live.broadcast(ctx.ws, { type: 'device_update', device });
      return { ok: true, device };
    },
  },
  {
    method: 'GET', path: '/api/devices/:id/metrics', handler: (ctx) => {
      const range = ctx.query.get('range') || '24h';
      if (!METRIC_RANGES[range]) throw new HttpError(400, `Unknown range "${range}"`);
      return metrics(ensureDevice(ctx), range);
    },
  },

  {
    // Runs one action on a connected relay: {action, ...parameters} -> {ok, result}.
    method: 'POST', path: '/api/relays/:id/command', handler: async (ctx) => {
      const body = objectBody(ctx.body);
      const action = requireText(body, 'action', 'action', 40);
      if (!Object.values(RELAY_DEVICE_ACTIONS).includes(action) && action !== 'relay_scan' && action !== 'ping') throw new HttpError(400, `Unknown relay action "${action}"`);
      const [agent] = ctx.agents.online(ctx.ws, { deviceId: ctx.params.id });
      if (!agent) throw new HttpError(409, 'That relay is not connected');
      const params = {};
      for (const key of ['addr', 'mac', 'name', 'vendor']) if (typeof body[key] === 'string') params[key] = body[key].slice(0, 200);
      return { ok: true, result: await ctx.agents.command(agent, action, params) };
    },
  },
  {
    method: 'GET', path: '/api/discover', handler: (ctx) => {
      const b = ctx.store.bucket(ctx.ws);
      return { devices: structuredClone(b.discovered), relays: structuredClone(b.relays), site_relays: siteRelaySummary(b) };
    },
  },
  {
    method: 'POST', path: '/api/discover/scan', handler: async (ctx) => {
      const body = objectBody(ctx.body);
      const b = ctx.store.bucket(ctx.ws);
      const site = textField(body, 'site_id', 'all') || 'all';
      const relayId = textField(body, 'relay_id');
      const exclude = textField(body, 'exclude_relay_id');
      const scanners = b.relays.filter((r) => (site === 'all' || r.site_id === site) && r.id !== exclude && (!relayId || r.id === relayId));
      if (!scanners.length) throw new HttpError(409, site === 'all' ? 'No relay is online to scan' : 'No relay is online for this site');
      // Relays connected to this server scan for real; the sample relays answer from the seed.
      for (const scanner of scanners) {
        const [agent] = ctx.agents.online(ctx.ws, { deviceId: scanner.id });
        if (!agent) continue;
        const reply = await ctx.agents.command(agent, 'relay_scan');
        if (reply.ok !== true || !Array.isArray(reply.devices)) throw new HttpError(502, `Relay ${scanner.name} could not scan: ${String(reply.error || 'no devices in its answer')}`);
        const incoming = reply.devices.filter((r) => r && typeof r === 'object' && typeof r.addr === 'string' && r.addr)
          .map((r) => ({ ...r, site_id: scanner.site_id, relay_name: scanner.name, source: 'relay' }));
        b.discovered = mergeDiscovered(b.discovered, incoming);
      }
      const found = b.discovered.filter((r) => scanners.some((s) => s.site_id === r.site_id));
      const result = { ok: true, devices: structuredClone(found), relays: structuredClone(b.relays), site_relays: siteRelaySummary(b), scanned_by: scanners.map((s) => s.id), scanned_sites: [...new Set(scanners.map((s) => s.site_id || 'home'))] };
      ctx.live.broadcast(ctx.ws, { type: 'scan_complete', devices: structuredClone(b.discovered), relays: result.relays, site_relays: result.site_relays });
      return result;
    },
  },
  {
    method: 'POST', path: '/api/discover/sync', handler: (ctx) => {
      const body = objectBody(ctx.body);
      if (!Array.isArray(body.devices)) throw new HttpError(400, 'devices must be a list');
      const site = textField(body, 'site_id') || 'home';
      const relayName = textField(body, 'relay_name', 'Desktop App');
      const incoming = body.devices.filter((r) => r && typeof r === 'object' && typeof r.addr === 'string' && r.addr)
        .map((r) => ({ ...r, site_id: site, relay_name: relayName, source: 'desktop' }));
      const b = ctx.store.bucket(ctx.ws);
      // The desktop's scan is the fresh picture of its site: that site's
      // records are replaced, the other sites' stay.
      b.discovered = [...b.discovered.filter((r) => (r.site_id || 'home') !== site), ...mergeDiscovered([], incoming)];
      ctx.live.broadcast(ctx.ws, { type: 'discover_update', devices: structuredClone(b.discovered) });
      return { ok: true, stored: incoming.length };
    },
  },
  {
    method: 'POST', path: '/api/discover/fingerprint', handler: (ctx) => {
      const body = objectBody(ctx.body);
      const addr = requireText(body, 'addr', 'addr', 255);
      const known = ctx.store.bucket(ctx.ws).discovered.find((r) => r.addr === addr);
      return { addr, ...probeReply(known, body) };
    },
  },

  { method: 'GET', path: '/api/audit', handler: (ctx) => ({ entries: ctx.store.audit(ctx.ws) }) },
  {
    method: 'DELETE', path: '/api/audit', handler: (ctx) => {
      ctx.store.clearAudit(ctx.ws);
      ctx.live.broadcast(ctx.ws, { type: 'audit_cleared' });
      return { ok: true };
    },
  },

  {
    method: 'POST', path: '/api/provision/bundle', handler: (ctx) => {
      const body = objectBody(ctx.body);
      const hostname = textField(body, 'hostname', 'corvantis-pi').replace(/[^A-Za-z0-9-]/g, '').slice(0, 63) || 'corvantis-pi';
      const install = textField(body, 'agentInstallCmd');
      const files = {
        'firstboot.sh': `#!/bin/sh\n# first-boot set-up for ${hostname}\nhostnamectl set-hostname ${hostname}\n${install ? `${install}\n` : ''}`,
        'corvantis.json': JSON.stringify({ hostname, name: textField(body, 'name', hostname), vendor: textField(body, 'vendor'), overlay: body.overlay ?? null }, null, 2),
      };
      return { ok: true, files };
    },
  },
  {
    method: 'POST', path: '/api/provision/overlay', handler: (ctx) => overlay(objectBody(ctx.body)),
  },
  {
    method: 'POST', path: '/api/provision/deliver', handler: (ctx) => {
      objectBody(ctx.body);
      return { ok: false, error: 'SSH delivery is not available from the local dashboard server' };
    },
  },
  { method: 'POST', path: '/api/enroll-tokens', handler: (ctx) => enrollToken(ctx, objectBody(ctx.body)) },
  { method: 'POST', path: '/api/agent/enroll', access: 'public', handler: enrollAgent },

  { method: 'GET', path: '/api/durudadaz/latest', access: 'public', handler: (ctx) => structuredClone(ctx.store.world.release) },
];
