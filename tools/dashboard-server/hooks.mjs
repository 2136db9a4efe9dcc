// Test hooks under /__test/ (outside /api/, so the client can never reach
// them by accident): the request log, scripted replies for a method and
// path, pushed live messages, live-channel behaviour, sign-in and reset.
import { HttpError, objectBody, sendJson, textField } from './http-util.mjs';

/** Requests kept in the log; older ones are dropped. */
const REQUEST_LOG_LIMIT = 2000;
/** Most scripted replies held at once. */
const MAX_SCRIPTS = 500;
/** Longest delay a scripted reply may ask for, in milliseconds. */
const MAX_SCRIPT_DELAY_MS = 120000;

export const HOOK_PREFIX = '/__test/';

/** Body members whose values the request log masks: passwords, keys and tokens. */
const SECRET_MEMBER = /pass(word)?|secret|token|auth_key|api_key|private/i;

function maskSecrets(value) {
  if (Array.isArray(value)) return value.map(maskSecrets);
  if (!value || typeof value !== 'object') return value;
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, SECRET_MEMBER.test(k) && typeof v !== 'object' ? '[redacted]' : maskSecrets(v)]));
}

/** The e-mail delivery facts and the test e-mails the server would have sent. */
function emailState(store) {
  const { outbox, ...mail } = store.world.platform.email;
  return { ...mail, outbox: outbox.map(({ at_ms: _at, actor_id: _actor, ...m }) => m) };
}

export class TestHooks {
  constructor() {
    this.clear();
  }

  clear() {
    /** @type {object[]} */
    this.requests = [];
    this.seq = 0;
    /** @type {object[]} newest first */
    this.scripts = [];
    /** @type {object[]} notes a page under test posted, oldest first */
    this.notes = [];
    /** @type {Map<string, string>} page path -> HTML served in place of the page */
    this.pages = new Map();
  }

  /** Records an API request at its arrival; the returned entry gets its status later. */
  record(req, url, bodyText) {
    let body = null;
    if (bodyText) {
      try {
        body = maskSecrets(JSON.parse(bodyText));
      } catch {
        body = bodyText.length > 2000 ? `${bodyText.slice(0, 2000)}…` : bodyText;
      }
    }
    this.seq += 1;
    const entry = { seq: this.seq, at: Date.now(), method: req.method, path: url.pathname, query: url.search, body, content_type: req.headers['content-type'] || '', status: null };
    this.requests.push(entry);
    if (this.requests.length > REQUEST_LOG_LIMIT) this.requests.shift();
    return entry;
  }

  /** The scripted reply for this request, consuming one use; null when none applies. */
  takeScript(method, url) {
    const full = url.pathname + url.search;
    const i = this.scripts.findIndex((s) => (s.method === '*' || s.method === method) && (s.path === url.pathname || s.path === full));
    if (i < 0) return null;
    const script = this.scripts[i];
    if (script.times !== null) {
      script.times -= 1;
      if (script.times <= 0) this.scripts.splice(i, 1);
    }
    return script;
  }

  addScript(body) {
    if (this.scripts.length >= MAX_SCRIPTS) throw new HttpError(400, `At most ${MAX_SCRIPTS} scripted replies; reset first`);
    const path = textField(body, 'path');
    if (!path.startsWith('/')) throw new HttpError(400, 'path must start with "/"');
    const method = (textField(body, 'method', 'GET') || 'GET').toUpperCase();
    const status = body.status === undefined ? null : Number(body.status);
    if (status !== null && (!Number.isInteger(status) || status < 100 || status > 599)) throw new HttpError(400, 'status must be an HTTP status code');
    const delay = body.delay_ms === undefined ? 0 : Number(body.delay_ms);
    if (!Number.isFinite(delay) || delay < 0 || delay > MAX_SCRIPT_DELAY_MS) throw new HttpError(400, `delay_ms must be between 0 and ${MAX_SCRIPT_DELAY_MS}`);
    const times = body.times === undefined || body.times === null ? null : Number(body.times);
    if (times !== null && (!Number.isInteger(times) || times < 1)) throw new HttpError(400, 'times must be a whole number above 0');
    const script = {
      id: this.seq + this.scripts.length + 1,
      method, path, status, delay_ms: delay, times,
      body: body.body, text: typeof body.text === 'string' ? body.text : null,
      content_type: textField(body, 'content_type'),
    };
    this.scripts.unshift(script);
    return script;
  }

  /**
   * Handles a request under /__test/.
   * @param {{store: import('./store.mjs').Store, live: import('./live.mjs').LiveChannel, setSession: (t: string|null) => void, sessionRecord: Function}} env
   */
  handle(req, res, url, body, env) {
    const route = `${req.method} ${url.pathname}`;
    switch (route) {
      case 'GET /__test/requests': {
        const method = url.searchParams.get('method');
        const path = url.searchParams.get('path');
        const since = Number(url.searchParams.get('since') || 0);
        const list = this.requests.filter((r) => (!method || r.method === method.toUpperCase()) && (!path || r.path === path) && r.seq > since);
        return sendJson(res, 200, { requests: list, last_seq: this.seq });
      }
      case 'DELETE /__test/requests':
        this.requests = [];
        return sendJson(res, 200, { ok: true });
      case 'GET /__test/script':
        return sendJson(res, 200, { scripts: this.scripts });
      case 'POST /__test/script':
        return sendJson(res, 200, { ok: true, script: this.addScript(objectBody(body)) });
      case 'POST /__test/page': {
        const b = objectBody(body);
        const path = textField(b, 'path');
        if (!path.startsWith('/') || path.startsWith('/api/') || path.startsWith(HOOK_PREFIX)) throw new HttpError(400, 'path must be a page path');
        if (typeof b.html !== 'string') throw new HttpError(400, 'html must be text');
        this.pages.set(path, b.html);
        return sendJson(res, 200, { ok: true });
      }
      case 'DELETE /__test/script':
        this.scripts = [];
        return sendJson(res, 200, { ok: true });
      case 'POST /__test/push': {
        const b = objectBody(body);
        const message = typeof b.text === 'string' ? b.text : b.message !== undefined ? b.message : b;
        if (typeof message !== 'string' && (typeof message !== 'object' || message === null)) throw new HttpError(400, 'message must be an object or text');
        return sendJson(res, 200, { ok: true, sent: env.live.broadcast(textField(b, 'workspace_id') || null, message) });
      }
      case 'POST /__test/notes':
        if (this.notes.length >= REQUEST_LOG_LIMIT) throw new HttpError(400, 'Too many notes; reset first');
        this.notes.push(objectBody(body));
        return sendJson(res, 200, { ok: true });
      case 'GET /__test/notes':
        return sendJson(res, 200, { notes: this.notes });
      case 'GET /__test/ws':
        return sendJson(res, 200, env.live.info());
      case 'POST /__test/ws': {
        const b = objectBody(body);
        if ('answer_ping' in b) env.live.answerPing = b.answer_ping !== false;
        if ('refuse_upgrades' in b) env.live.refuseUpgrades = b.refuse_upgrades === true;
        if ('pty_idle_ms' in b) {
          if (!Number.isInteger(b.pty_idle_ms) || b.pty_idle_ms < 1) throw new HttpError(400, 'pty_idle_ms must be a positive whole number of milliseconds');
          env.live.ptyIdleMs = b.pty_idle_ms;
        }
        return sendJson(res, 200, env.live.info());
      }
      case 'POST /__test/ws/close': {
        const b = objectBody(body);
        const n = b.terminate === true ? env.live.terminateAll() : env.live.closeAll(Number.isInteger(b.code) ? b.code : 1001);
        return sendJson(res, 200, { ok: true, closed: n });
      }
      case 'POST /__test/login': {
        const user = env.store.userByName(textField(objectBody(body), 'username'));
        if (!user) throw new HttpError(404, 'No such user');
        env.setSession(env.store.openSession(user.id));
        return sendJson(res, 200, env.sessionRecord(env.store, user));
      }
      case 'GET /__test/store':
        return sendJson(res, 200, { data: env.store.world.data, platform: env.store.world.platform, users: env.store.world.users.map((u) => env.store.publicUser(u)) });
      case 'GET /__test/email':
        return sendJson(res, 200, emailState(env.store));
      case 'POST /__test/email': {
        const b = objectBody(body);
        const mail = env.store.world.platform.email;
        for (const key of ['configured', 'test_recipient_restricted']) {
          if (key in b) {
            if (typeof b[key] !== 'boolean') throw new HttpError(400, `${key} must be true or false`);
            mail[key] = b[key];
          }
        }
        if ('allowlist' in b) {
          if (!Array.isArray(b.allowlist) || !b.allowlist.every((a) => typeof a === 'string')) throw new HttpError(400, 'allowlist must be a list of addresses');
          mail.allowlist = b.allowlist;
        }
        if ('emails' in b) {
          if (!Array.isArray(b.emails)) throw new HttpError(400, 'emails must be a list of templates');
          env.store.world.platform.emails = b.emails;
        }
        return sendJson(res, 200, emailState(env.store));
      }
      case 'POST /__test/reset':
        env.store.reset();
        env.live.resetBehaviour();
        this.clear();
        return sendJson(res, 200, { ok: true });
      default:
        throw new HttpError(404, `No test hook ${route}`);
    }
  }
}
