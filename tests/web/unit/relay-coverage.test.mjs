import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { getOfflineRelayIdSet, getRelaySiteMap, getSiteRelaySummary } from '../../../public/app/src/relay-coverage.js';
import { createState } from '../../../public/app/src/state.js';

const freshState = () => createState({ rootAttr: () => null, get: () => null, nav: undefined });
const agentRelay = (id, site, status) => ({ id, name: id, mode: 'agent', is_site_relay: true, site_id: site, status });

describe('getSiteRelaySummary', () => {
  test('the server summary wins when it is not empty', () => {
    const s = freshState();
    s.siteRelays = [{ site_id: 'x', status: 'active', configured: [], active: [], offline: [] }];
    s.devices = [agentRelay('a', 'home', 'online')];
    assert.equal(getSiteRelaySummary(s), s.siteRelays);
  });
  test('built from relay devices and online relays, by site in order of first appearance', () => {
    const s = freshState();
    s.devices = [
      agentRelay('a', 'home', 'online'),
      agentRelay('b', '', 'online'),
      agentRelay('c', 'lab', 'offline'),
      { ...agentRelay('demo', 'lab', 'online'), is_demo: true },
      { ...agentRelay('x', 'lab', 'online'), mode: 'ping' },
      agentRelay('d', 'office', 'online'),
    ];
    s.relays = [{ id: 'a', site_id: 'home' }, { id: 'e', name: 'E', site_id: 'lab', addr: '10.0.0.9' }];
    const sites = getSiteRelaySummary(s);
    assert.deepEqual(sites.map((x) => [x.site_id, x.status]), [['home', 'degraded'], ['lab', 'degraded'], ['office', 'offline']]);
    const lab = sites[1];
    assert.deepEqual(lab.active.map((i) => i.id), ['e']);
    assert.deepEqual(lab.offline.map((i) => i.id), ['c']);
    assert.deepEqual(lab.active[0], { id: 'e', name: 'E', site_id: 'lab', addr: '10.0.0.9', last_seen: '', status: 'online' });
    assert.deepEqual([...getOfflineRelayIdSet(s)].sort(), ['b', 'c', 'd']);
    assert.equal(getRelaySiteMap(s).get('office').status, 'offline');
  });
  test('with no relay online, an online relay device counts as active; two make a site redundant', () => {
    const s = freshState();
    s.devices = [agentRelay('a', 'home', 'online'), agentRelay('b', 'home', 'healed'), agentRelay('c', 'lab', 'online')];
    const map = getRelaySiteMap(s);
    assert.equal(map.get('home').status, 'degraded', 'healed is healthy only when listed as an active relay');
    assert.equal(map.get('lab').status, 'active');
    s.devices[1].status = 'online';
    assert.equal(getRelaySiteMap(s).get('home').status, 'redundant');
  });
});
