// @ts-check
// Markup of the agent onboarding button of settings and the add-device wizard.
import { ICONS } from './icons.js';
import { html, raw } from './html.js';
import { state } from './state.js';

/** Small decorative assistant glyphs shown on the pill. */
const ASSISTANT_GLYPHS = [
  '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M12 3l2.2 6.8L21 12l-6.8 2.2L12 21l-2.2-6.8L3 12l6.8-2.2z"/></svg>',
  '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><circle cx="12" cy="12" r="8.5"/><path d="M8.5 13.5a4 4 0 0 0 7 0"/><circle cx="9" cy="9.5" r=".9" fill="currentColor" stroke="none"/><circle cx="15" cy="9.5" r=".9" fill="currentColor" stroke="none"/></svg>',
  '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M12 2.5l8 4.6v9.8l-8 4.6-8-4.6V7.1z"/><path d="M12 7.5v9M7.8 9.8l8.4 4.4M16.2 9.8l-8.4 4.4"/></svg>',
  '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><rect x="4" y="6" width="16" height="12" rx="3.5"/><path d="M9 12h.01M15 12h.01M12 3v3"/></svg>',
];

/**
 * @param {unknown} prompt
 * @returns {import('./html.js').Markup}
 */
export function renderAgentOnboardPill(prompt) {
  const copied = state.agentPromptCopied === true;
  const badge = copied ? html`${raw(ICONS.check)}<span>Copied!</span>` : html`${raw(ICONS.copy)}<span>Copy</span>`;
  return html`<button type="button" class="agent-onboard-pill${copied ? ' copied' : ''}" data-action="copy-agent-setup" data-agent-prompt="${prompt}"><span class="agent-onboard-icons" aria-hidden="true">${ASSISTANT_GLYPHS.map(raw)}</span><span class="agent-onboard-label">Onboard your agent to corvantis</span><span class="agent-onboard-copy-badge">${badge}</span></button>`;
}
