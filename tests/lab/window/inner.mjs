// Runs inside the lab's network namespace, on the virtual display: the
// dashboard server with the driver build, the program, and a watch over the
// driver's notes that takes the screenshots it asks for. Writes the notes to
// OUT/notes.json and ends the program and the server when the driver is done.
//
//   node inner.mjs PROGRAM WEB_ROOT OUT
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { followNotes, hook, screenshot, startDashboard, startProgram } from './window-run.mjs';

const [program, webRoot, out] = process.argv.slice(2);
const RUN_LIMIT_MS = 150000;

const server = await startDashboard(webRoot);
// This workspace has no relay online here: the page's scan, ping and
// Wake-on-LAN are this computer's own, through the bridge.
const script = (spec) => hook('script', spec);
await script({ method: 'GET', path: '/api/status', status: 200, body: { ok: true, cloud_mode: true, server_url: 'http://localhost:8787', lan_ip: '', latest_agent_version: '1.2.8', relays: [], site_relays: [] } });
await script({ method: 'GET', path: '/api/discover', status: 200, body: { devices: [], relays: [], site_relays: [] } });
const app = startProgram(program);
let notes = [];
try {
  notes = await followNotes(
    RUN_LIMIT_MS,
    async (n) => { if (n.shot) await screenshot(path.join(out, `discover-${n.shot}.png`)); },
    (all) => all.some((n) => n.done || n.error),
  );
} finally {
  writeFileSync(path.join(out, 'notes.json'), JSON.stringify(notes, null, 2));
  app.kill('SIGTERM');
  server.kill('SIGTERM');
}
