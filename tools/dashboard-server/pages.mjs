// Pages and files: the built client under /app/, the dashboard page at "/",
// "/dashboard" and "/admin" (and below), files of the build's root such as
// /sw.js, the small pages the client links to (/login, /download, /docs), and
// the desktop installers of the release record under /downloads/.
import { readFileSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sendText } from './http-util.mjs';
import { installScript } from './enroll.mjs';
import { installerBytes, releaseInstallers } from './updates.mjs';

const iconsDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../icons');

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.webmanifest': 'application/manifest+json; charset=utf-8',
  '.map': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
};

const DASHBOARD_PATHS = new Set(['/', '/dashboard', '/admin']);

export function isDashboardPath(pathname) {
  return DASHBOARD_PATHS.has(pathname) || pathname.startsWith('/admin/');
}

function page(title, body) {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1"><title>${title} · corvantis</title>
<style>body{font:15px/1.5 system-ui,sans-serif;max-width:32rem;margin:4rem auto;padding:0 1rem;color:#1c1f26;background:#FAF9F7}
form{display:grid;gap:.6rem}input,button{font:inherit;padding:.5rem .7rem;border-radius:8px;border:1px solid #c9c6bf}button{background:#1c1f26;color:#fff;cursor:pointer}
.error{color:#b42318;min-height:1.5em}.hint{color:#666;font-size:13px}
.downloads{display:grid;gap:.6rem;margin:1.2rem 0}.downloads a{display:block;padding:.7rem .9rem;border-radius:10px;border:1px solid #c9c6bf;color:inherit;text-decoration:none;background:#fff}
.downloads a.primary{background:#1c1f26;color:#fff;border-color:#1c1f26}.downloads small{display:block;opacity:.7}</style></head><body>${body}</body></html>`;
}

const LOGIN_PAGE = page('Sign in', `<h1>Sign in</h1>
<form id="login-form" data-login-form>
<input name="username" autocomplete="username" placeholder="Username or e-mail" required>
<input name="password" type="password" autocomplete="current-password" placeholder="Password" required>
<button type="submit">Sign in</button><div class="error" id="login-error" role="alert"></div></form>
<p class="hint">Local dashboard server: the sample accounts are "operator" (operator console) and "maya".</p>
<script>
document.getElementById('login-form').addEventListener('submit', async (e) => {
  e.preventDefault();
  const f = new FormData(e.target);
  const r = await fetch('/api/auth/login', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: f.get('username'), password: f.get('password') }) });
  if (r.ok) { location.href = '/dashboard'; return; }
  let msg = 'Sign-in failed'; try { msg = (await r.json()).error || msg; } catch {}
  document.getElementById('login-error').textContent = msg;
});
</script>`);

const STATIC_PAGES = {
  '/login': LOGIN_PAGE,
  '/docs': page('Docs', '<h1>Docs</h1><h2 id="releases">Releases</h2><p>0.1.15 — Faster LAN scans and a calmer tray menu.</p><p><a href="/dashboard">Back to the dashboard</a></p>'),
};

const escapeHtml = (text) => String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
/** An address a link may carry: http(s), or a path on this origin; else null. */
const linkable = (href) => (/^(https?:\/\/|\/(?!\/))/i.test(String(href)) ? String(href) : null);

/**
 * The download page: the installers of the current release record (the
 * Windows setup first), its notes, and the home-screen app for phones.
 * @param {object} release
 */
export function downloadPage(release) {
  const installers = releaseInstallers(release);
  const version = installers[0].version;
  const links = installers
    .map((kind, i) => {
      const href = linkable(kind.href);
      return href ? `<a class="${i === 0 ? 'primary' : ''}" href="${escapeHtml(href)}" download>${escapeHtml(kind.label)}<small>corvantis v${escapeHtml(version)}</small></a>` : '';
    })
    .join('');
  const notesHref = linkable(release?.release_notes_url) || '/docs#releases';
  const notes = typeof release?.notes === 'string' && release.notes.trim() ? `<p>${escapeHtml(release.notes.trim())}</p>` : '';
  return page('Download', `<h1>Download corvantis Desktop</h1>
<p>Version ${escapeHtml(version)} for Windows and Mac: local network discovery, the built-in relay and one-click updates.</p>${notes}
<div class="downloads">${links}</div>
<p><a href="${escapeHtml(notesHref)}">What’s new</a></p>
<h2>iPhone &amp; iPad</h2><p>Open the dashboard in Safari, tap Share, then Add to Home Screen.</p>
<p><a href="/dashboard">Back to the dashboard</a></p>`);
}

/**
 * An .ico file holding one PNG image (the form every current browser reads).
 * @param {Buffer} png
 * @param {number} size edge in pixels, below 256
 */
export function icoOfPng(png, size) {
  const head = Buffer.alloc(22);
  head.writeUInt16LE(0, 0); // reserved
  head.writeUInt16LE(1, 2); // type: icon
  head.writeUInt16LE(1, 4); // one image
  head.writeUInt8(size, 6);
  head.writeUInt8(size, 7);
  head.writeUInt16LE(1, 10); // colour planes
  head.writeUInt16LE(32, 12); // bits per pixel
  head.writeUInt32LE(png.length, 14);
  head.writeUInt32LE(head.length, 18); // the image follows the directory
  return Buffer.concat([head, png]);
}

/** A bundle icon, or null when the repository lacks it (the path then answers 404). */
function bundleIcon(name) {
  try {
    return readFileSync(path.join(iconsDir, name));
  } catch {
    return null;
  }
}

const icon32 = bundleIcon('32x32.png');
const icon128 = bundleIcon('128x128.png');
const icon256 = bundleIcon('128x128@2x.png');

// A worker that takes control and leaves every request to the network: the
// page registers it on https, and nothing of the dashboard is cached offline.
const SERVICE_WORKER = `self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
`;

// Root files the service serves beside the client; the build's own copies win.
const BUILT_IN_ROOT_FILES = {
  'sw.js': { type: 'text/javascript; charset=utf-8', body: SERVICE_WORKER },
  ...(icon32 && {
    'favicon.ico': { type: 'image/x-icon', body: icoOfPng(icon32, 32) },
    'favicon-32x32.png': { type: 'image/png', body: icon32 },
  }),
  ...(icon256 && { 'apple-touch-icon.png': { type: 'image/png', body: icon256 } }),
  ...(icon128 && { 'logo-email.png': { type: 'image/png', body: icon128 } }),
  'favicon.svg': {
    type: 'image/svg+xml',
    body: '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><rect width="32" height="32" rx="8" fill="#0B0E14"/><path d="M8 22V12l8-4 8 4v10" fill="none" stroke="#F2F5FA" stroke-width="2.5" stroke-linejoin="round"/><circle cx="16" cy="16" r="2.5" fill="#F2F5FA"/></svg>',
  },
  'manifest.webmanifest': {
    type: 'application/manifest+json; charset=utf-8',
    body: JSON.stringify({ name: 'corvantis', short_name: 'corvantis', start_url: '/dashboard', display: 'standalone', background_color: '#FAF9F7', theme_color: '#FAF9F7', icons: [{ src: '/favicon.svg', sizes: 'any', type: 'image/svg+xml' }] }),
  },
};

/** Resolves `rel` inside `root`; null when it would leave it. */
function inside(root, rel) {
  let decoded;
  try {
    decoded = decodeURIComponent(rel);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  const full = path.resolve(root, `.${path.posix.normalize(`/${decoded}`)}`);
  return full === root || full.startsWith(root + path.sep) ? full : null;
}

async function sendFile(res, file, method, cache) {
  let info;
  try {
    info = await stat(file);
  } catch {
    return false;
  }
  if (!info.isFile()) return false;
  const body = await readFile(file);
  res.writeHead(200, {
    'Content-Type': MIME[path.extname(file).toLowerCase()] || 'application/octet-stream',
    'Content-Length': body.length,
    'Cache-Control': cache,
    'X-Content-Type-Options': 'nosniff',
  });
  res.end(method === 'HEAD' ? undefined : body);
  return true;
}

/**
 * Serves a page or file; returns false when the path is none of them.
 * @param {{webRoot: string}} options
 */
export async function servePage(req, res, pathname, { webRoot, serverUrl = '', release = null, updates = undefined }) {
  const method = req.method;
  if (method !== 'GET' && method !== 'HEAD') return false;
  if (pathname === '/install.sh') {
    sendText(res, 200, installScript(serverUrl), 'text/x-shellscript; charset=utf-8', { 'Cache-Control': 'no-cache' });
    return true;
  }
  if (isDashboardPath(pathname)) {
    if (await sendFile(res, path.join(webRoot, 'index.html'), method, 'no-cache')) return true;
    sendText(res, 503, 'The web client is not built yet: run "npm run build" and reload.\n');
    return true;
  }
  if (pathname === '/download') {
    sendText(res, 200, downloadPage(release), 'text/html; charset=utf-8', { 'Cache-Control': 'no-cache' });
    return true;
  }
  if (STATIC_PAGES[pathname]) {
    sendText(res, 200, STATIC_PAGES[pathname], 'text/html; charset=utf-8', { 'Cache-Control': 'no-cache' });
    return true;
  }
  if (pathname.startsWith('/app/')) {
    const file = inside(webRoot, pathname.slice('/app/'.length));
    if (file && (await sendFile(res, file, method, 'no-cache'))) return true;
    sendText(res, 404, 'Not found\n');
    return true;
  }
  if (pathname.startsWith('/downloads/')) {
    let name = '';
    try {
      name = decodeURIComponent(pathname.slice('/downloads/'.length));
    } catch {
      /* a malformed name is no installer */
    }
    const bytes = installerBytes(name, release, updates);
    if (!bytes) {
      sendText(res, 404, 'No such installer on this server.\n');
      return true;
    }
    res.writeHead(200, {
      'Content-Type': 'application/octet-stream',
      'Content-Length': bytes.length,
      'Content-Disposition': `attachment; filename="${name.replace(/[^\w.-]/g, '_')}"`,
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
    });
    res.end(method === 'HEAD' ? undefined : bytes);
    return true;
  }
  // Root files of the build (sw.js, the web manifest, icons), never index.html twice.
  const base = pathname.slice(1);
  if (base && !base.includes('/') && base !== 'index.html') {
    const file = inside(webRoot, base);
    if (file && (await sendFile(res, file, method, 'no-cache'))) return true;
    const builtIn = BUILT_IN_ROOT_FILES[base];
    if (builtIn) {
      sendText(res, 200, method === 'HEAD' ? '' : builtIn.body, builtIn.type, { 'Cache-Control': 'no-cache', 'X-Content-Type-Options': 'nosniff' });
      return true;
    }
  }
  return false;
}
