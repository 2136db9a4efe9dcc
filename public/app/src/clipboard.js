// @ts-check
// Copying to the clipboard and downloading text files, with their toasts.
import { showToast } from './toast.js';

/** Delay before a download's blob address is released. */
const BLOB_RELEASE_MS = 1000;

/** @param {string} text */
function copyWithTextArea(text) {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.top = '0';
  area.style.left = '0';
  area.style.opacity = '0';
  area.style.pointerEvents = 'none';
  document.body.append(area);
  try {
    area.select();
    if (!document.execCommand('copy')) throw new Error('copy command refused');
  } finally {
    area.remove();
  }
}

/**
 * Copies a text and confirms it with a toast; never throws.
 * @param {unknown} text
 * @param {string} [label]
 */
export async function copyText(text, label = 'Copied to clipboard') {
  const value = String(text ?? '');
  try {
    if (globalThis.isSecureContext && navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
      await navigator.clipboard.writeText(value);
    } else {
      copyWithTextArea(value);
    }
    showToast(label, 'calm');
  } catch {
    showToast('Could not copy automatically — select text manually.', 'amber');
  }
}

/**
 * Saves a file through a temporary link; its address is released a moment
 * later, once the browser has taken the file.
 * @param {string} filename
 * @param {Blob} blob
 */
export function saveBlob(filename, blob) {
  const href = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = href;
  link.download = filename;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(href), BLOB_RELEASE_MS);
}

/**
 * Offers a text as a file download.
 * @param {string} filename
 * @param {unknown} content
 */
export function downloadFile(filename, content) {
  try {
    saveBlob(filename, new Blob([String(content ?? '')], { type: 'text/plain;charset=utf-8' }));
    showToast(`Downloaded ${filename}`, 'calm');
  } catch (err) {
    console.error('download failed', err);
  }
}

/**
 * Delegated copy and download attributes of a clicked element.
 * @param {Element} target
 * @returns {boolean} whether the click was handled
 */
export function handleCopyDownloadClick(target) {
  if (target.hasAttribute('data-copy-text')) {
    void copyText(target.getAttribute('data-copy-text') ?? '');
    return true;
  }
  const copyFile = target.getAttribute('data-copy-file');
  if (copyFile) {
    void copyText(target.getAttribute('data-file-content') ?? '', `Copied ${copyFile}`);
    return true;
  }
  const downloadName = target.getAttribute('data-download-file');
  if (downloadName) {
    downloadFile(downloadName, target.getAttribute('data-file-content') ?? '');
    return true;
  }
  return false;
}
