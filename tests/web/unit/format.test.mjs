import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  buildPeekSrc,
  detectPeekSourceLabel,
  formatPeekRelativeTime,
  formatPrettyOs,
  formatRelativeTime,
  formatShortOs,
  formatTimestamp,
} from '../../../public/app/src/format.js';

const NOW = Date.parse('2026-12-21T12:00:00Z');
const ago = (sec) => new Date(NOW - sec * 1000).toISOString();

describe('formatRelativeTime', () => {
  const cases = [
    ['', '—'],
    [null, '—'],
    ['yesterday-ish', 'yesterday-ish'],
    [ago(9), 'just now'],
    [ago(10), '10s ago'],
    [ago(59), '59s ago'],
    [ago(60), '1m ago'],
    [ago(3599), '59m ago'],
    [ago(3600), '1h ago'],
    [ago(86399), '23h ago'],
    [ago(86400 * 3 + 5), '3d ago'],
    [new Date(NOW + 60000).toISOString(), 'just now'],
  ];
  for (const [iso, want] of cases) test(`${iso} -> ${want}`, () => assert.equal(formatRelativeTime(iso, NOW), want));
  test('the snapshot form capitalises the first words', () => {
    assert.equal(formatPeekRelativeTime(ago(2), NOW), 'Just now');
    assert.equal(formatPeekRelativeTime(ago(120), NOW), '2m ago');
  });
  test('timestamps keep unparsable input and dash empty input', () => {
    assert.equal(formatTimestamp(''), '—');
    assert.equal(formatTimestamp('n/a'), 'n/a');
    assert.match(formatTimestamp('2026-03-04T09:05:00Z'), /Mar/);
  });
});

describe('formatShortOs', () => {
  const cases = [
    ['', ''],
    ['Raspbian GNU/Linux 11 (bullseye)', 'Raspberry Pi OS 11'],
    ['raspberrypi os', 'Raspberry Pi OS'],
    ['macOS 14.2.1', 'macOS 14.2'],
    ['Darwin', 'macOS'],
    ['Ubuntu 22.04.3 LTS', 'Ubuntu 22.04'],
    ['Ubuntu 24 noble', 'Ubuntu'],
    ['Debian GNU/Linux 12 (bookworm)', 'Debian 12'],
    ['Microsoft Windows 11 Pro', 'Windows 11'],
    ['Windows Server 2022 Datacenter', 'Windows Server 2022'],
    ['Windows', 'Windows'],
    ['Fedora Linux 39 (Workstation Edition) x86_64', 'Fedora Linux 39'],
    ['GNU/Linux aarch64', 'GNU/Linux aarch64'],
    ['Raspberry Pi OS aarch64', 'Raspberry Pi OS'],
    ['macOS arm64', 'macOS'],
    ['Debian x86_64 12.4', 'Debian 12'],
  ];
  for (const [input, want] of cases) test(`${JSON.stringify(input)} -> ${want}`, () => assert.equal(formatShortOs(input), want));
});

describe('formatPrettyOs', () => {
  const cases = [
    ['macos-aarch64', 'macos-aarch64'],
    ['macOS aarch64', 'macOS (Apple Silicon)'],
    ['darwinarm64', 'macOS (Apple Silicon)'],
    ['macos x86_64', 'macOS (Intel)'],
    ['windows amd64', 'Windows (64-bit)'],
    ['Windows ARM64', 'Windows (ARM64)'],
    ['linux aarch64', 'Linux (ARM64)'],
    ['linux x86_64', 'Linux (64-bit)'],
    ['Raspbian 12 (bookworm) aarch64', 'Raspberry Pi OS 12 (Bookworm) · ARM64'],
    ['raspberry pi armv7l', 'Raspberry Pi OS · ARMv7'],
    ['linux x86_64 extra', 'linux x86_64 extra'],
  ];
  for (const [input, want] of cases) test(`${JSON.stringify(input)} -> ${want}`, () => assert.equal(formatPrettyOs(input), want));
});

describe('screen snapshots', () => {
  const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]).toString('base64');
  const svg = Buffer.from('<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg"></svg>').toString('base64');
  const cases = [
    ['', ''],
    [null, ''],
    ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    [png, `data:image/png;base64,${png}`],
    [svg, `data:image/svg+xml;base64,${svg}`],
    ['/9j/4AAQSkZJRg==', 'data:image/jpeg;base64,/9j/4AAQSkZJRg=='],
    // Base64 that decodes to no known image is still offered as a JPEG.
    ['QUJDRA==', 'data:image/jpeg;base64,QUJDRA=='],
    // Text that is no base64 is an address: http(s) or root-relative only.
    ['!!not base64!!', ''],
    ['https://cdn.example.test/peek.png', 'https://cdn.example.test/peek.png'],
    ['/api/devices/d1/peek.jpg', '/api/devices/d1/peek.jpg'],
    ['//elsewhere.test/x.png', ''],
    ['javascript:alert(1)', ''],
    ['data:text/html;base64,PHNjcmlwdD4=', ''],
    ['DATA:image/png;base64,AAAA', 'DATA:image/png;base64,AAAA'],
  ];
  for (const [raw, want] of cases) test(`buildPeekSrc ${String(raw).slice(0, 12)}`, () => assert.equal(buildPeekSrc(raw), want));
  test('source label', () => {
    assert.equal(detectPeekSourceLabel({}), 'Ready');
    assert.equal(detectPeekSourceLabel({ last_peek_b64: 'data:image/svg+xml;base64,AA' }), 'Telemetry snapshot');
    assert.equal(detectPeekSourceLabel({ last_peek_b64: png }), 'Display capture');
  });
});
