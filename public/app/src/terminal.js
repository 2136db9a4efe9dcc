// @ts-check
// The device detail's terminal tab: interactive shells relayed over the live
// channel and drawn by the xterm.js emulator (at most four sessions, kept
// alive in the background while the user browses), the one-shot command
// runner for agents without shell support, and the SSH hints of agentless
// devices.
//
// A session's element and emulator are made once and moved between renders:
// every render detaches them, the terminal tab attaches them again. Timers and
// callbacks check first that their session is still the one registered for
// the device, so a disposed session never sends or draws.
import { state } from './state.js';
import { provide } from './hooks.js';
import { html, joinMarkup } from './html.js';
import { all, byId } from './dom.js';
import { isDesktopDurudadazRelay } from './devices.js';
import { latestAgentVersion } from './fleet-summary.js';
import { ensureWsConnected, sendWsMessage } from './live.js';
import { getTerminalState, runTerminalCommand } from './device-ops.js';
import { copyBox, icon } from './render-helpers.js';
import { renderMain } from './router.js';
import { registerActions, registerClickStep, CLICK_STEPS } from './clicks.js';
import { KEY_STEPS, registerKeyStep, registerSubmitStep } from './delegation.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */

/**
 * One interactive session, registered in `state.ptySessions` by device id.
 * @typedef {object} PtySession
 * @property {string} deviceId
 * @property {string} sessionId
 * @property {any} term the emulator
 * @property {any} fitAddon its fit add-on, or null when the add-on is missing
 * @property {HTMLElement} el the element the emulator is opened in; it outlives renders
 * @property {ResizeObserver | null} resizeObserver
 * @property {'connecting' | 'connected' | 'closed' | 'error'} state
 * @property {string} statusText
 * @property {number} createdAt
 * @property {ReturnType<typeof setTimeout> | null} openTimer
 * @property {ReturnType<typeof setTimeout> | null} resizeTimer
 */

/** Sessions kept alive at once; opening another ends the oldest. */
export const MAX_PTY_SESSIONS = 4;
/** Wait before `pty_open` is tried again while the live socket is not open, in ms. */
export const PTY_OPEN_RETRY_MS = 500;
/** Quiet time after the last size change before the terminal is refitted, in ms. */
export const PTY_RESIZE_SETTLE_MS = 80;
/** Largest `data_b64` of one output frame that is drawn, in characters; bigger frames are dropped. */
export const MAX_PTY_FRAME_B64 = 512 * 1024;
/** Longest exit reason or error text shown, in characters. */
const MAX_PTY_NOTE = 200;
/** Size reported when the emulator gives none. */
const DEFAULT_COLS = 80;
const DEFAULT_ROWS = 24;

export const TERMINAL_OPTIONS = Object.freeze({
  cursorBlink: true,
  fontSize: 13,
  fontFamily: '"JetBrains Mono", ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, monospace',
  theme: Object.freeze({ background: '#0B1120', foreground: '#E2E8F0', cursor: '#10B981', selectionBackground: 'rgba(16, 185, 129, 0.28)' }),
  scrollback: 2000,
});

/** The presets of the terminal header: label and command ("clear" clears). */
export const TERMINAL_PRESETS = Object.freeze([
  { label: 'uptime', cmd: 'uptime' },
  { label: 'uname -a', cmd: 'uname -a' },
  { label: 'df -h /', cmd: 'df -h /' },
  { label: 'top procs', cmd: 'ps aux | head -n 10' },
]);

// ---------------------------------------------------------------------------
// Pure helpers.

// ESC "[" parameters, intermediates, final byte; and ESC "]" … ended by BEL or ESC "\".
const ANSI_SEQUENCE = /\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)/g;

/**
 * A text without terminal control sequences.
 * @param {unknown} text
 */
export function stripAnsi(text) {
  return String(text ?? '').replace(ANSI_SEQUENCE, '');
}

/** Bytes turned into a binary string per step (keeps the argument list of fromCharCode short). */
const BASE64_CHUNK = 0x8000;

/**
 * Standard base64 of the UTF-8 bytes of a text.
 * @param {string} text
 */
export function encodeUtf8Base64(text) {
  const bytes = new TextEncoder().encode(String(text ?? ''));
  let binary = '';
  for (let i = 0; i < bytes.length; i += BASE64_CHUNK) binary += String.fromCharCode(...bytes.subarray(i, i + BASE64_CHUNK));
  return btoa(binary);
}

/**
 * The bytes of a base64 text; null when it is not base64.
 * @param {unknown} b64
 * @returns {Uint8Array | null}
 */
export function decodeBase64Utf8(b64) {
  if (typeof b64 !== 'string') return null;
  let binary;
  try {
    binary = atob(b64);
  } catch {
    return null;
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Whether the page has the terminal emulator. */
export function hasTerminalLibrary() {
  return typeof (/** @type {any} */ (globalThis).Terminal) === 'function';
}

/**
 * Whether a device gets the interactive shell.
 * @param {Rec | null | undefined} device
 * @param {boolean} [libraryLoaded]
 */
export function supportsInteractivePty(device, libraryLoaded = hasTerminalLibrary()) {
  if (!device || device.mode !== 'agent' || device.is_demo || isDesktopDurudadazRelay(device) || !libraryLoaded) return false;
  const version = String(device.agent_version ?? '').trim();
  return version !== '' && version !== '1.0.0';
}

/** A new session id: "pty-", the time in base 36, "-", a random base-36 suffix. */
export function newPtySessionId(now = Date.now()) {
  return `pty-${now.toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
}

/** @param {Rec} device */
function nameOf(device) {
  return String(device.name || device.addr || 'device');
}

/**
 * The user shown in the terminal header and used for SSH.
 * @param {Rec} device
 */
export function terminalUserLabel(device) {
  const user = typeof device.username === 'string' ? device.username.trim() : '';
  if (user) return user;
  return String(device.device_type ?? '').toLowerCase().includes('pi') ? 'pi' : 'corvantis';
}

/**
 * The short host of the terminal header.
 * @param {Rec} device
 */
export function terminalShortHost(device) {
  return String(device.name || 'device').toLowerCase().replace(/[^a-z0-9]+/g, '-').slice(0, 20);
}

const PLAIN_USER = /^[A-Za-z_][A-Za-z0-9_.-]{0,31}$/;
const PLAIN_HOST = /^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$/;
const PLAIN_IPV6 = /^[0-9A-Fa-f:.]{2,45}$/;

/**
 * "ssh {user}@{host}", or "" unless both are plain names or addresses (a
 * pasted command can then never carry options or a second command).
 * @param {unknown} user
 * @param {unknown} host
 */
export function sshCommand(user, host) {
  const u = String(user ?? '');
  const h = String(host ?? '');
  if (!PLAIN_USER.test(u)) return '';
  if (!(PLAIN_HOST.test(h) || (h.includes(':') && PLAIN_IPV6.test(h)))) return '';
  return `ssh ${u}@${h}`;
}

/** @param {Rec} device */
function isOffline(device) {
  return String(device.status ?? '').toLowerCase() === 'offline';
}

/** @param {Rec} device */
function isUp(device) {
  const s = String(device.status ?? '').toLowerCase();
  return s === 'online' || s === 'healed';
}

/** @param {unknown} text */
function shortNote(text) {
  return stripAnsi(text).replace(/[\x00-\x1f\x7f]+/g, ' ').trim().slice(0, MAX_PTY_NOTE);
}

// ---------------------------------------------------------------------------
// Markup.

/**
 * @param {Rec} device
 * @param {string} ssh the SSH command, or ""
 */
function terminalHeader(device, ssh) {
  const where = String(device.addr || '') || 'tunnel';
  const presets = TERMINAL_PRESETS.map((p) => html`<button type="button" class="term-preset-btn" data-term-cmd="${p.cmd}">${p.label}</button>`);
  return html`<div class="terminal-header"><div class="terminal-ident"><span class="status-dot ${isUp(device) ? 'status-dot-online' : 'status-dot-offline'}" aria-hidden="true"></span><span class="terminal-where">${terminalUserLabel(device)}@${terminalShortHost(device)} (${where})</span></div><div class="terminal-presets">${presets}<button type="button" class="term-preset-btn" data-term-clear="1">clear</button>${ssh ? html`<button type="button" class="term-preset-btn" data-copy-text="${ssh}" title="Copy ${ssh}">Copy SSH</button>` : ''}</div></div>`;
}

/** @param {Rec} device */
function updateBanner(device) {
  const latest = latestAgentVersion();
  const apps = joinMarkup(['sudo hb-config', 'raspi-config', 'htop'].map((c) => html`<code>${c}</code>`), ', ');
  return html`<div class="callout-banner callout-banner-slim terminal-banner"><div class="terminal-banner-copy"><strong>Interactive Terminal available in agent v${latest}:</strong> Update this device's agent in one click to run full-screen apps like ${apps}, and <code>nano</code> live in corvantis.</div><button type="button" class="btn btn-primary btn-sm" data-dev-action="update_agent"${isOffline(device) ? html` disabled title="Device must be online to update"` : ''}>Update Agent to v${latest}</button></div>`;
}

/** @param {Rec} device */
function offlineBanner(device) {
  return html`<div class="callout-banner callout-banner-slim terminal-banner tone-amber" role="status">${nameOf(device)} is offline — terminal commands are unavailable until it reconnects.</div>`;
}

function interactiveBody() {
  return html`<div class="xterm-host" id="xterm-container"></div><div class="xterm-status-bar"><span id="xterm-status-text" role="status">Connecting to interactive shell…</span><span class="xterm-status-actions"><button type="button" class="btn btn-ghost btn-xs xterm-status-btn" id="xterm-disconnect-btn" data-action="pty-disconnect">End Session</button><button type="button" class="btn btn-ghost btn-xs xterm-status-btn" id="xterm-reconnect-btn" data-action="pty-reconnect" hidden>Reconnect Shell</button></span></div>`;
}

/** @param {Rec} entry */
function runnerEntry(entry) {
  const code = entry.exit_code;
  const stdout = stripAnsi(entry.stdout);
  const stderr = stripAnsi(entry.stderr);
  const failed = code !== null && code !== undefined && Number.isFinite(Number(code)) && Number(code) !== 0;
  return html`<div class="term-entry"><div class="term-cmd-line"><span class="term-prompt">$</span>${String(entry.cmd ?? '')}</div>${stdout ? html`<div class="term-stdout">${stdout}</div>` : ''}${stderr ? html`<div class="term-stderr">${stderr}</div>` : ''}${failed ? html`<div class="term-stderr">[exit ${Number(code)}]</div>` : ''}</div>`;
}

/** @param {Rec} device */
function runnerBody(device) {
  const t = getTerminalState(device.id);
  const running = t.running === true;
  const entries = t.entries.length
    ? t.entries.map(runnerEntry)
    : html`<div class="term-stdout term-welcome">Connected over corvantis agent channel. Type any command and press Enter (↑/↓ for history).</div>`;
  return html`<div class="terminal-output" id="terminal-output" aria-live="polite">${entries}</div><form class="terminal-input-row" id="terminal-form" autocomplete="off"><span class="term-prompt" aria-hidden="true">$</span><input type="text" id="terminal-input" name="command" aria-label="Shell command" autocomplete="off" spellcheck="false" autocapitalize="off" placeholder="${running ? 'Running command…' : 'Enter shell command (e.g. uname -a, ls -la)…'}"${running ? html` disabled` : ''}><button type="submit" class="btn btn-primary btn-xs"${running ? html` disabled` : ''}>Run</button></form>`;
}

/** @param {Rec} device */
function agentlessBody(device) {
  const ports = Array.isArray(device.open_ports) ? device.open_ports : [];
  const services = Array.isArray(device.services) ? device.services : [];
  const sshOpen = ports.some((p) => Number(p) === 22) || services.some((s) => String(s).toLowerCase().includes('ssh'));
  const user = String(device.device_type ?? '').toLowerCase().includes('pi') ? 'pi' : 'root';
  const addr = String(device.addr || '');
  const command = addr ? sshCommand(user, addr) : `ssh ${user}@<device-ip>`;
  return html`<section class="card terminal-ssh-card"><div class="section-header"><div><h2 class="section-title">SSH Quick-Connect</h2><p class="section-sub">This device is monitored agentlessly. Connect from your local terminal over SSH or install the corvantis agent for built-in browser shell access.</p></div><span class="pill ${sshOpen ? 'pill-online' : 'pill-neutral'}">${sshOpen ? 'Port 22 Open' : 'Agentless'}</span></div>${command ? copyBox(command, { buttonLabel: 'Copy SSH' }) : ''}<div class="terminal-ssh-note"><span class="terminal-ssh-note-icon" aria-hidden="true">${icon('shield')}</span><p><strong>Per-Device Credentials:</strong> new Raspberry Pis and Linux hosts receive a unique device credential when they are enrolled, so one leaked key never opens the rest of your fleet.</p><button type="button" class="btn btn-secondary btn-sm" data-action="open-add-modal">+ Set Up Device</button></div></section>`;
}

/**
 * The body of the detail's terminal tab.
 * @param {Rec} device
 * @returns {Markup}
 */
export function renderDetailTerminalTab(device) {
  if (!device) return html``;
  if (device.mode !== 'agent') return html`<div class="terminal-tab">${agentlessBody(device)}</div>`;
  const interactive = supportsInteractivePty(device);
  const ssh = device.addr ? sshCommand(terminalUserLabel(device), device.addr) : '';
  const banners = [
    !interactive && !device.is_demo && !isDesktopDurudadazRelay(device) ? updateBanner(device) : '',
    isOffline(device) ? offlineBanner(device) : '',
  ];
  return html`<div class="terminal-tab">${banners}<div class="terminal-shell${interactive ? ' terminal-shell-pty' : ''}">${terminalHeader(device, ssh)}${interactive ? interactiveBody() : runnerBody(device)}</div></div>`;
}

// ---------------------------------------------------------------------------
// Interactive sessions.

/** @returns {Record<string, PtySession>} */
function sessions() {
  return state.ptySessions;
}

/** @param {PtySession | undefined} s */
function isLive(s) {
  return Boolean(s) && s?.state !== 'closed' && s?.state !== 'error';
}

/**
 * Whether the device has a live session (the tab's dot).
 * @param {unknown} deviceId
 */
export function hasLivePty(deviceId) {
  return isLive(sessions()[String(deviceId)]);
}

/** @param {string} deviceId */
function isTerminalTabOf(deviceId) {
  return state.view === 'device-detail' && state.detailTab === 'terminal' && String(state.selectedDeviceId) === deviceId;
}

/** @param {PtySession} s */
function isRegistered(s) {
  return sessions()[s.deviceId] === s;
}

/**
 * Sends one JSON frame on the live socket; false when it is not open.
 * @param {Rec} msg
 */
export function sendPtyWs(msg) {
  return sendWsMessage(msg);
}

/**
 * Sets the status bar of the shown terminal.
 * @param {string} text
 * @param {boolean} [canReconnect]
 * @param {boolean} [canDisconnect]
 */
export function updatePtyStatusUi(text, canReconnect = false, canDisconnect = !canReconnect) {
  const label = byId('xterm-status-text');
  if (label) label.textContent = text;
  const reconnect = byId('xterm-reconnect-btn');
  if (reconnect) reconnect.hidden = !canReconnect;
  const disconnect = byId('xterm-disconnect-btn');
  if (disconnect) disconnect.hidden = !canDisconnect;
}

/** @param {PtySession} s */
function termSize(s) {
  const cols = Number(s.term?.cols);
  const rows = Number(s.term?.rows);
  return { cols: cols > 0 ? cols : DEFAULT_COLS, rows: rows > 0 ? rows : DEFAULT_ROWS };
}

/** @param {PtySession} s */
function fitSession(s) {
  try {
    s.fitAddon?.fit();
  } catch {
    /* a detached or hidden host has no size to fit */
  }
}

/** @param {PtySession} s */
function sendResize(s) {
  sendPtyWs({ type: 'pty_resize', device_id: s.deviceId, session_id: s.sessionId, ...termSize(s) });
}

/**
 * Marks the shown terminal tab as holding a live session (the tab was drawn
 * before the session existed).
 * @param {string} deviceId
 */
function showLiveDot(deviceId) {
  if (String(state.selectedDeviceId) !== deviceId) return;
  for (const tab of all('[data-detail-tab="terminal"]')) {
    if (!tab.querySelector('.tab-live-dot')) tab.insertAdjacentHTML('afterbegin', '<span class="tab-live-dot" title="Active shell session running" aria-hidden="true"></span>');
  }
}

/** @param {string} deviceId */
function dropLiveDot(deviceId) {
  if (String(state.selectedDeviceId) !== deviceId) return;
  for (const dot of all('[data-detail-tab="terminal"] .tab-live-dot')) dot.remove();
}

/**
 * Watches the host's size; each change refits the terminal after a short quiet time.
 * @param {PtySession} s
 * @param {HTMLElement} host
 */
export function attachPtyResizeObserver(s, host) {
  s.resizeObserver?.disconnect();
  s.resizeObserver = null;
  if (typeof ResizeObserver === 'undefined') return;
  const observer = new ResizeObserver(() => {
    if (s.resizeTimer) clearTimeout(s.resizeTimer);
    s.resizeTimer = setTimeout(() => {
      s.resizeTimer = null;
      if (!isRegistered(s) || s.state === 'closed') return;
      fitSession(s);
      sendResize(s);
    }, PTY_RESIZE_SETTLE_MS);
  });
  observer.observe(host);
  s.resizeObserver = observer;
}

/** The fit add-on's constructor: the module may export it directly or as `FitAddon`. */
function fitAddonConstructor() {
  const mod = /** @type {any} */ (globalThis).FitAddon;
  if (typeof mod === 'function') return mod;
  if (mod && typeof mod.FitAddon === 'function') return mod.FitAddon;
  return null;
}

/** @param {PtySession} s */
function openPtySession(s) {
  s.openTimer = null;
  // A session the user ended before it could open is not opened afterwards.
  if (!isRegistered(s) || s.state === 'closed') return;
  const sent = sendPtyWs({ type: 'pty_open', device_id: s.deviceId, session_id: s.sessionId, ...termSize(s) });
  if (!sent) {
    s.statusText = 'Connecting to live terminal tunnel…';
    if (isTerminalTabOf(s.deviceId)) updatePtyStatusUi(s.statusText, false, true);
    s.openTimer = setTimeout(() => openPtySession(s), PTY_OPEN_RETRY_MS);
    return;
  }
  s.statusText = 'Connected · Launching shell…';
  if (isTerminalTabOf(s.deviceId)) updatePtyStatusUi(s.statusText, false, true);
  s.term.focus();
}

/**
 * Ends and discards sessions: one device's, or every one.
 * @param {unknown} [deviceId]
 */
export function disposeInteractiveTerminal(deviceId) {
  const ids = deviceId === undefined || deviceId === null ? Object.keys(sessions()) : [String(deviceId)];
  for (const id of ids) {
    const s = sessions()[id];
    if (!s) continue;
    delete sessions()[id];
    if (s.openTimer) clearTimeout(s.openTimer);
    if (s.resizeTimer) clearTimeout(s.resizeTimer);
    s.resizeObserver?.disconnect();
    s.resizeObserver = null;
    if (s.state !== 'closed') sendPtyWs({ type: 'pty_close', device_id: s.deviceId, session_id: s.sessionId });
    s.el?.remove();
    try {
      s.term?.dispose();
    } catch {
      /* an emulator that failed half-way through opening */
    }
  }
}

/** Takes every session's element out of the page; sessions keep running. */
export function detachMountedTerminals() {
  for (const s of Object.values(sessions())) {
    s.resizeObserver?.disconnect();
    s.resizeObserver = null;
    s.el?.remove();
  }
}

/**
 * Puts the device's session back into the shown terminal tab, or starts one.
 * @param {Rec} device
 */
export function mountInteractiveTerminal(device) {
  if (!supportsInteractivePty(device)) return;
  const host = byId('xterm-container');
  if (!host) return;
  const id = String(device.id);
  const existing = sessions()[id];
  if (existing && isLive(existing) && existing.el) {
    if (existing.el.parentElement !== host) host.replaceChildren(existing.el);
    attachPtyResizeObserver(existing, host);
    updatePtyStatusUi(existing.statusText || 'Interactive PTY connected', false, true);
    requestAnimationFrame(() => {
      if (!isRegistered(existing)) return;
      fitSession(existing);
      try {
        existing.term.refresh(0, Math.max(0, termSize(existing).rows - 1));
      } catch {
        /* nothing drawn yet */
      }
      sendResize(existing);
      existing.term.focus();
    });
    return;
  }
  if (existing) disposeInteractiveTerminal(id);
  const others = Object.values(sessions());
  if (others.length >= MAX_PTY_SESSIONS) {
    const oldest = others.reduce((a, b) => (b.createdAt < a.createdAt ? b : a));
    disposeInteractiveTerminal(oldest.deviceId);
  }

  const el = document.createElement('div');
  el.className = 'xterm-mount-root';
  host.replaceChildren(el);
  /** @type {any} */
  let term = null;
  /** @type {any} */
  let fitAddon = null;
  try {
    const TerminalCtor = /** @type {any} */ (globalThis).Terminal;
    term = new TerminalCtor({ ...TERMINAL_OPTIONS, theme: { ...TERMINAL_OPTIONS.theme } });
    const FitCtor = fitAddonConstructor();
    fitAddon = FitCtor ? new FitCtor() : null;
    if (fitAddon) term.loadAddon(fitAddon);
    term.open(el);
  } catch (err) {
    // A broken emulator must not take the rest of the page down with it.
    console.error('terminal emulator failed to start', err);
    try {
      term?.dispose();
    } catch {
      /* nothing more to release */
    }
    el.remove();
    updatePtyStatusUi('The interactive terminal could not start in this browser', true, false);
    return;
  }
  /** @type {PtySession} */
  const s = {
    deviceId: id,
    sessionId: newPtySessionId(),
    term,
    fitAddon,
    el,
    resizeObserver: null,
    state: 'connecting',
    statusText: 'Connecting to live terminal tunnel…',
    createdAt: Date.now(),
    openTimer: null,
    resizeTimer: null,
  };
  fitSession(s);
  sessions()[id] = s;
  updatePtyStatusUi(s.statusText, false, true);
  showLiveDot(id);
  term.onData((/** @type {string} */ data) => {
    if (!isRegistered(s) || s.state === 'closed') return;
    sendPtyWs({ type: 'pty_input', device_id: s.deviceId, session_id: s.sessionId, data_b64: encodeUtf8Base64(data) });
  });
  attachPtyResizeObserver(s, host);
  ensureWsConnected();
  openPtySession(s);
}

/**
 * The session a message is for: by session id when it names one (a message
 * of an ended session then finds nothing), else by device id.
 * @param {Rec} msg
 * @returns {PtySession | undefined}
 */
function sessionOf(msg) {
  if (typeof msg.session_id === 'string' && msg.session_id !== '') return Object.values(sessions()).find((s) => s.sessionId === msg.session_id);
  if ((typeof msg.device_id === 'string' || typeof msg.device_id === 'number') && String(msg.device_id) !== '') return sessions()[String(msg.device_id)];
  return undefined;
}

/**
 * Takes one terminal message of the live channel.
 * @param {Rec} msg
 */
export function handlePtyWsMessage(msg) {
  const s = sessionOf(msg);
  if (!s) return;
  const shown = isTerminalTabOf(s.deviceId);
  if (msg.type === 'pty_output') {
    // Output after the session ended (in flight when the user left it, or
    // after the shell's own exit) belongs to nothing any more.
    if (s.state === 'closed' || typeof msg.data_b64 !== 'string' || msg.data_b64.length > MAX_PTY_FRAME_B64) return;
    const bytes = decodeBase64Utf8(msg.data_b64);
    if (!bytes) return;
    s.term.write(bytes);
    if (s.state !== 'connected') {
      s.state = 'connected';
      s.statusText = 'Interactive PTY connected · Stays alive while you browse corvantis';
      if (shown) updatePtyStatusUi(s.statusText, false, true);
    }
    return;
  }
  if (msg.type === 'pty_exit') {
    if (s.state === 'closed') return;
    const reason = shortNote(msg.reason);
    const suffix = reason ? ` (${reason})` : '';
    s.state = 'closed';
    s.statusText = `Session ended${suffix}`;
    s.term.write(`\r\n\x1b[90m[Session closed${suffix}]\x1b[0m\r\n`);
    if (shown) updatePtyStatusUi(s.statusText, true, false);
    dropLiveDot(s.deviceId);
    return;
  }
  if (msg.type === 'pty_error') {
    const error = shortNote(msg.error);
    s.state = 'error';
    s.statusText = error || 'Terminal error';
    s.term.write(`\r\n\x1b[31m${error || 'Terminal connection error'}\x1b[0m\r\n`);
    if (shown) updatePtyStatusUi(s.statusText, true, false);
    dropLiveDot(s.deviceId);
  }
}

/**
 * Ends a device's session on the user's request.
 * @param {unknown} deviceId
 */
export function endInteractiveTerminalSession(deviceId) {
  const s = sessions()[String(deviceId)];
  if (!s || s.state === 'closed') return;
  s.state = 'closed';
  if (s.openTimer) clearTimeout(s.openTimer);
  s.openTimer = null;
  s.statusText = 'Session ended · Click Reconnect Shell to start a new terminal';
  sendPtyWs({ type: 'pty_close', device_id: s.deviceId, session_id: s.sessionId });
  s.term.write('\r\n\x1b[90m[Session ended by user]\x1b[0m\r\n');
  if (isTerminalTabOf(s.deviceId)) updatePtyStatusUi(s.statusText, true, false);
  dropLiveDot(s.deviceId);
}

function selectedDevice() {
  return state.devices.find((d) => String(d.id) === String(state.selectedDeviceId));
}

function reconnectSelected() {
  const device = selectedDevice();
  if (!device) return;
  disposeInteractiveTerminal(device.id);
  mountInteractiveTerminal(device);
}

// ---------------------------------------------------------------------------
// Presets, the command runner and its history.

/**
 * @param {Element | null} target
 * @returns {boolean}
 */
function terminalClickStep(target) {
  if (!target) return false;
  const cmd = target.getAttribute('data-term-cmd');
  const clear = target.hasAttribute('data-term-clear');
  if (cmd === null && !clear) return false;
  const device = selectedDevice();
  if (!device) return true;
  const s = sessions()[String(device.id)];
  const shell = s && s.state !== 'closed' ? s : null;
  if (cmd !== null) {
    if (shell) {
      sendPtyWs({ type: 'pty_input', device_id: shell.deviceId, session_id: shell.sessionId, data_b64: encodeUtf8Base64(`${cmd}\r`) });
      shell.term.focus();
    } else void runTerminalCommand(device, cmd);
    return true;
  }
  if (s) {
    s.term.clear();
    s.term.focus();
  } else {
    getTerminalState(device.id).entries = [];
    renderMain();
  }
  return true;
}

/**
 * ArrowUp and ArrowDown in the command input walk the device's history.
 * @param {KeyboardEvent} event
 * @param {Element | null} el
 */
function historyKeyStep(event, el) {
  if (!(el instanceof HTMLInputElement) || el.id !== 'terminal-input') return false;
  if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return false;
  const device = selectedDevice();
  if (!device) return false;
  const t = getTerminalState(device.id);
  if (!t.history.length) return false;
  event.preventDefault();
  const idx = Number.isInteger(t.histIdx) ? t.histIdx : t.history.length;
  t.histIdx = event.key === 'ArrowUp' ? Math.max(0, idx - 1) : Math.min(t.history.length, idx + 1);
  el.value = t.histIdx < t.history.length ? String(t.history[t.histIdx]) : '';
  return true;
}

let installed = false;

/** Registers the terminal's handlers and extension points once. */
export function installTerminal() {
  if (installed) return;
  installed = true;
  provide({ renderDetailTerminalTab, hasLivePty, mountInteractiveTerminal, detachMountedTerminals, handlePtyWsMessage, disposeInteractiveTerminal });
  registerActions({
    'pty-disconnect': () => endInteractiveTerminalSession(state.selectedDeviceId),
    'pty-reconnect': () => reconnectSelected(),
  });
  registerClickStep(CLICK_STEPS.deviceDetailActions, (_event, target) => terminalClickStep(target));
  registerSubmitStep(12, (_event, form) => {
    if (form.id !== 'terminal-form') return false;
    const input = form.querySelector('#terminal-input');
    const device = selectedDevice();
    if (input instanceof HTMLInputElement && device && input.value.trim()) {
      const cmd = input.value;
      input.value = '';
      void runTerminalCommand(device, cmd);
    }
    return true;
  });
  registerKeyStep(KEY_STEPS.terminalHistory, historyKeyStep);
  window.addEventListener('pagehide', () => disposeInteractiveTerminal());
}
