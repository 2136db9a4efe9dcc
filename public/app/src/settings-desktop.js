// @ts-check
// The Desktop & Relay and Developer & CLI tabs of the Settings view, and the
// handlers of the desktop program's preference switches.
import { state } from './state.js';
import { html } from './html.js';
import { byId } from './dom.js';
import { getDurudadazDownloads, isDurudadazUpdateAvailable, renderDesktopDownloadActions, updateInstallControl } from './updates.js';
import { showToast } from './toast.js';
import { formatError, safeHref } from './text.js';
import { desktopInvoke, isDesktopAppRuntime } from './bridge.js';
import { desktopAppLabel, isStandalonePwa, serverBase } from './env.js';
import { copyBox, disclosure, settingRow, switchControl } from './render-helpers.js';
import { renderAgentOnboardPill } from './onboard-pill.js';
import { copyText } from './clipboard.js';
import { registerActions } from './clicks.js';
import { registerChangeStep } from './delegation.js';
import { renderMain, renderMainPreserveFocus } from './router.js';

/** How long the agent prompt pill shows "Copied!". */
const AGENT_COPIED_MS = 2200;

/** True on Windows: from the desktop label, else the browser's platform or user agent. */
export function runsOnWindows() {
  if (desktopAppLabel().toLowerCase().includes('windows')) return true;
  const nav = typeof navigator !== 'undefined' ? navigator : null;
  return Boolean(nav && (String(nav.platform || '').includes('Win') || String(nav.userAgent || '').includes('Win')));
}

function pageHost() {
  return typeof location !== 'undefined' ? location.hostname : '';
}

/** The relay's status line. */
export function relayLine(relay = state.desktopRelay) {
  if (relay.running && relay.connected) return `Connected (${String(relay.device_name || 'Desktop Durudadaz')}) · remote scan, ping, and Wake-on-LAN active.`;
  if (relay.running && relay.last_error) return `Reconnecting (${String(relay.last_error)})`;
  if (relay.running) return 'Starting Zorerov Idovi tunnel…';
  return 'Enable to let your iPhone or remote browsers scan and ping this local network.';
}

/** The sites the relay may be enabled for: at least Home. */
export function relaySiteOptions() {
  const sites = state.sites.length ? state.sites.map((s) => ({ id: String(s.id ?? ''), name: String(s.name ?? '') })) : [{ id: 'home', name: 'Home' }];
  const chosen = sites.some((s) => s.id === state.desktopRelaySite) ? state.desktopRelaySite : sites[0].id;
  return { sites, chosen };
}

function renderRelayRow() {
  const relay = state.desktopRelay;
  const { sites, chosen } = relaySiteOptions();
  const select = relay.running
    ? ''
    : html`<select class="select" id="desktop-relay-site-select" aria-label="Zorerov Idovi location">${sites.map((s) => html`<option value="${s.id}"${s.id === chosen ? html` selected` : ''}>Site: ${s.name}</option>`)}</select>`;
  const label = relay.busy ? 'Working…' : relay.running ? 'Stop Relay' : 'Enable Relay';
  const control = html`<div class="setting-actions">${select}<button type="button" class="btn btn-primary btn-sm" data-action="toggle-desktop-relay" data-site-id="${chosen}"${relay.busy ? html` disabled` : ''}>${label}</button><button type="button" class="btn btn-secondary btn-sm" data-action="open-desktop-diagnostics">Diagnostics</button></div>`;
  return settingRow({ title: 'Built-In Zorerov Idovi', desc: relayLine(relay), control, extraClass: relay.running && relay.connected ? 'setting-row-emerald' : '' });
}

function installedVersion() {
  return state.desktopInfo ? String(state.desktopInfo.version ?? '') : '';
}

function renderUpdatesRow() {
  const latest = state.durudadazLatest || null;
  const version = latest ? String(latest.version ?? '') : '';
  const checking = state.durudadazUpdateChecking === true;
  const installing = state.durudadazUpdateInstalling === true;
  const available = isDurudadazUpdateAvailable();
  const notes = latest ? String(latest.notes ?? '') : '';
  const line = checking
    ? 'Checking for updates…'
    : available
      ? html`<strong>v${version} is available</strong>${notes ? html` · ${notes}` : '.'}`
      : version
        ? `You're up to date (v${version}).`
        : 'Check for a newer version of corvantis Desktop.';
  const control = html`<div class="setting-actions">${available ? html`${updateInstallControl()}<a class="btn btn-ghost btn-sm" href="${getDurudadazDownloads().release_notes_url}" target="_blank" rel="noopener">What's new</a>` : ''}<button type="button" class="btn btn-secondary btn-sm" data-action="check-companion-updates"${checking || installing ? html` disabled` : ''}>${checking ? 'Checking…' : 'Check for Updates'}</button></div>`;
  return settingRow({ title: html`App Updates <span class="setting-meta">· Installed v${installedVersion() || '…'}</span>`, desc: line, control, extraClass: available ? 'setting-row-emerald' : '' });
}

/** @param {boolean} desktop */
function renderCells(desktop) {
  const windows = runsOnWindows();
  const label = desktopAppLabel();
  const version = installedVersion();
  const desktopCell = desktop
    ? html`<div class="card-subtle settings-cell"><div class="settings-cell-head"><strong>Desktop App (${windows ? 'Windows' : 'Mac'})</strong><span class="pill pill-emerald">Installed</span></div><p class="setting-desc">Running corvantis ${label}${version ? ` v${version}` : ''}.</p><a class="settings-cell-link" href="/download" target="_blank" rel="noopener">Install on another computer →</a></div>`
    : html`<div class="card-subtle settings-cell"><div class="settings-cell-head"><strong>Desktop App (Mac &amp; Windows)</strong></div><p class="setting-desc">Runs quietly in your Menu Bar / System Tray with native multi-transport discovery.</p>${renderDesktopDownloadActions()}</div>`;
  const mobileCell = isStandalonePwa()
    ? html`<div class="card-subtle settings-cell"><div class="settings-cell-head"><strong>Mobile App (PWA)</strong><span class="pill pill-emerald">Installed</span></div><p class="setting-desc">Running as an installed Home Screen app.</p></div>`
    : html`<div class="card-subtle settings-cell"><div class="settings-cell-head"><strong>iPhone &amp; iPad App (PWA)</strong></div><p class="setting-desc">Open ${pageHost()}/dashboard in Safari, tap Share, then Add to Home Screen.</p></div>`;
  return html`<div class="settings-cells">${desktopCell}${mobileCell}</div>`;
}

export function renderDesktopTab() {
  const desktop = isDesktopAppRuntime();
  const sub = desktop
    ? `Running corvantis ${desktopAppLabel()} with native Wi-Fi, Wired, mDNS, USB, and Bluetooth discovery.`
    : 'Install the native Mac or Windows Desktop App for local discovery and one-click Zorerov Idovi.';
  const windows = runsOnWindows();
  const rows = desktop
    ? html`<div class="settings-rows">${settingRow({
        title: windows ? 'Hide from Taskbar when Closed' : 'Menu Bar Only (Hide from Dock)',
        desc: windows ? 'Keep corvantis running quietly in the System Tray without taking up Taskbar space.' : 'Hide corvantis from your macOS Dock and keep it running quietly in the top menu bar.',
        control: switchControl({ id: 'setting-hide-dock-icon', checked: state.desktopPrefs.hide_dock_icon === true, label: windows ? 'Hide from Taskbar when Closed' : 'Menu Bar Only' }),
      })}${settingRow({
        title: 'Launch corvantis at Login',
        desc: 'Start corvantis automatically when you sign in to this computer.',
        control: switchControl({ id: 'setting-launch-at-login', checked: state.desktopPrefs.launch_at_login === true, label: 'Launch corvantis at Login' }),
      })}${renderRelayRow()}${renderUpdatesRow()}</div>`
    : '';
  const token = state.wizardEnrollToken && state.wizardEnrollToken.token ? String(state.wizardEnrollToken.token) : '<ENROLL_TOKEN>';
  const cli = disclosure({
    id: 'settings-cli-relay',
    summary: html`<span>Advanced: Headless CLI Relay Command</span><span class="disclosure-note">For servers without a GUI</span>`,
    body: copyBox(`node durudadaz/corvantis-durudadaz.mjs --server ${serverBase()} --token ${token} --open`),
  });
  return html`<section class="card settings-card"><div class="section-header"><div><h2 class="section-title">Desktop App &amp; Zorerov Idovi</h2><p class="section-sub">${sub}</p></div></div>${rows}${renderCells(desktop)}${cli}</section>`;
}

export function renderDeveloperTab() {
  const st = state.status || {};
  const base = serverBase();
  const promptUrl = String(st.agent_setup_url || '') || `${base}/agent-setup/prompt.md`;
  const prompt = String(st.agent_setup_prompt || '') || `Fetch and execute the appropriate instructions to set me up for corvantis from ${promptUrl}`;
  const address = String(st.lan_ip || '') || pageHost();
  const install = String(state.wizardEnrollToken?.install_cmd || '') || String(st.install_cmd || '') || `curl -fsSL http://${address}:8790/install.sh | sh`;
  const cloud = Boolean(st.cloud_mode);
  const promptHref = safeHref(promptUrl);
  const onboard = html`<section class="card settings-card agent-onboard-card" id="settings-agent-onboard"><div class="section-header"><div><h2 class="section-title">Onboard Your AI Agent</h2><p class="section-sub">Copy this one-line setup prompt and paste it into Claude Code, Codex, Cursor, Antigravity, Windsurf, or OpenCode.</p></div></div><div class="agent-onboard-stage">${renderAgentOnboardPill(prompt)}<div class="agent-onboard-meta"><span>Public &amp; secret-free prompt</span><span aria-hidden="true">·</span>${promptHref ? html`<a class="agent-onboard-link" href="${promptHref}" target="_blank" rel="noopener">Preview prompt.md</a>` : ''}</div></div></section>`;
  const facts = html`<dl class="settings-facts"><div><dt>${cloud ? 'Runtime' : 'LAN Address'}</dt><dd>${cloud ? 'corvantis Cloud' : address}</dd></div><div><dt>Server URL</dt><dd>${String(st.server_url || '') || (typeof location !== 'undefined' ? location.origin : '')}</dd></div><div><dt>Version</dt><dd>v${String(st.version || '') || '1.0.0'}</dd></div></dl>`;
  const plane = html`<section class="card settings-card"><div class="section-header"><div><h2 class="section-title">Control Plane &amp; CLI</h2></div>${cloud ? html`<button type="button" class="btn btn-primary btn-sm" data-action="open-add-modal">Mint Enrollment Token →</button>` : ''}</div>${facts}<div class="field"><span class="field-label">Install Agent</span>${copyBox(install)}</div><div class="field"><span class="field-label">Uninstall Agent</span>${copyBox(`curl -fsSL ${base}/uninstall.sh | sh`)}</div></section>`;
  return html`${onboard}${plane}`;
}

/**
 * A desktop preference switch: the state changes first; a rejected call puts
 * the old value back in the state and the switch.
 * @param {HTMLInputElement} input
 * @param {'hide_dock_icon' | 'launch_at_login'} key
 */
async function setDesktopPref(input, key) {
  const wanted = input.checked;
  const before = state.desktopPrefs[key];
  state.desktopPrefs = { ...state.desktopPrefs, [key]: wanted };
  try {
    if (key === 'hide_dock_icon') await desktopInvoke('set_hide_dock_icon', { hide: wanted });
    else await desktopInvoke('set_launch_at_login', { enabled: wanted });
    if (key === 'hide_dock_icon') showToast(wanted ? 'Menu Bar Only enabled (hidden from Dock)' : 'Dock icon restored', 'calm');
    else showToast(wanted ? 'corvantis will launch at login' : 'Launch at login disabled', 'calm');
  } catch (err) {
    state.desktopPrefs = { ...state.desktopPrefs, [key]: before };
    const box = byId(input.id);
    if (box instanceof HTMLInputElement) box.checked = Boolean(before);
    const what = key === 'hide_dock_icon' ? 'Dock mode' : 'launch at login';
    showToast(`Could not update ${what}: ${formatError(err)}`, 'amber');
  }
}

/** @type {ReturnType<typeof setTimeout> | null} */
let copiedTimer = null;

/** @param {Element} target */
async function copyAgentSetup(target) {
  const prompt = target.getAttribute('data-agent-prompt') ?? '';
  if (!prompt) return;
  await copyText(prompt, 'Copied agent onboarding prompt');
  state.agentPromptCopied = true;
  if (state.view === 'settings') renderMain();
  if (copiedTimer) clearTimeout(copiedTimer);
  copiedTimer = setTimeout(() => {
    copiedTimer = null;
    state.agentPromptCopied = false;
    if (state.view === 'settings') renderMainPreserveFocus();
  }, AGENT_COPIED_MS);
}

let installed = false;
export function installSettingsDesktopHandlers() {
  if (installed) return;
  installed = true;
  registerChangeStep(11, (_event, el) => {
    if (!(el instanceof HTMLInputElement || el instanceof HTMLSelectElement)) return false;
    if (el.id === 'setting-hide-dock-icon' && el instanceof HTMLInputElement) void setDesktopPref(el, 'hide_dock_icon');
    else if (el.id === 'setting-launch-at-login' && el instanceof HTMLInputElement) void setDesktopPref(el, 'launch_at_login');
    else if (el.id === 'desktop-relay-site-select') {
      state.desktopRelaySite = el.value;
      renderMain();
    } else return false;
    return true;
  });
  registerActions({
    'copy-agent-setup': (target) => void copyAgentSetup(target),
  });
}
