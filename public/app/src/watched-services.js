// @ts-check
// A device's monitoring rules (`watchdog_rules`): the rules card of the
// detail's settings tab, the change handling every rule switch of the detail
// view shares (the snapshot switch included), and the picker of the services
// the agent restarts when they stop, with the saving of that list.
import { state } from './state.js';
import { api, pathId } from './api.js';
import { normalizeDevice, replaceDevice, rulesOf } from './devices.js';
import { formatError, isPlainObject } from './text.js';
import { showToast } from './toast.js';
import { html } from './html.js';
import { byId } from './dom.js';
import { icon, switchControl } from './render-helpers.js';
import { renderMain, renderMainFocusing, renderMainPreserveFocus } from './router.js';
import { CLICK_STEPS, registerClickStep } from './clicks.js';
import { KEY_STEPS, isPlainEscape, registerChangeStep, registerKeyStep, registerSubmitStep } from './delegation.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */

const MAX_ENTRY_CHARS = 64;
const MAX_ENTRIES = 12;

/**
 * Cleans a watched-service list: allowed characters only, at most 64 per
 * entry, no empties or duplicates, at most 12 entries.
 * @param {unknown[]} list
 * @returns {string[]}
 */
export function cleanWatchedServices(list) {
  /** @type {string[]} */
  const out = [];
  for (const raw of Array.isArray(list) ? list : []) {
    const entry = String(raw ?? '').trim().replace(/[^A-Za-z0-9._@:-]/g, '').slice(0, MAX_ENTRY_CHARS);
    if (!entry || out.includes(entry)) continue;
    out.push(entry);
    if (out.length === MAX_ENTRIES) break;
  }
  return out;
}

/**
 * @param {import('./state.js').Rec} device
 * @param {unknown[]} list
 * @param {string} [toastText]
 */
export async function saveWatchedServices(device, list, toastText) {
  const entries = cleanWatchedServices(list);
  const rules = isPlainObject(device.watchdog_rules) ? device.watchdog_rules : {};
  try {
    const reply = await api(`/api/devices/${pathId(device.id)}`, {
      method: 'PATCH',
      body: { watchdog_rules: { ...rules, watch_process: entries.join(',') } },
    });
    const updated = normalizeDevice(isPlainObject(reply) && isPlainObject(reply.device) ? reply.device : reply);
    if (updated && String(updated.id) === String(device.id)) replaceDevice(updated);
    renderMainPreserveFocus();
    if (toastText) showToast(toastText, 'calm', { key: `watch-${device.id}` });
  } catch (err) {
    showToast(`Could not update watched services: ${formatError(err)}`, 'danger');
  }
}

// ---------------------------------------------------------------------------
// Reading the rules.

/** Memory threshold shown when none is stored (or 0), in percent. */
export const DEFAULT_RAM_THRESHOLD_PCT = 92;
/** Seconds between heartbeat pings when none is stored (or 0). */
export const DEFAULT_PING_INTERVAL_SEC = 300;
/** The heartbeat intervals offered, in seconds. */
export const PING_INTERVALS = Object.freeze([
  { sec: 60, label: 'Every 1 min' },
  { sec: 300, label: 'Every 5 min' },
  { sec: 900, label: 'Every 15 min' },
  { sec: 1800, label: 'Every 30 min' },
]);
/** Wait before the focus moves into or out of the custom-service form, in ms. */
const CUSTOM_FOCUS_DELAY_MS = 20;

/**
 * A boolean rule counts as on unless it is exactly false.
 * @param {Rec} rules
 * @param {string} key
 */
export function ruleOn(rules, key) {
  return rules[key] !== false;
}

/** @param {unknown} value @param {number} fallback */
function positiveOr(value, fallback) {
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

/** @param {Rec} rules */
export function ramThresholdPct(rules) {
  return positiveOr(rules.ram_threshold_pct, DEFAULT_RAM_THRESHOLD_PCT);
}

/** @param {Rec} rules */
export function pingIntervalSec(rules) {
  return positiveOr(rules.ping_interval_sec, DEFAULT_PING_INTERVAL_SEC);
}

/**
 * The watched list, the detected list and the chips of a device.
 * @param {Rec} device
 */
export function watchedServicesOf(device) {
  const raw = rulesOf(device).watch_process;
  const watched = String(typeof raw === 'string' ? raw : '')
    .split(',')
    .map((x) => x.trim())
    .filter(Boolean);
  const reported = isPlainObject(device.telemetry_detail) ? device.telemetry_detail.watchable_services : undefined;
  const detected = Array.isArray(reported) ? reported.map((x) => String(x ?? '').trim()).filter(Boolean) : [];
  /** @type {string[]} */
  const chips = [];
  for (const name of [...detected, ...watched]) if (!chips.includes(name)) chips.push(name);
  const allSelected = chips.length > 0 && chips.every((c) => watched.includes(c));
  return { watched, detected, chips, allSelected };
}

// ---------------------------------------------------------------------------
// Markup.

/** @param {Rec} device */
function isSample(device) {
  return device.is_demo === true;
}

/**
 * One rule row: title and description on the left, the control on the right.
 * @param {unknown} title
 * @param {unknown} desc
 * @param {Markup} control
 */
function ruleRow(title, desc, control) {
  return html`<div class="rule-row"><div class="rule-copy"><div class="rule-title">${title}</div><div class="rule-desc">${desc}</div></div><div class="rule-control">${control}</div></div>`;
}

/**
 * A rule switch carrying `data-watchdog-key`.
 * @param {Rec} device
 * @param {string} key
 * @param {string} label
 */
export function ruleSwitch(device, key, label) {
  return switchControl({ checked: ruleOn(rulesOf(device), key), label, disabled: isSample(device), attrs: html`data-watchdog-key="${key}"` });
}

/** @param {Rec} device */
function intervalSelect(device) {
  const rules = rulesOf(device);
  const current = pingIntervalSec(rules);
  const options = PING_INTERVALS.map((o) => html`<option value="${o.sec}"${o.sec === current ? html` selected` : ''}>${o.label}</option>`);
  const off = !ruleOn(rules, 'monitor_enabled') || isSample(device);
  return html`<select class="select rule-select" data-watchdog-select="ping_interval_sec" aria-label="Heartbeat check frequency"${off ? html` disabled` : ''}>${options}</select>`;
}

/** @param {Rec} device */
function watchedServicesBlock(device) {
  const { watched, detected, chips, allSelected } = watchedServicesOf(device);
  const open = state.customWatchServiceOpen === true;
  const bulk = [
    chips.length >= 2 && !allSelected ? html`<button type="button" class="btn btn-ghost btn-xs" data-action="watch-select-all">Select all</button>` : '',
    watched.length ? html`<button type="button" class="btn btn-ghost btn-xs" data-action="watch-clear-all">Clear</button>` : '',
  ];
  const chipButtons = chips.map((name) => {
    const on = watched.includes(name);
    return html`<button type="button" class="service-toggle-chip${on ? ' active' : ''}" role="checkbox" aria-checked="${on ? 'true' : 'false'}" data-toggle-watch-service="${name}">${on ? html`<span class="service-chip-check" aria-hidden="true">${icon('check')}</span>` : ''}<span class="mono">${name}</span></button>`;
  });
  const form = open
    ? html`<form class="watch-custom-inline" id="watchdog-custom-service-form" autocomplete="off"><label class="sr-only" for="watchdog-custom-service">Custom service name</label><input type="text" class="input mono" id="watchdog-custom-service" name="custom_watch_service" maxlength="64" autocomplete="off" autocorrect="off" autocapitalize="off" spellcheck="false" enterkeyhint="done" placeholder="Service name (e.g. homebridge)"><button type="submit" class="btn btn-secondary btn-sm">Add</button></form>`
    : '';
  return html`<div class="rule-row rule-row-stacked"><div class="watch-services-head"><div class="rule-copy"><div class="rule-title">Auto-restart crashed services <span class="pill ${watched.length ? 'pill-online' : 'pill-neutral'}">${watched.length ? `${watched.length} watched` : 'Off'}</span></div><div class="rule-desc">Restarts selected services within 15s if they stop running and logs an Auto-Healed event.</div></div><div class="watch-services-bulk">${bulk}</div></div><div class="watch-services-panel"><div class="watch-services-chips" role="group" aria-label="Services to auto-restart if crashed">${chipButtons}<button type="button" class="service-toggle-chip service-toggle-chip-add" id="watch-custom-toggle" data-action="toggle-custom-watch-service" aria-expanded="${open ? 'true' : 'false'}">+ Custom</button></div>${detected.length ? '' : html`<p class="rule-desc watch-services-hint">Update agent to v1.2.2 to auto-detect running services on ${String(device.name || 'this device')}, or add one manually with + Custom.</p>`}${form}</div></div>`;
}

/**
 * The rules card of the detail's settings tab.
 * @param {Rec} device
 * @returns {Markup}
 */
export function renderRulesCard(device) {
  const rules = rulesOf(device);
  const agent = device.mode === 'agent';
  const threshold = ramThresholdPct(rules);
  const pill = agent
    ? html`<span class="pill pill-online">Active on Agent</span>`
    : ruleOn(rules, 'monitor_enabled')
      ? html`<span class="pill pill-online">Every ${Math.round(pingIntervalSec(rules) / 60)} min</span>`
      : html`<span class="pill pill-neutral">Paused</span>`;
  const rows = agent
    ? [
        device.kiosk_url || isSample(device)
          ? ruleRow('Auto-reload frozen kiosk display', 'Softly refreshes Chromium or signage process if screen heartbeat stalls.', ruleSwitch(device, 'auto_reload_on_freeze', 'Auto-reload frozen kiosk display'))
          : '',
        ruleRow(`Alert on high memory (>${threshold}% RAM)`, `Sends an email, webhook, or desktop notification if RAM stays above ${threshold}% for 3+ minutes.`, ruleSwitch(device, 'auto_reboot_on_oom', `Alert on high memory (>${threshold}% RAM)`)),
        ruleRow('Notify when unreachable for >45 seconds', 'Sends an email, webhook, or desktop notification on offline transitions (and when back online).', ruleSwitch(device, 'alert_on_offline', 'Notify when unreachable for >45 seconds')),
        isSample(device) ? '' : watchedServicesBlock(device),
      ]
    : [
        ruleRow('Automatic heartbeat checks', 'Periodically pings this device on your local network to track latency, uptime, and reachability.', ruleSwitch(device, 'monitor_enabled', 'Automatic heartbeat checks')),
        ruleRow('Check frequency', 'How often corvantis checks if this device is still reachable.', intervalSelect(device)),
        ruleRow('Alert when unreachable', 'Sends an email, webhook, or desktop notification after 2 consecutive missed checks, plus a Back Online notice when it recovers. Automatically paused if your Zorerov Idovi is offline.', ruleSwitch(device, 'alert_on_offline', 'Alert when unreachable')),
      ];
  return html`<section class="card settings-card device-rules-card"><div class="section-header"><div><h2 class="section-title">${agent ? 'Monitoring & Auto-Heal' : 'Reachability Monitoring & Alerts'}</h2><p class="section-sub">${agent ? 'Alerts and optional local recovery rules tailored to this device.' : 'Automatic LAN heartbeat pings via your Zorerov Idovi, feeding uptime charts and offline/recovery alerts.'}</p></div>${pill}</div><div class="rules-list">${rows}</div></section>`;
}

// ---------------------------------------------------------------------------
// Changes.

function selectedDevice() {
  return state.devices.find((d) => String(d.id) === String(state.selectedDeviceId));
}

/** @param {Rec} device */
function nameOf(device) {
  return String(device.name || device.addr || 'this device');
}

/**
 * @param {Rec} device
 * @param {Rec} rules
 */
function patchRules(device, rules) {
  return api(`/api/devices/${pathId(device.id)}`, { method: 'PATCH', body: { watchdog_rules: rules } });
}

/**
 * The toast of a rule switch turned on or off.
 * @param {string} key
 * @param {boolean} on
 */
export function ruleToastText(key, on) {
  if (key === 'screen_peek_enabled') return on ? 'Quillview turned on' : 'Quillview turned off and snapshot cleared';
  if (key === 'monitor_enabled') return on ? 'Automatic heartbeat checks enabled' : 'Automatic heartbeat checks paused';
  return 'Monitoring rule updated';
}

/**
 * A rule switch changed: stores the whole rules object with the new value.
 * @param {HTMLInputElement} input
 */
async function onRuleSwitch(input) {
  const named = input.getAttribute('data-device-id');
  const device = named ? state.devices.find((d) => String(d.id) === named) : selectedDevice();
  const key = input.getAttribute('data-watchdog-key') ?? '';
  if (!device || !key) return;
  const on = input.checked;
  const rules = { ...rulesOf(device), [key]: on };
  try {
    const reply = await patchRules(device, rules);
    const updated = isPlainObject(reply) && isPlainObject(reply.device) ? normalizeDevice(reply.device) : null;
    if (updated) replaceDevice(updated);
    else {
      /** @type {Rec} */
      const next = { ...device, watchdog_rules: rules };
      if (key === 'screen_peek_enabled' && !on) {
        next.last_peek_b64 = '';
        next.last_peek_at = null;
      }
      replaceDevice(next);
    }
    showToast(ruleToastText(key, on), 'calm');
    if (state.view === 'device-detail') renderMainFocusing(`input[data-watchdog-key="${CSS.escape(key)}"]`, input);
  } catch (err) {
    showToast(`Could not update rule: ${formatError(err)}`, 'danger');
  }
}

/**
 * A numeric rule changed through its select.
 * @param {HTMLSelectElement} select
 */
async function onRuleSelect(select) {
  const device = selectedDevice();
  const key = select.getAttribute('data-watchdog-select') ?? '';
  if (!device || !key) return;
  const n = Number(select.value);
  const value = select.value !== '' && Number.isFinite(n) ? n : select.value;
  const rules = { ...rulesOf(device), [key]: value };
  try {
    await patchRules(device, rules);
    const fresh = state.devices.find((d) => String(d.id) === String(device.id)) ?? device;
    replaceDevice({ ...fresh, watchdog_rules: { ...rulesOf(fresh), [key]: value } });
    showToast(`Heartbeat frequency set to every ${Math.round(Number(value) / 60)} min`, 'calm');
    renderMainPreserveFocus();
  } catch (err) {
    showToast(`Could not update frequency: ${formatError(err)}`, 'danger');
  }
}

/**
 * Closes the custom-service form (the input gives up the focus) and redraws.
 */
function closeCustomForm() {
  state.customWatchServiceOpen = false;
  const input = byId('watchdog-custom-service');
  if (input) input.blur();
  renderMain();
}

/**
 * @param {Element | null} target
 * @returns {boolean}
 */
function watchedServicesClickStep(target) {
  if (!target) return false;
  const service = target.getAttribute('data-toggle-watch-service');
  const action = target.getAttribute('data-action');
  if (service === null && action !== 'watch-select-all' && action !== 'watch-clear-all' && action !== 'toggle-custom-watch-service') return false;
  if (action === 'toggle-custom-watch-service') {
    state.customWatchServiceOpen = state.customWatchServiceOpen !== true;
    renderMain();
    if (state.customWatchServiceOpen) setTimeout(() => byId('watchdog-custom-service')?.focus(), CUSTOM_FOCUS_DELAY_MS);
    return true;
  }
  const device = selectedDevice();
  if (!device) return true;
  const name = nameOf(device);
  const { watched, detected } = watchedServicesOf(device);
  if (service !== null) {
    const on = watched.includes(service);
    const list = on ? watched.filter((w) => w !== service) : [...watched, service];
    void saveWatchedServices(device, list, on ? `Stopped watching ${service} on ${name}` : `Auto-restart watching ${service} on ${name}`);
  } else if (action === 'watch-select-all') {
    const list = cleanWatchedServices([...detected, ...watched]);
    void saveWatchedServices(device, list, `Auto-restart watching ${list.length} services on ${name}`);
  } else {
    void saveWatchedServices(device, [], `Turned off service auto-restart on ${name}`);
  }
  return true;
}

/** @param {HTMLFormElement} form */
function submitCustomService(form) {
  const input = form.querySelector('#watchdog-custom-service');
  if (!(input instanceof HTMLInputElement)) return;
  const [service] = cleanWatchedServices([input.value]);
  if (!service) {
    input.focus();
    return;
  }
  const device = selectedDevice();
  closeCustomForm();
  if (!device) return;
  const { watched } = watchedServicesOf(device);
  void saveWatchedServices(device, [...watched, service], `Auto-restart watching ${service} on ${nameOf(device)}`);
}

let installed = false;

/** Registers the rule switches, the watched-service choices and the custom form once. */
export function installWatchedServices() {
  if (installed) return;
  installed = true;
  registerChangeStep(40, (_event, el) => {
    if (el instanceof HTMLInputElement && el.hasAttribute('data-watchdog-key')) void onRuleSwitch(el);
    else if (el instanceof HTMLSelectElement && el.hasAttribute('data-watchdog-select')) void onRuleSelect(el);
    else return false;
    return true;
  });
  registerClickStep(CLICK_STEPS.watchedServices, (_event, target) => watchedServicesClickStep(target));
  registerSubmitStep(13, (_event, form) => {
    if (form.id !== 'watchdog-custom-service-form') return false;
    submitCustomService(form);
    return true;
  });
  registerKeyStep(KEY_STEPS.customServiceEscape, (event, el) => {
    if (!el || el.id !== 'watchdog-custom-service' || !isPlainEscape(event)) return false;
    event.preventDefault();
    closeCustomForm();
    setTimeout(() => byId('watch-custom-toggle')?.focus(), CUSTOM_FOCUS_DELAY_MS);
    return true;
  });
}
