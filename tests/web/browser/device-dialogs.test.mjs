// The edit-device and remove-agent dialogs. They are opened by the device
// detail's actions; these tests open them through the page's own extension
// points (a test build of the client exposes them).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';
import { withPageInternals } from '../harness/page-internals.mjs';

const env = useDashboardBrowser();

async function openPage(t, beforeLoad) {
  const dash = await env.open(t, {
    signIn: 'operator',
    beforeLoad: async (d) => {
      await withPageInternals(d);
      if (beforeLoad) await beforeLoad(d);
    },
  });
  await dash.waitForFirstRender();
  return dash;
}

/** Calls an opener of the page with a loaded device. */
const openWith = (dash, opener, id, opts) =>
  dash.page.evaluate(([o, i, x]) => {
    const { hooks, state } = window.__pageInternals;
    hooks[o](state.devices.find((d) => d.id === i), x);
  }, [opener, id, opts]);

const patchBodies = async (dash, id) => (await dash.server.requests({ method: 'PATCH', path: `/api/devices/${id}` })).map((r) => r.body);

describe('Edit-device dialog', { skip: env.skipClient }, () => {
  test('opens on the device, focuses its name and saves exactly what was chosen', async (t) => {
    const dash = await openPage(t);
    await openWith(dash, 'openEditDeviceModal', 'dev-pi-kitchen');
    await dash.page.locator('#edit-device-modal:not([hidden])').waitFor();
    await dash.waitInPage(() => document.activeElement?.id === 'edit-dev-name', undefined, 'the name field focused');
    assert.equal(await dash.page.locator('.icon-picker-tile.active').getAttribute('data-pick-icon'), 'raspberry-pi');
    assert.equal(await dash.page.locator('.icon-picker-tile').count(), 16);
    assert.equal(await dash.page.locator('#edit-dev-kiosk-url').inputValue(), 'http://192.168.50.21:8123');
    await dash.screenshot('edit');
    await dash.page.locator('#edit-dev-name').fill('  Kitchen Display  ');
    await dash.page.locator('#edit-dev-admin-url').fill('HTTPS://pi.local/admin');
    await dash.page.locator('#edit-dev-admin-label').evaluate((el) => el.removeAttribute('maxlength'));
    await dash.page.locator('#edit-dev-admin-label').fill('A label that is far too long for the toolbar button');
    await dash.page.locator('#edit-dev-site').selectOption('site-loft');
    await dash.page.locator('[data-pick-icon="camera"]').click();
    assert.equal(await dash.page.locator('#edit-dev-name').inputValue(), '  Kitchen Display  ', 'picking an icon keeps what was typed');
    assert.deepEqual(await dash.page.locator('[data-pick-icon][aria-checked="true"]').evaluateAll((l) => l.map((e) => e.getAttribute('data-pick-icon'))), ['camera']);
    await dash.page.locator('#edit-dev-save-btn').click();
    await until(async () => (await dash.toasts()).includes('Saved changes to Kitchen Display'), 'the toast');
    assert.deepEqual(await patchBodies(dash, 'dev-pi-kitchen'), [{
      name: 'Kitchen Display',
      device_type: 'camera',
      site_id: 'site-loft',
      admin_url: 'HTTPS://pi.local/admin',
      watchdog_rules: { admin_label: 'A label that is far too long for', fleet_monitored: true, alert_on_offline: true, screen_peek_enabled: true, screen_peek_mode: 'auto', watch_process: '' },
      kiosk_url: 'http://192.168.50.21:8123',
    }]);
    assert.equal(await dash.page.locator('#edit-device-modal').isHidden(), true);
    dash.expectNoErrors();
  });

  test('an appliance has no kiosk field; an empty admin address clears the link', async (t) => {
    const dash = await openPage(t);
    await openWith(dash, 'openEditDeviceModal', 'dev-router');
    await dash.page.locator('#edit-device-modal:not([hidden])').waitFor();
    assert.equal(await dash.page.locator('#edit-dev-kiosk-url').count(), 0);
    await dash.page.locator('#edit-dev-admin-url').fill('');
    await dash.page.locator('#edit-dev-save-btn').click();
    await dash.server.waitForRequests({ method: 'PATCH', path: '/api/devices/dev-router' });
    const [body] = await patchBodies(dash, 'dev-router');
    assert.equal(body.admin_url, '');
    assert.equal(body.device_type, 'router');
    assert.equal('kiosk_url' in body, false);
  });

  const refusals = [
    { name: 'a name of spaces', field: '#edit-dev-name', value: '   ', toast: null },
    { name: 'an ftp admin address', field: '#edit-dev-admin-url', value: 'ftp://nas.local/', toast: 'Web Admin URL must start with http:// or https://', focus: 'edit-dev-admin-url' },
    { name: 'an ftp kiosk address', field: '#edit-dev-kiosk-url', value: 'ftp://menu.local/', toast: 'Kiosk Display URL must start with http:// or https://', focus: 'edit-dev-kiosk-url' },
  ];
  for (const r of refusals) {
    test(`${r.name} saves nothing`, async (t) => {
      const dash = await openPage(t);
      await openWith(dash, 'openEditDeviceModal', 'dev-pi-kitchen');
      await dash.page.locator('#edit-device-modal:not([hidden])').waitFor();
      await dash.page.locator(r.field).fill(r.value);
      await dash.page.locator('#edit-dev-save-btn').click();
      if (r.toast) {
        await until(async () => (await dash.toasts()).includes(r.toast), 'the refusal toast');
        assert.equal(await dash.page.evaluate(() => document.activeElement?.id), r.focus);
      } else {
        await dash.page.waitForTimeout(300);
      }
      assert.deepEqual(await patchBodies(dash, 'dev-pi-kitchen'), []);
      assert.equal(await dash.page.locator('#edit-device-modal').isVisible(), true);
    });
  }

  test('a failed save keeps the dialog and the typed values, with the server\'s sentence', async (t) => {
    const dash = await openPage(t, (d) => d.server.script({ method: 'PATCH', path: '/api/devices/dev-nas', status: 400, body: { error: 'Site not found' } }));
    await openWith(dash, 'openEditDeviceModal', 'dev-nas');
    await dash.page.locator('#edit-device-modal:not([hidden])').waitFor();
    await dash.page.locator('#edit-dev-name').fill('Storage');
    await dash.page.locator('#edit-dev-save-btn').click();
    await until(async () => (await dash.toasts()).includes('Could not update device: Site not found'), 'the failure toast');
    assert.equal(await dash.page.locator('#edit-device-modal').isVisible(), true);
    assert.equal(await dash.page.locator('#edit-dev-name').inputValue(), 'Storage');
    assert.equal(await dash.page.locator('#edit-dev-save-btn').isDisabled(), false);
  });

  test('a sample device is read-only: the dialog stays shut', async (t) => {
    const dash = await openPage(t);
    await dash.page.evaluate(() => {
      const { hooks } = window.__pageInternals;
      hooks.openEditDeviceModal({ id: 'demo-pi', name: 'Sample Pi', is_demo: true });
      hooks.openEditDeviceModal(null);
    });
    assert.equal(await dash.page.locator('#edit-device-modal').isHidden(), true);
  });
});

describe('Remove-agent dialog', { skip: env.skipClient }, () => {
  test('an offline agent starts on "Remove from fleet only" with the uninstall choice disabled', async (t) => {
    const dash = await openPage(t);
    await openWith(dash, 'openDeleteAgentModal', 'dev-cabin-relay', { defaultMode: 'uninstall' });
    await dash.page.locator('#confirm-modal:not([hidden])').waitFor();
    assert.equal(await dash.page.locator('#confirm-modal-title').textContent(), 'Remove Cabin Relay?');
    assert.equal(await dash.page.locator('input[name="delete-agent-mode"][value="uninstall"]').isDisabled(), true);
    assert.equal(await dash.page.locator('input[name="delete-agent-mode"][value="fleet-only"]').isChecked(), true);
    assert.equal(await dash.page.locator('#confirm-proceed-btn').textContent(), 'Remove Device');
    assert.match(await dash.page.locator('#confirm-modal-body').textContent(), /Device is currently offline — remote uninstall requires an online connection\./);
    const origin = new URL(env.srv.url).origin;
    assert.equal(await dash.page.locator('#confirm-modal-body [data-copy-text]').getAttribute('data-copy-text'), `curl -fsSL ${origin}/uninstall.sh | sh`);
  });

  test('an unverified uninstall keeps the device and offers the retry; the fleet-only path then removes it', async (t) => {
    const dash = await openPage(t, (d) => d.server.script({ method: 'POST', path: '/api/devices/dev-pi-kitchen/uninstall', status: 200, body: { ok: true }, times: 1 }));
    await openWith(dash, 'openDeleteAgentModal', 'dev-pi-kitchen', { defaultMode: 'uninstall' });
    await dash.page.locator('#confirm-modal:not([hidden])').waitFor();
    const proceed = dash.page.locator('#confirm-proceed-btn');
    assert.equal(await proceed.textContent(), 'Uninstall & Remove');
    assert.equal(await proceed.getAttribute('class'), 'btn btn-danger');
    await dash.page.locator('input[name="delete-agent-mode"][value="fleet-only"]').check();
    assert.equal(await proceed.textContent(), 'Remove Device');
    await dash.page.locator('input[name="delete-agent-mode"][value="uninstall"]').check();
    await dash.screenshot('remove-agent');
    await proceed.click();
    await dash.server.waitForRequests({ method: 'POST', path: '/api/devices/dev-pi-kitchen/uninstall' });
    await dash.waitInPage(() => !document.getElementById('delete-agent-error').hidden, undefined, 'the error box');
    assert.equal(
      await dash.page.locator('#delete-agent-error').textContent(),
      'Could not confirm uninstall on device. Kitchen Pi was NOT deleted — retry, copy the manual command below, or choose "Remove from fleet only".',
    );
    assert.equal(await proceed.textContent(), 'Retry Uninstall & Remove');
    assert.equal(await dash.page.locator('#confirm-modal').isVisible(), true);
    assert.equal(await dash.page.evaluate(() => window.__pageInternals.state.devices.some((d) => d.id === 'dev-pi-kitchen')), true, 'still in the fleet');
    await dash.page.locator('input[name="delete-agent-mode"][value="fleet-only"]').check();
    await proceed.click();
    await dash.server.waitForRequests({ method: 'DELETE', path: '/api/devices/dev-pi-kitchen' });
    await until(async () => (await dash.toasts()).includes('Removed Kitchen Pi & revoked credential'), 'the toast');
    assert.equal(await dash.currentView(), 'devices');
    assert.equal(await dash.page.locator('#confirm-modal').isHidden(), true);
    dash.expectNoErrors();
  });

  test('a verified uninstall removes the device', async (t) => {
    const dash = await openPage(t);
    await openWith(dash, 'openDeleteAgentModal', 'dev-loft-relay-a', {});
    await dash.page.locator('#confirm-modal:not([hidden])').waitFor();
    await dash.page.locator('#confirm-proceed-btn').click();
    await until(async () => (await dash.toasts()).includes('Uninstalled & removed Loft Relay A'), 'the toast');
    assert.equal(await dash.currentView(), 'devices');
    assert.equal(await dash.page.locator('#confirm-modal').isHidden(), true);
  });
});
