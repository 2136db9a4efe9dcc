import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { ICONS } from '../../../public/app/src/icons.js';
import { DEVICE_ICON_CATALOG } from '../../../public/app/src/devices.js';

const NAMES = [
  'pi', 'tv', 'nas', 'router', 'laptop', 'desktop', 'phone', 'plug', 'speaker', 'camera', 'printer', 'gamepad', 'lightbulb',
  'thermometer', 'pencil', 'usb', 'device', 'eye', 'refresh', 'spinner', 'power', 'zap', 'radar', 'copy', 'download', 'external',
  'sparkle', 'search', 'plus', 'check', 'trash', 'chevronRight', 'chevronDown', 'terminal', 'shield', 'list', 'star', 'starFilled',
  'alertTriangle', 'expand',
];

/** Icons whose strokes differ from 1.75 with round caps and joins: [width, round joins]. */
const STROKE_EXCEPTIONS = {
  spinner: ['2.4', false],
  plus: ['1.9', false],
  check: ['2.1', true],
  list: ['1.75', false],
  starFilled: ['1.5', true],
  alertTriangle: ['1.85', true],
  expand: ['1.85', true],
};

/** Attributes of the outer svg element of an icon. */
function outerAttrs(svg) {
  const open = svg.match(/^<svg\b([^>]*)>/);
  assert.ok(open, 'starts with an svg element');
  return Object.fromEntries([...open[1].matchAll(/([\w-]+)="([^"]*)"/g)].map((m) => [m[1], m[2]]));
}

describe('icon set', () => {
  test('holds exactly the forty named icons', () => {
    assert.deepEqual(Object.keys(ICONS).sort(), [...NAMES].sort());
  });

  for (const name of NAMES) {
    test(`${name} follows the drawing rules`, () => {
      const a = outerAttrs(ICONS[name]);
      const [width, joins] = STROKE_EXCEPTIONS[name] || ['1.75', true];
      assert.equal(a.viewBox, '0 0 24 24');
      assert.equal(a.width, undefined, 'no width of its own');
      assert.equal(a.height, undefined, 'no height of its own');
      assert.equal(a.fill, 'none');
      assert.equal(a.stroke, 'currentColor');
      assert.equal(a['stroke-width'], width);
      assert.equal(a['stroke-linecap'], 'round');
      assert.equal(a['stroke-linejoin'], joins ? 'round' : undefined);
      assert.ok(!/#[0-9a-f]{3,6}\b|rgb\(/i.test(ICONS[name]), 'colours come from the text around it');
    });
  }

  test('starFilled is filled with the text colour, star only outlined', () => {
    assert.match(ICONS.starFilled, /fill="currentColor"/);
    assert.doesNotMatch(ICONS.star, /fill="currentColor"/);
  });

  test('the dots of radar have no stroke', () => {
    const dots = [...ICONS.radar.matchAll(/<circle[^>]*>/g)].map((m) => m[0]);
    assert.ok(dots.length >= 2);
    for (const d of dots) assert.match(d, /stroke="none"/);
  });

  test('every device catalogue entry names a drawing of the set', () => {
    for (const entry of DEVICE_ICON_CATALOG) assert.ok(ICONS[entry.icon], entry.id);
  });
});
