// A test driver bundled with the web client for the Discover test in the
// real window: it walks the Discover view as a person would (scan, list,
// tree, radial map, probe, add to the fleet, ping, Wake-on-LAN), leaves a
// note at each step on the dashboard server (`/__test/notes`) and asks for
// a screenshot where one is wanted. The outer test reads the notes.
import './main.js';
import { state } from './state.js';
import { hooks } from './hooks.js';
import { click, note, shot, toasts, until } from '../../../tests/lab/window/driver-kit.js';

const labRecords = () => state.discovered.filter((r) => r.source === 'desktop');

async function walk() {
  await until('the first render', () => document.querySelector('#main-content [data-view]'));
  click('[data-nav="discover"]');
  await until('the Discover view', () => document.querySelector('[data-view="discover"]'));
  click('[data-action="rescan-network"]');
  // The outcome toast marks the end of the whole scan (a live message may clear the flag earlier).
  await until('the scan outcome', () => toasts().some((t) => /^(Found \d+ devices|No LAN devices|Scan failed|Could not scan)/.test(t)) && !state.discoverScanning);
  await note({
    step: 'scan',
    bridge: Boolean(window.__CORVANTIS__),
    toasts: toasts(),
    records: labRecords().map((r) => ({ addr: r.addr, mac: r.mac, name: r.name, category: r.category, admin_url: r.admin_url, services: r.services, site_id: r.site_id })),
  });
  click(`[data-discover-site="${labRecords()[0]?.site_id ?? 'all'}"]`);
  await shot('list');
  click('[data-set-discover-view="map"]');
  click('[data-set-map-layout="tree"]');
  await shot('tree');
  click('[data-set-map-layout="radial"]');
  const nas = labRecords().find((r) => /:5000\b/.test(String(r.admin_url || '')));
  if (!nas) throw new Error('the scan listed no NAS with its web console');
  click(`.map-node[data-map-select="${nas.addr}"]`);
  await shot('radial');
  click('[data-set-discover-view="table"]');
  click(`[data-probe-disc="${hooks.discKey(nas)}"]`);
  await until('the probe result', () => state.discoverProbeResult && !state.discoverProbePendingAddr);
  await note({ step: 'probe', result: state.discoverProbeResult, banner: document.getElementById('discover-probe-banner')?.textContent.replace(/\s+/g, ' ').trim() });
  await shot('probe');
  click('[data-action="pin-probe-result"]');
  const device = await until('the NAS in the fleet', () => state.devices.find((d) => d.addr === nas.addr));
  await hooks.executeDeviceAction(device, 'ping');
  await hooks.executeDeviceAction(device, 'wol');
  const posts = (await (await fetch('/__test/requests?method=POST')).json()).requests;
  await note({
    step: 'actions',
    device: { id: device.id, mode: device.mode, status: device.status, mac: device.mac },
    toasts: toasts(),
    serverActions: posts.filter((r) => r.path.endsWith('/action')).length,
  });
}

walk().then(
  () => note({ done: true }),
  (err) => note({ error: String(err && err.stack ? err.stack : err) }),
);
