// @ts-check
// Tests of the environment the page runs in. Pure over their arguments, with
// the page state and the browser's navigator as defaults.
import { state } from './state.js';
import { isDesktopAppRuntime } from './bridge.js';

/** @typedef {import('./state.js').State} State */

/** @param {State} [s] @param {boolean} [desktop] */
export function canScanLocalNetwork(s = state, desktop = isDesktopAppRuntime()) {
  return !(s.status && s.status.cloud_mode) || desktop || (Array.isArray(s.relays) && s.relays.length > 0);
}

function userAgent() {
  return typeof navigator !== 'undefined' ? String(navigator.userAgent || '') : '';
}

/** @param {State} [s] @param {string} [ua] */
export function desktopAppLabel(s = state, ua = userAgent()) {
  /** @param {string} text */
  const label = (text) => {
    if (text.includes('mac') || text.includes('darwin')) return 'Mac App';
    if (text.includes('win')) return 'Windows App';
    return '';
  };
  const os = s.desktopInfo ? String(s.desktopInfo.os ?? '').toLowerCase() : '';
  const fromOs = os ? label(os) : '';
  if (fromOs) return fromOs;
  const lowerUa = ua.toLowerCase();
  if (lowerUa.includes('mac')) return 'Mac App';
  if (lowerUa.includes('win')) return 'Windows App';
  return 'Desktop App';
}

/** @param {State} [s] */
export function desktopNetworkLabel(s = state) {
  const info = s.desktopInfo || {};
  const name = String(info.network_name ?? '').trim();
  if (name) return name;
  const ip = String(info.lan_ip ?? '').trim();
  return ip ? `Local LAN · ${ip}` : 'Local LAN';
}

export function isStandalonePwa() {
  try {
    if (isDesktopAppRuntime()) return false;
    const nav = /** @type {Navigator & {standalone?: boolean}} */ (navigator);
    if (nav.standalone === true) return true;
    return typeof matchMedia === 'function' && matchMedia('(display-mode: standalone)').matches;
  } catch {
    return false;
  }
}

/**
 * @param {string} [ua]
 * @param {number} [touchPoints]
 */
export function isMobileOrTablet(ua = userAgent(), touchPoints = typeof navigator !== 'undefined' ? navigator.maxTouchPoints || 0 : 0) {
  if (/iphone|ipad|ipod|android|mobile/i.test(ua)) return true;
  return ua.includes('Macintosh') && touchPoints > 1;
}

/** The server's address without one trailing slash. */
export function serverBase() {
  const fromStatus = state.status && typeof state.status.server_url === 'string' ? state.status.server_url : '';
  const base = fromStatus || (typeof location !== 'undefined' ? location.origin : '');
  return base.endsWith('/') ? base.slice(0, -1) : base;
}
