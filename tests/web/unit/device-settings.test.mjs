// Pure pieces of the settings tab and its monitoring rules.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  agentUpdateAvailable,
  isLocalDesktopRelay,
  overlayBody,
  overlayHostnameFor,
  uninstallCommand,
} from '../../../public/app/src/device-settings.js';
import { cleanWatchedServices, pingIntervalSec, ramThresholdPct, ruleOn, watchedServicesOf } from '../../../public/app/src/watched-services.js';

describe('monitoring rules', () => {
  test('a boolean rule is on unless it is exactly false', () => {
    for (const [value, want] of [[undefined, true], [true, true], [null, true], ['false', true], [0, true], [false, false]]) {
      assert.equal(ruleOn({ alert_on_offline: value }, 'alert_on_offline'), want, String(value));
    }
  });

  test('threshold and interval fall back for missing, zero and bad values', () => {
    for (const [value, want] of [[undefined, 92], [0, 92], ['x', 92], [-5, 92], [85, 85], ['80', 80]]) assert.equal(ramThresholdPct({ ram_threshold_pct: value }), want, String(value));
    for (const [value, want] of [[undefined, 300], [0, 300], [1800, 1800], ['60', 60]]) assert.equal(pingIntervalSec({ ping_interval_sec: value }), want, String(value));
  });

  test('chips: detected names first, then watched ones not detected, without repeats', () => {
    const device = { watchdog_rules: { watch_process: ' nginx ,legacy,, nginx' }, telemetry_detail: { watchable_services: ['homebridge', 'nginx'] } };
    assert.deepEqual(watchedServicesOf(device), { watched: ['nginx', 'legacy', 'nginx'], detected: ['homebridge', 'nginx'], chips: ['homebridge', 'nginx', 'legacy'], allSelected: false });
    assert.equal(watchedServicesOf({ watchdog_rules: { watch_process: 'a,b' }, telemetry_detail: { watchable_services: ['a'] } }).allSelected, true);
    const bare = watchedServicesOf({ watchdog_rules: 'not rules', telemetry_detail: { watchable_services: 'nginx' } });
    assert.deepEqual([bare.watched, bare.detected, bare.chips, bare.allSelected], [[], [], [], false]);
  });

  test('a custom name is cleaned, and the list keeps twelve names once each', () => {
    assert.deepEqual(cleanWatchedServices(['  my svc!:x  ']), ['mysvc:x']);
    const thirteen = Array.from({ length: 13 }, (_, i) => `svc${i}`);
    assert.deepEqual(cleanWatchedServices(thirteen), thirteen.slice(0, 12));
    assert.deepEqual(cleanWatchedServices(['nginx', 'nginx']), ['nginx']);
  });
});

describe('settings tab', () => {
  test('an update is offered when the version text differs from the latest, higher ones too', () => {
    const agent = { mode: 'agent' };
    assert.equal(agentUpdateAvailable({ ...agent, agent_version: '1.2.8' }, '1.2.8'), false);
    assert.equal(agentUpdateAvailable({ ...agent, agent_version: '1.3.0' }, '1.2.8'), true);
    assert.equal(agentUpdateAvailable({ ...agent, agent_version: '' }, '1.0.0'), false, 'no version reads as 1.0.0');
    assert.equal(agentUpdateAvailable({ ...agent, agent_version: '1.0.0', is_demo: true }, '1.2.8'), false);
    assert.equal(agentUpdateAvailable({ mode: 'agentless', agent_version: '' }, '1.2.8'), false);
  });

  test('private link host names and bodies', () => {
    assert.equal(overlayHostnameFor({ name: 'Büro Pi' }), 'b-ro-pi');
    assert.equal(overlayHostnameFor({ name: '' }), 'corvantis-node');
    assert.deepEqual(overlayBody(0, { authKey: ' tskey-auth-1 ', hostname: ' ' }), { kind: 0, auth_key: 'tskey-auth-1', hostname: 'corvantis-node' });
    assert.deepEqual(overlayBody(1, { homePublicKey: ' k= ', homeEndpoint: ' home.example:51820 ', hostname: 'pi' }), { kind: 1, home_public_key: 'k=', home_endpoint: 'home.example:51820', hostname: 'pi' });
  });

  test('the manual uninstall has one slash before its script', () => {
    assert.equal(uninstallCommand('https://corvantis.example/', 'http://x'), 'curl -fsSL https://corvantis.example/uninstall.sh | sh');
    assert.equal(uninstallCommand('', 'http://127.0.0.1:8787'), 'curl -fsSL http://127.0.0.1:8787/uninstall.sh | sh');
  });

  test("this computer's relay is told by its device id, never by its name", () => {
    const relay = { id: 'dev-1', name: 'MYPC relay', is_desktop_relay: true };
    assert.equal(isLocalDesktopRelay(relay, { device_id: 'dev-1' }), true);
    assert.equal(isLocalDesktopRelay(relay, { device_id: 'dev-2', device_name: 'MYPC' }), false);
    assert.equal(isLocalDesktopRelay(relay, { device_id: '' }), false);
    assert.equal(isLocalDesktopRelay({ id: 'dev-1', mode: 'agent' }, { device_id: 'dev-1' }), false, 'only a desktop relay device');
  });
});
