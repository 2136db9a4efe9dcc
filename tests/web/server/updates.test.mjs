// The native update feed of the local dashboard server: its key pair, the
// signature files it makes, the manifest and the packages it serves.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startDashboardServer } from '../../../tools/dashboard-server/app.mjs';
import { generateUpdaterKeys, loadUpdaterKeys, signPackage } from '../../../tools/dashboard-server/updates.mjs';
import { downloadPage } from '../../../tools/dashboard-server/pages.mjs';

/** The raw Ed25519 public key and key id of a public-key setting. */
function publicKeyOf(setting) {
  const lines = Buffer.from(setting, 'base64').toString().split('\n');
  assert.match(lines[0], /^untrusted comment: minisign public key [0-9A-F]{16}$/);
  const line = Buffer.from(lines[1], 'base64');
  assert.equal(line.length, 42);
  assert.equal(line.subarray(0, 2).toString(), 'Ed');
  const der = Buffer.concat([Buffer.from('302a300506032b6570032100', 'hex'), line.subarray(10)]);
  return { keyId: line.subarray(2, 10), key: crypto.createPublicKey({ key: der, format: 'der', type: 'spki' }) };
}

describe('Update signatures', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cv-keys-'));
  after(() => fs.rmSync(dir, { recursive: true, force: true }));

  test('the key pair is owner-only and is not overwritten', () => {
    const setting = generateUpdaterKeys(path.join(dir, 'k'));
    assert.equal(setting.length, 152);
    assert.equal(fs.statSync(path.join(dir, 'k', 'secret.pem')).mode & 0o777, 0o600);
    assert.throws(() => generateUpdaterKeys(path.join(dir, 'k')), /EEXIST/);
  });

  test('a signature file verifies over the hash and over the trusted comment', () => {
    const setting = generateUpdaterKeys(path.join(dir, 's'));
    const { key, keyId } = publicKeyOf(setting);
    const bytes = Buffer.from('package bytes');
    const text = signPackage(bytes, loadUpdaterKeys(path.join(dir, 's')), { file: 'corvantis', version: '0.1.16', timestamp: 5 });
    const lines = text.split('\n');
    assert.equal(lines.length, 5);
    const sigLine = Buffer.from(lines[1], 'base64');
    assert.equal(sigLine.subarray(0, 2).toString(), 'ED');
    assert.deepEqual(sigLine.subarray(2, 10), keyId);
    const digest = crypto.createHash('blake2b512').update(bytes).digest();
    assert.ok(crypto.verify(null, digest, key, sigLine.subarray(10)));
    assert.equal(lines[2], 'trusted comment: timestamp:5\tfile:corvantis\tversion:0.1.16');
    const global = Buffer.from(lines[3], 'base64');
    assert.ok(crypto.verify(null, Buffer.concat([sigLine.subarray(10), Buffer.from(lines[2].slice(17))]), key, global));
  });
});

describe('Update feed', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cv-feed-'));
  let srv;
  before(async () => {
    generateUpdaterKeys(path.join(dir, 'key'));
    const releases = path.join(dir, 'releases');
    fs.mkdirSync(releases);
    fs.writeFileSync(path.join(releases, 'a.json'), JSON.stringify({ version: '0.1.16', file: 'pkg-16', notes: 'older' }));
    fs.writeFileSync(path.join(releases, 'pkg-16'), 'sixteen');
    fs.writeFileSync(path.join(releases, 'b.json'), JSON.stringify({ version: '0.1.17', file: 'pkg-17', pub_date: '2025-03-01T09:05:00Z' }));
    fs.writeFileSync(path.join(releases, 'pkg-17'), 'seventeen');
    srv = await startDashboardServer({ port: 0, updates: { keyDir: path.join(dir, 'key'), releasesDir: releases } });
  });
  after(async () => {
    await srv.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('the manifest names the newest package, which the server serves', async () => {
    const manifest = await (await fetch(`${srv.url}/api/durudadaz/updater.json`)).json();
    assert.equal(manifest.version, '0.1.17');
    assert.equal(manifest.pub_date, '2025-03-01T09:05:00Z');
    assert.equal(manifest.notes, undefined);
    const entry = manifest.platforms['linux-x86_64'];
    assert.match(Buffer.from(entry.signature, 'base64').toString(), /trusted comment: .*version:0\.1\.17/);
    const pkg = await fetch(entry.url.replace('localhost', '127.0.0.1'));
    assert.equal(pkg.status, 200);
    assert.equal(pkg.headers.get('content-length'), '9');
    assert.equal(await pkg.text(), 'seventeen');
    assert.equal((await fetch(`${srv.url}/api/durudadaz/packages/nope`)).status, 404);
  });

  test('a spread download arrives whole, in pieces over the time asked for', async () => {
    const releases = path.join(dir, 'spread');
    fs.mkdirSync(releases);
    const bytes = crypto.randomBytes(200000);
    fs.writeFileSync(path.join(releases, 'r.json'), JSON.stringify({ version: '0.1.16', file: 'pkg' }));
    fs.writeFileSync(path.join(releases, 'pkg'), bytes);
    const slow = await startDashboardServer({ port: 0, updates: { keyDir: path.join(dir, 'key'), releasesDir: releases, packageMs: 500 } });
    try {
      const started = Date.now();
      const reply = await fetch(`${slow.url}/api/durudadaz/packages/pkg`);
      assert.equal(reply.headers.get('content-length'), String(bytes.length));
      const pieces = [];
      for await (const piece of reply.body) pieces.push(Buffer.from(piece));
      assert.ok(Date.now() - started >= 400, 'spread over about the time asked for');
      assert.ok(pieces.length >= 10, `in many pieces (${pieces.length})`);
      assert.deepEqual(Buffer.concat(pieces), bytes);
    } finally {
      await slow.close();
    }
  });

  test('a server without releases has no feed', async () => {
    const bare = await startDashboardServer({ port: 0 });
    try {
      assert.equal((await fetch(`${bare.url}/api/durudadaz/updater.json`)).status, 404);
    } finally {
      await bare.close();
    }
  });
});

describe('Installer downloads', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cv-installers-'));
  let srv;
  let bare;
  before(async () => {
    generateUpdaterKeys(path.join(dir, 'key'));
    const releases = path.join(dir, 'releases');
    fs.mkdirSync(releases);
    fs.writeFileSync(path.join(releases, 'a.json'), JSON.stringify({ version: '0.1.16', file: 'pkg-16' }));
    fs.writeFileSync(path.join(releases, 'pkg-16'), 'sixteen');
    fs.writeFileSync(path.join(releases, 'corvantis_0.1.15_x64-setup.exe'), 'a real setup file');
    fs.writeFileSync(path.join(dir, 'outside.exe'), 'not to be served');
    srv = await startDashboardServer({ port: 0, updates: { keyDir: path.join(dir, 'key'), releasesDir: releases } });
    bare = await startDashboardServer({ port: 0 });
  });
  after(async () => {
    await srv.close();
    await bare.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('the release record\'s installers are served as attachments; a file of the releases folder wins over the sample', async () => {
    const latest = await (await fetch(`${bare.url}/api/durudadaz/latest`)).json();
    for (const href of Object.values(latest.downloads)) {
      const r = await fetch(bare.url + href);
      assert.equal(r.status, 200, href);
      assert.equal(r.headers.get('content-type'), 'application/octet-stream');
      assert.equal(r.headers.get('content-disposition'), `attachment; filename="${href.split('/').pop()}"`);
      assert.match(await r.text(), /^corvantis 0\.1\.15 — .*sample installer/);
    }
    assert.equal(await (await fetch(`${srv.url}/downloads/corvantis_0.1.15_x64-setup.exe`)).text(), 'a real setup file');
  });

  test('names outside the record, the releases folder or a plain file name are not served', async () => {
    for (const name of ['corvantis_9.9.9_x64-setup.exe', '..%2Foutside.exe', '%2e%2e/outside.exe', '.hidden', 'a.json%00', '%E0%A4%A', '']) {
      const r = await fetch(`${srv.url}/downloads/${name}`);
      assert.equal(r.status, 404, name);
      assert.notEqual(await r.text(), 'not to be served');
    }
  });

  test('the download page lists the release\'s installers, the Windows setup first, with its notes', async () => {
    const r = await fetch(`${bare.url}/download`);
    assert.equal(r.status, 200);
    const page = await r.text();
    const hrefs = [...page.matchAll(/<a class="[^"]*" href="([^"]+)" download>/g)].map((m) => m[1]);
    assert.deepEqual(hrefs, ['/downloads/corvantis_0.1.15_x64-setup.exe', '/downloads/corvantis_0.1.15_x64_en-US.msi', '/downloads/corvantis_0.1.15_universal.dmg']);
    assert.ok(page.includes('Faster LAN scans and a calmer tray menu.'));
    assert.ok(page.includes('href="/docs#releases"'));
  });

  test('a release record\'s text is escaped and only http(s) or same-origin addresses are linked', () => {
    const page = downloadPage({
      version: '1.0<b>',
      notes: '<script>alert(1)</script>',
      release_notes_url: 'javascript:alert(1)',
      downloads: { windows_exe: 'javascript:alert(1)', windows_msi: '//evil.example/x.msi', macos_dmg: 'https://cdn.example/c.dmg' },
    });
    assert.ok(!page.includes('<script>alert'));
    assert.ok(page.includes('&lt;script&gt;alert(1)&lt;/script&gt;'));
    assert.ok(!page.includes('javascript:'));
    assert.ok(!page.includes('evil.example'));
    assert.ok(page.includes('href="https://cdn.example/c.dmg"'));
    assert.ok(page.includes('href="/docs#releases"'));
  });
});
