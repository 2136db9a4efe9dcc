// The device detail's terminal tab against the local server's scripted
// shell: interactive sessions over the live channel (typing, keeping a
// session across tab switches, the limit of four, ending and reconnecting,
// hostile server frames) and the one-shot command runner with its presets and
// history.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { until, useDashboardBrowser } from '../harness/browser.mjs';
import { openDetailTab, withPageInternals } from '../harness/page-internals.mjs';

const env = useDashboardBrowser();

const b64 = (text) => Buffer.from(text, 'utf8').toString('base64');

/** The text of a device's terminal (its whole buffer, scroll-back included). */
function terminalText(dash, deviceId) {
  return dash.page.evaluate((id) => {
    const s = window.__pageInternals.state.ptySessions[id];
    if (!s) return null;
    const buf = s.term.buffer.active;
    const lines = [];
    for (let i = 0; i < buf.length; i += 1) {
      const line = buf.getLine(i);
      // A line the terminal wrapped continues the one before it.
      if (line.isWrapped && lines.length) lines[lines.length - 1] += line.translateToString(true);
      else lines.push(line.translateToString(true));
    }
    return lines.join('\n');
  }, deviceId);
}

const sessionOf = (dash, deviceId) => dash.page.evaluate((id) => {
  const s = window.__pageInternals.state.ptySessions[id];
  return s ? { sessionId: s.sessionId, state: s.state, statusText: s.statusText, attached: document.getElementById('xterm-container')?.contains(s.el) ?? false } : null;
}, deviceId);

const statusBar = (dash) => dash.page.evaluate(() => ({
  text: document.getElementById('xterm-status-text')?.textContent ?? null,
  end: document.getElementById('xterm-disconnect-btn')?.hidden === false,
  reconnect: document.getElementById('xterm-reconnect-btn')?.hidden === false,
}));

/** Terminal frames the server received from the page, parsed. */
async function ptyFrames(dash, type) {
  const { frames } = await dash.server.ws();
  return frames.map((f) => { try { return JSON.parse(f.text); } catch { return null; } }).filter((m) => m && m.type === type);
}

const waitForText = (dash, deviceId, pattern, what) => until(async () => pattern.test((await terminalText(dash, deviceId)) ?? ''), what);

async function typeInTerminal(dash, text) {
  await dash.page.locator('#xterm-container .xterm-helper-textarea').focus();
  await dash.page.keyboard.type(text);
}

async function openShell(dash, deviceId, name) {
  await openDetailTab(dash, deviceId, 'terminal');
  await waitForText(dash, deviceId, new RegExp(`Simulated shell on ${name}`), `the banner of ${name}`);
}

/** Kitchen Pi's terminal opened while the live channel is refused (page clock paused). */
async function terminalWithoutChannel(t) {
  const dash = await env.open(t, { signIn: 'operator', beforeLoad: withPageInternals, clock: true });
  await dash.waitForFirstRender();
  await dash.server.setWs({ refuse_upgrades: true });
  await dash.server.closeSockets();
  await dash.waitInPage(() => window.__pageInternals.state.wsConnected === false, undefined, 'the channel down');
  await openDetailTab(dash, 'dev-pi-kitchen', 'terminal');
  return dash;
}

/** A signed-in page showing a device's shell. */
async function pageWithShell(t, deviceId, name) {
  const dash = await env.open(t, { signIn: 'operator', beforeLoad: withPageInternals });
  await dash.waitForFirstRender();
  await openShell(dash, deviceId, name);
  return dash;
}

describe('Interactive terminal', { skip: env.skipClient }, () => {
  test('types into the scripted shell and keeps the session across tab switches', async (t) => {
    const dash = await pageWithShell(t, 'dev-pi-kitchen', 'Kitchen Pi');
    assert.deepEqual(await statusBar(dash), { text: 'Interactive PTY connected · Stays alive while you browse corvantis', end: true, reconnect: false });
    const [open] = await ptyFrames(dash, 'pty_open');
    assert.equal(open.device_id, 'dev-pi-kitchen');
    assert.match(open.session_id, /^pty-[0-9a-z]+-[0-9a-z]{1,6}$/);
    assert.ok(open.cols > 20 && open.rows > 5, 'the size of the fitted terminal');
    assert.ok(await dash.page.locator('[data-detail-tab="terminal"] .tab-live-dot').count(), 'the tab shows the live dot');

    await typeInTerminal(dash, 'whoami\r');
    await waitForText(dash, 'dev-pi-kitchen', /whoami\s*\ncorvantis\s*\ncorvantis@kitchen-pi:~\$/, 'the reply to whoami');
    await typeInTerminal(dash, 'echo grüße\r');
    await waitForText(dash, 'dev-pi-kitchen', /\ngrüße\s*\n/, 'the echo outside ASCII');
    const inputs = (await ptyFrames(dash, 'pty_input')).map((m) => Buffer.from(m.data_b64, 'base64').toString('utf8')).join('');
    assert.equal(inputs, 'whoami\recho grüße\r', 'typed input goes out as base64 of its UTF-8 bytes');

    const before = await sessionOf(dash, 'dev-pi-kitchen');
    await dash.page.locator('[data-detail-tab="settings"]').click();
    assert.equal((await sessionOf(dash, 'dev-pi-kitchen')).attached, false, 'detached while another tab shows');
    await dash.page.locator('[data-nav="devices"]').first().click();
    await openDetailTab(dash, 'dev-pi-kitchen', 'terminal');
    const after = await sessionOf(dash, 'dev-pi-kitchen');
    assert.equal(after.sessionId, before.sessionId, 'the same session after switching views and tabs');
    assert.equal(after.attached, true);
    assert.match(await terminalText(dash, 'dev-pi-kitchen'), /grüße/, 'its output is still there');
    await until(async () => (await ptyFrames(dash, 'pty_resize')).some((m) => m.session_id === before.sessionId), 'a resize after reattaching');
    assert.equal((await ptyFrames(dash, 'pty_open')).length, 1, 'no second session was opened');
    dash.expectNoErrors();
  });

  test('a preset types into the shell; exit closes the session and a new render starts another', async (t) => {
    const dash = await pageWithShell(t, 'dev-pi-kitchen', 'Kitchen Pi');
    await dash.page.locator('[data-term-cmd="uptime"]').click();
    await waitForText(dash, 'dev-pi-kitchen', /up 6d 4h,/, 'the preset ran in the shell');
    assert.ok((await ptyFrames(dash, 'pty_input')).some((m) => m.data_b64 === b64('uptime\r')));
    assert.equal((await dash.server.requests({ method: 'POST', path: '/api/devices/dev-pi-kitchen/action' })).length, 0, 'not sent to the runner');

    const first = await sessionOf(dash, 'dev-pi-kitchen');
    await typeInTerminal(dash, 'exit\r');
    await waitForText(dash, 'dev-pi-kitchen', /\[Session closed \(exit\)\]/, 'the closing line');
    assert.deepEqual(await statusBar(dash), { text: 'Session ended (exit)', end: false, reconnect: true });
    assert.equal(await dash.page.locator('[data-detail-tab="terminal"] .tab-live-dot').count(), 0, 'the live dot is gone');
    await dash.page.locator('[data-detail-tab="history"]').click();
    await dash.page.locator('[data-detail-tab="terminal"]').click();
    await waitForText(dash, 'dev-pi-kitchen', /Simulated shell on Kitchen Pi/, 'a fresh shell');
    assert.notEqual((await sessionOf(dash, 'dev-pi-kitchen')).sessionId, first.sessionId);
    dash.expectNoErrors();
  });

  test('End Session, then Reconnect Shell starts a new session', async (t) => {
    const dash = await pageWithShell(t, 'dev-nas', 'Basement NAS');
    const first = await sessionOf(dash, 'dev-nas');
    await dash.page.locator('#xterm-disconnect-btn').click();
    assert.deepEqual(await statusBar(dash), { text: 'Session ended · Click Reconnect Shell to start a new terminal', end: false, reconnect: true });
    await waitForText(dash, 'dev-nas', /\[Session ended by user\]/, 'the end line');
    await until(async () => (await ptyFrames(dash, 'pty_close')).some((m) => m.session_id === first.sessionId), 'pty_close for the ended session');
    await dash.page.locator('#xterm-reconnect-btn').click();
    await waitForText(dash, 'dev-nas', /Simulated shell on Basement NAS/, 'the new shell');
    const second = await sessionOf(dash, 'dev-nas');
    assert.notEqual(second.sessionId, first.sessionId);
    assert.equal((await statusBar(dash)).end, true);
    dash.expectNoErrors();
  });

  test('opening a fifth terminal ends the oldest session', async (t) => {
    const dash = await pageWithShell(t, 'dev-pi-kitchen', 'Kitchen Pi');
    const oldest = await sessionOf(dash, 'dev-pi-kitchen');
    await openShell(dash, 'dev-nas', 'Basement NAS');
    await openShell(dash, 'dev-loft-mac', 'Edit Suite Mac mini');
    // Two offline agents: their sessions exist and end in an error, which still counts.
    for (const id of ['dev-cabin-relay', 'dev-loft-relay-b']) {
      await openDetailTab(dash, id, 'terminal');
      await until(async () => (await sessionOf(dash, id))?.state === 'error', `the error of ${id}`);
    }
    assert.equal(await dash.page.evaluate(() => Object.keys(window.__pageInternals.state.ptySessions).length), 4);
    assert.equal(await sessionOf(dash, 'dev-pi-kitchen'), null, 'the first session was disposed');
    await until(async () => (await ptyFrames(dash, 'pty_close')).some((m) => m.session_id === oldest.sessionId), 'pty_close for the oldest session');
    assert.match((await statusBar(dash)).text, /Loft Relay B is offline/);
    assert.equal((await statusBar(dash)).reconnect, true);
    await openShell(dash, 'dev-nas', 'Basement NAS');
    dash.expectNoErrors();
  });

  test('a device removed while its shell runs has its session ended', async (t) => {
    const dash = await pageWithShell(t, 'dev-nas', 'Basement NAS');
    const { sessionId } = await sessionOf(dash, 'dev-nas');
    await dash.page.locator('[data-nav="devices"]').first().click();
    await dash.server.push({ type: 'device_removed', device_id: 'dev-nas' });
    await until(async () => (await sessionOf(dash, 'dev-nas')) === null, 'the session disposed');
    await until(async () => (await ptyFrames(dash, 'pty_close')).some((m) => m.session_id === sessionId), 'pty_close for it');
    dash.expectNoErrors();
  });

  test('server frames that are bad, huge or for ended sessions are ignored', async (t) => {
    const dash = await pageWithShell(t, 'dev-pi-kitchen', 'Kitchen Pi');
    const first = await sessionOf(dash, 'dev-pi-kitchen');
    await dash.page.locator('#xterm-disconnect-btn').click();
    await dash.page.locator('#xterm-reconnect-btn').click();
    await waitForText(dash, 'dev-pi-kitchen', /Simulated shell on Kitchen Pi/, 'the new shell');
    const second = await sessionOf(dash, 'dev-pi-kitchen');
    const junk = [
      { type: 'pty_output', session_id: first.sessionId, device_id: 'dev-pi-kitchen', data_b64: b64('STALE-OUTPUT') },
      { type: 'pty_exit', session_id: first.sessionId, device_id: 'dev-pi-kitchen', reason: 'stale' },
      { type: 'pty_error', session_id: 'pty-unknown-1', device_id: 'dev-pi-kitchen', error: 'unknown session' },
      { type: 'pty_output', session_id: second.sessionId, data_b64: '%%% not base64 %%%' },
      { type: 'pty_output', session_id: second.sessionId, data_b64: 42 },
      { type: 'pty_output', session_id: second.sessionId, data_b64: 'QUFB'.repeat(150 * 1024) },
      { type: 'pty_output', device_id: 'no-such-device', data_b64: b64('NOBODY') },
      { type: 'pty_output' },
    ];
    for (const m of junk) await dash.server.push(m);
    await dash.server.push({ type: 'pty_output', device_id: 'dev-pi-kitchen', data_b64: b64('\r\n\x1b[32mBY-DEVICE\x1b[0m') });
    await waitForText(dash, 'dev-pi-kitchen', /BY-DEVICE/, 'a message named by device id only');
    const text = await terminalText(dash, 'dev-pi-kitchen');
    assert.doesNotMatch(text, /STALE|NOBODY|unknown session|AAAAAAAA/);
    const now = await sessionOf(dash, 'dev-pi-kitchen');
    assert.deepEqual([now.sessionId, now.state], [second.sessionId, 'connected']);
    await typeInTerminal(dash, 'whoami\r');
    await waitForText(dash, 'dev-pi-kitchen', /whoami\s*\ncorvantis/, 'the shell still answers');
    dash.expectNoErrors();
  });

  test('waits for the live channel, then opens the session once it is back', async (t) => {
    const dash = await terminalWithoutChannel(t);
    await dash.page.clock.runFor(1200);
    assert.equal((await statusBar(dash)).text, 'Connecting to live terminal tunnel…');
    assert.equal((await sessionOf(dash, 'dev-pi-kitchen')).state, 'connecting');
    await dash.server.setWs({ refuse_upgrades: false });
    await until(async () => {
      await dash.page.clock.runFor(500);
      return /Simulated shell on Kitchen Pi/.test((await terminalText(dash, 'dev-pi-kitchen')) ?? '');
    }, 'the session opened after the channel came back');
    assert.equal((await ptyFrames(dash, 'pty_open')).length, 1, 'one open reached the server');
    assert.deepEqual(dash.errors.filter((e) => !/WebSocket connection to .* failed/.test(e)), [], 'only the refused upgrades were logged');
  });

  test('a session ended before the channel came back is never opened', async (t) => {
    const dash = await terminalWithoutChannel(t);
    await dash.page.clock.runFor(600);
    const { sessionId } = await sessionOf(dash, 'dev-pi-kitchen');
    await dash.page.locator('#xterm-disconnect-btn').click();
    await dash.server.setWs({ refuse_upgrades: false });
    await until(async () => {
      await dash.page.clock.runFor(500);
      return dash.page.evaluate(() => window.__pageInternals.state.wsConnected);
    }, 'the channel back');
    await dash.page.clock.runFor(2000);
    // The reconnect reloads the core data, and that redraw may start a fresh session; the ended one never opens.
    assert.deepEqual((await ptyFrames(dash, 'pty_open')).filter((m) => m.session_id === sessionId), [], 'no open for the ended session');
  });
});

describe('Command runner', { skip: env.skipClient }, () => {
  const inputValue = (dash) => dash.page.locator('#terminal-input').inputValue();

  test('runs commands and presets, walks the history, clears, and shows failures', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', beforeLoad: withPageInternals });
    await dash.waitForFirstRender();
    await openDetailTab(dash, 'dev-loft-relay-a', 'terminal');
    assert.equal(await dash.page.locator('#xterm-container').count(), 0, 'agent 1.0.0 has no interactive shell');
    assert.match(await dash.page.locator('.terminal-banner').first().textContent(), /^Interactive Terminal available in agent v1\.2\.8: Update this device's agent in one click to run full-screen apps like sudo hb-config, raspi-config, htop, and nano live in corvantis\./);
    assert.equal(await dash.page.locator('.terminal-banner [data-dev-action="update_agent"]').textContent(), 'Update Agent to v1.2.8');
    assert.match(await dash.page.locator('#terminal-output').textContent(), /Type any command and press Enter/);

    const input = dash.page.locator('#terminal-input');
    await input.fill('whoami');
    await input.press('Enter');
    await dash.page.locator('.term-entry').first().waitFor();
    assert.deepEqual(await dash.page.locator('.term-entry').first().evaluate((e) => [e.querySelector('.term-cmd-line').textContent, e.querySelector('.term-stdout').textContent]), ['$whoami', 'corvantis']);
    assert.equal(await dash.page.evaluate(() => document.activeElement?.id), 'terminal-input', 'the input keeps the focus');
    await dash.page.locator('[data-term-cmd="uname -a"]').click();
    await until(async () => (await dash.page.locator('.term-entry').count()) === 2, 'the preset entry');
    await input.fill('nosuchtool --now');
    await input.press('Enter');
    await until(async () => (await dash.page.locator('.term-entry').count()) === 3, 'the failing entry');
    assert.deepEqual(await dash.page.locator('.term-entry').nth(2).locator('.term-stderr').allTextContents(), ['nosuchtool: command not found', '[exit 127]']);

    await input.focus();
    for (const [key, want] of [['ArrowUp', 'nosuchtool --now'], ['ArrowUp', 'uname -a'], ['ArrowUp', 'whoami'], ['ArrowUp', 'whoami'], ['ArrowDown', 'uname -a'], ['ArrowDown', 'nosuchtool --now'], ['ArrowDown', ''], ['ArrowDown', '']]) {
      await input.press(key);
      assert.equal(await inputValue(dash), want, `after ${key}`);
    }

    await dash.server.script({ method: 'POST', path: '/api/devices/dev-loft-relay-a/action', status: 500, body: { ok: false, error: 'agent tunnel closed' }, times: 1 });
    await input.fill('uptime');
    await input.press('Enter');
    await until(async () => (await dash.page.locator('.term-entry').count()) === 4, 'the entry of the failed request');
    assert.deepEqual(await dash.page.locator('.term-entry').nth(3).locator('.term-stderr').allTextContents(), ['agent tunnel closed', '[exit 1]']);

    await dash.page.locator('[data-term-clear]').click();
    assert.equal(await dash.page.locator('.term-entry').count(), 0);
    const sent = (await dash.server.requests({ method: 'POST', path: '/api/devices/dev-loft-relay-a/action' })).map((r) => r.body);
    assert.deepEqual(sent, ['whoami', 'uname -a', 'nosuchtool --now', 'uptime'].map((cmd) => ({ action: 'exec', cmd })));
    dash.expectNoErrors();
  });

  test('an agentless device gets the SSH quick-connect; an offline agent its notice', async (t) => {
    const dash = await env.open(t, { signIn: 'operator', beforeLoad: withPageInternals });
    await dash.waitForFirstRender();
    await openDetailTab(dash, 'dev-router', 'terminal');
    assert.equal(await dash.page.locator('.terminal-ssh-card .cli-copy-code').textContent(), 'ssh root@192.168.50.1');
    assert.equal(await dash.page.locator('.terminal-ssh-card .pill').textContent(), 'Agentless');
    await openDetailTab(dash, 'dev-cabin-relay', 'terminal');
    assert.equal(await dash.page.locator('.terminal-banner.tone-amber').textContent(), 'Cabin Relay is offline — terminal commands are unavailable until it reconnects.');
    assert.equal(await dash.page.locator('.terminal-header [data-copy-text]').getAttribute('data-copy-text'), 'ssh pi@10.0.7.2');
    dash.expectNoErrors();
  });
});

describe('Terminal and settings screenshots', { skip: env.skipClient }, () => {
  const SIZES = [
    { name: 'desktop', viewport: { width: 1440, height: 900 } },
    { name: 'phone', viewport: { width: 390, height: 844 } },
  ];
  const SHOTS = [
    { name: 'terminal-interactive', id: 'dev-pi-kitchen', tab: 'terminal', type: ['uname -a\r', 'ls\r'] },
    { name: 'terminal-runner', id: 'dev-loft-relay-a', tab: 'terminal', run: ['uptime', 'df -h /', 'nosuchtool'] },
    { name: 'settings-agent', id: 'dev-loft-mac', tab: 'settings', open: ['device-private-link', 'device-reinstall'] },
    { name: 'settings-agentless', id: 'dev-router', tab: 'settings' },
    { name: 'settings-desktop-relay', id: 'dev-desktop-olive', tab: 'settings' },
  ];
  for (const size of SIZES) {
    for (const theme of ['light', 'dark']) {
      test(`${size.name} ${theme}`, async (t) => {
        for (const shot of SHOTS) {
          const dash = await env.open(t, { signIn: 'operator', viewport: size.viewport, colorScheme: theme, storage: { corvantis_theme: theme }, beforeLoad: withPageInternals });
          await dash.waitForFirstRender();
          await openDetailTab(dash, shot.id, shot.tab);
          if (shot.type) {
            await waitForText(dash, shot.id, /Simulated shell/, 'the banner');
            for (const line of shot.type) await typeInTerminal(dash, line);
            await waitForText(dash, shot.id, /kiosk\.sh/, 'the listing');
          }
          for (const cmd of shot.run ?? []) {
            await dash.page.locator('#terminal-input').fill(cmd);
            await dash.page.locator('#terminal-input').press('Enter');
            await until(async () => (await dash.page.locator('.term-entry').count()) === shot.run.indexOf(cmd) + 1, `the entry of ${cmd}`);
          }
          for (const id of shot.open ?? []) await dash.page.locator(`[data-disclosure-id="${id}"] > summary`).click();
          if (shot.open) {
            await dash.page.locator('[data-setup-action="generate-overlay"]').click();
            await dash.page.locator('.files-viewer').waitFor();
          }
          await dash.screenshot(shot.name);
          const tall = await dash.page.evaluate(() => {
            const scroller = document.getElementById('main-scroll');
            return scroller ? scroller.scrollHeight + scroller.getBoundingClientRect().top : 0;
          });
          if (tall > size.viewport.height + 4) {
            await dash.page.setViewportSize({ width: size.viewport.width, height: Math.min(Math.ceil(tall), 6000) });
            await dash.screenshot(`${shot.name}-whole`);
          }
          assert.deepEqual(dash.errors, [], `${shot.name}: the page reported errors`);
          await dash.close();
        }
      });
    }
  }
});
