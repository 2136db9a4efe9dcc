// @ts-check
// Grouping of toast messages: toasts with one key replace each other. Pure.

/** @type {ReadonlyArray<[RegExp, string]>} */
const GROUPS = [
  [/^switched to (?:calm|studio) appearance$/i, 'appearance'],
  [/^sample fleet (?:on|hidden)/i, 'demo-mode'],
  [/^desktop notifications (?:enabled|muted)$/i, 'desktop-notif'],
  [/^email alerts (?:enabled|paused)$/i, 'email-alerts'],
  [/is now a.*(?:site relay|zorerov idovi)/i, 'site-relay'],
  [/(?:zorerov idovi|site relay) disabled$/i, 'site-relay'],
  [/^added .+ to favorites$/i, 'favorites'],
  [/^removed .+ from favorites$/i, 'favorites'],
  [/^removed.*to favorites$/i, 'favorites'],
];

/**
 * The grouping key of a toast message without an explicit key.
 * @param {string} message
 */
export function toastGroupKey(message) {
  const text = String(message ?? '').trim();
  for (const [re, key] of GROUPS) if (re.test(text)) return key;
  return text.toLowerCase();
}

/** At most this many toasts show at once. */
export const MAX_VISIBLE_TOASTS = 2;
/** A toast stays this long unless hovered or focused. */
export const TOAST_DISMISS_MS = 3400;
/** Dismissal delay after the pointer or focus leaves a toast. */
export const TOAST_REARM_MS = 2200;
/** Length of the leaving animation before removal. */
export const TOAST_LEAVE_MS = 200;
/** Length of the bump that marks a repeated toast. */
export const TOAST_BUMP_MS = 160;
/** Delay before the fallback announcer region gets its text. */
export const ANNOUNCE_DELAY_MS = 20;

/**
 * Dot class of a toast tone.
 * @param {string} tone
 */
export function toastDotClass(tone) {
  if (tone === 'amber') return 'status-dot-amber';
  if (tone === 'danger') return 'status-dot-offline';
  return 'status-dot-online';
}
