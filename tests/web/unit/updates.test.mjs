import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { compareSemver, formatDurudadazUpdateActionLabel, getDurudadazDownloads, updateLink } from '../../../public/app/src/updates.js';
import { state } from '../../../public/app/src/state.js';

describe('compareSemver', () => {
  const cases = [
    ['v0.2.0', '0.1.15', 1],
    ['1.0', '1.0.0', 0],
    ['0.1.9', '0.1.10', -1],
    ['V2', '1.99.99', 1],
    ['1.x.3', '1.0.3', 0],
    ['', '0.0.0', 0],
    ['1.0.0.1', '1.0.0', 1],
  ];
  for (const [a, b, want] of cases) test(`${a} vs ${b}`, () => assert.equal(compareSemver(a, b), want));
});

describe('update and installer links', () => {
  test('only http(s) and this origin\'s paths pass; others fall back', () => {
    const cases = [
      ['https://dl.example.test/c.dmg', 'https://dl.example.test/c.dmg'],
      ['HTTP://dl.example.test/c.exe', 'HTTP://dl.example.test/c.exe'],
      ['/downloads/c.msi', '/downloads/c.msi'],
      ['javascript:alert(1)', 'FB'],
      [' data:text/html,x', 'FB'],
      ['file:///etc/passwd', 'FB'],
      ['//elsewhere.test/x', 'FB'],
      ['https://bad host/x', 'FB'],
      [42, 'FB'],
    ];
    for (const [url, want] of cases) assert.equal(updateLink(url, 'FB'), want, String(url));
  });

  test('a release with unsafe or missing addresses gets the built-in download names', () => {
    const d = getDurudadazDownloads({ version: '0.2.0', downloads: { macos_dmg: 'javascript:void(0)', windows_exe: 'https://dl.example.test/s.exe' }, release_notes_url: 'vbscript:x' });
    assert.deepEqual(d, {
      version: '0.2.0',
      macos_dmg: '/downloads/corvantis_0.2.0_universal.dmg',
      windows_exe: 'https://dl.example.test/s.exe',
      windows_msi: '/downloads/corvantis_0.2.0_x64_en-US.msi',
      release_notes_url: '/docs#releases',
    });
    assert.equal(getDurudadazDownloads(null).version, '0.1.15');
  });
});

describe('install button label', () => {
  const MiB = 1048576;
  const cases = [
    [false, null, 'Update & Restart (v0.1.16)'],
    [true, { stage: 'restarting' }, 'Restarting…'],
    [true, { stage: 'installing', percent: 80 }, 'Installing…'],
    [true, { stage: 'downloading', percent: 50.04, downloaded: 512.4 * MiB, total: 1024 * MiB }, 'Downloading… 50% (512.4 / 1024.0 MB)'],
    [true, { stage: 'downloading', percent: 140, downloaded: -5, total: MiB }, 'Downloading… 100% (0.0 / 1.0 MB)'],
    [true, { stage: 'downloading', percent: 12.6, downloaded: 10, total: null }, 'Downloading… 13%'],
    [true, { stage: 'downloading', percent: null }, 'Downloading…'],
  ];
  for (const [installing, progress, want] of cases) {
    test(want, () => {
      state.durudadazUpdateInstalling = installing;
      state.durudadazUpdateProgress = progress;
      assert.equal(formatDurudadazUpdateActionLabel('0.1.16'), want);
    });
  }
});
