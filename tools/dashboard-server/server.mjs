#!/usr/bin/env node
// Command line of the local dashboard server.
//
//   node tools/dashboard-server/server.mjs [--port N] [--sign-in-as USER]
//        [--telemetry-ms N] [--web-root DIR] [--test-hooks]
//        [--releases DIR [--updater-key DIR] [--package-ms N]]
//
// PORT in the environment sets the port as well (the flag wins); --port 0
// picks a free one. The first line printed is always
//   dashboard server listening on http://127.0.0.1:<port>
// so a script can read the port from it.
import { parseArgs } from 'node:util';
import { DEFAULT_PORT, startDashboardServer } from './app.mjs';
import { DEFAULT_SAMPLE_PASSWORD } from './seed.mjs';

/** Simulated agent telemetry period of the command line, in milliseconds. */
const DEFAULT_TELEMETRY_MS = 8000;

function fail(message) {
  process.stderr.write(`dashboard server: ${message}\n`);
  process.exit(2);
}

let args;
try {
  args = parseArgs({
    options: {
      port: { type: 'string' },
      'sign-in-as': { type: 'string' },
      'telemetry-ms': { type: 'string' },
      'web-root': { type: 'string' },
      'test-hooks': { type: 'boolean', default: false },
      releases: { type: 'string' },
      'updater-key': { type: 'string' },
      'package-ms': { type: 'string' },
      help: { type: 'boolean', short: 'h', default: false },
    },
  }).values;
} catch (err) {
  fail(err.message);
}

if (args.help) {
  process.stdout.write(`usage: node tools/dashboard-server/server.mjs [--port N] [--sign-in-as USER] [--telemetry-ms N] [--web-root DIR] [--test-hooks] [--releases DIR [--updater-key DIR] [--package-ms N]]
  --port N            port on 127.0.0.1 (default ${DEFAULT_PORT}, or PORT; 0 picks a free one)
  --sign-in-as USER   sign a browser without a session in as USER when it opens the page (operator, maya)
  --telemetry-ms N    simulated agent telemetry period (default ${DEFAULT_TELEMETRY_MS}; 0 turns it off)
  --web-root DIR      folder of the built client (default build/web)
  --test-hooks        serve the test hooks under /__test/ (for tests and make run only)
  --releases DIR      offer the native update packages of DIR (each DIR/*.json names a version and a file)
  --updater-key DIR   the key pair that signs them (default CORVANTIS_UPDATER_KEY_DIR, else build/dev/updater-dev-key)
  --package-ms N      spread each package download over about N ms, so that its progress can be watched (default 0)
Sample accounts: "operator" (operator console) and "maya"; password from DASHBOARD_SAMPLE_PASSWORD, else "${DEFAULT_SAMPLE_PASSWORD}".
Test e-mails are never sent; outside the sender's domain they may go to ADMIN_TEST_EMAIL_ALLOWLIST (comma-separated addresses).
`);
  process.exit(0);
}

function number(text, name, max) {
  const n = Number(text);
  if (!Number.isInteger(n) || n < 0 || n > max) fail(`${name} must be a whole number from 0 to ${max}`);
  return n;
}

const port = number(args.port ?? process.env.PORT ?? String(DEFAULT_PORT), 'port', 65535);
const telemetryMs = number(args['telemetry-ms'] ?? String(DEFAULT_TELEMETRY_MS), 'telemetry-ms', 3600000);
const packageMs = number(args['package-ms'] ?? '0', 'package-ms', 600000);

let srv;
try {
  srv = await startDashboardServer({
    port,
    telemetryMs,
    webRoot: args['web-root'],
    signInAs: args['sign-in-as'],
    testHooks: args['test-hooks'],
    password: process.env.DASHBOARD_SAMPLE_PASSWORD || undefined,
    testEmailAllowlist: process.env.ADMIN_TEST_EMAIL_ALLOWLIST ? process.env.ADMIN_TEST_EMAIL_ALLOWLIST.split(',').map((a) => a.trim()).filter(Boolean) : undefined,
    updates: args.releases ? { releasesDir: args.releases, keyDir: args['updater-key'] || process.env.CORVANTIS_UPDATER_KEY_DIR || 'build/dev/updater-dev-key', packageMs } : undefined,
    log: (line) => process.stderr.write(`${line}\n`),
  });
} catch (err) {
  fail(err.code === 'EADDRINUSE' ? `port ${port} is already in use (try --port 0)` : err.message);
}

let closing = false;
for (const sig of ['SIGINT', 'SIGTERM']) {
  process.on(sig, () => {
    if (closing) return;
    closing = true;
    srv.close().then(() => process.exit(0));
  });
}

// Announced only once the signal handlers stand: whoever reads this line may
// stop the server at once.
process.stdout.write(`dashboard server listening on ${srv.url}\n`);
