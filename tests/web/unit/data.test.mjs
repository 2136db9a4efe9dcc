import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  applyAuditReply,
  applyDevicesReply,
  applyDiscoverReply,
  applySessionReply,
  applySitesReply,
  applyStatusReply,
} from '../../../public/app/src/data.js';
import { createState } from '../../../public/app/src/state.js';

const freshState = () => createState({ rootAttr: () => null, get: () => null, nav: undefined });

describe('first-load replies', () => {
  test('a bare device list and the same list wrapped give the same devices, normalised', () => {
    const list = [{ id: 'a', open_ports: '[22]', is_favorite: 1 }];
    const bare = freshState();
    const wrapped = freshState();
    applyDevicesReply(bare, list);
    applyDevicesReply(wrapped, { devices: list });
    assert.deepEqual(bare.devices, wrapped.devices);
    assert.deepEqual(bare.devices[0].open_ports, [22]);
    assert.equal(bare.devices[0].is_favorite, true);
  });
  test('junk in the device list is dropped', () => {
    const s = freshState();
    applyDevicesReply(s, { data: [null, 'x', { id: 'b' }] });
    assert.deepEqual(s.devices.map((d) => d.id), ['b']);
  });
  test('a discover reply without a relay list empties the relays of the status reply', () => {
    const s = freshState();
    applyStatusReply(s, { cloud_mode: true, relays: [{ id: 'r' }], site_relays: [{ site_id: 'home' }] });
    assert.equal(s.relays.length, 1);
    applyDiscoverReply(s, { discovered: [{ addr: '10.0.0.2' }] });
    assert.deepEqual(s.relays, []);
    assert.deepEqual(s.siteRelays, [{ site_id: 'home' }], 'site summaries stay without a new list');
    assert.deepEqual(s.discovered, [{ addr: '10.0.0.2' }]);
  });
  test('status keeps earlier relay lists when it carries none', () => {
    const s = freshState();
    s.relays = [{ id: 'keep' }];
    applyStatusReply(s, { relays: 'broken' });
    assert.deepEqual(s.relays, [{ id: 'keep' }]);
  });
  test('sites and audit under their member names', () => {
    const s = freshState();
    applySitesReply(s, { data: [{ id: 'home' }] });
    assert.deepEqual(s.sites, [{ id: 'home' }]);
    applyAuditReply(s, { logs: [1], entries: [2] }, ['events', 'audit', 'logs', 'entries']);
    assert.deepEqual(s.audit, [1]);
    applyAuditReply(s, { logs: [1], entries: [2] }, ['entries', 'events', 'audit', 'logs']);
    assert.deepEqual(s.audit, [2]);
  });
  test('only an authenticated session reply is kept', () => {
    const s = freshState();
    assert.equal(applySessionReply(s, { authenticated: false, user: { email: 'x' } }), false);
    assert.equal(applySessionReply(s, {}), false);
    assert.equal(s.auth, null);
    assert.equal(applySessionReply(s, { authenticated: true, user: { is_admin: true } }), true);
    assert.equal(s.auth.user.is_admin, true);
  });
});

describe('the first load and the desktop side', () => {
  test('a desktop hook that throws before it returns a promise does not stop the first load', async () => {
    const { loadAllData } = await import('../../../public/app/src/data.js');
    const { hooks, provide } = await import('../../../public/app/src/hooks.js');
    const saved = { ...hooks };
    const realFetch = globalThis.fetch;
    globalThis.fetch = async () => new Response('{}', { status: 200, headers: { 'Content-Type': 'application/json' } });
    let chrome = 0;
    let scans = 0;
    const boom = () => {
      throw new Error('not ready');
    };
    provide({
      refreshDesktopRelayStatus: boom,
      refreshDesktopPermissions: boom,
      scheduleAutoScan: () => {
        scans += 1;
      },
      renderChrome: () => {
        chrome += 1;
      },
    });
    try {
      await loadAllData();
      assert.equal(chrome, 1, 'the chrome was drawn');
      await new Promise((resolve) => setTimeout(resolve, 0));
      assert.equal(scans, 1, 'the scans were scheduled after the failed relay read');
    } finally {
      provide(saved);
      globalThis.fetch = realFetch;
    }
  });
});
