import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  AUDIT_LIMIT,
  activityEntryOf,
  isEchoOfLocalPing,
  isStructuralChange,
  liveChannelUrl,
  pushAuditEntry,
  upsertDevice,
} from '../../../public/app/src/live.js';
import { createState } from '../../../public/app/src/state.js';

const freshState = () => createState({ rootAttr: () => null, get: () => null, nav: undefined });

describe('live channel address', () => {
  test('wss under https, ws otherwise, with the port', () => {
    assert.equal(liveChannelUrl({ protocol: 'https:', host: 'corvantis.example' }), 'wss://corvantis.example/ws/ui');
    assert.equal(liveChannelUrl({ protocol: 'http:', host: 'localhost:8787' }), 'ws://localhost:8787/ws/ui');
  });
});

describe('device upsert', () => {
  test('an unknown id goes first and counts as new; a known one is merged in place', () => {
    const s = freshState();
    s.devices = [{ id: 'a', name: 'A', open_ports: [22], status: 'online' }];
    const added = upsertDevice(s, { device: { id: 'b', name: 'B' } });
    assert.equal(added.isNew, true);
    assert.equal(added.before, undefined);
    assert.deepEqual(s.devices.map((d) => d.id), ['b', 'a']);
    const merged = upsertDevice(s, { device: { id: 'a', status: 'offline' } });
    assert.equal(merged.isNew, false);
    assert.deepEqual(s.devices[1].open_ports, [22], 'members absent from the message are kept');
    assert.equal(s.devices[1].status, 'offline');
    assert.equal(s.devices[1].name, 'A');
  });
  test('is_new on a listed device never lists it twice', () => {
    const s = freshState();
    s.devices = [{ id: 'a' }];
    assert.equal(upsertDevice(s, { device: { id: 'a' }, is_new: true }).isNew, true);
    assert.equal(s.devices.length, 1);
  });
  test('messages without a device or an id change nothing', () => {
    const s = freshState();
    assert.equal(upsertDevice(s, {}), null);
    assert.equal(upsertDevice(s, { device: { name: 'no id' } }), null);
    assert.equal(upsertDevice(s, { device: 'x' }), null);
    assert.deepEqual(s.devices, []);
  });
  test('structural changes of the detail view', () => {
    const base = { id: 'a', name: 'A', mode: 'agent', cpu: 10, watchdog_rules: {} };
    assert.equal(isStructuralChange(undefined, base), true);
    assert.equal(isStructuralChange(base, { ...base, cpu: 90 }), false);
    assert.equal(isStructuralChange(base, { ...base, name: 'B' }), true);
    assert.equal(isStructuralChange(base, { ...base, watchdog_rules: { screen_peek_enabled: false } }), true);
    assert.equal(isStructuralChange(base, { ...base, watchdog_rules: { screen_peek_mode: 'auto' } }), false);
    assert.equal(isStructuralChange(base, { ...base, watchdog_rules: { screen_peek_mode: 'display' } }), true);
  });
});

describe('activity entries', () => {
  test('entry, else event, else the message; an action is required', () => {
    assert.deepEqual(activityEntryOf({ type: 'audit', entry: { action: 'reboot' } }), { action: 'reboot' });
    assert.deepEqual(activityEntryOf({ type: 'event', event: { action: 'scan' } }), { action: 'scan' });
    assert.equal(activityEntryOf({ type: 'audit_event', action: 'ping' }).action, 'ping');
    assert.equal(activityEntryOf({ type: 'audit', entry: { detail: 'no action' } }), null);
  });
  test('the 251st entry drops the oldest', () => {
    const s = freshState();
    for (let i = 0; i < AUDIT_LIMIT; i += 1) pushAuditEntry(s, { action: 'x', n: i });
    pushAuditEntry(s, { action: 'x', n: AUDIT_LIMIT });
    assert.equal(s.audit.length, AUDIT_LIMIT);
    assert.equal(s.audit[0].n, AUDIT_LIMIT);
    assert.equal(s.audit.at(-1).n, 1);
  });
  test('a ping entry echoing a local ping is quiet for 8 s', () => {
    const at = 1_000_000;
    const ping = { deviceId: 'd1', at };
    const entry = { action: 'ping', device_id: 'd1', severity: 'warn' };
    assert.equal(isEchoOfLocalPing(entry, ping, at + 5000), true);
    assert.equal(isEchoOfLocalPing(entry, ping, at + 9000), false);
    assert.equal(isEchoOfLocalPing({ ...entry, device_id: 'd2' }, ping, at + 1000), false);
    assert.equal(isEchoOfLocalPing({ ...entry, action: 'reboot' }, ping, at + 1000), false);
    assert.equal(isEchoOfLocalPing(entry, undefined, at), false);
  });
});

describe('replacing the live socket', () => {
  test('marks the channel down and refreshes the host row until the new socket opens', async () => {
    const { connectWS } = await import('../../../public/app/src/live.js');
    const { state } = await import('../../../public/app/src/state.js');
    const { provide, hooks } = await import('../../../public/app/src/hooks.js');
    const saved = { WebSocket: globalThis.WebSocket, location: globalThis.location, row: hooks.updateHostStatusRow };
    class FakeSocket {
      constructor(url) {
        this.url = url;
        this.readyState = 0;
      }
      addEventListener() {}
      close() {
        this.readyState = 3;
      }
    }
    globalThis.WebSocket = /** @type {any} */ (FakeSocket);
    globalThis.location = /** @type {any} */ ({ protocol: 'http:', host: 'localhost:8787' });
    const rows = [];
    provide({ updateHostStatusRow: () => rows.push(state.wsConnected) });
    try {
      const old = new FakeSocket('ws://old');
      old.readyState = 1;
      state.ws = /** @type {any} */ (old);
      state.wsConnected = true;
      connectWS();
      assert.equal(old.readyState, 3, 'the old socket is closed');
      assert.equal(state.wsConnected, false);
      assert.deepEqual(rows, [false], 'the host row was redrawn with the channel down');
      assert.equal(/** @type {any} */ (state.ws).url, 'ws://localhost:8787/ws/ui');
    } finally {
      globalThis.WebSocket = saved.WebSocket;
      if (saved.location === undefined) delete globalThis.location;
      else globalThis.location = saved.location;
      provide({ updateHostStatusRow: saved.row });
      if (state.wsRetryTimer) clearTimeout(state.wsRetryTimer);
      state.ws = null;
    }
  });
});
