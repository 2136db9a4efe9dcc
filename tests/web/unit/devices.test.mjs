import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  canonicalIconId,
  deviceDisplayIcon,
  deviceModeLabel,
  friendlyTypeLabel,
  isAgentVersionAtLeast,
  isAttentionDevice,
  isDesktopDurudadazRelay,
  isFleetDevice,
  normalizeDevice,
  siteNameById,
  sortAttentionDevices,
  sparkbarClass,
  statusMeta,
} from '../../../public/app/src/devices.js';
import { ICONS } from '../../../public/app/src/icons.js';
import { createState } from '../../../public/app/src/state.js';

const freshState = () => createState({ rootAttr: () => null, get: () => null, nav: undefined });

describe('canonicalIconId', () => {
  const cases = [
    ['pi-hole', 'raspberry-pi'],
    ['switch', 'smart-plug'],
    ['ap', 'router'],
    ['AP', 'router'],
    ['apple-tv', 'apple-tv'],
    ['Sonos One', 'speaker'],
    ['ipcam', 'camera'],
    ['label-printer', 'printer'],
    ['imac', 'desktop'],
    ['smart-tv', 'apple-tv'],
    ['linux-host', 'raspberry-pi'],
    ['file-server', 'nas'],
    ['macbook', 'laptop'],
    ['eero-gateway', 'router'],
    ['serial-device', 'usb'],
    ['', 'network-device'],
    [null, 'network-device'],
    ['toaster', 'network-device'],
  ];
  for (const [type, want] of cases) test(`${JSON.stringify(type)} -> ${want}`, () => assert.equal(canonicalIconId(type), want));
});

describe('device labels and icons', () => {
  test('friendly type labels', () => {
    for (const [t, want] of [['router', 'Router / Gateway'], ['apple-tv', 'Apple TV & Media'], ['network-device', 'Network Appliance'], ['smart-fridge', 'smart fridge'], ['', 'Device'], [null, 'Device']]) {
      assert.equal(friendlyTypeLabel(t), want);
    }
  });
  test('the desktop relay shows a laptop unless its type says more', () => {
    assert.equal(deviceDisplayIcon({ is_desktop_relay: true, device_type: 'router' }), ICONS.laptop);
    assert.equal(deviceDisplayIcon({ role: ' Zaredez Ovivedade Rizuv ', device_type: '' }), ICONS.laptop);
    assert.equal(deviceDisplayIcon({ is_desktop_relay: true, device_type: 'nas' }), ICONS.nas);
    assert.equal(deviceDisplayIcon({ device_type: 'router' }), ICONS.router);
  });
  test('mode labels', () => {
    assert.equal(deviceModeLabel({ is_desktop_relay: 1, mode: 'agent' }), 'Desktop App');
    assert.equal(deviceModeLabel({ mode: 'agent' }), 'Agent');
    assert.equal(deviceModeLabel({ mode: 'ping' }), 'Agentless');
  });
});

describe('normalizeDevice', () => {
  test('lists and rules from JSON text, flags as booleans, token time as text', () => {
    const d = normalizeDevice({
      id: 'd1',
      open_ports: '[22,80]',
      services: 'not json',
      watchdog_rules: '{"fleet_monitored":true}',
      is_favorite: 1,
      is_site_relay: 'false',
      is_demo: 'true',
      extra: 'kept',
    });
    assert.deepEqual(d.open_ports, [22, 80]);
    assert.deepEqual(d.services, []);
    assert.deepEqual(d.watchdog_rules, { fleet_monitored: true });
    assert.equal(d.is_favorite, true);
    assert.equal(d.is_site_relay, false);
    assert.equal(d.is_demo, true);
    assert.equal(d.token_revoked_at, '');
    assert.equal(d.extra, 'kept');
  });
  test('JSON of the wrong shape gives empty values; null gives null', () => {
    const d = normalizeDevice({ open_ports: '{"a":1}', watchdog_rules: '[1]', token_revoked_at: 5 });
    assert.deepEqual(d.open_ports, []);
    assert.deepEqual(d.watchdog_rules, {});
    assert.equal(d.token_revoked_at, '5');
    assert.equal(normalizeDevice(null), null);
  });
});

describe('fleet, attention and status', () => {
  const relay = { id: 'r', is_desktop_relay: true, status: 'offline', watchdog_rules: {} };
  test('a desktop relay counts in the fleet only when monitored', () => {
    assert.equal(isFleetDevice(relay), false);
    assert.equal(isFleetDevice({ ...relay, watchdog_rules: { fleet_monitored: true } }), true);
    assert.equal(isFleetDevice({ ...relay, watchdog_rules: { fleet_monitored: 'true' } }), false);
    assert.equal(isDesktopDurudadazRelay({ role: 'agent' }), false);
  });
  test('attention', () => {
    const none = new Set();
    assert.equal(isAttentionDevice({ id: 'a', status: 'Warning' }, none), true);
    assert.equal(isAttentionDevice({ id: 'a', status: 'online' }, none), false);
    assert.equal(isAttentionDevice({ id: 'a', status: 'online', is_site_relay: true }, new Set(['a'])), true);
    assert.equal(isAttentionDevice(relay, none), false, 'an unmonitored desktop relay never needs attention');
  });
  test('status pills', () => {
    const cases = [
      [{ is_desktop_relay: true, status: 'healed' }, ['pill-online', 'status-dot-online', 'Active']],
      [{ is_desktop_relay: true, status: 'offline' }, ['pill-neutral', 'status-dot-idle', 'Standby']],
      [{ status: 'HEALED' }, ['pill-healed', 'status-dot-amber', 'Auto-Healed']],
      [{ status: 'degraded' }, ['pill-danger', 'status-dot-offline', 'Needs Attention']],
      [{ status: 'online' }, ['pill-online', 'status-dot-online', 'Online']],
      [{}, ['pill-offline', 'status-dot-offline', 'Offline']],
      [{ status: 'rebooting' }, ['pill-offline', 'status-dot-offline', 'Offline']],
    ];
    for (const [d, [pill, dot, label]] of cases) assert.deepEqual(statusMeta(d), { pill, dot, label }, JSON.stringify(d));
  });
  test('sparkbar classes', () => {
    assert.deepEqual([71, 72, 87, 88, 100].map(sparkbarClass), ['', 'warn', 'warn', 'high', 'high']);
  });
});

describe('sortAttentionDevices', () => {
  test('relays of a site without an active relay first, then offline devices, then the rest, then backed-up relays', () => {
    const s = freshState();
    s.devices = [
      { id: 'r1', mode: 'agent', is_site_relay: true, status: 'offline', site_id: 'lab' },
      { id: 'r2', mode: 'agent', is_site_relay: true, status: 'offline', site_id: 'home' },
      { id: 'r3', mode: 'agent', is_site_relay: true, status: 'online', site_id: 'home' },
    ];
    s.relays = [{ id: 'r3', site_id: 'home' }];
    const list = [
      { id: 'w', status: 'warning' },
      { id: 'r2', is_site_relay: true, status: 'offline', site_id: 'home' },
      { id: 'o', status: 'offline' },
      { id: 'r1', is_site_relay: true, status: 'offline', site_id: 'lab' },
      { id: 'w2', status: 'attention' },
    ];
    assert.deepEqual(sortAttentionDevices(list, s).map((d) => d.id), ['r1', 'o', 'w', 'w2', 'r2']);
  });
});

describe('small readers', () => {
  test('siteNameById', () => {
    const sites = [{ id: 's1', name: 'Office' }, { id: 's2', name: 'Lab' }];
    assert.equal(siteNameById('s1', sites), 'Office');
    assert.equal(siteNameById('lab', sites), 'Lab');
    assert.equal(siteNameById('garage', sites), 'garage');
    assert.equal(siteNameById('', sites), 'Home');
    assert.equal(siteNameById(null, sites), 'Home');
  });
  test('isAgentVersionAtLeast', () => {
    const cases = [
      ['v1.2', '1.2.0', true],
      ['V1.10.0', '1.9.9', true],
      ['1.2.3', '1.2.4', false],
      ['', '0.0.0', true],
      ['', '0.0.1', false],
      ['2.x.1', '2.0.1', true],
      ['1.2.3.9', '1.2.3', true],
    ];
    for (const [v, min, want] of cases) assert.equal(isAgentVersionAtLeast(v, min), want, `${v} >= ${min}`);
  });
});
