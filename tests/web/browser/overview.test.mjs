// The overview: the status hero in each of its states, the agent-update
// banner and its bulk update, the attention and fleet tables, the discovery
// strip, and the quick-start guide with the sample fleet switch.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';

const env = useDashboardBrowser();

const text = (dash, selector) => dash.page.evaluate((s) => document.querySelector(s)?.textContent?.replace(/\s+/g, ' ').trim() ?? null, selector);
const hero = async (dash) => ({
  state: await dash.page.evaluate(() => document.querySelector('.hero-card')?.getAttribute('data-hero-state')),
  headline: await text(dash, '.hero-headline'),
  copy: await text(dash, '.hero-copy'),
  actions: await dash.page.evaluate(() => [...document.querySelectorAll('.hero-actions .btn')].map((b) => b.textContent.trim())),
});

const device = (id, fields = {}) => ({ id, name: id, mode: 'agent', status: 'online', site_id: 'home', agent_version: '1.2.8', ...fields });
const siteRelay = (id, status) => device(id, { is_site_relay: true, status });

/** Serves a fleet of its own: devices, relays and an empty discovered list. */
function fleet(devices, relays = []) {
  return async (dash) => {
    await dash.server.script({ method: 'GET', path: '/api/devices', status: 200, body: { devices } });
    await dash.server.script({ method: 'GET', path: '/api/status', status: 200, body: { cloud_mode: true, relays, site_relays: [], latest_agent_version: '1.2.8' } });
    await dash.server.script({ method: 'GET', path: '/api/discover', status: 200, body: { devices: [], relays, site_relays: [] } });
    await dash.server.script({ method: 'GET', path: '/api/sites', status: 200, body: { sites: [{ id: 'home', name: 'Home' }, { id: 'lab', name: 'Lab' }] } });
  };
}

describe('Overview', { skip: env.skipClient }, () => {
  test('the seeded fleet: an offline relay site leads, with the updates banner, the tables and the strip', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    assert.deepEqual(await hero(dash), {
      state: 'state-attention',
      headline: 'Lake Cabin Zorerov Idovi is offline (+4 devices)',
      copy: 'Cabin Relay is offline — LAN discovery, appliance pings, and Wake-on-LAN for Lake Cabin are paused until a relay reconnects.',
      actions: ['Inspect 5 devices', 'Add Device'],
    });
    assert.equal(await text(dash, '.overview-inline-stats'), '6/11 online · 6 agents · 5 appliances · 4 recoveries (7d)');
    assert.equal(await dash.page.evaluate(() => document.querySelector('.calm-orb-wrap').classList.contains('state-attention')), true);
    assert.equal(await text(dash, '.agent-updates-banner strong'), '2 agent updates available (v1.2.8)');
    assert.equal(await text(dash, '[data-action="update-all-agents"]'), 'Update All Online (1)');
    const sections = await dash.page.evaluate(() => [...document.querySelectorAll('.overview-section')].map((s) => ({
      title: s.querySelector('.section-title').textContent,
      rows: [...s.querySelectorAll('tbody tr')].map((r) => r.querySelector('.table-cell-primary').textContent),
    })));
    assert.deepEqual(sections[0], { title: 'Needs Attention', rows: ['Cabin Relay', 'Office Printer', 'Basement NAS', 'Edit Suite Mac mini', 'Loft Relay B'] });
    assert.equal(sections[1].title, 'Pinned Favorites');
    assert.deepEqual(sections[1].rows.sort(), ['Basement NAS', 'Gateway', 'Kitchen Pi', 'Living Room Media Center with an Unreasonably Long Hostname Nobody Shortened']);
    assert.equal(await text(dash, '.discovery-strip .callout-left'), 'Zorerov Idovi offline (Lake Cabin) · LAN discovery & pings paused until a relay reconnects.');
    assert.equal(await text(dash, '.discovery-strip .btn'), 'Inspect Relay');
    dash.expectNoErrors();
  });

  const states = [
    {
      name: 'one healthy device',
      devices: [device('Pi')],
      want: { state: 'state-calm', headline: 'Everything is calm', copy: 'Pi is online and operating quietly.', actions: ['Discover', 'Add Device'] },
    },
    {
      name: 'two healthy devices',
      devices: [device('a'), device('b', { mode: 'agentless' })],
      want: { state: 'state-calm', headline: 'Everything is calm', copy: 'Both managed devices are online and operating quietly.', actions: ['Discover', 'Add Device'] },
    },
    {
      name: 'three offline devices',
      devices: [device('A', { status: 'offline' }), device('B', { status: 'offline' }), device('C', { status: 'offline' }), device('D')],
      want: { state: 'state-attention', headline: '3 devices need attention', copy: 'A, B and 1 more are currently offline.', actions: ['Inspect 3 devices', 'Add Device'] },
    },
    {
      name: 'one offline and one under load',
      devices: [device('A', { status: 'offline' }), device('B', { status: 'attention' })],
      want: { state: 'state-attention', headline: '2 devices need attention', copy: 'A, B went offline or reported elevated load.', actions: ['Inspect 2 devices', 'Add Device'] },
    },
    {
      name: 'a site with two relays, one down',
      devices: [siteRelay('north', 'online'), siteRelay('south', 'offline'), device('tv', { mode: 'agentless' })],
      relays: [{ id: 'north', name: 'north', site_id: 'home' }],
      want: {
        state: 'state-degraded',
        headline: 'Home relay redundancy reduced',
        copy: 'south is offline, while north continues covering Home. LAN discovery and appliance checks remain active.',
        actions: ['Inspect south', 'Add Device'],
      },
    },
    {
      name: 'an offline relay site and two more devices',
      devices: [siteRelay('gate', 'offline'), device('x', { status: 'offline' }), device('y', { status: 'warning' })],
      want: {
        state: 'state-attention',
        headline: 'Home Zorerov Idovi is offline (+2 devices)',
        copy: 'gate is offline — LAN discovery, appliance pings, and Wake-on-LAN for Home are paused until a relay reconnects.',
        actions: ['Inspect 3 devices', 'Add Device'],
      },
    },
    {
      name: 'an empty fleet in the cloud without relays',
      devices: [],
      want: {
        state: 'state-empty',
        headline: 'Ready for your first device',
        copy: 'Enroll a Raspberry Pi, Mac, or Linux box in 60 seconds with one command—or install the Mac/Windows Desktop App to scan your local network for Apple TVs, routers, and NAS boxes.',
        actions: ['Add your first device', 'Get Desktop App', 'Explore with Sample Fleet'],
      },
    },
  ];
  for (const c of states) {
    test(`hero: ${c.name}`, async (t) => {
      const dash = await env.open(t, { signIn: 'operator', beforeLoad: fleet(c.devices, c.relays) });
      await dash.waitForFirstRender();
      await dash.waitInPage(() => document.querySelector('.hero-card'));
      assert.deepEqual(await hero(dash), c.want);
      dash.expectNoErrors();
    });
  }

  test('the bulk update runs once, one request at a time, and reports the failures', async (t) => {
    const outdated = ['a', 'b', 'c'].map((id) => device(id, { agent_version: '1.1.0' }));
    const dash = await env.open(t, {
      signIn: 'operator',
      beforeLoad: async (d) => {
        await fleet([...outdated, device('asleep', { agent_version: '1.0.0', status: 'offline' })])(d);
        await d.server.script({ method: 'POST', path: '/api/devices/a/action', status: 200, body: { ok: true }, delay_ms: 400 });
        await d.server.script({ method: 'POST', path: '/api/devices/b/action', status: 500, body: { error: 'Agent did not answer' } });
        await d.server.script({ method: 'POST', path: '/api/devices/c/action', status: 200, body: { ok: true } });
      },
    });
    await dash.waitForFirstRender();
    const button = dash.page.locator('[data-action="update-all-agents"]');
    assert.equal(await button.textContent(), 'Update All Online (3)');
    assert.match(await text(dash, '.agent-updates-banner'), /a, b, c \+1 more \(1 offline\)\. Update all online agents together in one click\./);
    await button.click();
    await dash.waitInPage(() => document.querySelector('[data-action="update-all-agents"]')?.textContent === 'Updating 0 of 3…');
    assert.equal(await button.isDisabled(), true);
    await button.click({ force: true });
    await until(async () => (await dash.toasts()).some((m) => m.startsWith('Updated 2 of 3')), 'the result toast');
    assert.deepEqual(await dash.toastDetails().then((l) => l.filter((x) => x.text.startsWith('Updated'))), [{ text: 'Updated 2 of 3 agents (1 failed)', tone: 'amber' }]);
    const posts = (await dash.server.requests({ method: 'POST' })).filter((r) => r.path.endsWith('/action'));
    assert.deepEqual(posts.map((r) => [r.path, r.body]), [
      ['/api/devices/a/action', { action: 'update_agent' }],
      ['/api/devices/b/action', { action: 'update_agent' }],
      ['/api/devices/c/action', { action: 'update_agent' }],
    ]);
    for (let i = 1; i < posts.length; i += 1) assert.ok(posts[i].at >= posts[i - 1].at, 'one request after the other');
    const before = (await dash.server.requests({ method: 'GET', path: '/api/devices' })).length;
    await dash.server.waitForRequests({ method: 'GET', path: '/api/devices' }, before + 1, 6000);
    dash.expectNoErrors();
  });

  test('the bulk update with no online agent to update only says so', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', beforeLoad: fleet([device('asleep', { agent_version: '1.0.0', status: 'offline' })]) });
    await dash.waitForFirstRender();
    assert.equal(await text(dash, '.agent-updates-banner strong'), 'Agent update available (v1.2.8)');
    assert.equal(await text(dash, '.agent-updates-banner strong + div'), 'asleep is running v1.0.0. Currently offline — will update once online.');
    assert.equal(await dash.page.locator('[data-action="update-all-agents"]').textContent(), 'Update Agent');
    assert.equal(await dash.page.locator('[data-action="update-all-agents"]').isDisabled(), true);
  });

  test('inside the desktop program the hero offers its own relay first, and the strip leaves relay problems out', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', bridge: {} });
    await dash.waitForFirstRender();
    await dash.bridge.waitForCall('get_relay_status');
    await dash.waitInPage(() => document.querySelector('.hero-actions [data-action="toggle-desktop-relay"]'), undefined, 'the relay button');
    const enable = dash.page.locator('.hero-actions .btn').first();
    assert.deepEqual([await enable.textContent(), await enable.getAttribute('data-action'), await enable.getAttribute('data-site-id')], ['Enable Zorerov Idovi', 'toggle-desktop-relay', 'site-cabin']);
    assert.deepEqual((await hero(dash)).actions, ['Enable Zorerov Idovi', 'Inspect 5 devices']);
    assert.equal(
      await text(dash, '.discovery-strip .callout-left'),
      '9 devices found on your network (Apple TV, routers, NAS, Linux hosts) ready to review in Discover.',
      'the discovered devices no fleet device matches',
    );
    assert.equal(await text(dash, '.discovery-strip .btn'), 'Review in Discover →');
    dash.expectNoErrors();
  });

  test('"View all" opens the devices that need attention', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    await dash.page.locator('.overview-section [data-action="inspect-attention-devices"]').click();
    assert.equal(await dash.currentView(), 'devices');
    assert.equal(await dash.page.locator('.filter-pill.active').getAttribute('data-set-site-filter'), 'attention');
    await dash.screenshot('attention');
  });
});

describe('Quick-start guide', { skip: env.skipClient }, () => {
  test('a new account whose only device is its desktop companion is greeted once; closing it is remembered', async (t) => {
    const dash = await env.open(t, { signIn: 'noor' });
    await dash.page.locator('#welcome-modal:not([hidden])').waitFor();
    assert.equal(await text(dash, '.hero-headline'), 'Ready for your first device');
    assert.equal(await dash.page.locator('#welcome-sample-toggle').isChecked(), false);
    await dash.screenshot('greeted');
    await dash.page.locator('#welcome-modal .welcome-footer-row [data-close-modal="welcome-modal"]').click();
    assert.equal(await dash.page.locator('#welcome-modal').isHidden(), true);
    const [patch] = await dash.server.waitForRequests({ method: 'PATCH', path: '/api/settings' });
    assert.deepEqual(patch.body, { welcome_dismissed: true });
    assert.equal(await dash.page.evaluate(() => localStorage.getItem('corvantis_welcome_dismissed')), '1');
    await dash.page.reload();
    await dash.waitForFirstRender();
    await dash.page.waitForTimeout(300);
    assert.equal(await dash.page.locator('#welcome-modal').isHidden(), true, 'not again after a reload');
    dash.expectNoErrors();
  });

  test('the rail button reopens it, and Escape closes it', async (t) => {
    const dash = await env.open(t, { signIn: 'operator' });
    await dash.waitForFirstRender();
    assert.equal(await dash.page.locator('#welcome-modal').isHidden(), true, 'an account with devices is not greeted');
    await dash.page.locator('#sidebar-help-btn').click();
    await dash.page.locator('#welcome-modal:not([hidden])').waitFor();
    await dash.page.keyboard.press('Escape');
    assert.equal(await dash.page.locator('#welcome-modal').isHidden(), true);
    assert.equal(await dash.page.evaluate(() => localStorage.getItem('corvantis_welcome_dismissed')), '1');
    assert.equal((await dash.server.requests({ method: 'PATCH', path: '/api/settings' })).length, 0, 'the account had already dismissed it');
  });

  test('the sample fleet switch turns the preview on, redraws the guide and reloads the fleet', async (t) => {
    const dash = await env.open(t, { signIn: 'noor' });
    await dash.page.locator('#welcome-modal:not([hidden])').waitFor();
    await dash.page.locator('#welcome-sample-toggle').check({ force: true });
    const [patch] = await dash.server.waitForRequests({ method: 'PATCH', path: '/api/settings' });
    assert.deepEqual(patch.body, { demo_mode: true });
    await dash.waitInPage(() => document.querySelector('#welcome-modal .welcome-sample-title .pill')?.textContent === 'Preview On');
    assert.ok((await dash.toasts()).some((m) => m.startsWith('Sample Fleet on — 4 example devices added')));
    await dash.page.locator('#welcome-modal .modal-close').click();
    await dash.waitInPage(() => document.querySelectorAll('.overview-section tbody tr').length === 4, undefined, 'the four sample devices');
    assert.equal(await text(dash, '.hero-headline'), 'Everything is calm');
    dash.expectNoErrors();
  });

  test('a failed switch keeps the guide as it was and shows the server\'s sentence', async (t) => {
    const dash = await env.open(t, {
      signIn: 'noor',
      beforeLoad: (d) => d.server.script({ method: 'PATCH', path: '/api/settings', status: 503, body: { error: 'Settings are read-only right now' } }),
    });
    await dash.page.locator('#welcome-modal:not([hidden])').waitFor();
    await dash.page.locator('#welcome-sample-toggle').check({ force: true });
    await until(async () => (await dash.toasts()).includes('Could not update Sample Fleet: Settings are read-only right now'), 'the failure toast');
    assert.equal(await dash.page.locator('#welcome-sample-toggle').isChecked(), false, 'the switch shows the setting as it is');
  });

  // The guide's body follows the sample fleet wherever it is switched: the
  // palette in this tab, or Settings in another tab of the same account.
  const guideShows = (dash) => dash.page.evaluate(() => ({
    pill: document.querySelector('#welcome-modal .welcome-sample-title .pill')?.textContent ?? null,
    checked: document.getElementById('welcome-sample-toggle')?.checked ?? null,
  }));
  test('a sample fleet switched from the palette while the guide is open redraws its body', async (t) => {
    const dash = await env.open(t, { signIn: 'noor' });
    await dash.page.locator('#welcome-modal:not([hidden])').waitFor();
    assert.deepEqual(await guideShows(dash), { pill: null, checked: false });
    await dash.page.keyboard.press('Control+k');
    await dash.page.locator('#cmdk-input').fill('Explore with Sample Fleet');
    await dash.page.keyboard.press('Enter');
    await dash.server.waitForRequests({ method: 'PATCH', path: '/api/settings' });
    await dash.waitInPage(() => document.querySelector('#welcome-modal .welcome-sample-title .pill')?.textContent === 'Preview On', undefined, 'the guide to show the preview on');
    assert.deepEqual(await guideShows(dash), { pill: 'Preview On', checked: true });
    assert.equal(await dash.page.locator('#welcome-modal').isHidden(), false, 'the guide stays open');
    dash.expectNoErrors();
  });

  test('a sample fleet switched in Settings in another tab redraws the open guide', async (t) => {
    const dash = await env.open(t, { signIn: 'noor' });
    await dash.page.locator('#welcome-modal:not([hidden])').waitFor();
    await until(async () => (await dash.server.ws()).open === 1, 'the live channel');
    const other = await dash.context.newPage();
    await other.goto(`${env.srv.url}/dashboard`);
    await other.locator('#welcome-modal:not([hidden])').waitFor();
    await other.keyboard.press('Escape');
    await other.locator('[data-nav="settings"]').click();
    await other.locator('#setting-demo-mode').check({ force: true });
    await dash.waitInPage(() => document.querySelector('#welcome-modal .welcome-sample-title .pill')?.textContent === 'Preview On', undefined, 'the guide to follow the other tab');
    assert.deepEqual(await guideShows(dash), { pill: 'Preview On', checked: true });
    await other.waitForFunction(() => document.getElementById('setting-demo-mode')?.checked === true);
    // (the first switch's toast may lie over the switch now)
    await other.locator('#setting-demo-mode').evaluate((el) => el.click());
    await dash.waitInPage(() => !document.querySelector('#welcome-modal .welcome-sample-title .pill'), undefined, 'the guide to show the preview off');
    assert.deepEqual(await guideShows(dash), { pill: null, checked: false });
    await other.close();
    dash.expectNoErrors();
  });
});
