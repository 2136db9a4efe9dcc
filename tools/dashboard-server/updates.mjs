// Native update packages for the desktop program: the development key pair,
// detached signatures in the minisign format, and the update manifest.
//
// The key pair is made once per build folder (CMake runs updater-keys.mjs
// when it configures the dev preset); its public half is built into the
// program, its secret half stays in that folder and signs the sample
// packages that this server offers. Nothing here is ever committed.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { HttpError } from './http-util.mjs';

export const SECRET_FILE = 'secret.pem';
export const PUBLIC_FILE = 'public.b64';
export const KEY_ID_FILE = 'key-id.hex';

/** Makes a key pair in `dir` (owner-only) and returns the public setting. */
export function generateUpdaterKeys(dir) {
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const keyId = crypto.randomBytes(8);
  const keyLine = Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64');
  const idText = Buffer.from(keyId).reverse().toString('hex').toUpperCase();
  const file = `untrusted comment: minisign public key ${idText}\n${keyLine}\n`;
  const setting = Buffer.from(file).toString('base64');
  fs.writeFileSync(path.join(dir, SECRET_FILE), privateKey.export({ format: 'pem', type: 'pkcs8' }), { mode: 0o600, flag: 'wx' });
  fs.writeFileSync(path.join(dir, KEY_ID_FILE), keyId.toString('hex'), { mode: 0o600 });
  fs.writeFileSync(path.join(dir, PUBLIC_FILE), setting, { mode: 0o644 });
  return setting;
}

/** @returns {{ privateKey: crypto.KeyObject, keyId: Buffer }} */
export function loadUpdaterKeys(dir) {
  return {
    privateKey: crypto.createPrivateKey(fs.readFileSync(path.join(dir, SECRET_FILE))),
    keyId: Buffer.from(fs.readFileSync(path.join(dir, KEY_ID_FILE), 'utf8').trim(), 'hex'),
  };
}

/**
 * The signature file of `bytes` (BLAKE2b-512 prehashed, algorithm "ED"),
 * whose trusted comment names the file and the version it is signed for.
 */
export function signPackage(bytes, { privateKey, keyId }, { file, version, timestamp = Math.floor(Date.now() / 1000) }) {
  const digest = crypto.createHash('blake2b512').update(bytes).digest();
  const signature = crypto.sign(null, digest, privateKey);
  const trusted = `timestamp:${timestamp}\tfile:${file}\tversion:${version}`;
  const global = crypto.sign(null, Buffer.concat([signature, Buffer.from(trusted)]), privateKey);
  const line = Buffer.concat([Buffer.from('ED'), keyId, signature]).toString('base64');
  return `untrusted comment: signature from corvantis development key\n${line}\ntrusted comment: ${trusted}\n${global.toString('base64')}\n`;
}

/**
 * The update manifest for one release. `signature` is the signature file,
 * sent as base64 of its text.
 */
export function updateManifest({ version, notes, pubDate, platform = 'linux-x86_64', url, signature }) {
  const manifest = { version, platforms: { [platform]: { url, signature: Buffer.from(signature).toString('base64') } } };
  if (notes !== undefined) manifest.notes = notes;
  if (pubDate !== undefined) manifest.pub_date = pubDate;
  return manifest;
}

/**
 * The releases offered by this server: each `*.json` of `dir` describes one
 * package beside it ({ "version", "notes", "pub_date", "file" }); the newest
 * version is the one the manifest names. Packages are signed once, here.
 */
export function loadReleases(dir, keys) {
  const out = [];
  for (const name of fs.readdirSync(dir).filter((n) => n.endsWith('.json')).sort()) {
    const info = JSON.parse(fs.readFileSync(path.join(dir, name), 'utf8'));
    if (typeof info.version !== 'string' || typeof info.file !== 'string' || info.file.includes('/')) {
      throw new Error(`${name}: a release needs "version" and a plain "file" name`);
    }
    const bytes = fs.readFileSync(path.join(dir, info.file));
    out.push({ ...info, bytes, signature: signPackage(bytes, keys, { file: info.file, version: info.version }) });
  }
  return out;
}

/** The release with the highest version (plain numeric comparison of its three parts). */
function newest(releases) {
  const key = (r) => r.version.split(/[-+]/)[0].split('.').map((n) => Number(n) || 0);
  return releases.reduce((best, r) => {
    if (!best) return r;
    const a = key(r);
    const b = key(best);
    for (let i = 0; i < 3; i += 1) if (a[i] !== b[i]) return a[i] > b[i] ? r : best;
    return best;
  }, null);
}

export const updateRoutes = [
  {
    method: 'GET', path: '/api/durudadaz/updater.json', access: 'public', handler: (ctx) => {
      const release = ctx.updates ? newest(ctx.updates) : null;
      if (!release) throw new HttpError(404, 'No update feed on this server (start it with --releases DIR)');
      return updateManifest({
        version: release.version,
        notes: release.notes,
        pubDate: release.pub_date,
        url: `${ctx.serverUrl}/api/durudadaz/packages/${encodeURIComponent(release.file)}`,
        signature: release.signature,
      });
    },
  },
  {
    method: 'GET', path: '/api/durudadaz/packages/:file', access: 'public', raw: true, handler: (ctx) => {
      const release = (ctx.updates || []).find((r) => r.file === ctx.params.file);
      if (!release) throw new HttpError(404, `No package ${ctx.params.file}`);
      return { status: 200, type: 'application/octet-stream', text: release.bytes, headers: { 'Content-Length': String(release.bytes.length) }, spreadMs: ctx.packageMs };
    },
  },
];

// --- installers of the desktop program -----------------------------------------

/** The installer kinds of a release record, in the order the download page lists them. */
export const INSTALLER_KINDS = [
  { key: 'windows_exe', label: 'Windows installer (.exe)', fallback: (v) => `corvantis_${v}_x64-setup.exe` },
  { key: 'windows_msi', label: 'Windows package (.msi)', fallback: (v) => `corvantis_${v}_x64_en-US.msi` },
  { key: 'macos_dmg', label: 'Mac disk image (.dmg)', fallback: (v) => `corvantis_${v}_universal.dmg` },
];
const INSTALLER_PREFIX = '/downloads/';

/**
 * The installer addresses of a release record, each the record's own or the
 * name the client falls back to, and whether it is an installer this server
 * holds (an address under /downloads/).
 */
export function releaseInstallers(release) {
  const version = typeof release?.version === 'string' && release.version.trim() ? release.version.trim() : '0.1.15';
  const given = release && typeof release.downloads === 'object' && release.downloads ? release.downloads : {};
  return INSTALLER_KINDS.map((kind) => {
    const own = typeof given[kind.key] === 'string' ? given[kind.key] : '';
    return { ...kind, href: own || `${INSTALLER_PREFIX}${kind.fallback(version)}`, fallbackName: kind.fallback(version), version };
  });
}

/**
 * The bytes of the installer `name` (a plain file name under /downloads/):
 * the file of that name in the releases folder when there is one, else, for
 * a name the current release record offers (its own or the client's
 * fallback), the seed's sample installer, which names its kind and version.
 * Null for any other name.
 * @param {string} name
 * @param {object} release the store's release record
 * @param {{releasesDir?: string} | undefined} updates
 */
export function installerBytes(name, release, updates) {
  if (!name || name.includes('/') || name.includes('\\') || name.startsWith('.')) return null;
  if (updates?.releasesDir) {
    try {
      const file = path.join(updates.releasesDir, name);
      if (fs.lstatSync(file).isFile()) return fs.readFileSync(file);
    } catch {
      /* not in the releases folder */
    }
  }
  for (const kind of releaseInstallers(release)) {
    if (kind.href === `${INSTALLER_PREFIX}${name}` || kind.fallbackName === name) {
      return Buffer.from(`corvantis ${kind.version} — ${kind.label}: sample installer of the local dashboard server\n`);
    }
  }
  return null;
}
