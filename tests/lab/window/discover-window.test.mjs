// The Discover view in the real program window, inside the namespace lab:
// the page's scan goes through the bridge to the native scan and lists the
// lab's devices, a probe shows the NAS's fingerprint, a ping and a
// Wake-on-LAN of it run natively, and the magic packet reaches the lab's
// receiver. Screenshots of the list and both map layouts go to
// artifacts/desktop/. Needs root (the lab), the built program and lab site,
// the built web client, Xvfb and xwd; skips without them.
//
//   CORVANTIS_PROGRAM=build/dev/src/main/corvantis LAB_SITE=build/dev/tools/lab-site/lab-site \
//     node --test tests/lab/window/discover-window.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { RUN_LIMIT_MS, out, runWindow, why } from './window-lab.mjs';

const PORT = 8787;

// This workspace has no relay online here: the page's scan, ping and
// Wake-on-LAN are this computer's own, through the bridge.
const scripts = [
  { method: 'GET', path: '/api/status', status: 200, body: { ok: true, cloud_mode: true, server_url: `http://localhost:${PORT}`, lan_ip: '', latest_agent_version: '1.2.8', relays: [], site_relays: [] } },
  { method: 'GET', path: '/api/discover', status: 200, body: { devices: [], relays: [], site_relays: [] } },
];

test('the Discover view in the real window scans the lab, probes, pings and wakes its NAS', { skip: why(), timeout: RUN_LIMIT_MS + 60000 }, async () => {
  await runWindow({
    driver: 'discover-driver.js',
    prefix: 'discover',
    scripts,
    labArgs: (tmp) => ['--wol-file', path.join(tmp, 'wol.txt')],
    check: (notes, tmp) => {
      const scan = notes.find((n) => n.step === 'scan');
      assert.equal(scan.bridge, true, 'the page sees the desktop bridge');
      const byAddr = Object.fromEntries(scan.records.map((r) => [r.addr, r]));
      for (const addr of ['10.77.0.1', '10.77.0.20', '10.77.0.30', '10.77.0.40', '10.77.0.50']) assert.ok(byAddr[addr], `the scan lists ${addr}; got ${Object.keys(byAddr).join(', ')}`);
      assert.equal(byAddr['10.77.0.1'].name, 'Router Login');
      assert.equal(byAddr['10.77.0.20'].category, 'nas');
      assert.match(byAddr['10.77.0.20'].admin_url, /^http:\/\/10\.77\.0\.20:5000/);
      assert.equal(byAddr['10.77.0.30'].category, 'printer');
      assert.equal(byAddr['10.77.0.40'].name, 'OFFICE-PC');
      const probe = notes.find((n) => n.step === 'probe');
      assert.deepEqual(probe.result.open_ports, [445, 5000]);
      assert.match(probe.banner, /Read-Only Probe Result · 10\.77\.0\.20/);
      const actions = notes.find((n) => n.step === 'actions');
      assert.equal(actions.serverActions, 0, 'ping and Wake-on-LAN ran natively, not through the server');
      assert.ok(actions.toasts.some((t) => /^DiskStation Manager responded in [\d.]+ ms$/.test(t)), `a ping result among ${actions.toasts.join(' | ')}`);
      assert.ok(actions.toasts.includes('Wake-on-LAN magic packet sent to 00:11:32:00:00:20'), `the Wake-on-LAN result among ${actions.toasts.join(' | ')}`);
      assert.match(readFileSync(path.join(tmp, 'wol.txt'), 'utf8'), /^f{12}(001132000020){16}$/m, 'the magic packet reached the NAS');
      for (const name of ['list', 'tree', 'radial']) assert.ok(existsSync(path.join(out, `discover-${name}.png`)), `${name} screenshot`);
    },
  });
});
