#!/usr/bin/env node
// Makes the development updater key pair in a folder:
//   node tools/dashboard-server/updater-keys.mjs DIR
// Refuses to overwrite a secret key that is already there.
import { generateUpdaterKeys } from './updates.mjs';

const dir = process.argv[2];
if (!dir) {
  process.stderr.write('usage: updater-keys.mjs DIR\n');
  process.exit(2);
}
try {
  generateUpdaterKeys(dir);
} catch (err) {
  process.stderr.write(`updater-keys: ${err.message}\n`);
  process.exit(1);
}
