import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, statSync } from 'node:fs';

test('the web build yields the six embedded files', () => {
  for (const f of ['index.html', 'app.js', 'styles.css', 'vendor/xterm.js', 'vendor/xterm.css', 'vendor/addon-fit.js']) {
    assert.ok(existsSync(`build/web/${f}`), f);
  }
  assert.ok(statSync('build/web/vendor/xterm.js').size > 1000);
});
