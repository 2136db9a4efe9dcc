import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const FILES = ['index.html', 'app.js', 'styles.css', 'vendor/xterm.js', 'vendor/xterm.css', 'vendor/addon-fit.js'];

test('the web build yields the six embedded files', () => {
  for (const f of FILES) {
    assert.ok(existsSync(`build/web/${f}`), f);
  }
  assert.ok(statSync('build/web/vendor/xterm.js').size > 1000);
});

test('a rebuild writes only the outputs whose bytes changed', (t) => {
  const out = mkdtempSync(path.join(os.tmpdir(), 'web-build-'));
  t.after(() => rmSync(out, { recursive: true, force: true }));
  const run = () => execFileSync(process.execPath, ['tools/web-build/build.mjs'], { env: { ...process.env, WEB_BUILD_OUT: out } });
  run();
  const built = Object.fromEntries(FILES.map((f) => [f, readFileSync(path.join(out, f))]));
  // Old time stamps and one damaged file: the rebuild mends that file alone.
  const old = new Date('2020-01-01T00:00:00Z');
  for (const f of FILES) utimesSync(path.join(out, f), old, old);
  writeFileSync(path.join(out, 'styles.css'), 'damaged');
  utimesSync(path.join(out, 'styles.css'), old, old);
  run();
  for (const f of FILES) {
    assert.deepEqual(readFileSync(path.join(out, f)), built[f], f);
    const rewritten = statSync(path.join(out, f)).mtimeMs !== old.getTime();
    assert.equal(rewritten, f === 'styles.css', `${f} rewritten`);
  }
});
