import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  cleanMac,
  discoverCategory,
  discoverCategoryLabel,
  discoverTransports,
  discoverWebUrl,
  findPinnedDevice,
  formatPlainServices,
  formatTransportLabel,
  resolveDiscoveredDisplay,
  suggestSiteForDiscovered,
} from '../../../public/app/src/discovery.js';

describe('discoverCategory', () => {
  const cases = [
    [{ category: 'nas', device_type: 'router' }, 'nas'],
    [{ category: 'toaster', device_type: 'router' }, 'router'],
    [{ transport: 'bluetooth' }, 'bluetooth'],
    [{ transport: 'serial' }, 'usb'],
    [{ device_type: 'raspberry-pi' }, 'raspberry-pi'],
    [{ services: ['_smb._tcp'] }, 'nas'],
    [{ device_type: 'apple-device' }, 'computer'],
    [{ services: ['AirPlay'] }, 'media'],
    [{ services: ['ipp printer'] }, 'printer'],
    [{ device_type: 'camera' }, 'smart-home'],
    [{ services: ['Home Assistant'] }, 'smart-home'],
    [{ device_type: 'phone' }, 'phone'],
    [{ services: ['ssh'] }, 'linux-host'],
    [{}, 'other'],
    [null, 'other'],
  ];
  for (const [r, want] of cases) test(`${JSON.stringify(r)} -> ${want}`, () => assert.equal(discoverCategory(r), want));
  test('labels', () => {
    assert.equal(discoverCategoryLabel('smart-home'), 'Smart Home');
    assert.equal(discoverCategoryLabel('nope'), 'Other');
  });
});

describe('transports', () => {
  test('normalised, each once, in order; none gives wired', () => {
    assert.deepEqual(discoverTransports({ transports: ['WiFi', 'wired', ' tailscale ', ''], transport: 'serial' }), ['lan', 'tailscale', 'usb']);
    assert.deepEqual(discoverTransports({ transports: [], transport: '' }), ['wired']);
    assert.deepEqual(discoverTransports({ transport: 'arp' }), ['lan']);
  });
  test('labels', () => {
    const cases = [['wifi', 'Local Network'], ['arp', 'Local Network'], ['mdns', 'mDNS'], ['serial', 'USB'], ['relay', 'Zorerov Idovi'], ['zigbee', 'ZIGBEE'], ['', '']];
    for (const [t, want] of cases) assert.equal(formatTransportLabel(t), want, t);
  });
});

describe('formatPlainServices', () => {
  test('an AirPlay record lists AirPlay once and drops the Apple sync port', () => {
    assert.deepEqual(formatPlainServices({ open_ports: [62078, 7000], services: ['_airplay._tcp'] }), ['AirPlay']);
  });
  test('port 5000 is AirPlay on Apple records and a web app elsewhere', () => {
    assert.deepEqual(formatPlainServices({ vendor: 'Apple', open_ports: [5000, 22] }), ['AirPlay', 'SSH']);
    assert.deepEqual(formatPlainServices({ vendor: 'Synology', open_ports: [5000, 80, 443] }), ['Web app', 'Web page']);
  });
  test('unknown ports are skipped, unknown service names kept', () => {
    assert.deepEqual(formatPlainServices({ open_ports: [12345, 62078], services: ['smb', ' custom-thing ', ''] }), ['Apple Durudadaz', 'File sharing', 'custom-thing']);
  });
});

describe('discoverWebUrl', () => {
  const cases = [
    [{ admin_url: 'http://10.0.0.5:9000/ui', addr: '10.0.0.5', open_ports: [80] }, 'http://10.0.0.5:9000/ui'],
    [{ admin_url: 'javascript:alert(1)', addr: '10.0.0.5', open_ports: [8080] }, 'http://10.0.0.5:8080'],
    [{ admin_url: '/relative', addr: 'bt://aa', open_ports: [] }, ''],
    [{ addr: '10.0.0.5', vendor: 'Apple', open_ports: [5000, 80] }, 'http://10.0.0.5'],
    [{ addr: '10.0.0.5', open_ports: [7000, 8080] }, 'http://10.0.0.5:8080'],
    [{ addr: '10.0.0.6', open_ports: [443, 5000] }, 'http://10.0.0.6:5000'],
    [{ addr: '10.0.0.6', open_ports: [8443] }, 'https://10.0.0.6:8443'],
    [{ addr: '10.0.0.6', open_ports: [443] }, 'https://10.0.0.6'],
    [{ addr: '10.0.0.6', open_ports: [22] }, ''],
    [{ addr: 'usb://ttyUSB0', open_ports: [80] }, ''],
    [{ addr: '300.1.1.1', open_ports: [80] }, ''],
  ];
  for (const [r, want] of cases) test(`${JSON.stringify(r)} -> ${want}`, () => assert.equal(discoverWebUrl(r), want));
});

describe('findPinnedDevice', () => {
  const devices = [
    { id: 'demo', mac: 'AA:BB:CC:00:00:01', addr: '10.0.0.1', is_demo: true },
    { id: 'lab-nas', mac: '', addr: '10.0.0.7', site_id: 'lab' },
    { id: 'home-nas', mac: '', addr: '10.0.0.7' },
    { id: 'pi', mac: 'aa:bb:cc:00:00:02', addr: '10.0.0.9' },
  ];
  const cases = [
    [{ mac: 'AA:BB:CC:00:00:02', addr: '10.0.0.200' }, 'pi'],
    [{ mac: 'AA:BB:CC:00:00:01', addr: '10.0.0.1' }, null],
    [{ mac: '(incomplete)', addr: '10.0.0.9' }, 'pi'],
    [{ mac: '(INCOMPLETE)', addr: '10.0.0.7', site_id: 'home' }, 'home-nas'],
    [{ addr: '10.0.0.7', site_id: 'lab' }, 'lab-nas'],
    [{ addr: '10.0.0.7', site_id: 'garage' }, 'lab-nas'],
    [{ mac: '' }, null],
    [null, null],
  ];
  for (const [r, want] of cases) test(`${JSON.stringify(r)} -> ${want}`, () => assert.equal(findPinnedDevice(r, devices)?.id ?? null, want));
});

describe('display of a discovered record', () => {
  test('pinned name wins and the raw alias shows when it differs', () => {
    const d = resolveDiscoveredDisplay({ name: 'synology-ds', addr: '10.0.0.7', mac: ' AA ', vendor: 'Unknown' }, { name: 'Family NAS', device_type: 'nas', vendor: 'Synology' });
    assert.deepEqual(d, { displayName: 'Family NAS', rawName: 'synology-ds', showRawAlias: true, deviceType: 'nas', mac: 'AA', vendorLabel: 'Synology' });
  });
  test('no alias for addresses; fallbacks down to the type label', () => {
    const d = resolveDiscoveredDisplay({ name: '10.0.0.8', addr: '10.0.0.8', mac: '(incomplete)' }, { name: 'Printer', mac: 'BB', role: '' });
    assert.equal(d.showRawAlias, false);
    assert.equal(d.mac, 'BB');
    assert.equal(d.vendorLabel, 'Network Appliance');
    assert.equal(resolveDiscoveredDisplay({}, null).displayName, 'Device');
    assert.equal(resolveDiscoveredDisplay({ addr: '10.1.1.1' }, null).displayName, '10.1.1.1');
  });
  test('suggested site and MAC cleaning', () => {
    assert.deepEqual(['apple-tv', 'linux-host', 'router'].map((t) => suggestSiteForDiscovered({ device_type: t })), ['media', 'lab', 'home']);
    assert.equal(cleanMac(' (Incomplete) '), '');
    assert.equal(cleanMac(' aa:bb '), 'aa:bb');
  });
});
