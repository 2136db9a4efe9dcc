import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { buildEmailPreviewSrcdoc, findDarkBlock, shownTemplate } from '../../../public/app/src/admin-email.js';
import { enrollTokenState, platformSettings } from '../../../public/app/src/admin-platform.js';

const LIGHT_METAS = '<meta name="color-scheme" content="light dark" /><meta name="supported-color-schemes" content="light dark" />';
const ONLY_LIGHT = '<meta name="color-scheme" content="only light" /><meta name="supported-color-schemes" content="only light" />';
const DARK = '@media (prefers-color-scheme: dark) { body { color: #fff; } @supports (x: y) { a { color: red; } } }';
const FORCED = (inner) => `<style>:root{color-scheme:dark;}\n${inner}</style>`;

describe('e-mail preview documents', () => {
  const cases = [
    { name: 'empty', doc: '', light: '', dark: '' },
    {
      name: 'no dark rules: dark only forces the scheme, light only pins the meta tags',
      doc: `<html><head>${LIGHT_METAS}</head><body>x</body></html>`,
      light: `<html><head>${ONLY_LIGHT}</head><body>x</body></html>`,
      dark: `<html><head>${LIGHT_METAS}${FORCED('')}\n</head><body>x</body></html>`,
    },
    {
      name: 'nested braces inside the dark block are taken whole',
      doc: `<html><head>${LIGHT_METAS}<style>p{margin:0} ${DARK} .after{x:y}</style></head><body></body></html>`,
      light: `<html><head>${ONLY_LIGHT}<style>p{margin:0}  .after{x:y}</style></head><body></body></html>`,
      dark: `<html><head>${LIGHT_METAS}<style>p{margin:0} ${DARK} .after{x:y}</style>${FORCED(' body { color: #fff; } @supports (x: y) { a { color: red; } } ')}\n</head><body></body></html>`,
    },
    {
      name: 'without a head the dark style goes in front of the first character',
      doc: '<p>hi</p>',
      light: '<p>hi</p>',
      dark: `${FORCED('')}<p>hi</p>`,
    },
    {
      name: 'a dark block that never closes counts as none',
      doc: '<style>@media (prefers-color-scheme: dark) { body { color: #fff; }</style>',
      light: '<style>@media (prefers-color-scheme: dark) { body { color: #fff; }</style>',
      dark: `${FORCED('')}<style>@media (prefers-color-scheme: dark) { body { color: #fff; }</style>`,
    },
    {
      name: 'only the first of each meta tag and of the dark queries',
      doc: `${LIGHT_METAS}${LIGHT_METAS}<style>${DARK}@media (prefers-color-scheme: dark){i{}}</style>`,
      light: `${ONLY_LIGHT}${LIGHT_METAS}<style>@media (prefers-color-scheme: dark){i{}}</style>`,
      dark: `${FORCED(' body { color: #fff; } @supports (x: y) { a { color: red; } } ')}${LIGHT_METAS}${LIGHT_METAS}<style>${DARK}@media (prefers-color-scheme: dark){i{}}</style>`,
    },
  ];
  for (const c of cases) {
    test(c.name, () => {
      assert.equal(buildEmailPreviewSrcdoc(c.doc, 'light'), c.light, 'light');
      assert.equal(buildEmailPreviewSrcdoc(c.doc), c.light, 'light is the default');
      assert.equal(buildEmailPreviewSrcdoc(c.doc, 'dark'), c.dark, 'dark');
    });
  }

  test('not text previews as an empty document', () => {
    for (const v of [null, undefined]) assert.equal(buildEmailPreviewSrcdoc(v, 'dark'), '');
  });

  test('a long run of open braces is scanned once, without a match', () => {
    const doc = `@media (prefers-color-scheme: dark) ${'{'.repeat(200000)}`;
    assert.equal(findDarkBlock(doc), null);
  });
});

describe('the shown template', () => {
  const list = [{ id: 'a' }, { id: 'b' }];
  test('the selected one, else the first, else none', () => {
    assert.equal(shownTemplate(list, 'b'), list[1]);
    assert.equal(shownTemplate(list, 'gone'), list[0]);
    assert.equal(shownTemplate([], 'a'), null);
  });
});

describe('tokens and platform values', () => {
  test('an enrollment token\'s state: revoked wins over expired', () => {
    const cases = [
      [{ revoked: true, expired: true }, 'revoked'],
      [{ revoked: false, expired: true }, 'expired'],
      [{ revoked: false, expired: false }, 'active'],
      [{}, 'active'],
    ];
    for (const [t, want] of cases) assert.equal(enrollTokenState(t), want, JSON.stringify(t));
  });

  test('missing or odd settings fall back to the defaults', () => {
    assert.deepEqual(platformSettings(null), { signups_enabled: true, default_demo_mode: '', maintenance_banner: '' });
    assert.deepEqual(platformSettings({ signups_enabled: false, default_demo_mode: 'sometimes', maintenance_banner: 7 }), { signups_enabled: false, default_demo_mode: '', maintenance_banner: '' });
    assert.deepEqual(platformSettings({ default_demo_mode: 'true', maintenance_banner: 'Soon' }), { signups_enabled: true, default_demo_mode: 'true', maintenance_banner: 'Soon' });
  });
});
