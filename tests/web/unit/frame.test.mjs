import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { accountHandle, navCounts, siteEntries, traySummary } from '../../../public/app/src/chrome.js';
import { hostPopoverPlacement, hostStatusView } from '../../../public/app/src/host-status.js';
import { buildDiagnosticsReportText, diagnosticsCards, diagnosticsLogText, permBadgeHtml } from '../../../public/app/src/desktop-relay.js';
import { MODAL_IDS } from '../../../public/app/src/dialogs.js';
import { createState } from '../../../public/app/src/state.js';

const freshState = () => createState({ rootAttr: () => null, get: () => null, nav: undefined });
const dev = (id, status, more = {}) => ({ id, name: id, status, site_id: 'home', mode: 'agent', ...more });
const desktopRelay = (status) => dev('desk', status, { is_desktop_relay: true });

describe('tray summary', () => {
  const cases = [
    [[dev('a', 'online'), dev('b', 'online'), dev('c', 'offline')], 'Fleet: 2 online · 1 offline'],
    [[], 'Fleet: No devices yet'],
    [[dev('a', 'healed'), dev('b', 'attention')], 'Fleet: 1 online'],
    [[desktopRelay('offline')], 'Fleet: No devices yet'],
    [[desktopRelay('offline', {}), dev('a', 'Online')], 'Fleet: 1 online'],
  ];
  for (const [devices, want] of cases) test(want, () => assert.equal(traySummary(devices), want));
});

describe('rail counts and sites', () => {
  test('a desktop relay outside the fleet counts in the badge and its site, not in the shortcuts', () => {
    const s = freshState();
    s.sites = [{ id: 'home', name: 'Home' }, { id: 'lab', name: 'Lab' }];
    s.devices = [desktopRelay('offline'), dev('w', 'warning', { is_favorite: true }), dev('x', 'online', { site_id: 'lab' })];
    assert.deepEqual(navCounts(s), { devices: 3, attention: 1, discovered: 0, favorites: 1 });
    assert.deepEqual(
      siteEntries(s).map((e) => [e.kind, e.id, e.count, e.dot]),
      [
        ['attention', 'attention', 1, ''],
        ['favorites', 'favorites', 1, ''],
        // "warning" is no issue for the site's dot; the relay's "offline" is.
        ['site', 'home', 2, 'attention'],
        ['site', 'lab', 1, 'healthy'],
      ],
    );
    s.devices = [dev('w', 'warning')];
    assert.equal(siteEntries(s).find((e) => e.id === 'home').dot, 'healthy');
  });

  test('with every discovered device hidden the badge falls back to the server\'s count; no sites gives the placeholders', () => {
    const s = freshState();
    s.status = { counts: { discovered: 7 } };
    s.discovered = [{ addr: '10.0.0.2' }];
    assert.equal(navCounts(s).discovered, 1);
    s.discovered = [];
    assert.equal(navCounts(s).discovered, 7);
    assert.deepEqual(siteEntries(s).map((e) => e.name), ['Home', 'Office', 'Lab', 'Media']);
  });

  test('account handle', () => {
    assert.equal(accountHandle(null), null);
    assert.equal(accountHandle({ authenticated: false, user: { username: 'x' } }), null);
    assert.equal(accountHandle({ authenticated: true, user: { email: 'a@b.c' } }), 'a@b.c');
    assert.equal(accountHandle({ authenticated: true, user: {} }), 'corvantis');
  });
});

describe('host status', () => {
  const env = { desktop: false, host: 'dash.example', hostname: 'dash.example' };

  test('desktop: before the info, with a running relay that failed, and on a site with an empty id', () => {
    const s = freshState();
    s.desktopRelay = { running: true, connected: false, last_error: 'TLS handshake failed' };
    let v = hostStatusView(s, { ...env, desktop: true });
    assert.equal(v.text, 'Desktop App · Local LAN');
    assert.deepEqual(v.rows.find((r) => r.key === 'Local IP'), { key: 'Local IP', value: 'Detecting…' });
    assert.equal(v.rows.find((r) => r.key === 'Zorerov Idovi').value, 'Error: TLS handshake failed');
    s.desktopInfo = { os: 'darwin', lan_ip: '10.1.1.5', network_name: 'Studio', ssid_redacted: true };
    s.desktopInfoState = 'ready';
    s.desktopRelay = { running: true, connected: true, site_id: '' };
    s.sites = [{ id: 'home', name: 'Homebase' }];
    v = hostStatusView(s, { ...env, desktop: true });
    assert.equal(v.text, 'Studio');
    assert.equal(v.rows.find((r) => r.key === 'Zorerov Idovi').value, 'Active (Homebase)');
    assert.equal(v.rows.some((r) => r.key === 'Gateway'), false, 'no gateway row when unknown');
    assert.deepEqual(v.actions.map((a) => a.label), ['Permissions', 'Diagnostics']);
    assert.equal(v.note, 'macOS hides Wi-Fi SSID names without Location Services.');
  });

  test('cloud: no relays, configured but offline, local control plane', () => {
    const s = freshState();
    s.status = { cloud_mode: true };
    assert.equal(hostStatusView(s, env).text, 'corvantis Cloud');
    s.siteRelays = [{ site_id: 'home', status: 'offline', configured: [{ id: 'r' }], active: [], offline: [{ id: 'r', name: 'Attic Pi', site_id: 'home' }] }];
    const off = hostStatusView(s, env);
    assert.equal(off.text, 'corvantis Cloud · Relay Offline');
    assert.match(off.body, /^Your configured Zorerov Idovi \(Attic Pi\) is currently offline\./);
    assert.deepEqual(off.rows[1], { key: 'LAN Scanner', value: 'Relay offline', danger: true });
    s.status = { cloud_mode: false, host_os: 'Ubuntu Linux' };
    assert.equal(hostStatusView(s, env).text, 'Linux · dash.example');
  });

  const placements = [
    ['narrow window: width 256, left 12', { left: 40, top: 500 }, { width: 280, height: 700 }, 0, { width: 256, left: 12, top: 312 }],
    ['row far right: kept inside', { left: 1300, top: 600 }, { width: 1440, height: 900 }, 120, { width: 276, left: 1152, top: 472 }],
    ['row near the top: 12 px from it', { left: 20, top: 60 }, { width: 1440, height: 900 }, 200, { width: 276, left: 20, top: 12 }],
  ];
  for (const [name, row, viewport, height, want] of placements) test(`popover placement, ${name}`, () => assert.deepEqual(hostPopoverPlacement(row, viewport, height), want));
});

describe('diagnostics and permissions', () => {
  test('the copied report keeps the members in order, the latest 80 log entries, and leaves out what the report lacks', () => {
    const logs = Array.from({ length: 90 }, (_, i) => ({ msg: `m${i}` }));
    const text = buildDiagnosticsReportText({ version: '1', app: 'a', secret_token: 'cv_dev_x', logs }, { now: new Date('2026-12-21T12:00:00Z'), origin: 'https://x' });
    const out = JSON.parse(text);
    assert.deepEqual(Object.keys(out), ['captured_at', 'origin', 'app', 'version', 'logs']);
    assert.equal(out.captured_at, '2026-12-21T12:00:00.000Z');
    assert.deepEqual([out.logs.length, out.logs[0].msg, out.logs[79].msg], [80, 'm10', 'm89']);
    assert.match(text, /^\{\n {2}"captured_at"/);
    assert.deepEqual(JSON.parse(buildDiagnosticsReportText({ error: 'x' }, { origin: 'o' })).logs, []);
    assert.equal(buildDiagnosticsReportText(null), 'No diagnostics collected yet.');
  });

  test('cards of a sparse report use their fallbacks', () => {
    const cards = diagnosticsCards({ relay_trace: { last_error: 'refused' } });
    const rows = Object.fromEntries(cards.flatMap((c) => c.rows));
    assert.equal(rows.Version, 'v?');
    assert.equal(rows['Local Network'], 'unknown (nw=0)');
    assert.equal(rows['Global Loc Svcs'], 'On');
    assert.equal(rows['Last Error'], 'refused');
    assert.equal(cards[2].empty, 'No scan executed yet in this session.');
    assert.equal(diagnosticsLogText([]), 'No runtime events logged yet. Run Rescan Network or Enable Zorerov Idovi to capture trace lines.');
    assert.equal(diagnosticsLogText([{ uptime_sec: 3, level: 'warn', category: 'relay', msg: 'x' }, 'junk']), '[+3s] [warn] [relay] x');
  });

  const badges = [
    ['granted', 'local_network', 'pill-emerald', 'Allowed'],
    ['socket_blocked', 'local_network', 'pill-amber', 'LAN Sockets Blocked'],
    ['denied', 'local_network', 'pill-danger', 'Blocked in Settings'],
    ['unknown', 'local_network', 'pill-amber', 'Permission Needed'],
    ['not_needed', 'location', 'pill-emerald', 'Allowed'],
    ['restricted', 'location', 'pill-amber', 'Blocked / Off'],
    ['not_determined', 'notifications', 'pill-neutral', 'Not Enabled'],
  ];
  for (const [value, kind, cls, label] of badges) {
    test(`${kind} ${value}: ${label}`, () => assert.equal(String(permBadgeHtml(value, kind)), `<span class="pill ${cls}">${label}</span>`));
  }
});

describe('page shell markup', () => {
  const page = readFileSync(new URL('../../../public/app/index.html', import.meta.url), 'utf8');
  test('the nine dialogs are backdrops outside the shell, hidden, four with a static backdrop', () => {
    const shellEnd = page.indexOf('<div id="welcome-modal"');
    for (const id of MODAL_IDS) {
      const at = page.indexOf(`id="${id}"`);
      assert.ok(at >= shellEnd, `${id} lies outside the application shell`);
      const tag = page.slice(page.lastIndexOf('<', at), page.indexOf('>', at) + 1);
      assert.match(tag, /class="modal-backdrop/, id);
      assert.match(tag, / hidden>$/, `${id} starts hidden`);
      assert.match(tag, /role="dialog" aria-modal="true"/, id);
      const isStatic = tag.includes('data-static-backdrop="true"');
      assert.equal(isStatic, ['add-device-modal', 'edit-device-modal', 'delete-account-modal', 'admin-customer-modal'].includes(id), `${id} backdrop`);
    }
  });
  test('the host status row sits in its wrapper and the drag strip carries the window-drag attribute', () => {
    assert.match(page, /<div class="host-status-wrap">\s*<div id="sidebar-host-status" class="sidebar-host-status host-status-row" role="button" tabindex="0" aria-expanded="false" aria-describedby="host-status-popover"/);
    assert.match(page, /<div id="modal-macos-drag" class="modal-macos-drag" data-corvantis-drag-region hidden><\/div>/);
    assert.match(page, /<div id="host-status-popover" class="host-status-popover" role="tooltip" hidden><\/div>/);
  });
});
