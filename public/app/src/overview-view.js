// @ts-check
// The overview, the home view: a status hero that says whether the fleet is
// calm and what to do next, the agent-update banner with its bulk update,
// the devices that need a look, the favourites (or the first devices), and
// a strip about local-network discovery.
import { state } from './state.js';
import { hooks } from './hooks.js';
import { api, pathId } from './api.js';
import { html } from './html.js';
import { showToast } from './toast.js';
import { countOf } from './format.js';
import { refreshCore } from './data.js';
import { isDesktopAppRuntime } from './bridge.js';
import { canScanLocalNetwork } from './env.js';
import { findPinnedDevice } from './discovery.js';
import { isPlainObject } from './text.js';
import { isDesktopDurudadazRelay } from './devices.js';
import {
  UNKNOWN_AGENT_VERSION,
  attentionList,
  degradedRelaySites,
  fleetDevices,
  getOutdatedAgents,
  isOffline,
  isOnline,
  latestAgentVersion,
  offlineRelaySites,
  recoveriesInWeek,
  relayItems,
  siteNames,
} from './fleet-summary.js';
import { renderDevicesTable } from './devices-view.js';
import { icon } from './render-helpers.js';
import { hasAction, registerActions } from './clicks.js';
import { registerView, renderMainPreserveFocus } from './router.js';

/** @typedef {import('./state.js').Rec} Rec */
/** @typedef {import('./html.js').Markup} Markup */

/** Rows of the Needs Attention table. */
const ATTENTION_ROWS = 6;
/** Rows of the fleet table. */
const FLEET_ROWS = 8;
/** Wait before the core data are reloaded after a bulk agent update. */
export const BULK_RELOAD_MS = 3500;
/** Outdated agents named in the banner before "+k more". */
const BANNER_NAMES = 3;

/** @param {Rec} d */
function nameOf(d) {
  return String(d.name || d.addr || 'Device');
}

/**
 * The first two names, then " and {k} more".
 * @param {string[]} names
 */
function firstTwo(names) {
  const head = names.slice(0, 2).join(', ');
  return names.length > 2 ? `${head} and ${names.length - 2} more` : head;
}

/**
 * The hero sentence for an attention list.
 * @param {Rec[]} list
 */
export function formatAttentionCopy(list) {
  const names = firstTwo(list.map(nameOf));
  const offline = list.filter(isOffline).length;
  if (offline === list.length) return `${names} ${list.length > 1 ? 'are' : 'is'} currently offline.`;
  if (offline === 0) return `${names} reported elevated load or high memory.`;
  return `${names} went offline or reported elevated load.`;
}

// ---- hero ------------------------------------------------------------------

/**
 * @param {'primary' | 'secondary' | 'ghost' | 'danger'} tone
 * @param {unknown} label
 * @param {Markup} attrs
 */
function button(tone, label, attrs) {
  return html`<button type="button" class="btn btn-${tone}" ${attrs}>${label}</button>`;
}

/** @param {'primary' | 'secondary'} tone */
function addDevice(tone) {
  return hasAction('open-add-modal') ? button(tone, 'Add Device', html`data-action="open-add-modal"`) : '';
}

function sampleFleetButton() {
  return html`<button type="button" class="btn btn-ghost" data-action="enable-demo" title="Adds 4 read-only example devices so you can see how corvantis works first">Explore with Sample Fleet</button>`;
}

function desktopAppLink() {
  return html`<a class="btn btn-secondary" href="/download" target="_blank" rel="noopener">Get Desktop App</a>`;
}

/**
 * "Inspect {name}" opening one device, or "Inspect {n} devices".
 * @param {Rec[]} list
 * @param {'danger' | 'secondary'} tone
 */
function inspectButton(list, tone) {
  return list.length === 1
    ? button(tone, `Inspect ${nameOf(list[0])}`, html`data-open-device="${list[0].id}"`)
    : button(tone, `Inspect ${list.length} devices`, html`data-action="inspect-attention-devices"`);
}

/**
 * @param {{total: number, online: number, fleet: Rec[], canScan: boolean}} facts
 * @returns {{cls: string, headline: string, copy: string, actions: Markup}}
 */
function heroState({ total, fleet, canScan }) {
  const scanAction = hasAction('scan-and-discover');
  if (total === 0) {
    if (canScan) {
      return {
        cls: 'state-empty',
        headline: 'Ready for your first device',
        copy: 'Scan your local network to monitor Apple TVs, routers, and NAS boxes—or enroll a Raspberry Pi or Mac in 60 seconds.',
        actions: html`${scanAction && button('primary', 'Scan my network', html`data-action="scan-and-discover"`)}${hasAction('open-add-modal') && button('secondary', 'Enroll Raspberry Pi / Mac', html`data-action="open-add-modal"`)}${sampleFleetButton()}`,
      };
    }
    return {
      cls: 'state-empty',
      headline: 'Ready for your first device',
      copy: 'Enroll a Raspberry Pi, Mac, or Linux box in 60 seconds with one command—or install the Mac/Windows Desktop App to scan your local network for Apple TVs, routers, and NAS boxes.',
      actions: html`${hasAction('open-add-modal') && button('primary', 'Add your first device', html`data-action="open-add-modal"`)}${desktopAppLink()}${sampleFleetButton()}`,
    };
  }

  const attention = attentionList();
  const offlineSites = offlineRelaySites();
  if (offlineSites.length > 0) {
    const downRelays = relayItems(offlineSites, 'offline');
    const downIds = new Set(downRelays.map((r) => r.id));
    const others = attention.filter((d) => !downIds.has(String(d.id))).length;
    const sites = siteNames(offlineSites);
    let headline = offlineSites.length === 1 ? `${sites[0]} Zorerov Idovi is offline` : `${offlineSites.length} sites lost their Zorerov Idovi`;
    if (others > 0) headline += ` (+${countOf(others, 'device', 'devices')})`;
    const names = downRelays.slice(0, 2).map((r) => r.name).join(', ');
    const copy = `${names} ${downRelays.length > 1 ? 'are' : 'is'} offline — LAN discovery, appliance pings, and Wake-on-LAN for ${sites.join(', ')} are paused until a relay reconnects.`;
    const offerRelay = isDesktopAppRuntime() && !state.desktopRelay.running && hasAction('toggle-desktop-relay');
    const busy = Boolean(state.desktopRelay.busy);
    const enable =
      offerRelay &&
      html`<button type="button" class="btn btn-primary" data-action="toggle-desktop-relay" data-site-id="${offlineSites[0].site_id}"${busy ? html` disabled` : ''}>${busy ? 'Starting Relay…' : 'Enable Zorerov Idovi'}</button>`;
    let inspect;
    if (attention.length === 1) inspect = inspectButton(attention, 'danger');
    else if (attention.length === 0 && downRelays.length > 0) inspect = button('danger', `Inspect ${downRelays[0].name}`, html`data-open-device="${downRelays[0].id}"`);
    else inspect = inspectButton(attention, 'danger');
    return { cls: 'state-attention', headline, copy, actions: html`${enable}${inspect}${!offerRelay && addDevice('secondary')}` };
  }

  const degraded = degradedRelaySites();
  const degradedDown = new Set(relayItems(degraded, 'offline').map((r) => r.id));
  if (attention.length > 0 && attention.every((d) => degradedDown.has(String(d.id)))) {
    const down = relayItems(degraded, 'offline').map((r) => r.name);
    const up = relayItems(degraded, 'active').map((r) => r.name);
    const site = degraded.length === 1 ? siteNames(degraded)[0] : 'those sites';
    return {
      cls: 'state-degraded',
      headline: degraded.length === 1 ? `${siteNames(degraded)[0]} relay redundancy reduced` : `${degraded.length} sites running on backup relay`,
      copy: `${down.join(', ')} ${down.length > 1 ? 'are' : 'is'} offline, while ${up.join(', ')} ${up.length > 1 ? 'continue' : 'continues'} covering ${site}. LAN discovery and appliance checks remain active.`,
      actions: html`${inspectButton(attention, 'secondary')}${addDevice('primary')}`,
    };
  }

  if (attention.length > 0) {
    return {
      cls: 'state-attention',
      headline: attention.length === 1 ? '1 device needs attention' : `${attention.length} devices need attention`,
      copy: formatAttentionCopy(attention),
      actions: html`${inspectButton(attention, 'danger')}${addDevice('secondary')}`,
    };
  }

  let copy;
  if (total === 1) copy = `${fleet[0].name ? String(fleet[0].name) : 'Your managed device'} is online and operating quietly.`;
  else if (total === 2) copy = 'Both managed devices are online and operating quietly.';
  else copy = `All ${total} managed devices are online and operating quietly.`;
  const look =
    canScan && hasAction('scan-and-discover')
      ? button('secondary', 'Scan Network', html`data-action="scan-and-discover"`)
      : button('secondary', 'Discover', html`data-nav-view="discover"`);
  return { cls: 'state-calm', headline: 'Everything is calm', copy, actions: html`${look}${addDevice('primary')}` };
}

/**
 * @param {Rec[]} fleet
 */
function summaryLine(fleet) {
  const online = fleet.filter(isOnline).length;
  const agents = fleet.filter((d) => d.mode === 'agent' && !isDesktopDurudadazRelay(d)).length;
  const appliances = fleet.filter((d) => d.mode === 'agentless').length;
  const recoveries = recoveriesInWeek(state.audit, Date.now());
  // Each separator travels with the item after it, so a wrapped line never starts with one.
  return html`<div class="overview-inline-stats"><span><strong>${online}</strong>/${fleet.length} online</span><span> · ${countOf(agents, 'agent', 'agents')}</span><span> · ${countOf(appliances, 'appliance', 'appliances')}</span>${recoveries > 0 && html`<span> · ${countOf(recoveries, 'recovery (7d)', 'recoveries (7d)')}</span>`}</div>`;
}

/**
 * @param {Rec[]} fleet
 * @param {boolean} canScan
 */
function renderHero(fleet, canScan) {
  const total = fleet.length;
  const hero = heroState({ total, online: fleet.filter(isOnline).length, fleet, canScan });
  return html`<section class="hero-card hero-card-compact ${hero.cls}" data-hero-state="${hero.cls}">
<div class="hero-left"><div class="calm-orb-wrap ${hero.cls}" aria-hidden="true"><span class="calm-orb-ring"></span><span class="calm-orb-core"></span></div><div class="hero-text"><h1 class="hero-headline">${hero.headline}</h1><p class="hero-copy">${hero.copy}</p>${total > 0 && summaryLine(fleet)}</div></div>
<div class="hero-actions">${hero.actions}</div>
</section>`;
}

// ---- agent updates -----------------------------------------------------------

/** @param {Rec} d */
function versionOf(d) {
  return typeof d.agent_version === 'string' && d.agent_version.trim() ? d.agent_version.trim() : UNKNOWN_AGENT_VERSION;
}

export function renderOverviewAgentUpdatesBanner() {
  const outdated = getOutdatedAgents();
  if (outdated.length === 0) return '';
  const latest = latestAgentVersion();
  const offline = outdated.filter(isOffline).length;
  const online = outdated.length - offline;
  let title;
  let copy;
  if (outdated.length === 1) {
    const d = outdated[0];
    title = `Agent update available (v${latest})`;
    copy = `${nameOf(d)} is running v${versionOf(d)}.${isOffline(d) ? ' Currently offline — will update once online.' : ' Update in one click for live interactive terminal & latest fixes.'}`;
  } else {
    title = `${outdated.length} agent updates available (v${latest})`;
    const names = outdated.slice(0, BANNER_NAMES).map(nameOf).join(', ');
    const more = outdated.length > BANNER_NAMES ? ` +${outdated.length - BANNER_NAMES} more` : '';
    copy = `${names}${more}${offline > 0 ? ` (${offline} offline)` : ''}. Update all online agents together in one click.`;
  }
  const bulk = state.bulkUpdatingAgents;
  let label;
  if (bulk) label = `Updating ${bulk.done} of ${bulk.total}…`;
  else if (outdated.length === 1) label = 'Update Agent';
  else label = `Update All Online (${online})`;
  const disabled = Boolean(bulk) || online === 0;
  return html`<section class="agent-updates-banner" aria-label="Agent Updates Available"><div class="callout-left"><span class="device-icon-box device-icon-box-sm" aria-hidden="true">${icon('refresh')}</span><div><strong>${title}</strong><div>${copy}</div></div></div><button type="button" class="btn btn-primary btn-sm" data-action="update-all-agents"${disabled ? html` disabled` : ''}>${label}</button></section>`;
}

/** Updates every outdated agent that is online, one request at a time. */
export async function runBulkAgentUpdate() {
  if (state.bulkUpdatingAgents) return;
  const targets = getOutdatedAgents().filter((d) => !isOffline(d));
  if (targets.length === 0) {
    showToast('No online agents need an update right now', 'amber');
    return;
  }
  const latest = latestAgentVersion();
  const progress = { total: targets.length, done: 0, failed: 0 };
  state.bulkUpdatingAgents = progress;
  renderMainPreserveFocus();
  for (const d of targets) {
    try {
      const reply = await api(`/api/devices/${pathId(d.id)}/action`, { method: 'POST', body: { action: 'update_agent' } });
      if (!(isPlainObject(reply) && reply.ok === true)) progress.failed += 1;
    } catch {
      progress.failed += 1;
    }
    progress.done += 1;
    if (state.view === 'overview') renderMainPreserveFocus();
  }
  state.bulkUpdatingAgents = null;
  if (progress.failed === 0) {
    showToast(
      targets.length === 1 ? `Updated ${nameOf(targets[0])} to v${latest} — reconnecting…` : `Updated ${targets.length} agents to v${latest} — reconnecting…`,
      'calm',
    );
  } else {
    showToast(`Updated ${progress.total - progress.failed} of ${progress.total} agents (${progress.failed} failed)`, 'amber');
  }
  renderMainPreserveFocus();
  setTimeout(() => {
    refreshCore().catch((err) => console.error('core refresh failed', err));
  }, BULK_RELOAD_MS);
}

// ---- sections --------------------------------------------------------------

/** @param {Rec[]} attention */
function renderAttentionSection(attention) {
  if (attention.length === 0) return '';
  return html`<section class="overview-section" aria-label="Needs Attention"><div class="section-header"><h2 class="section-title">Needs Attention</h2><button type="button" class="btn btn-ghost btn-sm" data-action="inspect-attention-devices">View all →</button></div>${renderDevicesTable(attention.slice(0, ATTENTION_ROWS))}</section>`;
}

export function renderOverviewFleetSection() {
  const fleet = fleetDevices();
  const favourites = fleet.filter((d) => d.is_favorite);
  const title = favourites.length > 0 ? 'Pinned Favorites' : 'Your Fleet';
  const list = (favourites.length > 0 ? favourites : fleet).slice(0, FLEET_ROWS);
  return html`<section class="overview-section" aria-label="${title}"><div class="section-header"><h2 class="section-title">${title}</h2><button type="button" class="btn btn-ghost btn-sm" data-nav-view="devices">All devices (${fleet.length}) →</button></div>${renderDevicesTable(list)}</section>`;
}

/** Kinds of discovered device named in the strip's hint, in their order. */
const HINT_TYPES = [
  { label: 'Apple TV', types: ['apple-tv'] },
  { label: 'routers', types: ['router'] },
  { label: 'NAS', types: ['nas'] },
  { label: 'Linux hosts', types: ['raspberry-pi', 'linux-host'] },
];

/** @param {boolean} canScan */
function renderDiscoveryStrip(canScan) {
  const desktop = isDesktopAppRuntime();
  const offlineSites = desktop ? [] : offlineRelaySites();
  const degraded = desktop || offlineSites.length > 0 ? [] : degradedRelaySites();
  const visible = state.discovered.filter((r) => !hooks.isDiscHidden(r));
  const unpinned = visible.filter((r) => !findPinnedDevice(r));
  if (offlineSites.length === 0 && degraded.length === 0 && unpinned.length === 0 && canScan) return '';

  let tone = '';
  /** @type {Markup} */
  let text;
  if (offlineSites.length > 0) {
    tone = ' is-danger';
    text = html`<strong>Zorerov Idovi offline (${siteNames(offlineSites).join(', ')})</strong> · LAN discovery &amp; pings paused until a relay reconnects.`;
  } else if (degraded.length > 0) {
    tone = ' is-amber';
    const up = relayItems(degraded, 'active').map((r) => r.name).join(', ');
    text = html`<strong>Backup relay active (${siteNames(degraded)[0]})</strong> · ${up} covering.`;
  } else if (unpinned.length > 0) {
    const kinds = HINT_TYPES.filter((h) => visible.some((r) => h.types.includes(String(r.device_type ?? '')))).map((h) => h.label);
    const hint = kinds.length ? ` (${kinds.join(', ')})` : '';
    text = html`<strong>${countOf(unpinned.length, 'device', 'devices')}</strong> found on your network${hint} ready to review in Discover.`;
  } else {
    text = html`<strong>Local Network Discovery</strong> · Install the Desktop App or enable Zorerov Idovi on a Pi to scan your LAN.`;
  }
  let action;
  if (offlineSites.length > 0) {
    const first = relayItems(offlineSites, 'offline')[0];
    action = first ? button('danger', 'Inspect Relay', html`data-open-device="${first.id}"`) : '';
  } else if (unpinned.length > 0) {
    action = html`<button type="button" class="btn btn-secondary btn-sm" data-nav-view="discover">Review in Discover →</button>`;
  } else {
    action = html`<a class="btn btn-secondary btn-sm" href="/download" target="_blank" rel="noopener">Get Desktop App</a>`;
  }
  return html`<section class="callout-banner callout-banner-slim discovery-strip${tone}" aria-label="Local network discovery"><div class="callout-left"><span class="discovery-strip-icon" aria-hidden="true">${icon('radar')}</span><span>${text}</span></div>${action}</section>`;
}

/** The overview's markup. */
export function renderOverviewView() {
  const fleet = fleetDevices();
  const canScan = canScanLocalNetwork();
  const attention = fleet.length > 0 ? attentionList() : [];
  return html`<div class="page-container" data-view="overview">
${renderHero(fleet, canScan)}
${renderOverviewAgentUpdatesBanner()}
${renderAttentionSection(attention)}
${fleet.length > 0 && renderOverviewFleetSection()}
${renderDiscoveryStrip(canScan)}
</div>`;
}

let installed = false;

/** Registers the view and its actions once. */
export function installOverviewView() {
  if (installed) return;
  installed = true;
  registerView('overview', renderOverviewView);
  registerActions({
    'update-all-agents': () => void runBulkAgentUpdate(),
    'inspect-attention-devices': () => {
      state.attentionCollapsed = false;
      hooks.navigate('devices', { siteFilter: 'attention' });
    },
  });
}
