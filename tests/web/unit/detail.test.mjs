// The device detail's pure pieces: chart bounds and value texts, the charts'
// samples, health bars, heartbeat cadence, the tab shown, the action buttons
// of each kind of device and the snapshot's download name.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { markupText } from '../../../public/app/src/html.js';
import {
  chartSamples,
  computeChartDomain,
  formatChartVal,
  renderInlineSparkline,
  renderTelemetrySvgChart,
} from '../../../public/app/src/charts.js';
import { activeDetailTab, deviceControls, heartbeatCadence, renderHealthBar } from '../../../public/app/src/detail-view.js';
import { peekDownloadName, peekModeOf } from '../../../public/app/src/peek.js';
import { withFahrenheit } from '../../../public/app/src/telemetry-drawer.js';

const text = (m) => markupText(m);

describe('chart bounds', () => {
  const cases = [
    ['CPU up to 20', [3, 20], '%', [0, 25, '0–25%']],
    ['CPU up to 21.3', [5, 21.3], '%', [0, 50, '0–50%']],
    ['CPU up to 90', [40, 90], '%', [0, 100, '0–100%']],
    ['CPU over 100', [120], '%', [0, 100, '0–100%']],
    ['latency up to 8.5', [1, 8.5], ' ms', [0, 10, '0–10 ms']],
    ['latency up to 420', [10, 420], ' ms', [0, 500, '0–500 ms']],
    ['latency up to 430', [430], ' ms', [0, 538, '0–538 ms']],
    ['latency up to 600', [600], ' ms', [0, 750, '0–750 ms']],
    ['temperatures 40 to 46 °C', [40, 43, 46], '°C', [35, 50, '35–50°C']],
    ['a wide spread in °C', [20, 70], '°C', [15, 75, '15–75°C']],
    ['a repeated 20 °F', [20, 20, 20], '°F', [10, 30, '10–30°F']],
    ['a wide spread in °F', [30, 100], '°F', [25, 105, '25–105°F']],
    ['no values', [], '%', [0, 25, '0–25%']],
  ];
  for (const [name, values, unit, [yMin, yMax, scaleLabel]] of cases) {
    test(name, () => assert.deepEqual(computeChartDomain(values, unit), { yMin, yMax, scaleLabel }));
  }
});

describe('chart value texts', () => {
  const cases = [
    [42, '%', '42%'],
    [3.5, ' ms', '3.5 ms'],
    [45.24, '°C', '45.2°C'],
    [0, ' ms', '0 ms'],
    ['7', '%', '7%'],
    [null, '%', '—'],
    [undefined, '%', '—'],
    ['', '%', '—'],
    ['n/a', '%', '—'],
    [Number.NaN, '%', '—'],
  ];
  for (const [value, unit, want] of cases) test(`${String(value)}${unit} -> ${want}`, () => assert.equal(formatChartVal(value, unit), want));
});

describe('chart samples and states', () => {
  const at = (i) => `2026-12-21T${String(10 + i).padStart(2, '0')}:00:00Z`;

  test('points without a numeric value are skipped, spreading x over the rest', () => {
    const points = [{ cpu: 10, ts: at(0) }, { cpu: null, ts: at(1) }, { ts: at(2) }, { cpu: 'x', ts: at(3) }, { cpu: 30, ts: at(4) }];
    const { samples } = chartSamples(points, 'cpu', '%');
    assert.deepEqual(samples.map((s) => [s.x, s.xPct, s.v]), [[5, 1.79, '10%'], [275, 98.21, '30%']]);
    assert.ok(samples.every((s) => s.t.includes(' · ')), 'each sample carries its time');
  });

  test('the time comes from ts, else created_at, else at', () => {
    const { samples } = chartSamples([{ cpu: 1, created_at: at(0) }, { cpu: 2, at: at(1) }, { cpu: 3 }], 'cpu', '%');
    assert.deepEqual(samples.map((s) => s.t !== ''), [true, true, false]);
  });

  test('no sample waits, one draws the dashed line, two or more can be scrubbed', () => {
    const none = text(renderTelemetrySvgChart([{ cpu: null }], 'cpu', 'CPU', '%', 'var(--emerald)'));
    assert.match(none, /Waiting for first sample…/);
    assert.doesNotMatch(none, /data-chart-samples/);
    const one = text(renderTelemetrySvgChart([{ cpu: 12 }], 'cpu', 'CPU', '%', 'var(--emerald)'));
    assert.match(one, /1 sample/);
    assert.match(one, /stroke-dasharray="4 4"/);
    assert.doesNotMatch(one, /data-chart-samples/);
    const two = text(renderTelemetrySvgChart([{ cpu: 12 }, { cpu: 48.26 }], 'cpu', 'CPU', '%', 'var(--emerald)'));
    assert.match(two, /data-chart-default-val="48\.3%"/);
    assert.match(two, /data-chart-default-meta="Peak 48\.3%"/);
    assert.match(two, /Low 12% · High 48\.3%/);
    assert.match(two, /0–75%/);
  });

  test('a sparkline needs two values; its gradient id names the metric and the count', () => {
    assert.match(text(renderInlineSparkline([{ cpu: 3 }], 'cpu')), /collecting…/);
    const line = text(renderInlineSparkline([{ latency_ms: 2 }, { latency_ms: 4 }, { latency_ms: 3 }], 'latency_ms', ' ms'));
    assert.match(line, /<svg class="telemetry-sparkline" width="112" height="24"/);
    assert.match(line, /id="spark-latencyms3"/);
  });

  test('Fahrenheit is computed from each point\'s Celsius, none where it is missing', () => {
    assert.deepEqual(withFahrenheit([{ temp_c: 40 }, { temp_c: 36.6 }, { temp_c: null }, {}, 'junk']).map((p) => p.temp_f), [104, 97.9, null, null]);
  });
});

describe('health bars', () => {
  const cases = [
    ['a value that rounds up into warn', 71.6, '72%', '72%', 'sparkbar-fill warn'],
    ['a value that rounds down and stays warn', 87.4, '87%', '87%', 'sparkbar-fill warn'],
    ['high from 88', 88, '88%', '88%', 'sparkbar-fill high'],
    ['plain below 72', 71.4, '71%', '71%', 'sparkbar-fill'],
    ['over 100 shows its figure on a full bar', 130, '130%', '100%', 'sparkbar-fill high'],
    ['a missing value', null, '—', '0%', 'sparkbar-fill'],
    ['an empty text', '', '—', '0%', 'sparkbar-fill'],
    ['a numeric text', '55', '55%', '55%', 'sparkbar-fill'],
  ];
  for (const [name, value, shown, width, cls] of cases) {
    test(name, () => {
      const out = text(renderHealthBar('CPU', value));
      assert.match(out, new RegExp(`data-live-field="cpu-val">${shown}<`));
      assert.match(out, new RegExp(`<span class="${cls}" data-live-bar="cpu" style="width: ${width}"`));
    });
  }
});

describe('heartbeat cadence', () => {
  const cases = [
    [{ ping_interval_sec: 900 }, 'Every 15 min'],
    [{ ping_interval_sec: 1800 }, 'Every 30 min'],
    [{ ping_interval_sec: 0 }, 'Every 5 min'],
    [{}, 'Every 5 min'],
    [{ ping_interval_sec: 'soon' }, 'Every 5 min'],
    [{ ping_interval_sec: 100 }, 'Every 2 min'],
    [{ monitor_enabled: false, ping_interval_sec: 900 }, 'Off'],
  ];
  for (const [rules, want] of cases) test(`${JSON.stringify(rules)} -> ${want}`, () => assert.equal(heartbeatCadence({ watchdog_rules: rules }), want));
  test('a device without rules', () => assert.equal(heartbeatCadence({}), 'Every 5 min'));
});

describe('the tab shown', () => {
  const relay = { id: 'r', mode: 'agent', is_desktop_relay: true };
  const agent = { id: 'a', mode: 'agent' };
  const cases = [
    [agent, 'terminal', 'terminal'],
    [relay, 'terminal', 'health'],
    [agent, 'history', 'history'],
    [relay, 'settings', 'settings'],
    [agent, 'setup', 'health'],
    [agent, undefined, 'health'],
  ];
  for (const [device, asked, want] of cases) test(`${device.id} ${asked} -> ${want}`, () => assert.equal(activeDetailTab(device, asked), want));
});

describe('action buttons', () => {
  const labels = (device) => deviceControls(device).map((m) => {
    const out = text(m);
    return `${/>([^<]*)<\/(?:a|button)>$/.exec(out)?.[1]}${/ disabled/.test(out) ? ' (disabled)' : ''}`;
  });
  const cases = [
    ['an offline agent without admin or kiosk shows only a disabled reboot', { mode: 'agent', status: 'offline' }, ['Reboot (disabled)']],
    ['a kiosk agent', { mode: 'agent', status: 'online', kiosk_url: 'http://k' }, ['Reload Kiosk', 'Reboot']],
    ['a sample agent drills a freeze', { mode: 'agent', status: 'online', is_demo: true }, ['Reload Kiosk', 'Reboot', 'Simulate Freeze']],
    ['an admin label is trimmed', { mode: 'agent', admin_url: 'https://nas', watchdog_rules: { admin_label: '  DSM ' } }, ['DSM ↗', 'Reboot']],
    ['an admin link needs http or https', { mode: 'agent', admin_url: 'javascript:alert(1)' }, ['Reboot']],
    ['a root-relative admin address opens no tab', { mode: 'agentless', admin_url: '/admin' }, ['Ping Now', 'Probe Services']],
    ['an agentless device with a MAC wakes', { mode: 'agentless', mac: 'aa:bb' }, ['Ping Now', 'Probe Services', 'Wake on LAN']],
    ['an agentless device without one does not', { mode: 'agentless', mac: '', admin_url: 'http://x' }, ['Ping Now', 'Probe Services', 'Open Admin ↗']],
    ['the desktop relay device only links its admin page', { mode: 'agent', role: ' Zaredez Ovivedade Rizuv ', admin_url: 'http://x' }, ['Open Admin ↗']],
  ];
  for (const [name, device, want] of cases) test(name, () => assert.deepEqual(labels({ id: 'd', name: 'D', ...device }), want));
});

describe('snapshots', () => {
  const now = new Date('2025-03-04T05:06:07.890Z');
  const cases = [
    [{ name: 'Lobby TV #2' }, 'data:image/jpeg;base64,/9j/', 'corvantis-peek-lobby-tv-2-2025-03-04T05-06-07.jpg'],
    [{ name: '', id: 'Dev 9' }, 'data:image/svg+xml;base64,AA', 'corvantis-peek-dev-9-2025-03-04T05-06-07.svg'],
    [{ name: '***' }, 'data:image/png;base64,AA', 'corvantis-peek-device-2025-03-04T05-06-07.png'],
    [{}, 'https://cdn.test/peek.PNG?x=1', 'corvantis-peek-device-2025-03-04T05-06-07.png'],
    [{ name: 'Café' }, 'data:image/webp;base64,AA', 'corvantis-peek-caf-2025-03-04T05-06-07.jpg'],
  ];
  for (const [device, src, want] of cases) test(`download name ${want}`, () => assert.equal(peekDownloadName(device, src, now), want));

  test('the capture mode is one of three, compared without regard to case', () => {
    const modes = ['Display', 'TELEMETRY', 'auto', 'hdmi', undefined].map((m) => peekModeOf({ watchdog_rules: { screen_peek_mode: m } }));
    assert.deepEqual(modes, ['display', 'telemetry', 'auto', 'auto', 'auto']);
  });
});
