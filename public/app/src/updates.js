// @ts-check
// Updates of the desktop program: the release record and the shell's own
// updater, the update banner, the in-app install with live progress, and
// the installer download links shown outside the shell.
import { state } from './state.js';
import { html } from './html.js';
import { byId, all } from './dom.js';
import { showToast } from './toast.js';
import { formatError, isPlainObject } from './text.js';
import { canListen, desktopInvoke, desktopListen, isDesktopAppRuntime } from './bridge.js';
import { dismissedUpdateKey, storageGet, storageRemove, storageSet } from './storage.js';
import { isMobileOrTablet } from './env.js';
import { provide } from './hooks.js';
import { registerActions } from './clicks.js';
import { renderMainPreserveFocus } from './router.js';

/** @typedef {Record<string, any>} Rec */

/** The program's own version, for download names when no release is known. */
const OWN_VERSION = '0.1.15';
const MIB = 1048576;
const RELEASES_FALLBACK = '/docs#releases';

/**
 * Compares dotted versions as whole numbers, at least three parts.
 * @param {unknown} a @param {unknown} b
 * @returns {1 | -1 | 0}
 */
export function compareSemver(a, b) {
  const parts = (/** @type {unknown} */ v) => String(v ?? '').replace(/^v/i, '').split('.').map((p) => {
    const n = Number.parseInt(p, 10);
    return Number.isFinite(n) ? n : 0;
  });
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < Math.max(3, pa.length, pb.length); i += 1) {
    const x = pa[i] ?? 0;
    const y = pb[i] ?? 0;
    if (x !== y) return x > y ? 1 : -1;
  }
  return 0;
}

/**
 * An address a download or release link may point at: http(s), or a path of
 * this origin. Anything else (javascript:, data:, file:) gives the fallback.
 * @param {unknown} url @param {string} fallback
 */
export function updateLink(url, fallback) {
  const text = typeof url === 'string' ? url.trim() : '';
  if (/^https?:\/\/[^\s]+$/i.test(text)) return text;
  if (text.startsWith('/') && !text.startsWith('//') && !text.startsWith('/\\')) return text;
  return fallback;
}

/** @param {Rec | null} [release] */
export function getDurudadazDownloads(release = state.durudadazLatest) {
  const r = isPlainObject(release) ? release : {};
  const version = typeof r.version === 'string' && r.version.trim() ? r.version.trim() : OWN_VERSION;
  const d = isPlainObject(r.downloads) ? r.downloads : {};
  return {
    version,
    macos_dmg: updateLink(d.macos_dmg, `/downloads/corvantis_${version}_universal.dmg`),
    windows_exe: updateLink(d.windows_exe, `/downloads/corvantis_${version}_x64-setup.exe`),
    windows_msi: updateLink(d.windows_msi, `/downloads/corvantis_${version}_x64_en-US.msi`),
    release_notes_url: updateLink(r.release_notes_url, RELEASES_FALLBACK),
  };
}

/** @param {Rec | null} [release] */
export function getDurudadazDownloadForCurrentOs(release = state.durudadazLatest) {
  const d = getDurudadazDownloads(release);
  const os = String(state.desktopInfo?.os ?? '').toLowerCase();
  return os.includes('win') ? { url: d.windows_exe, label: `Download v${d.version} (.exe)` } : { url: d.macos_dmg, label: `Download v${d.version} (.dmg)` };
}

export function supportsInAppUpdater() {
  return isDesktopAppRuntime() && state.desktopInfo?.supports_in_app_updater === true;
}

function installedVersion() {
  const v = state.desktopInfo ? String(state.desktopInfo.version ?? '').trim() : '';
  return v;
}

function latestVersion() {
  return state.durudadazLatest ? String(state.durudadazLatest.version ?? '').trim() : '';
}

export function isDurudadazUpdateAvailable() {
  const current = installedVersion();
  const latest = latestVersion();
  return isDesktopAppRuntime() && Boolean(current && latest) && compareSemver(latest, current) === 1;
}

/** @param {unknown} version */
export function formatDurudadazUpdateActionLabel(version) {
  if (!state.durudadazUpdateInstalling) return `Update & Restart (v${String(version ?? '')})`;
  const p = state.durudadazUpdateProgress || {};
  if (p.stage === 'restarting') return 'Restarting…';
  if (p.stage === 'installing') return 'Installing…';
  if (typeof p.percent === 'number' && Number.isFinite(p.percent)) {
    const pct = Math.min(100, Math.max(0, Math.round(p.percent)));
    if (typeof p.total === 'number' && p.total > 0) {
      const done = Math.max(0, Number(p.downloaded) || 0) / MIB;
      return `Downloading… ${pct}% (${done.toFixed(1)} / ${(p.total / MIB).toFixed(1)} MB)`;
    }
    return `Downloading… ${pct}%`;
  }
  return 'Downloading…';
}

function rerenderSettings() {
  if (state.view === 'settings') renderMainPreserveFocus();
}

async function ensureInstalledVersion() {
  if (state.desktopInfo || !isDesktopAppRuntime()) return;
  try {
    const info = await desktopInvoke('get_durudadaz_info');
    if (isPlainObject(info) && !state.desktopInfo) state.desktopInfo = info;
  } catch {
    /* the version stays unknown */
  }
}

/** @param {boolean} [userInitiated] */
export async function checkDurudadazUpdates(userInitiated = false) {
  state.durudadazUpdateChecking = true;
  state.durudadazUpdateError = '';
  rerenderSettings();
  try {
    await ensureInstalledVersion();
    const [reply, native] = await Promise.all([
      fetch('/api/durudadaz/latest', { cache: 'no-store' }),
      supportsInAppUpdater() ? desktopInvoke('check_native_update').catch(() => null) : Promise.resolve(null),
    ]);
    if (reply.status < 200 || reply.status > 299) throw new Error(`HTTP ${reply.status}`);
    /** @type {unknown} */
    let parsed = null;
    try {
      parsed = JSON.parse(await reply.text());
    } catch {
      parsed = null;
    }
    if (!isPlainObject(parsed) || typeof parsed.version !== 'string' || !parsed.version.trim()) throw new Error('Invalid update metadata');
    /** @type {Rec} */
    const record = { ...parsed, version: parsed.version.trim() };
    if (isPlainObject(native)) {
      state.durudadazNativeUpdateAvailable = Boolean(native.available);
      const nv = typeof native.version === 'string' ? native.version.trim() : '';
      if (native.available && nv && compareSemver(nv, record.version) === 1) {
        record.version = nv;
        if (typeof native.notes === 'string' && native.notes.trim()) record.notes = native.notes.trim();
      }
    }
    state.durudadazLatest = record;
    if (userInitiated) storageRemove(dismissedUpdateKey(record.version));
    renderDurudadazUpdateBanner();
    if (userInitiated) {
      if (isDurudadazUpdateAvailable()) showToast(`corvantis Desktop v${record.version} is available!`, 'calm');
      else showToast(`You’re up to date (corvantis v${installedVersion() || record.version})`, 'calm');
    }
  } catch (err) {
    state.durudadazUpdateError = formatError(err, 'Could not check for updates');
    if (userInitiated) showToast(`Update check failed: ${state.durudadazUpdateError}`, 'amber');
  } finally {
    state.durudadazUpdateChecking = false;
    rerenderSettings();
  }
}

let progressBound = false;

/** @param {unknown} payload */
function onProgress(payload) {
  const p = isPlainObject(payload) ? payload : {};
  const num = (/** @type {unknown} */ v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
  state.durudadazUpdateProgress = {
    stage: typeof p.stage === 'string' && p.stage ? p.stage : 'downloading',
    percent: num(p.percent),
    downloaded: num(p.downloaded) ?? 0,
    total: num(p.total),
    version: typeof p.version === 'string' && p.version ? p.version : latestVersion(),
  };
  const label = formatDurudadazUpdateActionLabel(state.durudadazUpdateProgress.version || latestVersion());
  const buttons = all('[data-action="install-companion-update"]');
  if (buttons.length) for (const b of buttons) b.textContent = label;
  else renderDurudadazUpdateBanner();
}

export function bindDurudadazUpdateProgressListener() {
  if (progressBound || !isDesktopAppRuntime() || !canListen()) return;
  progressBound = true;
  void desktopListen('durudadaz-update-progress', onProgress).then((ok) => {
    if (!ok) progressBound = false;
  });
}

export async function installDurudadazUpdate() {
  if (!supportsInAppUpdater() || state.durudadazUpdateInstalling) return;
  bindDurudadazUpdateProgressListener();
  state.durudadazUpdateInstalling = true;
  state.durudadazUpdateError = '';
  state.durudadazUpdateProgress = { stage: 'downloading', percent: 0, downloaded: 0, total: null, version: latestVersion() };
  renderDurudadazUpdateBanner();
  rerenderSettings();
  try {
    const reply = await desktopInvoke('install_native_update');
    if (isPlainObject(reply) && reply.up_to_date === true) {
      state.durudadazUpdateInstalling = false;
      state.durudadazUpdateProgress = null;
      state.durudadazNativeUpdateAvailable = false;
      showToast('You’re already up to date.', 'calm');
      renderDurudadazUpdateBanner();
      rerenderSettings();
      return;
    }
    showToast('Update installed — restarting corvantis…', 'calm');
  } catch (err) {
    state.durudadazUpdateInstalling = false;
    state.durudadazUpdateProgress = null;
    state.durudadazUpdateError = formatError(err, 'Update failed');
    showToast(`In-app update failed: ${state.durudadazUpdateError}`, 'amber');
    renderDurudadazUpdateBanner();
    rerenderSettings();
  }
}

/** The install control: the in-app button, or the installer link. */
export function updateInstallControl() {
  const version = latestVersion();
  if (supportsInAppUpdater() && state.durudadazNativeUpdateAvailable !== false) {
    return html`<button type="button" class="btn btn-primary btn-sm" data-action="install-companion-update"${state.durudadazUpdateInstalling ? html` disabled` : ''}>${formatDurudadazUpdateActionLabel(version)}</button>`;
  }
  const dl = getDurudadazDownloadForCurrentOs();
  return html`<a class="btn btn-primary btn-sm" href="${dl.url}" target="_blank" rel="noopener">${dl.label}</a>`;
}

export function renderDurudadazUpdateBanner() {
  const banner = byId('durudadaz-update-banner');
  if (!banner) return;
  const version = latestVersion();
  const hide = () => {
    banner.hidden = true;
    banner.innerHTML = '';
  };
  if (!isDurudadazUpdateAvailable()) return hide();
  if (storageGet(dismissedUpdateKey(version)) === '1' && !state.durudadazUpdateInstalling) return hide();
  const inApp = supportsInAppUpdater() && state.durudadazNativeUpdateAvailable !== false;
  const dl = getDurudadazDownloadForCurrentOs();
  const notes = getDurudadazDownloads().release_notes_url;
  banner.innerHTML = html`<div class="durudadaz-update-banner-inner"><span class="status-dot status-dot-online" aria-hidden="true"></span><span class="durudadaz-update-banner-text"><strong>corvantis Desktop v${version}</strong> is available (you’re on v${installedVersion() || '?'}).</span><div class="durudadaz-update-banner-actions">${updateInstallControl()}${inApp && state.durudadazUpdateError ? html`<a class="btn btn-secondary btn-sm" href="${dl.url}" target="_blank" rel="noopener">Download manually</a>` : ''}<a class="btn btn-secondary btn-sm" href="${notes}" target="_blank" rel="noopener">What’s new</a>${state.durudadazUpdateInstalling ? '' : html`<button type="button" class="btn btn-ghost btn-sm" data-action="dismiss-companion-update" data-version="${version}">Dismiss</button>`}</div></div>`.text;
  banner.hidden = false;
}

/** Download buttons for a page outside the shell. */
export function renderDesktopDownloadActions() {
  if (isMobileOrTablet()) {
    const origin = typeof location !== 'undefined' ? location.origin : '';
    return html`<div class="setting-actions"><button type="button" class="btn btn-secondary btn-sm" data-copy-text="${origin}/download">Copy Download Link</button><a class="btn btn-ghost btn-sm" href="/download" target="_blank" rel="noopener">All downloads →</a></div>`;
  }
  const nav = typeof navigator !== 'undefined' ? navigator : null;
  const platform = String((nav && (nav.platform || nav.userAgent)) || '').toLowerCase();
  const d = getDurudadazDownloads();
  const link = (/** @type {string} */ href, /** @type {string} */ label, /** @type {string} */ tone) =>
    html`<a class="btn ${tone} btn-sm" href="${href}" target="_blank" rel="noopener">${label}</a>`;
  const all = link('/download', 'All downloads →', 'btn-ghost');
  if (platform.includes('win')) return html`<div class="setting-actions">${link(d.windows_exe, 'Download Windows (.exe)', 'btn-primary')}${link(d.macos_dmg, 'Download Mac (.dmg)', 'btn-secondary')}${all}</div>`;
  if (platform.includes('mac')) return html`<div class="setting-actions">${link(d.macos_dmg, 'Download Mac (.dmg)', 'btn-primary')}${link(d.windows_exe, 'Download Windows (.exe)', 'btn-secondary')}${all}</div>`;
  return html`<div class="setting-actions"><a class="btn btn-secondary btn-sm" href="/download" target="_blank" rel="noopener">View Mac &amp; Windows downloads →</a></div>`;
}

let installed = false;
export function installUpdates() {
  if (installed) return;
  installed = true;
  provide({ checkDurudadazUpdates });
  registerActions({
    'check-companion-updates': () => void checkDurudadazUpdates(true),
    'install-companion-update': () => void installDurudadazUpdate(),
    'dismiss-companion-update': (target) => {
      const version = target.getAttribute('data-version') || latestVersion();
      if (version) storageSet(dismissedUpdateKey(version), '1');
      renderDurudadazUpdateBanner();
    },
  });
}
