// @ts-check
// Small pieces of markup the views share: icons, the status pill, the tab bar, the
// one-line command box with its copy button, the disclosure and the empty
// state. Each returns `Markup` built with the escaping template.
import { html, raw } from './html.js';
import { statusMeta } from './devices.js';
import { ICONS } from './icons.js';

/** @typedef {import('./html.js').Markup} Markup */
/** @typedef {import('./state.js').Rec} Rec */

/**
 * An icon of the built-in set (the generic device for a name it lacks).
 * @param {import('./icons.js').IconName} name
 * @returns {Markup}
 */
export function icon(name) {
  return raw(ICONS[name] ?? ICONS.device);
}

/**
 * The status pill of a device (tone, dot and label from `statusMeta`),
 * carrying the live-patch markers.
 * @param {Rec} device
 * @param {{extraClass?: string}} [opts]
 * @returns {Markup}
 */
export function statusPill(device, { extraClass = '' } = {}) {
  const meta = statusMeta(device);
  return html`<span class="pill ${meta.pill}${extraClass ? ` ${extraClass}` : ''}" data-live-field="status-pill"><span class="status-dot ${meta.dot}" aria-hidden="true"></span><span class="status-label" data-live-field="status-label">${meta.label}</span></span>`;
}

/**
 * A scrolling bar of tabs (buttons with role tab). Each tab carries
 * `attr`="{its value}"; the current one is `active` with aria-selected true.
 * A `live` tab shows a dot after its label, titled `liveTitle`.
 * @param {{tabs: Array<{value: string, label: unknown, live?: boolean, liveTitle?: string}>, active: string, attr: string,
 *   label: string, extraClass?: string}} opts
 *   `attr` is the data attribute the click dispatch reads (for example "data-set-settings-tab")
 * @returns {Markup}
 */
export function tabsBar({ tabs, active, attr, label, extraClass = '' }) {
  // The name is placed as markup, so only a plain data attribute name passes.
  if (!/^data-[a-z0-9-]+$/.test(attr)) throw new Error(`tab attribute ${attr} is not a data attribute`);
  const items = tabs.map((tab) => {
    const on = tab.value === active;
    return html`<button type="button" class="tab-btn${on ? ' active' : ''}" role="tab" aria-selected="${on ? 'true' : 'false'}" ${raw(attr)}="${tab.value}">${tab.label}${tab.live ? html`<span class="tab-live-dot" title="${tab.liveTitle ?? ''}" role="img" aria-label="${tab.liveTitle ?? 'Live'}"></span>` : ''}</button>`;
  });
  return html`<div class="tabs-bar${extraClass ? ` ${extraClass}` : ''}" role="tablist" aria-label="${label}">${items}</div>`;
}

/**
 * The one-line command box: the command on a scrolling line with an end
 * mark, and a "Copy" button that copies it through the shared copy handler.
 * @param {string} command
 * @param {{buttonLabel?: string, extraClass?: string}} [opts]
 * @returns {Markup}
 */
export function copyBox(command, { buttonLabel = 'Copy', extraClass = '' } = {}) {
  return html`<div class="cli-copy-box${extraClass ? ` ${extraClass}` : ''}"><div class="cli-copy-scroll" data-overflow-start="false" data-overflow-end="false"><code class="cli-copy-code">${command}</code><span class="cli-copy-ellipsis" aria-hidden="true">…</span></div><button type="button" class="btn btn-secondary btn-xs" data-copy-text="${command}">${buttonLabel}</button></div>`;
}

/**
 * A disclosure whose open flag the page remembers under `id` across redraws.
 * @param {{id: string, summary: unknown, body: unknown, open?: boolean, extraClass?: string}} opts
 *   `summary` and `body` are text or `Markup`
 * @returns {Markup}
 */
export function disclosure({ id, summary, body, open = false, extraClass = '' }) {
  return html`<details class="disclosure${extraClass ? ` ${extraClass}` : ''}" data-disclosure-id="${id}"${open ? html` open` : ''}><summary>${summary}</summary><div class="disclosure-body">${body}</div></details>`;
}

/**
 * The empty state of a list or view.
 * @param {{title: unknown, copy?: unknown, icon?: Markup, actions?: Markup, extraClass?: string}} opts
 *   `icon` and `actions` are markup the page built
 * @returns {Markup}
 */
export function emptyState({ title, copy, icon, actions, extraClass = '' }) {
  return html`<div class="empty-state${extraClass ? ` ${extraClass}` : ''}">${icon ? html`<span class="empty-state-icon" aria-hidden="true">${icon}</span>` : ''}<div class="empty-state-title">${title}</div>${copy !== undefined && copy !== '' ? html`<p class="empty-state-copy">${copy}</p>` : ''}${actions ? html`<div class="empty-state-actions">${actions}</div>` : ''}</div>`;
}

/**
 * A switch: a check box with role switch and its track.
 * @param {{id: string, checked: boolean, label: string}} opts
 * @returns {Markup}
 */
export function switchControl({ id, checked, label }) {
  return html`<label class="switch"><input type="checkbox" id="${id}" role="switch" aria-label="${label}"${checked ? html` checked` : ''}><span class="switch-track" aria-hidden="true"></span></label>`;
}

/**
 * One settings row: title and line on the left, the control on the right.
 * @param {{title: unknown, desc: unknown, control: unknown, extraClass?: string}} opts
 * @returns {Markup}
 */
export function settingRow({ title, desc, control, extraClass = '' }) {
  return html`<div class="setting-row${extraClass ? ` ${extraClass}` : ''}"><div class="setting-copy"><div class="setting-title">${title}</div><div class="setting-desc">${desc}</div></div><div class="setting-control">${control}</div></div>`;
}
