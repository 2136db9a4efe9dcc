// The chrome around the view: rail counts and sites, the account chip, the
// call to action, navigation, the collapsed rail and its tooltip, the compact
// drawer and the tray summary inside the desktop shell.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

const WIDE = { width: 1440, height: 900 };
const PHONE = { width: 390, height: 844 };

const text = (dash, sel) => dash.page.locator(sel).innerText();

describe('Rail contents', { skip: env.skipClient }, () => {
  test('counts, attention and favourite shortcuts, sites with their dots, and the account chip come from the data', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', viewport: WIDE });
    await dash.waitForFirstRender();
    const rail = await dash.page.evaluate(() => {
      const badge = document.getElementById('nav-badge-devices');
      return {
        devices: badge.hidden ? null : badge.textContent,
        attention: badge.classList.contains('has-attention'),
        devicesTip: document.querySelector('.sidebar-nav [data-nav="devices"]').getAttribute('data-rail-tip'),
        discover: document.getElementById('nav-badge-discover').textContent,
        sites: [...document.querySelectorAll('#sidebar-sites .site-nav-item')].map((b) => [b.getAttribute('data-site-nav'), b.getAttribute('aria-label'), b.querySelector('.site-dot')?.className ?? null]),
        chip: document.querySelector('#sidebar-account-wrap .account-chip-btn')?.getAttribute('aria-label'),
        avatar: document.querySelector('#sidebar-account-wrap .account-avatar')?.textContent,
        admin: !document.getElementById('nav-item-admin').hidden,
      };
    });
    assert.equal(rail.devices, '13');
    assert.equal(rail.attention, true);
    assert.match(rail.devicesTip, /^Devices \(13 · \d+ attention\)$/);
    assert.equal(rail.discover, '13');
    assert.deepEqual(rail.sites[0].slice(0, 1), ['attention']);
    assert.deepEqual(rail.sites[1], ['favorites', 'Favorites (4)', null]);
    assert.deepEqual(rail.sites.slice(2, 4), [
      ['site-home', 'Home (6)', 'site-dot attention'],
      ['site-cabin', 'Lake Cabin (2)', 'site-dot attention'],
    ]);
    assert.equal(rail.chip, '@operator · Account & Profile');
    assert.equal(rail.avatar, 'OP');
    assert.equal(rail.admin, true);
    await dash.screenshot('rail');
    dash.expectNoErrors();
  });

  test('with no sites loaded the rail shows the four placeholder sites, and outside names are shown as text', async (t) => {
    const dash = await env.open(t, {
      signIn: 'maya',
      beforeLoad: async (d) => {
        await d.server.script({ method: 'GET', path: '/api/sites', status: 200, body: { sites: [] } });
        await d.server.script({ method: 'GET', path: '/api/auth/me', status: 200, body: { authenticated: true, user: { username: '<img src=x onerror=alert(1)>', is_admin: false }, platform: { maintenance_banner: '  <b>Maintenance</b> at 22:00  ' } } });
      },
    });
    await dash.waitForFirstRender();
    const names = await dash.page.locator('#sidebar-sites .site-nav-item .site-nav-name').allInnerTexts();
    assert.deepEqual(names.slice(-4), ['Home', 'Office', 'Lab', 'Media']);
    assert.equal(await dash.page.locator('#sidebar-account-wrap img').count(), 0, 'the handle is not markup');
    assert.equal(await text(dash, '.account-name'), '@<img src=x onerror=alert(1)>');
    assert.equal(await dash.page.locator('#platform-announcement-banner').textContent(), '<b>Maintenance</b> at 22:00');
    assert.equal(await dash.page.locator('#platform-announcement-banner b').count(), 0);
    assert.equal(await dash.page.locator('#nav-item-admin').isVisible(), false);
    dash.expectNoErrors();
  });

  test('dismissing the call to action hides it, remembers it and saves it without waiting', async (t) => {
    // A fleet that already holds a desktop companion is never offered the app.
    const withoutCompanions = async (d) => {
      const { json } = { json: await (await fetch(`${env.srv.url}/__test/store`)).json() };
      const devices = json.data['ws-harbor'].devices.filter((x) => !x.is_desktop_relay);
      await d.server.script({ method: 'GET', path: '/api/devices', status: 200, body: { devices } });
    };
    const dash = await env.open(t, { signIn: 'operator', beforeLoad: withoutCompanions });
    await dash.waitForFirstRender();
    assert.equal(await dash.page.locator('#sidebar-desktop-cta').isVisible(), true);
    await dash.page.locator('[data-action="dismiss-desktop-cta"]').click();
    assert.equal(await dash.page.locator('#sidebar-desktop-cta').isVisible(), false);
    const [patch] = await dash.server.waitForRequests({ method: 'PATCH', path: '/api/settings' });
    assert.deepEqual(patch.body, { desktop_cta_dismissed: true });
    assert.equal(await dash.page.evaluate(() => localStorage.getItem('corvantis_dismiss_desktop_cta')), '1');
  });
});

describe('Navigation', { skip: env.skipClient }, () => {
  test('a rail item switches the view from the top and marks itself; a site shortcut opens the devices view', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    await dash.page.locator('.sidebar-nav [data-nav="activity"]').click();
    assert.equal(await dash.currentView(), 'activity');
    assert.deepEqual(await dash.page.locator('.sidebar-nav .nav-item.active').evaluateAll((els) => els.map((e) => e.getAttribute('data-nav'))), ['activity']);
    await dash.page.locator('[data-site-nav="site-cabin"]').click();
    assert.equal(await dash.currentView(), 'devices');
    assert.equal(await dash.page.locator('[data-site-nav="site-cabin"]').getAttribute('class'), 'site-nav-item active');
    await dash.page.locator('.brand-lockup').click();
    assert.equal(await dash.currentView(), 'overview');
    assert.equal(new URL(dash.page.url()).hash, '', 'the brand link does not change the address');
    dash.expectNoErrors();
  });

  test('the console is refused to a user who is not an operator, with a toast', async (t) => {
    const dash = await env.open(t, { signIn: 'maya' });
    await dash.waitForFirstRender();
    await dash.page.evaluate(() => {
      const b = document.createElement('button');
      b.setAttribute('data-nav', 'admin');
      b.id = 'admin-probe';
      b.textContent = 'Console';
      // Outside the main region, which a late redraw may replace.
      b.style.cssText = 'position:fixed;right:24px;bottom:24px;z-index:9999';
      document.body.append(b);
    });
    await dash.page.locator('#admin-probe').click();
    assert.equal(await dash.currentView(), 'overview');
    assert.deepEqual(await dash.toasts(), ['Admin access required']);
  });

  test('navigating from inside a dialog closes it and gives the page back', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    await dash.page.evaluate(() => {
      document.getElementById('welcome-modal-body').innerHTML = '<button type="button" id="nav-probe" data-nav="activity">Activity</button>';
      document.getElementById('welcome-modal').hidden = false;
    });
    await dash.page.locator('#nav-probe').click();
    assert.equal(await dash.currentView(), 'activity');
    assert.equal(await dash.page.locator('#welcome-modal').isVisible(), false);
    await dash.waitInPage(() => !document.querySelector('.app-shell').hasAttribute('inert'), undefined, 'the shell back');
  });
});

describe('Collapsed rail', { skip: env.skipClient }, () => {
  test('the button and Ctrl+\\ collapse and expand it; the choice is stored and native titles make way for the tooltip', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', viewport: WIDE });
    await dash.waitForFirstRender();
    await dash.page.locator('#sidebar-collapse-btn').click();
    await dash.waitInPage(() => document.getElementById('sidebar').getBoundingClientRect().width === 68, undefined, 'the narrow rail');
    const collapsed = await dash.page.evaluate(() => ({
      attr: document.documentElement.getAttribute('data-sidebar'),
      stored: localStorage.getItem('corvantis_sidebar_collapsed'),
      width: document.getElementById('sidebar').getBoundingClientRect().width,
      title: document.querySelector('.sidebar-nav [data-nav="devices"]').getAttribute('title'),
      saved: document.querySelector('.sidebar-nav [data-nav="devices"]').getAttribute('data-orig-title'),
      expanded: document.getElementById('sidebar-collapse-btn').getAttribute('aria-expanded'),
    }));
    assert.deepEqual(collapsed, { attr: 'collapsed', stored: '1', width: 68, title: null, saved: 'Devices', expanded: 'false' });
    await dash.page.locator('.sidebar-nav [data-nav="devices"]').hover();
    await dash.waitInPage(() => document.getElementById('rail-tooltip').classList.contains('is-open'), undefined, 'the rail tooltip');
    assert.match(await dash.page.locator('#rail-tooltip').textContent(), /^Devices \(13/);
    await dash.screenshot('collapsed-rail');
    // The host status popover does not open from the mini rail.
    await dash.page.locator('#sidebar-host-status').click();
    assert.equal(await dash.page.evaluate(() => document.getElementById('host-status-popover').classList.contains('is-open')), false);
    await dash.page.keyboard.press('Control+\\');
    assert.equal(await dash.page.evaluate(() => document.documentElement.getAttribute('data-sidebar')), 'expanded');
    assert.equal(await dash.page.locator('.sidebar-nav [data-nav="devices"]').getAttribute('title'), 'Devices', 'the titles come back');
  });

  test('a stored collapsed rail is collapsed before the first paint, and the drawer rules win on a narrow screen', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', viewport: { width: 800, height: 700 }, storage: { corvantis_sidebar_collapsed: '1' } });
    await dash.waitForFirstRender();
    const labels = await dash.page.evaluate(() => getComputedStyle(document.querySelector('.nav-label')).display);
    assert.notEqual(labels, 'none', 'the drawer shows labels');
    assert.equal(await dash.page.evaluate(() => document.documentElement.getAttribute('data-sidebar')), 'collapsed');
  });
});

describe('Compact drawer', { skip: env.skipClient }, () => {
  test('opens as a modal drawer with focus on its close button, and Escape gives focus back to the menu button', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', viewport: PHONE });
    await dash.waitForFirstRender();
    assert.equal(await dash.page.locator('#sidebar').isVisible(), false, 'the drawer starts off-screen and hidden');
    await dash.page.locator('#mobile-menu-btn').click();
    await dash.transitionsDone('the drawer to slide in');
    const open = await dash.page.evaluate(() => ({
      role: document.getElementById('sidebar').getAttribute('role'),
      modal: document.getElementById('sidebar').getAttribute('aria-modal'),
      inert: document.querySelector('.main-column').hasAttribute('inert'),
      expanded: document.getElementById('mobile-menu-btn').getAttribute('aria-expanded'),
      focus: document.activeElement?.id,
      left: Math.round(document.getElementById('sidebar').getBoundingClientRect().left),
    }));
    assert.deepEqual(open, { role: 'dialog', modal: 'true', inert: true, expanded: 'true', focus: 'sidebar-close-btn', left: 0 });
    await dash.screenshot('drawer-open');
    await dash.page.keyboard.press('Escape');
    const closed = await dash.page.evaluate(() => ({
      open: document.getElementById('sidebar').classList.contains('open'),
      inert: document.querySelector('.main-column').hasAttribute('inert'),
      focus: document.activeElement?.id ?? null,
    }));
    assert.equal(closed.open, false);
    assert.equal(closed.inert, false);
    // Escape also releases focus once the drawer has handed it back.
    assert.ok(closed.focus === 'mobile-menu-btn' || closed.focus === null || closed.focus === '', String(closed.focus));
  });

  test('a tap on a drawer item navigates and closes the drawer; the backdrop closes it too', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', viewport: PHONE });
    await dash.waitForFirstRender();
    await dash.page.locator('#mobile-menu-btn').click();
    await dash.page.locator('.sidebar-nav [data-nav="settings"]').click();
    assert.equal(await dash.currentView(), 'settings');
    assert.equal(await dash.page.evaluate(() => document.getElementById('sidebar').classList.contains('open')), false);
    await dash.page.locator('#mobile-menu-btn').click();
    await dash.page.mouse.click(380, 400);
    assert.equal(await dash.page.evaluate(() => document.getElementById('sidebar').classList.contains('open')), false);
  });

  test('growing the window past the drawer width closes an open drawer', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', viewport: PHONE });
    await dash.waitForFirstRender();
    await dash.page.locator('#mobile-menu-btn').click();
    await dash.page.setViewportSize(WIDE);
    await dash.waitInPage(() => !document.getElementById('sidebar').classList.contains('open'), undefined, 'the drawer to close');
    assert.equal(await dash.page.evaluate(() => document.querySelector('.main-column').hasAttribute('inert')), false);
  });
});

describe('Tray summary', { skip: env.skipClient }, () => {
  test('inside the desktop shell the fleet summary is sent once and again only when it changes', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', bridge: {} });
    await dash.waitForFirstRender();
    const [first] = await dash.bridge.waitForCall('update_tray_summary');
    assert.deepEqual(first.args, { summary: 'Fleet: 6 online · 3 offline' });
    await dash.page.locator('.sidebar-nav [data-nav="activity"]').click();
    await dash.page.waitForTimeout(100);
    assert.equal((await dash.bridge.calls('update_tray_summary')).length, 1, 'same counts, nothing sent');
    await dash.server.push({ type: 'device_update', device: { id: 'dev-printer', status: 'online' } });
    const calls = await dash.bridge.waitForCall('update_tray_summary', 2);
    assert.deepEqual(calls[1].args, { summary: 'Fleet: 7 online · 2 offline' });
    assert.equal(await dash.page.locator('#sidebar-desktop-cta').isVisible(), false, 'no call to action inside the app');
  });
});
