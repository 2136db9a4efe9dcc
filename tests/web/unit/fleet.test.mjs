// The fleet views' counting and wording rules, the activity filters, and
// the device metrics cache and one-shot command entries.
import { afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { state } from '../../../public/app/src/state.js';
import {
  attentionList,
  degradedRelaySites,
  getOutdatedAgents,
  offlineRelaySites,
  recoveriesInWeek,
} from '../../../public/app/src/fleet-summary.js';
import { formatAttentionCopy } from '../../../public/app/src/overview-view.js';
import { matchesDeviceFilters } from '../../../public/app/src/devices-view.js';
import { filterAudit } from '../../../public/app/src/activity-view.js';
import { commandEntry, fetchDeviceMetrics } from '../../../public/app/src/device-ops.js';

const NOW = Date.parse('2026-12-21T12:00:00Z');
const HOUR = 3600 * 1000;

/** Puts a world into the page state, with empty lists for what is not given. */
function world({ devices = [], relays = [], siteRelays = [], sites = [], status = null } = {}) {
  Object.assign(state, { devices, relays, siteRelays, sites, status, audit: [], metricsByDevice: {} });
}

const relay = (id, site, status, extra = {}) => ({ id, name: id, mode: 'agent', is_site_relay: true, site_id: site, status, ...extra });
const agent = (id, extra = {}) => ({ id, name: id, mode: 'agent', status: 'online', ...extra });

afterEach(() => world());

describe('relay sites and the attention list', () => {
  test('a site whose only relay is down is offline; one with a relay left is degraded and its down relay ranks last', () => {
    world({
      devices: [relay('cabin', 'cabin', 'offline'), relay('loft-a', 'loft', 'online'), relay('loft-b', 'loft', 'offline'), agent('nas', { status: 'warning' })],
      relays: [{ id: 'loft-a', site_id: 'loft' }],
    });
    assert.deepEqual(offlineRelaySites().map((e) => e.site_id), ['cabin']);
    assert.deepEqual(degradedRelaySites().map((e) => e.site_id), ['loft']);
    assert.deepEqual(attentionList().map((d) => d.id), ['cabin', 'nas', 'loft-b']);
  });

  test('a site kept only by desktop companions outside the fleet, or with no configured relay, is no outage', () => {
    const desktop = { is_desktop_relay: true, watchdog_rules: { fleet_monitored: false } };
    world({
      devices: [relay('desk', 'shop', 'offline', desktop)],
      siteRelays: [
        { site_id: 'shop', status: 'offline', configured: [{ id: 'desk', name: 'desk' }], active: [], offline: [{ id: 'desk', name: 'desk' }] },
        { site_id: 'empty', status: 'offline', configured: [], active: [], offline: [] },
        { site_id: 'lab', status: 'offline', configured: [{ id: 'x', name: 'x', is_desktop_relay: true, fleet_monitored: true }], active: [], offline: [{ id: 'x', name: 'x' }] },
      ],
    });
    assert.deepEqual(offlineRelaySites().map((e) => e.site_id), ['lab'], 'a watched desktop relay still counts');
  });
});

describe('formatAttentionCopy', () => {
  const cases = [
    [[{ name: 'A', status: 'offline' }, { name: 'B', status: 'offline' }, { name: 'C', status: 'offline' }], 'A, B and 1 more are currently offline.'],
    [[{ name: 'Pi', status: 'offline' }], 'Pi is currently offline.'],
    [[{ name: 'A', status: 'offline' }, { name: 'B', status: 'attention' }], 'A, B went offline or reported elevated load.'],
    [[{ name: 'NAS', status: 'warning' }], 'NAS reported elevated load or high memory.'],
  ];
  for (const [list, want] of cases) test(want, () => assert.equal(formatAttentionCopy(list), want));
});

describe('getOutdatedAgents', () => {
  test('every version text other than the latest counts, newer ones too; samples, companions and appliances never', () => {
    world({
      status: { latest_agent_version: '1.2.8' },
      devices: [
        agent('old', { agent_version: '1.1.0' }),
        agent('newer', { agent_version: '1.3.0' }),
        agent('current', { agent_version: '1.2.8' }),
        agent('unknown'),
        agent('sample', { agent_version: '0.1', is_demo: true }),
        agent('companion', { agent_version: '0.1.15', is_desktop_relay: true }),
        { id: 'plug', mode: 'agentless', agent_version: '' },
      ],
    });
    assert.deepEqual(getOutdatedAgents().map((d) => d.id), ['old', 'newer', 'unknown']);
    state.status = null;
    assert.deepEqual(getOutdatedAgents().map((d) => d.id), ['old', 'newer', 'unknown'], '1.2.8 is the latest when the server names none');
  });
});

describe('recoveriesInWeek', () => {
  test('counts heal, reload, reboot, wol and recover actions of the last seven days', () => {
    const at = (hoursAgo, action) => ({ ts: new Date(NOW - hoursAgo * HOUR).toISOString(), action });
    const audit = [at(1, 'service_heal'), at(2, 'RELOAD'), at(3, 'recover_session'), at(4, 'ping'), at(24 * 8, 'reboot'), { ts: 'never', action: 'wol' }];
    assert.equal(recoveriesInWeek(audit, NOW), 3);
  });
});

describe('matchesDeviceFilters', () => {
  const nas = { name: 'Basement NAS', addr: '192.168.50.10', mac: '00:11:32:aa:bb:cc', vendor: null, os: undefined, role: '', services: ['smb'], mode: 'agent' };
  const cases = [
    ['', 'all', true],
    ['  basement ', 'all', true],
    ['aa:bb', 'all', true],
    ['SMB', 'all', true],
    ['null', 'all', false],
    ['undefined', 'all', false],
    ['', 'agentless', false],
    ['nas', 'agent', true],
  ];
  for (const [search, mode, want] of cases) {
    test(`search ${JSON.stringify(search)} in mode ${mode}: ${want}`, () => assert.equal(matchesDeviceFilters(nas, { mode, search }), want));
  }
});

describe('filterAudit', () => {
  const entries = [
    { action: 'simulate_freeze', severity: 'info', detail: 'Watchdog recovered' },
    { action: 'recover_session', severity: 'info' },
    { action: 'offline', severity: 'info', device_name: 'Cabin Relay' },
    { action: 'disk_warning', severity: 'WARN', detail: 'Volume 1 is full' },
    { action: 'agent_enroll', severity: 'info', result: 'ok' },
    { action: 'exec', detail: 'Ran uptime', result: 'ok' },
  ];
  const ids = (list) => list.map((e) => e.action);
  const cases = [
    ['all', '', ['simulate_freeze', 'recover_session', 'offline', 'disk_warning', 'agent_enroll', 'exec']],
    ['recovery', '', ['simulate_freeze']],
    ['actions', '', ['exec']],
    ['discovery', '', ['agent_enroll']],
    ['alerts', '', ['offline', 'disk_warning']],
    ['all', 'cabin', ['offline']],
    ['all', ' OK ', ['agent_enroll', 'exec']],
    ['alerts', 'volume', ['disk_warning']],
    ['all', 'null', []],
    ['nonsense', '', ['simulate_freeze', 'recover_session', 'offline', 'disk_warning', 'agent_enroll', 'exec']],
  ];
  for (const [filter, query, want] of cases) {
    test(`${filter} ${JSON.stringify(query)}`, () => assert.deepEqual(ids(filterAudit(entries, filter, query)), want));
  }
});

describe('device metrics and one-shot commands', () => {
  const realFetch = globalThis.fetch;
  afterEach(() => {
    globalThis.fetch = realFetch;
  });

  /** A fetch that answers every request with `reply` (or fails), recording the paths. */
  function stub(reply) {
    const paths = [];
    globalThis.fetch = async (path) => {
      paths.push(path);
      if (reply instanceof Error) throw reply;
      return new Response(JSON.stringify(reply), { status: 200 });
    };
    return paths;
  }

  test('an unknown range asks for 24h and caches under it; a fresh entry is reused unless forced', async () => {
    world();
    const paths = stub({ points: [1] });
    assert.deepEqual(await fetchDeviceMetrics('dev 1', '2h'), { points: [1] });
    assert.deepEqual(paths, ['/api/devices/dev%201/metrics?range=24h']);
    assert.equal(state.metricsByDevice['dev 1:24h'].loading, false);
    assert.deepEqual(await fetchDeviceMetrics('dev 1', '24h'), { points: [1] });
    assert.equal(paths.length, 1, 'within 15 s the cache answers');
    await fetchDeviceMetrics('dev 1', '24h', true);
    assert.equal(paths.length, 2, 'force always asks');
    assert.equal(await fetchDeviceMetrics('', '24h'), null);
  });

  test('a failed fetch gives null and keeps the cached reply', async () => {
    world();
    state.metricsByDevice['d:7d'] = { fetchedAt: 0, loading: false, data: { points: ['old'] } };
    stub(new Error('offline'));
    assert.equal(await fetchDeviceMetrics('d', '7d'), null);
    assert.deepEqual(state.metricsByDevice['d:7d'], { fetchedAt: 0, loading: false, data: { points: ['old'] } });
  });

  const entries = [
    [{ ok: false, error: 'denied' }, { stdout: '', stderr: 'denied', exit_code: 1 }],
    [{ ok: true, exit_code: 0 }, { stdout: '', stderr: '', exit_code: 0 }],
    [{ ok: true, output: 'hi', detail: 'ran' }, { stdout: 'hi', stderr: 'ran', exit_code: 0 }],
    [{ ok: true, stdout: 'a', stderr: '', detail: 'ran' }, { stdout: 'a', stderr: '', exit_code: 0 }],
    [{ ok: false, exit_code: 127, stderr: 'not found' }, { stdout: '', stderr: 'not found', exit_code: 127 }],
    ['not an object', { stdout: '', stderr: '', exit_code: 0 }],
  ];
  for (const [reply, want] of entries) {
    test(`command entry of ${JSON.stringify(reply)}`, () => assert.deepEqual(commandEntry('ls', reply), { cmd: 'ls', ...want }));
  }
});
