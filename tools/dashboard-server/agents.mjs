// The agent channel "/ws/agent": desktop site relays connect here with an
// enroll token (minted by POST /api/enroll-tokens) or the device token this
// server granted them, register, send telemetry and answer the commands the
// operator's page runs through them (scan, fingerprint, ping, Wake-on-LAN).
// Test hooks under /__test/agents script refusals, error messages, close
// frames and a server that never confirms.
import { createHash, randomBytes } from 'node:crypto';
import { WebSocketServer } from 'ws';
import { HttpError, objectBody, sendJson, textField } from './http-util.mjs';

/** Largest frame accepted from a relay (a scan of a large site), in bytes. */
const MAX_AGENT_FRAME_BYTES = 8 * 1024 * 1024;
/** How long a command may take before the page gets a time-out, in ms. */
const COMMAND_TIMEOUT_MS = 90_000;
/** Telemetry samples kept per relay. */
const TELEMETRY_KEEP = 50;
/** Received messages kept for the test hooks. */
const MESSAGE_LOG_LIMIT = 300;
/** Commands a relay may have open at once. */
const MAX_PENDING_PER_AGENT = 256;

const ENROLL_PREFIX = 'cv_enr_';
const DEVICE_PREFIX = 'cv_dev_';

/** The form in which the server remembers a token: never the token itself. */
export const tokenDigest = (token) => createHash('sha256').update(String(token)).digest('hex');

const httpAnswer = (status, reason) => `HTTP/1.1 ${status} ${reason}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`;

export class AgentChannel {
  /**
   * @param {import('./store.mjs').Store} store
   * @param {import('./live.mjs').LiveChannel} live
   * @param {(workspace: object) => object[]} siteRelaySummary
   */
  constructor(store, live, siteRelaySummary) {
    this.store = store;
    this.live = live;
    this.siteRelaySummary = siteRelaySummary;
    this.wss = new WebSocketServer({ noServer: true, maxPayload: MAX_AGENT_FRAME_BYTES });
    /** @type {Set<object>} */
    this.agents = new Set();
    this.resetBehaviour();
  }

  resetBehaviour() {
    /** refuse_status: answer upgrades with this HTTP status; silent: never confirm a register;
     *  error: answer register with this error message; close: answer register with this close frame. */
    this.behaviour = { refuse_status: 0, silent: false, error: null, close: null };
    this.stats = { opened: 0, refused: 0 };
    /** @type {{at: number, device_id: string, message: object}[]} */
    this.messages = [];
  }

  /** Who a token lets in: an enrollment of a workspace, a known device, or nobody. */
  grantFor(token) {
    if (token.startsWith(ENROLL_PREFIX)) {
      const grant = this.store.enrollSecrets.get(tokenDigest(token));
      if (!grant) return null;
      const record = this.store.world.platform.enroll_tokens.find((t) => t.id === grant.tokenId);
      if (!record || record.revoked || record.expired || Date.parse(record.expires_at) <= Date.now()) return null;
      return { kind: 'enroll', workspaceId: grant.workspaceId, deviceId: null };
    }
    if (token.startsWith(DEVICE_PREFIX)) {
      const grant = this.store.deviceSecrets.get(tokenDigest(token));
      if (!grant || !this.store.device(grant.workspaceId, grant.deviceId)) return null;
      return { kind: 'device', workspaceId: grant.workspaceId, deviceId: grant.deviceId };
    }
    return null;
  }

  /** Closes the connections of a device whose credential was revoked. */
  disconnectDevice(deviceId) {
    for (const agent of this.agents) if (agent.deviceId === deviceId) agent.socket.close(4401, 'Device credential revoked');
  }

  /** Takes over an HTTP upgrade for "/ws/agent". */
  handleUpgrade(req, socket, head) {
    let token = '';
    try {
      token = new URL(req.url, 'http://localhost').searchParams.get('token') || '';
    } catch {
      token = '';
    }
    if (this.behaviour.refuse_status) {
      this.stats.refused += 1;
      socket.end(httpAnswer(this.behaviour.refuse_status, 'Refused'));
      return;
    }
    const grant = this.grantFor(token.trim());
    if (!grant) {
      this.stats.refused += 1;
      socket.end(httpAnswer(401, 'Unauthorized'));
      return;
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => this.attach(ws, grant));
  }

  attach(socket, grant) {
    const agent = {
      socket, grant, workspaceId: grant.workspaceId, deviceId: grant.deviceId, registered: false,
      siteId: '', name: '', pending: new Map(), telemetry: [],
    };
    this.agents.add(agent);
    this.stats.opened += 1;
    socket.on('message', (data, isBinary) => this.onFrame(agent, data, isBinary));
    socket.on('close', () => this.detach(agent));
    socket.on('error', () => this.detach(agent));
  }

  detach(agent) {
    if (!this.agents.delete(agent)) return;
    for (const { reject, timer } of agent.pending.values()) {
      clearTimeout(timer);
      reject(new HttpError(502, 'The relay disconnected before it answered'));
    }
    agent.pending.clear();
    if (agent.registered && ![...this.agents].some((a) => a.registered && a.deviceId === agent.deviceId)) {
      const b = this.store.bucket(agent.workspaceId);
      b.relays = b.relays.filter((r) => r.id !== agent.deviceId);
      this.announceRelays(agent.workspaceId);
    }
  }

  onFrame(agent, data, isBinary) {
    if (isBinary) return;
    let msg;
    try {
      msg = JSON.parse(data.toString('utf8'));
    } catch {
      return;
    }
    if (!msg || typeof msg !== 'object' || Array.isArray(msg)) return;
    this.messages.push({ at: Date.now(), device_id: agent.deviceId || '', message: msg });
    if (this.messages.length > MESSAGE_LOG_LIMIT) this.messages.shift();
    switch (msg.type) {
      case 'register':
        this.onRegister(agent, msg);
        break;
      case 'telemetry':
        this.onTelemetry(agent, msg);
        break;
      case 'command_result': {
        const waiting = agent.pending.get(String(msg.req_id ?? ''));
        if (!waiting) break;
        agent.pending.delete(String(msg.req_id));
        clearTimeout(waiting.timer);
        const { type: _type, req_id: _reqId, ...result } = msg;
        waiting.resolve(result);
        break;
      }
      default:
        break;
    }
  }

  onRegister(agent, msg) {
    const b = this.behaviour;
    if (b.silent) return;
    if (b.error) {
      agent.socket.send(JSON.stringify({ type: 'error', message: b.error.message, code: b.error.code }));
      return;
    }
    if (b.close) {
      agent.socket.close(b.close.code, b.close.reason);
      return;
    }
    const text = (v, max = 120) => (typeof v === 'string' ? v.slice(0, max) : '');
    const siteId = text(msg.site_id) || 'home';
    const name = text(msg.name) || text(msg.hostname) || 'Desktop relay';
    const addr = text(msg.ip, 64);
    const now = new Date().toISOString();
    const fields = {
      name, site_id: siteId, addr, status: 'online', last_seen: now, mode: 'agent', is_site_relay: true,
      agent_version: text(msg.version, 32), os: text(msg.os, 64), hostname: text(msg.hostname), role: text(msg.role),
    };
    let deviceToken = '';
    let device = agent.deviceId ? this.store.patchDevice(agent.workspaceId, agent.deviceId, fields) : null;
    if (!device) {
      device = this.store.addDevice(agent.workspaceId, {
        vendor: '', mac: '', device_type: 'computer', latency_ms: null, admin_url: '', ai_summary: '', open_ports: [],
        services: [], is_favorite: false, is_demo: false, token_revoked_at: '',
        watchdog_rules: { fleet_monitored: true, alert_on_offline: true }, ...fields,
      });
      deviceToken = `${DEVICE_PREFIX}${randomBytes(16).toString('hex')}`;
      this.store.grantDeviceCredential(agent.workspaceId, device, deviceToken, tokenDigest);
      this.live.broadcast(agent.workspaceId, { type: 'device_added', device, is_new: true });
    } else {
      this.live.broadcast(agent.workspaceId, { type: 'device_update', device });
    }
    Object.assign(agent, { deviceId: device.id, registered: true, siteId, name });
    const bucket = this.store.bucket(agent.workspaceId);
    bucket.relays = [
      ...bucket.relays.filter((r) => r.id !== device.id),
      { id: device.id, name, site_id: siteId, addr, last_seen: now, status: 'online', agent_version: fields.agent_version, source: 'desktop' },
    ];
    const reply = { type: 'registered', id: device.id, device_id: device.id };
    if (deviceToken) reply.device_token = deviceToken;
    agent.socket.send(JSON.stringify(reply));
    this.announceRelays(agent.workspaceId);
  }

  onTelemetry(agent, msg) {
    if (!agent.registered) return;
    const sample = { at: new Date().toISOString(), ip: typeof msg.ip === 'string' ? msg.ip.slice(0, 64) : '', uptime: typeof msg.uptime === 'string' ? msg.uptime.slice(0, 16) : '' };
    agent.telemetry.push(sample);
    if (agent.telemetry.length > TELEMETRY_KEEP) agent.telemetry.shift();
    const patch = { last_seen: sample.at, status: 'online', uptime: sample.uptime };
    if (sample.ip) patch.addr = sample.ip;
    const device = this.store.patchDevice(agent.workspaceId, agent.deviceId, patch);
    const relay = this.store.bucket(agent.workspaceId).relays.find((r) => r.id === agent.deviceId);
    if (relay) Object.assign(relay, { last_seen: sample.at, addr: patch.addr ?? relay.addr });
    if (device) this.live.broadcast(agent.workspaceId, { type: 'device_update', device });
  }

  announceRelays(workspaceId) {
    const b = this.store.bucket(workspaceId);
    this.live.broadcast(workspaceId, { type: 'relays_update', relays: structuredClone(b.relays), site_relays: this.siteRelaySummary(b) });
  }

  /** The registered relay connections of a workspace, optionally of one relay device or one site. */
  online(workspaceId, { deviceId = '', siteId = '' } = {}) {
    return [...this.agents].filter((a) => a.registered && a.socket.readyState === a.socket.OPEN && a.workspaceId === workspaceId
      && (!deviceId || a.deviceId === deviceId) && (!siteId || a.siteId === siteId));
  }

  /** Runs one action on a relay and resolves with its result (the command_result without type and req_id). */
  command(agent, action, params = {}, timeoutMs = COMMAND_TIMEOUT_MS) {
    if (agent.pending.size >= MAX_PENDING_PER_AGENT) return Promise.reject(new HttpError(429, 'The relay has too many commands open'));
    const reqId = randomBytes(8).toString('hex');
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        agent.pending.delete(reqId);
        reject(new HttpError(504, `The relay did not answer ${action} within ${Math.round(timeoutMs / 1000)} s`));
      }, timeoutMs);
      timer.unref?.();
      agent.pending.set(reqId, { resolve, reject, timer });
      agent.socket.send(JSON.stringify({ ...params, type: 'command', req_id: reqId, action }));
    });
  }

  info() {
    return {
      ...this.stats,
      behaviour: this.behaviour,
      agents: [...this.agents].map((a) => ({
        device_id: a.deviceId || '', workspace_id: a.workspaceId, site_id: a.siteId, name: a.name, registered: a.registered,
        via: a.grant.kind, telemetry: a.telemetry, pending: a.pending.size,
      })),
      messages: this.messages,
    };
  }

  /** /__test/agents hooks. */
  async handleHook(req, res, url, body) {
    const route = `${req.method} ${url.pathname}`;
    switch (route) {
      case 'GET /__test/agents':
        return sendJson(res, 200, this.info());
      case 'POST /__test/agents': {
        const b = objectBody(body);
        if ('refuse_status' in b) {
          const s = Number(b.refuse_status);
          if (s !== 0 && !(Number.isInteger(s) && s >= 400 && s <= 599)) throw new HttpError(400, 'refuse_status must be 0 or an HTTP error status');
          this.behaviour.refuse_status = s;
        }
        if ('silent' in b) this.behaviour.silent = b.silent === true;
        if ('error' in b) this.behaviour.error = b.error && typeof b.error === 'object' ? { message: textField(b.error, 'message'), code: textField(b.error, 'code') } : null;
        if ('close' in b) this.behaviour.close = b.close && typeof b.close === 'object' ? { code: Number.isInteger(b.close.code) ? b.close.code : 1000, reason: textField(b.close, 'reason').slice(0, 120) } : null;
        return sendJson(res, 200, this.info());
      }
      case 'POST /__test/agents/send': {
        const b = objectBody(body);
        const text = typeof b.text === 'string' ? b.text : JSON.stringify(b.message ?? {});
        let sent = 0;
        for (const a of this.agents) {
          if (a.socket.readyState !== a.socket.OPEN) continue;
          a.socket.send(text);
          sent += 1;
        }
        return sendJson(res, 200, { ok: true, sent });
      }
      case 'POST /__test/agents/close': {
        const b = objectBody(body);
        let closed = 0;
        for (const a of [...this.agents]) {
          if (b.terminate === true) a.socket.terminate();
          else a.socket.close(Number.isInteger(b.code) ? b.code : 1000, textField(b, 'reason').slice(0, 120));
          closed += 1;
        }
        return sendJson(res, 200, { ok: true, closed });
      }
      case 'POST /__test/agents/command': {
        const b = objectBody(body);
        const { device_id: deviceId = '', action = '', timeout_ms: timeoutMs, ...params } = b;
        const agent = [...this.agents].find((a) => a.registered && (!deviceId || a.deviceId === deviceId));
        if (!agent) throw new HttpError(409, 'No relay is connected');
        const result = await this.command(agent, String(action), params, Number(timeoutMs) || COMMAND_TIMEOUT_MS);
        return sendJson(res, 200, { ok: true, result });
      }
      default:
        throw new HttpError(404, `No test hook ${route}`);
    }
  }

  close() {
    for (const a of this.agents) a.socket.terminate();
    this.agents.clear();
  }
}
