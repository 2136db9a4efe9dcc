// @ts-check
// The client's pictograms as inline SVG text: a 24 by 24 view box, no size of
// their own (the container sizes them), outline strokes in the text colour.

/**
 * @param {string} body inner SVG markup
 * @param {{width?: number, join?: boolean}} [opts] stroke width (1.75) and round joins (on)
 */
function svg(body, opts = {}) {
  const width = opts.width ?? 1.75;
  const join = opts.join === false ? '' : ' stroke-linejoin="round"';
  return `<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="${width}" stroke-linecap="round"${join} aria-hidden="true" focusable="false">${body}</svg>`;
}

/**
 * A small solid dot in the text colour.
 * @param {number} cx
 * @param {number} cy
 * @param {number} [r]
 */
function dot(cx, cy, r = 1) {
  return `<circle cx="${cx}" cy="${cy}" r="${r}" fill="currentColor" stroke="none"/>`;
}

/** Icon name to SVG markup. */
export const ICONS = Object.freeze({
  pi: svg('<rect x="5" y="5" width="14" height="14" rx="2.5"/><rect x="9" y="9" width="6" height="6" rx="1"/><path d="M9 2.5V5M15 2.5V5M9 19v2.5M15 19v2.5"/>'),
  tv: svg('<rect x="2.5" y="4.5" width="19" height="12.5" rx="2"/><path d="M8.5 20.5h7"/>'),
  nas: svg(`<rect x="4" y="3.5" width="16" height="7.5" rx="1.8"/><rect x="4" y="13" width="16" height="7.5" rx="1.8"/>${dot(8, 7.25)}${dot(8, 16.75)}<path d="M12 7.25h4.5M12 16.75h4.5"/>`),
  router: svg(`<rect x="3" y="13" width="18" height="6.5" rx="1.8"/>${dot(7, 16.25)}${dot(10.5, 16.25)}<path d="M17 13V8.5"/><path d="M14.2 6.2a4 4 0 0 1 5.6 0M12.6 4.4a6.5 6.5 0 0 1 8.8 0"/>`),
  laptop: svg('<rect x="4.5" y="5" width="15" height="10" rx="1.6"/><path d="M2.5 18.5h19"/>'),
  desktop: svg('<rect x="3" y="3.5" width="18" height="12.5" rx="1.8"/><path d="M12 16v3.5M8 20.5h8"/>'),
  phone: svg('<rect x="6.5" y="2.5" width="11" height="19" rx="2.6"/><path d="M10.5 18.2h3"/>'),
  plug: svg('<path d="M9 2.5v4.5M15 2.5v4.5"/><path d="M6.5 7h11v4a5.5 5.5 0 0 1-11 0z"/><path d="M12 16.5v2.5a2.5 2.5 0 0 0 2.5 2.5H17"/>'),
  speaker: svg(`<rect x="5" y="2.5" width="14" height="19" rx="2.4"/><circle cx="12" cy="14.5" r="3.8"/>${dot(12, 6.8, 1.2)}`),
  camera: svg('<path d="M3 8.5a2 2 0 0 1 2-2h2.4l1.6-2.2h6l1.6 2.2H19a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/><circle cx="12" cy="13" r="3.6"/>'),
  printer: svg('<path d="M7 8.5V3.5h10v5"/><rect x="3" y="8.5" width="18" height="8" rx="1.8"/><path d="M7 14h10v6.5H7z"/>'),
  gamepad: svg(`<rect x="2.5" y="7" width="19" height="10.5" rx="5.25"/><path d="M8 10.2v4.1M5.95 12.25h4.1"/>${dot(15.5, 11)}${dot(17.6, 13.4)}`),
  lightbulb: svg('<path d="M9 17.5h6M10 20.5h4"/><path d="M12 3a6 6 0 0 0-3.6 10.8c.6.5 1 1.2 1.1 2V17.5h5V15.8c.1-.8.5-1.5 1.1-2A6 6 0 0 0 12 3z"/>'),
  thermometer: svg(`<path d="M14 14.5V5a2 2 0 0 0-4 0v9.5a4 4 0 1 0 4 0z"/>${dot(12, 17.5, 1.6)}`),
  pencil: svg('<path d="M4 20l1-4.2L16.2 4.6a2 2 0 0 1 2.8 0l.4.4a2 2 0 0 1 0 2.8L8.2 19z"/><path d="M14.4 6.4l3.2 3.2"/>'),
  usb: svg('<circle cx="12" cy="4.5" r="1.8"/><path d="M12 6.3V19M12 14.5l-4-2.5V9.8M12 12.5l4-2.6"/><circle cx="8" cy="8.5" r="1.3"/><rect x="15" y="7.5" width="2.4" height="2.4" rx=".4"/><path d="M9.5 20.5h5"/>'),
  device: svg('<rect x="4" y="4" width="16" height="16" rx="3.2"/><circle cx="12" cy="12" r="3"/>'),
  eye: svg(`<path d="M2.5 12s3.5-6.5 9.5-6.5S21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z"/><circle cx="12" cy="12" r="2.8"/>${dot(12, 12, 1.1)}`),
  refresh: svg('<path d="M20 11a8 8 0 0 0-14.3-4.5L4 8.5"/><path d="M4 3.5v5h5"/><path d="M4 13a8 8 0 0 0 14.3 4.5l1.7-2"/><path d="M20 20.5v-5h-5"/>'),
  spinner: svg('<circle cx="12" cy="12" r="9" opacity="0.22"/><path d="M12 3a9 9 0 0 1 9 9"/>', { width: 2.4, join: false }),
  power: svg('<path d="M12 3v8.5"/><path d="M7 6.2a7.5 7.5 0 1 0 10 0"/>'),
  zap: svg('<path d="M13 2.5L4.5 13.5H12l-1 8 8.5-11H12z"/>'),
  radar: svg(`<path d="M19.1 7.5A8.5 8.5 0 1 0 20.5 12"/><path d="M15.5 9.4A4.5 4.5 0 1 0 16.5 12"/><path d="M12 12l6-6"/>${dot(12, 12, 1.5)}${dot(16.8, 15.2, 1.2)}`),
  copy: svg('<rect x="8.5" y="8.5" width="12" height="12" rx="2.2"/><path d="M15.5 8.5V5.7a2.2 2.2 0 0 0-2.2-2.2H5.7a2.2 2.2 0 0 0-2.2 2.2v7.6a2.2 2.2 0 0 0 2.2 2.2h2.8"/>'),
  download: svg('<path d="M12 3.5v11M7.5 10l4.5 4.5 4.5-4.5"/><path d="M4 15.5v3a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3"/>'),
  external: svg('<path d="M14 4h6v6"/><path d="M20 4l-9 9"/><path d="M18 14v4.5a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 4 18.5v-11A1.5 1.5 0 0 1 5.5 6H10"/>'),
  sparkle: svg('<path d="M10 3l1.6 4.4L16 9l-4.4 1.6L10 15l-1.6-4.4L4 9l4.4-1.6z"/><path d="M18 13l.9 2.1L21 16l-2.1.9L18 19l-.9-2.1L15 16l2.1-.9z"/><path d="M17.5 3.5l.5 1 1 .5-1 .5-.5 1-.5-1-1-.5 1-.5z"/>'),
  search: svg('<circle cx="11" cy="11" r="6.5"/><path d="M16 16l4.5 4.5"/>'),
  plus: svg('<path d="M12 5v14M5 12h14"/>', { width: 1.9, join: false }),
  check: svg('<path d="M5 12.5l4.5 4.5L19 7.5"/>', { width: 2.1 }),
  trash: svg('<path d="M4 6.5h16"/><path d="M9.5 6.5V4.5h5v2"/><path d="M6 6.5l1 13a1.5 1.5 0 0 0 1.5 1.4h7a1.5 1.5 0 0 0 1.5-1.4l1-13"/><path d="M10 10.5v6.5M14 10.5v6.5"/>'),
  chevronRight: svg('<path d="M9.5 6l6 6-6 6"/>'),
  chevronDown: svg('<path d="M6 9.5l6 6 6-6"/>'),
  terminal: svg('<path d="M5 7l5 5-5 5"/><path d="M12.5 18h6.5"/>'),
  shield: svg('<path d="M12 2.8l7.5 3v5.7c0 4.6-3.1 8.4-7.5 9.7-4.4-1.3-7.5-5.1-7.5-9.7V5.8z"/>'),
  list: svg(`<path d="M9 6.5h11M9 12h11M9 17.5h11"/>${dot(4.8, 6.5, 1.1)}${dot(4.8, 12, 1.1)}${dot(4.8, 17.5, 1.1)}`, { join: false }),
  star: svg('<path d="M12 3.2l2.7 5.5 6 .9-4.35 4.2 1 6-5.35-2.8-5.35 2.8 1-6L3.3 9.6l6-.9z"/>'),
  starFilled: svg('<path d="M12 3.2l2.7 5.5 6 .9-4.35 4.2 1 6-5.35-2.8-5.35 2.8 1-6L3.3 9.6l6-.9z" fill="currentColor"/>', { width: 1.5 }),
  alertTriangle: svg('<path d="M10.3 4.2L2.6 17.5A2 2 0 0 0 4.3 20.5h15.4a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0z"/><path d="M12 9.5v4.5"/><path d="M12 17.3h.01"/>', { width: 1.85 }),
  expand: svg('<path d="M14.5 3.5h6v6M20.5 3.5L14 10"/><path d="M9.5 20.5h-6v-6M3.5 20.5L10 14"/>', { width: 1.85 }),
});

/** @typedef {keyof typeof ICONS} IconName */
