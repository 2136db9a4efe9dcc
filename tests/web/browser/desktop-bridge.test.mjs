// The page's side of the desktop bridge: links that open in the default
// browser, desktop notifications with the browser's as fallback, and the
// texts of failed native commands.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

/** Adds a link to the page and clicks it like a person would. */
async function clickLink(dash, { href, target = '_blank' }) {
  await dash.page.evaluate(({ h, tg }) => {
    document.getElementById('t-link')?.remove();
    const a = document.createElement('a');
    a.id = 't-link';
    a.href = h;
    if (tg) a.target = tg;
    a.innerHTML = '<span>open</span>';
    a.style.cssText = 'position:fixed;top:4px;left:4px;z-index:99999;padding:4px;background:#fff';
    document.body.append(a);
  }, { h: href, tg: target });
  await dash.page.locator('#t-link span').click();
}

/** Replaces the browser's notification interface by a recorder with the given permission. */
function notificationSpy(permission) {
  return (dash) => dash.page.addInitScript((perm) => {
    window.__notifications = [];
    window.Notification = class {
      static permission = perm;

      static requestPermission() {
        return Promise.resolve(perm);
      }

      constructor(title, options) {
        window.__notifications.push({ title, ...options });
      }
    };
  }, permission);
}

describe('Links in new tabs inside the desktop shell', { skip: env.skipClient }, () => {
  const cases = [
    { name: 'a root-relative link opens the default browser at the page\'s origin', href: '/download', want: (origin) => `${origin}/download` },
    { name: 'an https link opens the default browser as it stands', href: 'https://docs.corvantis.example/releases', want: () => 'https://docs.corvantis.example/releases' },
    { name: 'an http link opens the default browser', href: 'http://corvantis.example/', want: () => 'http://corvantis.example/' },
  ];
  for (const c of cases) {
    test(c.name, async (t) => {
      const dash = await env.open(t, { signIn: 'operator', bridge: {} });
      await dash.waitForFirstRender();
      let popups = 0;
      dash.context.on('page', () => {
        popups += 1;
      });
      await clickLink(dash, { href: c.href });
      const [call] = await dash.bridge.waitForCall('open_external_url');
      assert.deepEqual(call.args, { url: c.want(new URL(env.srv.url).origin) });
      assert.equal(popups, 0, 'the page opened no tab of its own');
      assert.equal(new URL(dash.page.url()).pathname, '/dashboard', 'the page stayed where it was');
    });
  }

  test('a mailto link in a new tab is left to the browser', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', bridge: {} });
    await dash.waitForFirstRender();
    await clickLink(dash, { href: 'mailto:help@corvantis.example' });
    await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual(await dash.bridge.calls('open_external_url'), []);
  });

  test('a link that stays in the page is not intercepted', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', bridge: {} });
    await dash.waitForFirstRender();
    await clickLink(dash, { href: '#somewhere', target: '' });
    await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual(await dash.bridge.calls('open_external_url'), []);
  });

  const failures = [
    { name: 'a reply with ok false and an error', reply: { value: { ok: false, error: 'No default browser is set' } }, toast: 'Could not open browser: No default browser is set' },
    { name: 'a reply with ok false and no error', reply: { value: { ok: false } }, toast: 'Could not open browser: Unknown error' },
    { name: 'a rejection with the shell\'s text', reply: { error: 'Command open_external_url not allowed by ACL' }, toast: 'Could not open browser: Command open_external_url not allowed by ACL' },
    { name: 'a rejection with an empty text', reply: { error: '' }, toast: 'Could not open browser: Desktop command "open_external_url" failed' },
  ];
  for (const f of failures) {
    test(`${f.name} gives an amber toast`, async (t) => {
      const dash = await env.open(t, { signIn: 'operator', bridge: { replies: { open_external_url: f.reply } } });
      await dash.waitForFirstRender();
      await clickLink(dash, { href: '/download' });
      const toasts = await until(async () => {
        const list = await dash.toastDetails();
        return list.length ? list : null;
      }, 'the failure toast');
      assert.deepEqual(toasts, [{ text: f.toast, tone: 'amber' }]);
    });
  }
});

describe('Links in new tabs in a browser tab', { skip: env.skipClient }, () => {
  test('open a new browser tab as usual', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    const [popup] = await Promise.all([dash.context.waitForEvent('page'), clickLink(dash, { href: '/download' })]);
    await popup.waitForLoadState();
    assert.equal(new URL(popup.url()).pathname, '/download');
  });
});

describe('Desktop notifications of alerts', { skip: env.skipClient }, () => {
  const alert = { type: 'alert_notify', title: '  Disk almost full  ', body: '  Basement NAS is at 97%  ', severity: 'warn' };

  async function openWithAlerts(t, options) {
    const dash = await env.open(t, { signIn: 'operator', ...options });
    await dash.waitForFirstRender();
    await until(async () => (await dash.server.ws()).open === 1, 'the live channel');
    return dash;
  }

  test('inside the shell, an alert becomes one native notification with trimmed texts', async (t) => {
    const dash = await openWithAlerts(t, { bridge: {}, beforeLoad: notificationSpy('granted') });
    await dash.server.push(alert);
    await dash.server.push({ ...alert, title: '   ', body: undefined });
    const calls = await dash.bridge.waitForCall('send_desktop_notification', 2);
    assert.deepEqual(calls.map((c) => c.args), [
      { title: 'Disk almost full', body: 'Basement NAS is at 97%' },
      { title: 'corvantis Alert', body: '' },
    ]);
    assert.deepEqual(await dash.page.evaluate(() => window.__notifications), [], 'no browser notification besides');
  });

  test('inside the shell, a refused native notification falls back to the browser\'s', async (t) => {
    const dash = await openWithAlerts(t, { bridge: { replies: { send_desktop_notification: { error: 'toast failed' } } }, beforeLoad: notificationSpy('granted') });
    await dash.server.push(alert);
    const shown = await dash.waitInPage(() => window.__notifications.length && window.__notifications);
    assert.deepEqual(shown, [{ title: 'Disk almost full', body: 'Basement NAS is at 97%', icon: '/logo-email.png?v=m1' }]);
  });

  test('in a browser tab with permission, the browser shows it; without permission nothing is shown', async (t) => {
    const granted = await openWithAlerts(t, { beforeLoad: notificationSpy('granted') });
    await granted.server.push(alert);
    const shown = await granted.waitInPage(() => window.__notifications.length && window.__notifications);
    assert.equal(shown[0].title, 'Disk almost full');
    await granted.close();
    for (const permission of ['default', 'denied']) {
      const dash = await openWithAlerts(t, { beforeLoad: notificationSpy(permission) });
      await dash.server.push(alert);
      await dash.server.push({ type: 'device_added', device: { id: 'x1', name: 'Marker', mode: 'agentless', status: 'online' } });
      await until(async () => (await dash.toasts()).includes('Marker joined corvantis'), 'the later message');
      assert.deepEqual(await dash.page.evaluate(() => window.__notifications), [], permission);
      await dash.close();
    }
  });

  test('with desktop notifications switched off in the workspace, no notification is shown anywhere', async (t) => {
    const off = async (d) => {
      await notificationSpy('granted')(d);
      await d.server.script({ method: 'GET', path: '/api/settings', status: 200, body: { settings: { desktop_notifications: 'false' } } });
    };
    const dash = await openWithAlerts(t, { bridge: {}, beforeLoad: off });
    await dash.server.push(alert);
    await dash.server.push({ type: 'device_added', device: { id: 'x2', name: 'Marker', mode: 'agentless', status: 'online' } });
    await until(async () => (await dash.toasts()).includes('Marker joined corvantis'), 'the later message');
    assert.deepEqual(await dash.bridge.calls('send_desktop_notification'), []);
    assert.deepEqual(await dash.page.evaluate(() => window.__notifications), []);
  });
});
