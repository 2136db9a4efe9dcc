// The live channel "/ws/ui": keepalive answers, pushed JSON messages per
// workspace, a small simulated terminal for agent devices, and optional
// telemetry ticks. Its behaviour can be bent by the test hooks (stop
// answering "ping", refuse upgrades, close every socket).
import { WebSocketServer } from 'ws';
import { ScriptedShell } from './pty-shell.mjs';

/** Largest frame accepted from a page, in bytes. */
const MAX_FRAME_BYTES = 256 * 1024;
/** Received frames kept for the test hooks. */
const FRAME_LOG_LIMIT = 200;
/** Open terminal sessions one socket (one page) may hold; a page keeps at most four alive. */
export const MAX_PTY_PER_SOCKET = 4;
/** A terminal session without input for this long is ended, in ms (default; the hooks may change it). */
export const PTY_IDLE_MS = 15 * 60 * 1000;

const b64 = (text) => Buffer.from(text, 'utf8').toString('base64');

export class LiveChannel {
  /**
   * @param {import('./store.mjs').Store} store
   * @param {{telemetryMs?: number}} [options]
   */
  constructor(store, options = {}) {
    this.store = store;
    this.wss = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME_BYTES });
    /** @type {Set<{socket: import('ws').WebSocket, userId: string|null, pty: Map<string, object>}>} */
    this.clients = new Set();
    this.telemetryMs = options.telemetryMs || 0;
    this.resetBehaviour();
    if (this.telemetryMs > 0) {
      this.ticker = setInterval(() => this.telemetryTick(), this.telemetryMs);
      this.ticker.unref();
    }
  }

  resetBehaviour() {
    this.answerPing = true;
    this.refuseUpgrades = false;
    this.ptyIdleMs = PTY_IDLE_MS;
    this.stats = { opened: 0, pings: 0, pongs: 0 };
    /** @type {{at: number, text: string}[]} */
    this.frames = [];
  }

  /** Takes over an HTTP upgrade for "/ws/ui"; `user` is the session's user or null. */
  handleUpgrade(req, socket, head, user) {
    if (this.refuseUpgrades) {
      socket.end('HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => this.attach(ws, user));
  }

  attach(socket, user) {
    const client = { socket, userId: user?.id || null, pty: new Map() };
    this.clients.add(client);
    this.stats.opened += 1;
    socket.on('message', (data, isBinary) => this.onFrame(client, data, isBinary));
    const drop = () => {
      for (const session of client.pty.values()) clearTimeout(session.idleTimer);
      client.pty.clear();
      this.clients.delete(client);
    };
    socket.on('close', drop);
    socket.on('error', drop);
  }

  onFrame(client, data, isBinary) {
    if (isBinary) return;
    const text = data.toString('utf8');
    this.frames.push({ at: Date.now(), text: text.slice(0, 2000) });
    if (this.frames.length > FRAME_LOG_LIMIT) this.frames.shift();
    if (text === 'ping') {
      this.stats.pings += 1;
      if (this.answerPing) {
        this.stats.pongs += 1;
        client.socket.send('pong');
      }
      return;
    }
    let msg;
    try {
      msg = JSON.parse(text);
    } catch {
      return;
    }
    if (!msg || typeof msg !== 'object' || typeof msg.type !== 'string') return;
    if (msg.type.startsWith('pty_')) this.onPty(client, msg);
  }

  workspaceOf(client) {
    const user = client.userId ? this.store.userById(client.userId) : null;
    return user ? this.store.currentWorkspace(user)?.id || null : null;
  }

  /** Sends a message to every socket whose user works in `workspaceId` (all sockets for null). */
  broadcast(workspaceId, message) {
    const text = typeof message === 'string' ? message : JSON.stringify(message);
    let sent = 0;
    for (const c of this.clients) {
      if (c.socket.readyState !== c.socket.OPEN) continue;
      if (workspaceId && this.workspaceOf(c) !== workspaceId) continue;
      c.socket.send(text);
      sent += 1;
    }
    return sent;
  }

  closeAll(code = 1001, reason = 'closed by test hook') {
    let n = 0;
    for (const c of this.clients) {
      c.socket.close(code, reason);
      n += 1;
    }
    return n;
  }

  /** Drops every socket without a closing handshake (a lost network). */
  terminateAll() {
    let n = 0;
    for (const c of this.clients) {
      c.socket.terminate();
      n += 1;
    }
    return n;
  }

  info() {
    return { open: [...this.clients].filter((c) => c.socket.readyState === c.socket.OPEN).length, answer_ping: this.answerPing, refuse_upgrades: this.refuseUpgrades, pty_idle_ms: this.ptyIdleMs, pty: this.ptyInfo(), ...this.stats, frames: this.frames.slice() };
  }

  // --- simulated terminal --------------------------------------------------

  send(client, msg) {
    if (client.socket.readyState === client.socket.OPEN) client.socket.send(JSON.stringify(msg));
  }

  /** Ends a session the page left without input for too long. */
  armIdle(client, sessionId, session) {
    clearTimeout(session.idleTimer);
    session.idleTimer = setTimeout(() => {
      if (client.pty.get(sessionId) !== session) return;
      client.pty.delete(sessionId);
      this.send(client, { type: 'pty_exit', session_id: sessionId, device_id: session.device.id, reason: 'idle timeout' });
    }, this.ptyIdleMs);
    session.idleTimer.unref?.();
  }

  endPty(client, sessionId) {
    const session = client.pty.get(sessionId);
    if (!session) return;
    clearTimeout(session.idleTimer);
    client.pty.delete(sessionId);
  }

  onPty(client, msg) {
    const sessionId = typeof msg.session_id === 'string' ? msg.session_id.slice(0, 100) : '';
    const deviceId = typeof msg.device_id === 'string' ? msg.device_id : '';
    const ids = { session_id: sessionId, device_id: deviceId };
    if (msg.type === 'pty_open') {
      const ws = this.workspaceOf(client);
      const device = ws ? this.store.device(ws, deviceId) : null;
      if (!sessionId || !device) return this.send(client, { type: 'pty_error', ...ids, error: 'Device not found' });
      if (device.mode !== 'agent' || device.is_demo) return this.send(client, { type: 'pty_error', ...ids, error: 'Interactive shells need the corvantis agent' });
      if (String(device.status).toLowerCase() === 'offline') return this.send(client, { type: 'pty_error', ...ids, error: `${device.name} is offline` });
      if (client.pty.has(sessionId)) return undefined;
      if (client.pty.size >= MAX_PTY_PER_SOCKET) return this.send(client, { type: 'pty_error', ...ids, error: `At most ${MAX_PTY_PER_SOCKET} terminal sessions per page` });
      const session = { device, shell: new ScriptedShell(device), idleTimer: null, cols: 80, rows: 24 };
      client.pty.set(sessionId, session);
      this.armIdle(client, sessionId, session);
      return this.send(client, { type: 'pty_output', ...ids, data_b64: b64(session.shell.banner()) });
    }
    const session = client.pty.get(sessionId);
    if (!session) return undefined;
    if (msg.type === 'pty_close') return this.endPty(client, sessionId);
    if (msg.type === 'pty_resize') {
      const cols = Number(msg.cols);
      const rows = Number(msg.rows);
      if (Number.isInteger(cols) && Number.isInteger(rows) && cols > 0 && rows > 0 && cols <= 1000 && rows <= 1000) Object.assign(session, { cols, rows });
      return undefined;
    }
    if (msg.type === 'pty_input' && typeof msg.data_b64 === 'string') {
      this.armIdle(client, sessionId, session);
      const { out, exit } = session.shell.feed(Buffer.from(msg.data_b64, 'base64').toString('utf8'));
      if (out) this.send(client, { type: 'pty_output', ...ids, data_b64: b64(out) });
      if (exit) {
        this.endPty(client, sessionId);
        this.send(client, { type: 'pty_exit', ...ids, reason: 'exit' });
      }
    }
    return undefined;
  }

  /** The terminal sessions open on every socket, for the test hooks. */
  ptyInfo() {
    return [...this.clients].map((c) => [...c.pty.entries()].map(([id, s]) => ({ session_id: id, device_id: s.device.id, cols: s.cols, rows: s.rows })));
  }

  // --- telemetry -------------------------------------------------------------

  telemetryTick() {
    const workspaces = new Set([...this.clients].map((c) => this.workspaceOf(c)).filter(Boolean));
    for (const ws of workspaces) {
      for (const d of this.store.bucket(ws).devices) {
        // Desktop companions relay for their site but send no host telemetry.
        if (d.mode !== 'agent' || d.is_desktop_relay || String(d.status).toLowerCase() === 'offline') continue;
        const jitter = (v, span) => Math.max(1, Math.min(99, Math.round((v ?? 20) + (Math.random() - 0.5) * span)));
        const device = this.store.patchDevice(ws, d.id, { cpu: jitter(d.cpu, 8), ram: jitter(d.ram, 2), last_seen: new Date().toISOString() });
        this.broadcast(ws, { type: 'device_update', device });
      }
    }
  }

  close() {
    if (this.ticker) clearInterval(this.ticker);
    this.terminateAll();
    this.wss.close();
  }
}
