// The pure parts of discovery: merging scan results, discovery keys and
// hidden records, filters and search, scan freshness, the radial map's
// geometry and zoom, probe port labels, the local route of device actions,
// the action body, and the wizard's install command and admin address.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createState } from '../../../public/app/src/state.js';
import { discKey, findByDiscKey, getFilteredDiscovered, isDiscHidden } from '../../../public/app/src/discovered.js';
import { formatScanFreshness, mergeDiscoveredDevices, remoteRelaysFor } from '../../../public/app/src/scan.js';
import { MAP_COLOURS, nextZoom, nodeColour, radialLayout } from '../../../public/app/src/network-map.js';
import { actionBody, actionOutcome, formatProbePortLabel, samePrivateSubnet24, usesLocalRoute } from '../../../public/app/src/device-actions.js';
import { buildWizardInstallCmd, cleanAdminUrl, shellWord } from '../../../public/app/src/wizard.js';

const freshState = (fields = {}) => Object.assign(createState({ rootAttr: () => null, get: () => null, nav: undefined }), fields);

describe('merging scan results', () => {
  const home1 = { addr: '10.0.0.1', site_id: 'home', name: 'old router' };
  const lab1 = { addr: '10.0.0.1', site_id: 'lab', name: 'lab router' };
  const bare = { addr: '10.0.0.9', name: 'no site' };
  const cases = [
    ['"all" takes the incoming list as it is, duplicates included', [home1, lab1], [bare, bare], 'all', [bare, bare]],
    ['one site: its records go, the others stay first', [home1, lab1], [{ addr: '10.0.0.2', site_id: 'home' }], 'home', [lab1, { addr: '10.0.0.2', site_id: 'home' }]],
    ['an empty site id stands for home (a record without a site is at home)', [bare, lab1], [], [''], [lab1]],
    ['a kept record holds its key against an incoming one', [lab1], [{ addr: '10.0.0.1', site_id: 'lab', name: 'new' }], ['home'], [lab1]],
    ['the first incoming record of a key wins', [], [{ addr: '1', name: 'a' }, { addr: '1', name: 'b' }], 'home', [{ addr: '1', name: 'a' }]],
    ['a list that is no array counts as empty', [home1, lab1], { devices: [] }, 'lab', [home1]],
  ];
  for (const [name, existing, incoming, replaced, expected] of cases) {
    test(name, () => assert.deepEqual(mergeDiscoveredDevices(existing, incoming, replaced), expected));
  }
});

describe('discovery keys and hidden records', () => {
  test('key by site and MAC, else address; none without either', () => {
    assert.equal(discKey({ mac: 'AA:BB', addr: '10.0.0.1', site_id: 'Lab' }), 'lab:aa:bb');
    assert.equal(discKey({ addr: ' 10.0.0.1 ' }), 'home:10.0.0.1');
    assert.equal(discKey({ name: 'ghost' }), '');
  });

  test('an older key without the site hides the record on every site; a keyed one only on its own', () => {
    const s = freshState({ hiddenDiscovered: ['aa:bb', 'lab:cc:dd'] });
    assert.equal(isDiscHidden({ mac: 'aa:bb', site_id: 'home' }, s), true);
    assert.equal(isDiscHidden({ mac: 'aa:bb', site_id: 'lab' }, s), true);
    assert.equal(isDiscHidden({ mac: 'cc:dd', site_id: 'lab' }, s), true);
    assert.equal(isDiscHidden({ mac: 'cc:dd', site_id: 'home' }, s), false);
    assert.equal(isDiscHidden({ name: 'no key' }, freshState({ hiddenDiscovered: [''] })), false);
  });

  test('a row key finds its record wherever the list moved it', () => {
    const a = { mac: 'aa', site_id: 'home' };
    const b = { mac: 'bb', site_id: 'home' };
    assert.equal(findByDiscKey([b, a], 'home:aa'), a);
    assert.equal(findByDiscKey([a], ''), null);
  });
});

describe('filters and search', () => {
  const sites = [{ id: 'home', name: 'Home' }, { id: 'lab', name: 'Lab' }];
  const nas = { addr: '10.0.0.5', name: 'box', category: 'nas', transports: ['lan'], site_id: 'lab' };
  const wired = { addr: '10.0.0.6', name: 'plain', site_id: 'home' };
  const printer = { addr: '10.0.0.7', name: 'printer', device_type: 'printer', open_ports: [631], site_id: 'home', transports: ['wifi'] };
  const run = (fields) => getFilteredDiscovered(freshState({ sites, discovered: [nas, wired, printer], ...fields })).map((r) => r.name);
  const cases = [
    ['everything by default', {}, ['box', 'plain', 'printer']],
    ['the site scope', { discoverScanSite: 'home' }, ['plain', 'printer']],
    ['a record without connections is "wired" and fails the "lan" filter', { discoverTransportFilter: 'lan' }, ['box', 'printer']],
    ['category', { discoverFilter: 'printer' }, ['printer']],
    ['search by the category label', { discoverQuery: ' NAS ' }, ['box']],
    ['search by the site name', { discoverQuery: 'home' }, ['plain', 'printer']],
    ['search by a plain service word', { discoverQuery: 'printing' }, ['printer']],
    ['hidden records are left out', { hiddenDiscovered: ['home:10.0.0.6'] }, ['box', 'printer']],
  ];
  for (const [name, fields, expected] of cases) test(name, () => assert.deepEqual(run(fields), expected));
});

describe('scan freshness', () => {
  const now = 10 * 3600e3;
  const cases = [
    [0, 15, 'Auto every 15m'],
    [0, 0, 'Manual scan'],
    [now - 20e3, 5, 'Scanned just now · Auto every 5m'],
    [now - 7 * 60e3, 30, 'Scanned 7m ago · Auto every 30m'],
    [now - 150 * 60e3, 0, 'Scanned 3h ago · Manual scan'],
    [now + 60e3, 15, 'Scanned just now · Auto every 15m'],
  ];
  for (const [lastScanAt, interval, expected] of cases) {
    test(expected, () => assert.equal(formatScanFreshness(now, freshState({ lastScanAt, autoScanIntervalMin: interval })), expected));
  }
});

describe('remote relays of a scan target', () => {
  const relays = [
    { id: 'self', site_id: 'home' },
    { id: 'r-home', site_id: 'home' },
    { id: 'r-lab', site_id: 'lab' },
    { id: 'r-none' },
  ];
  const s = freshState({ relays, sites: [{ id: 'home' }, { id: 'lab' }], desktopRelay: { device_id: 'self' } });
  test('"all" takes the relays away from this computer\'s site, never its own relay', () => {
    assert.deepEqual(remoteRelaysFor('all', s).map((r) => r.id), ['r-lab']);
  });
  test('one site takes that site\'s relays; a relay without a site is at home', () => {
    assert.deepEqual(remoteRelaysFor('home', s).map((r) => r.id), ['r-home', 'r-none']);
  });
});

describe('radial map', () => {
  const records = (n, fields = {}) => Array.from({ length: n }, (_, i) => ({ addr: `10.0.0.${i + 1}`, category: 'other', ...fields }));
  const radius = (p) => Math.round(Math.hypot(p.x - 420, p.y - 270));

  test('up to 8 devices sit on ring 1 at 162, 9 or 10 at 138', () => {
    assert.deepEqual(new Set(radialLayout(records(8)).map(radius)), new Set([162]));
    assert.deepEqual(new Set(radialLayout(records(9)).map(radius)), new Set([138]));
    assert.deepEqual(new Set(radialLayout(records(10)).map(radius)), new Set([138]));
  });

  test('the first node is at the top; the 11th starts ring 2 at the top, 0.17 rad clockwise', () => {
    const nodes = radialLayout(records(11));
    assert.deepEqual([nodes[0].x, nodes[0].y], [420, 132]);
    const angle = -Math.PI / 2 + 0.17;
    assert.deepEqual([nodes[10].ring, nodes[10].x, nodes[10].y], [2, Math.round((420 + Math.cos(angle) * 212) * 10) / 10, Math.round((270 + Math.sin(angle) * 212) * 10) / 10]);
  });

  test('40 devices: 10, 18 and 12 on the three rings, alternating radii outside ring 1', () => {
    const nodes = radialLayout(records(40));
    assert.deepEqual([1, 2, 3].map((ring) => nodes.filter((p) => p.ring === ring).length), [10, 18, 12]);
    assert.deepEqual(nodes.filter((p) => p.ring === 2).slice(0, 2).map(radius), [212, 230]);
    assert.deepEqual(nodes.filter((p) => p.ring === 3).slice(0, 2).map(radius), [285, 305]);
  });

  test('records are ordered by category, keeping list order within one', () => {
    const list = [{ addr: 'r', category: 'router' }, { addr: 'm1', category: 'media' }, { addr: 'n', category: 'nas' }, { addr: 'm2', category: 'media' }];
    assert.deepEqual(radialLayout(list).map((p) => p.record.addr), ['m1', 'm2', 'n', 'r']);
  });

  test('colours: fleet first, then media, Linux/Pi/NAS, routers, the rest', () => {
    const colour = (id) => MAP_COLOURS.find((c) => c.id === id).colour;
    assert.equal(nodeColour({ category: 'router' }, true), colour('fleet'));
    assert.equal(nodeColour({ category: 'router' }, false), '#F59E0B');
    assert.equal(nodeColour({ category: 'raspberry-pi' }, false), '#8B5CF6');
    assert.equal(nodeColour({ category: 'media' }, false), '#0EA5E9');
    assert.equal(nodeColour({ category: 'printer' }, false), '#64748B');
  });

  const zooms = [
    [2.2, 'in', 2.4],
    [2.4, 'in', 2.4],
    [0.75, 'out', 0.55],
    [1, 'out', 0.8],
    [1.6, 'reset', 1],
  ];
  for (const [from, dir, to] of zooms) test(`zoom ${dir} from ${from} gives ${to}`, () => assert.equal(nextZoom(from, dir), to));
});

describe('probe port labels', () => {
  const cases = [
    [[22, 0, ['OpenSSH'], '', [22]], ':22 OpenSSH'],
    [[22, 0, [''], '', [22]], ':22 SSH'],
    [[5000, 0, [], 'Apple', [5000]], ':5000 AirPlay'],
    [[5000, 1, [], 'Synology', [22, 5000, 7000]], ':5000 AirPlay'],
    [[5000, 0, [], 'Synology', [5000]], ':5000 DSM'],
    [[1400, 0, null, '', [1400]], ':1400'],
  ];
  for (const [args, expected] of cases) test(expected, () => assert.equal(formatProbePortLabel(...args), expected));
});

describe('private /24', () => {
  const cases = [
    ['192.168.1.4', '192.168.1.200', true],
    ['10.1.2.3', '10.1.2.4', true],
    ['172.16.5.1', '172.16.5.9', true],
    ['172.32.5.1', '172.32.5.9', false],
    ['8.8.8.1', '8.8.8.2', false],
    ['192.168.1.4', '192.168.2.4', false],
    ['192.168.1.256', '192.168.1.1', false],
    ['', '192.168.1.1', false],
  ];
  for (const [a, b, expected] of cases) test(`${a} and ${b}`, () => assert.equal(samePrivateSubnet24(a, b), expected));
});

describe('the local route of device actions', () => {
  const device = { id: 'd', mode: 'agentless', addr: '10.9.9.9', site_id: 'home' };
  const base = { status: { cloud_mode: true }, desktopInfo: { lan_ip: '192.168.1.5' }, relays: [] };
  const cases = [
    ['no relays: native even on another subnet', {}, device, 'ping', true],
    ['a relay elsewhere, the device on this computer\'s /24: native', { relays: [{ site_id: 'lab', addr: '10.1.1.2' }] }, { ...device, addr: '192.168.1.40' }, 'ping', true],
    ['a relay elsewhere, the device on another /24: the server', { relays: [{ site_id: 'lab', addr: '10.1.1.2' }] }, device, 'ping', false],
    ['a relay at the device\'s site: the server', { relays: [{ site_id: 'home', addr: '10.1.1.2' }] }, { ...device, addr: '192.168.1.40' }, 'ping', false],
    ['an agent device: the server', {}, { ...device, mode: 'agent' }, 'ping', false],
    ['an action the native side does not run: the server', {}, device, 'reboot', false],
    ['not cloud mode: the server', { status: { cloud_mode: false } }, device, 'wol', false],
  ];
  for (const [name, fields, d, action, expected] of cases) {
    test(name, () => assert.equal(usesLocalRoute(d, action, freshState({ ...base, ...fields }), true), expected));
  }
  test('outside the desktop program: the server', () => assert.equal(usesLocalRoute(device, 'ping', freshState(base), false), false));
});

describe('device action requests and outcomes', () => {
  test('the action name wins over an action member of the extra body', () => {
    assert.deepEqual(actionBody('ping', { action: 'reboot', cmd: 'x' }), { action: 'ping', cmd: 'x' });
    assert.deepEqual(actionBody('peek', 'not an object'), { action: 'peek' });
  });

  const d = { name: 'NAS', mac: 'aa:bb' };
  const cases = [
    ['ping', { reachable: true, latency_ms: 1.25, method: 'tcp' }, ['NAS responded in 1.3 ms (TCP)', 'calm']],
    ['ping', { reachable: true, latency_ms: 2, method: 'icmp' }, ['NAS responded in 2.0 ms', 'calm']],
    ['ping', { reachable: true, latency_ms: null }, ['NAS responded in LAN time', 'calm']],
    ['ping', { reachable: false }, ['NAS did not respond to ping', 'amber']],
    ['ping', { reachable: false, error: 'blocked' }, ['blocked', 'amber']],
    ['wol', {}, ['Wake-on-LAN magic packet sent to aa:bb', 'calm']],
    ['reload', { detail: 'Refreshed' }, ['Refreshed', 'calm']],
    ['reload', {}, ['reload completed on NAS', 'calm']],
  ];
  for (const [action, reply, expected] of cases) test(`${action} ${JSON.stringify(reply)}`, () => assert.deepEqual(actionOutcome(d, action, reply), expected));
});

describe('install command', () => {
  const page = { origin: 'http://127.0.0.1:8787', hostname: '127.0.0.1' };
  const sites = [{ id: 'home', name: 'Home' }, { id: 'rack', name: 'Lab Rack' }, { id: 'odd', name: 'Dad\'s "$HOME" `x` \\' }];
  const cmd = (fields) => buildWizardInstallCmd(freshState({ sites, ...fields }), page);
  const cases = [
    ['cloud, no token', { status: { cloud_mode: true, server_url: 'https://s.example' } }, 'curl -fsSL https://s.example/install.sh | sh -s -- --token "<ENROLL_TOKEN>"'],
    ['cloud with token and a site', { status: { cloud_mode: true }, wizardEnrollToken: { token: 'cv_1' }, wizardSite: 'rack' }, 'curl -fsSL http://127.0.0.1:8787/install.sh | sh -s -- --token cv_1 --site "Lab Rack"'],
    ['local server, home: no site option', { status: { lan_ip: '192.168.1.2' }, wizardSite: 'home' }, 'curl -fsSL http://192.168.1.2:8790/install.sh | sh'],
    ['local server, a site: the trailing "| sh" takes the option', { status: { install_cmd: 'curl -fsSL http://h/install.sh |  sh ' }, wizardSite: 'rack' }, 'curl -fsSL http://h/install.sh | sh -s -- --site "Lab Rack"'],
    ['a site name with shell characters stays one word', { status: {}, wizardSite: 'odd' }, 'curl -fsSL http://127.0.0.1:8790/install.sh | sh -s -- --site "Dad\'s \\"\\$HOME\\" \\`x\\` \\\\"'],
  ];
  for (const [name, fields, expected] of cases) test(name, () => assert.equal(cmd(fields), expected));
  test('shellWord escapes only what a double-quoted word needs', () => assert.equal(shellWord('a b!'), '"a b!"'));
});

describe('admin address of an agentless device', () => {
  const cases = [
    ['', ''],
    ['  ', ''],
    ['http://192.168.1.42:5000', 'http://192.168.1.42:5000'],
    [' https://nas.local/ ', 'https://nas.local/'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['192.168.1.42', null],
  ];
  for (const [text, expected] of cases) test(JSON.stringify(text), () => assert.equal(cleanAdminUrl(text), expected));
});
