// The local dashboard server's console routes for e-mail templates, device
// credentials, enrollment tokens and platform controls: what they refuse, the
// test e-mail guardrails and outbox, and what a revoke takes away.
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { ApiClient, OPERATOR_USERNAME, resetServer, useDashboardServer } from '../harness/server.mjs';

const server = useDashboardServer({ testEmailAllowlist: ['qa-inbox@example.net'] });

async function operator() {
  const client = new ApiClient(server.url);
  await client.signIn(OPERATOR_USERNAME);
  return client;
}

const hook = async (path, body) => (await new ApiClient(server.url).request(path, body === undefined ? {} : { method: 'POST', body })).json;
const sendTest = (client, to, id = 'welcome') => client.request(`/api/admin/emails/${id}/test`, { method: 'POST', body: to === undefined ? {} : { to } });

/** Whether the agent channel takes this token: the upgrade's HTTP status, or 101. */
function agentUpgrade(token) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`${server.url.replace('http', 'ws')}/ws/agent?token=${encodeURIComponent(token)}`);
    ws.once('open', () => {
      ws.close();
      resolve(101);
    });
    ws.once('unexpected-response', (_req, res) => resolve(res.statusCode));
    ws.once('error', reject);
  });
}

beforeEach(() => resetServer(server.url));

describe('Test e-mails', () => {
  test('bad requests are refused with their reason, and nothing is recorded', async () => {
    const op = await operator();
    const cases = [
      { name: 'no recipient', req: () => sendTest(op), status: 400, error: /Recipient is required/ },
      { name: 'not an address', req: () => sendTest(op, 'not-an-address'), status: 400, error: /not a valid e-mail address/ },
      { name: 'an address too long', req: () => sendTest(op, `${'a'.repeat(250)}@x.io`), status: 400, error: /longer than 254/ },
      { name: 'a recipient of the wrong type', req: () => op.request('/api/admin/emails/welcome/test', { method: 'POST', body: { to: ['a@b.io'] } }), status: 400, error: /Recipient is required/ },
      { name: 'a body that is no object', req: () => op.request('/api/admin/emails/welcome/test', { method: 'POST', body: ['x'] }), status: 400 },
      { name: 'an unknown template', req: () => sendTest(op, 'operator@corvantis.example', 'no-such'), status: 404, error: /template not found/ },
      { name: 'outside the guardrail', req: () => sendTest(op, 'someone@example.org'), status: 403, error: /@corvantis\.example addresses or to the ADMIN_TEST_EMAIL_ALLOWLIST/ },
    ];
    for (const c of cases) {
      const r = await c.req();
      assert.equal(r.status, c.status, c.name);
      if (c.error) assert.match(r.json.error, c.error, c.name);
    }
    assert.deepEqual((await hook('/__test/email')).outbox, []);
  });

  test('the guardrail lets through the operator, the service\'s domain and the allow-list; staging lets anyone', async () => {
    const op = await operator();
    for (const to of ['OPERATOR@corvantis.example', 'support@corvantis.example', 'qa-inbox@example.net']) {
      const r = await sendTest(op, to);
      assert.equal(r.status, 200, to);
      assert.equal(r.json.to, to);
    }
    assert.equal((await sendTest(op, 'evil@corvantis.example.attacker.io')).status, 403, 'a look-alike domain is not the service\'s');
    await hook('/__test/email', { test_recipient_restricted: false });
    assert.equal((await sendTest(op, 'someone@example.org')).status, 200);
    const { outbox } = await hook('/__test/email');
    assert.deepEqual(outbox.map((m) => m.to), ['OPERATOR@corvantis.example', 'support@corvantis.example', 'qa-inbox@example.net', 'someone@example.org']);
    assert.deepEqual(Object.keys(outbox[0]).sort(), ['at', 'from', 'subject', 'template_id', 'to']);
    const audit = (await op.get('/api/admin/audit?q=email.test&limit=120')).json.entries;
    assert.equal(audit.length, 4);
  });

  test('at most fifteen an hour, and none while delivery is off', async () => {
    const op = await operator();
    for (let i = 0; i < 15; i += 1) assert.equal((await sendTest(op, 'operator@corvantis.example')).status, 200);
    const limited = await sendTest(op, 'operator@corvantis.example');
    assert.equal(limited.status, 429);
    assert.match(limited.json.error, /^Test e-mail limit reached \(15 an hour\); try again in \d+ min$/);

    await resetServer(server.url);
    await hook('/__test/email', { configured: false });
    const op2 = await operator();
    const off = await sendTest(op2, 'operator@corvantis.example');
    assert.equal(off.status, 409);
    assert.match(off.json.error, /not configured/);
    assert.equal((await op2.get('/api/admin/emails')).json.email_configured, false);
    assert.equal((await op2.get('/api/admin/settings')).json.integrations.email_configured, false, 'one fact, two replies');
  });
});

describe('Credentials and enrollment tokens', () => {
  test('bad revokes and searches are refused', async () => {
    const op = await operator();
    const cases = [
      ['DELETE', '/api/admin/tokens/session/dt-1', 400, /"device" or "enroll"/],
      ['DELETE', '/api/admin/tokens/device/no-such', 404, /Device credential not found/],
      ['DELETE', '/api/admin/tokens/enroll/no-such', 404, /Enrollment token not found/],
      ['GET', `/api/admin/tokens?q=${'x'.repeat(201)}`, 400, /longer than 200/],
      ['GET', `/api/admin/audit?q=${'x'.repeat(201)}`, 400, /longer than 200/],
    ];
    for (const [method, path, status, error] of cases) {
      const r = await op.request(path, { method });
      assert.equal(r.status, status, `${method} ${path.slice(0, 40)}`);
      assert.match(r.json.error, error);
    }
  });

  test('a token past its expiry is listed expired, and the list never holds a secret', async () => {
    const op = await operator();
    const minted = (await op.request('/api/enroll-tokens', { method: 'POST', body: { label: 'Short-lived', ttl_sec: 600 } })).json;
    const { enroll_tokens: tokens } = (await op.get('/api/admin/tokens?q=')).json;
    const listed = tokens.find((t) => t.label === 'Short-lived');
    assert.equal(listed.expired, false);
    assert.ok(minted.token.startsWith(listed.prefix) && listed.prefix.length < minted.token.length);
    assert.ok(!JSON.stringify(tokens).includes(minted.token));
    assert.equal(tokens.find((t) => t.id === 'et-4').expired, false);
    assert.equal(tokens.find((t) => t.id === 'et-2').expired, true);
  });

  test('an enrolled agent\'s credential is listed, and revoking it shuts the agent out', async () => {
    const op = await operator();
    const minted = (await op.request('/api/enroll-tokens', { method: 'POST', body: { label: 'Bench', ttl_sec: 600 } })).json;
    const enrolled = (await new ApiClient(server.url).request('/api/agent/enroll', { method: 'POST', body: { token: minted.token, hostname: 'bench-pi' } })).json;
    assert.equal(await agentUpgrade(enrolled.device_token), 101, 'the granted credential opens the agent channel');
    const credential = (await op.get('/api/admin/tokens?q=bench-pi')).json.device_tokens[0];
    assert.equal(credential.device_id, enrolled.device_id);
    assert.equal(credential.revoked, false);
    assert.ok(!JSON.stringify(credential).includes(enrolled.device_token));

    assert.equal((await op.request(`/api/admin/tokens/device/${credential.id}`, { method: 'DELETE' })).status, 200);
    assert.equal(await agentUpgrade(enrolled.device_token), 401);
    const reply = (await op.get('/api/devices')).json;
    const device = (Array.isArray(reply) ? reply : reply.devices).find((d) => d.id === enrolled.device_id);
    assert.equal(device.status, 'offline');
    assert.ok(device.token_revoked_at);

    const tokenId = (await op.get('/api/admin/tokens?q=Bench')).json.enroll_tokens[0].id;
    assert.equal((await op.request(`/api/admin/tokens/enroll/${tokenId}`, { method: 'DELETE' })).status, 200);
    assert.equal((await new ApiClient(server.url).request('/api/agent/enroll', { method: 'POST', body: { token: minted.token } })).status, 401);
  });
});

describe('Platform controls', () => {
  test('bad values are refused and change nothing', async () => {
    const op = await operator();
    const cases = [
      [{ signups_enabled: 'no' }, /signups_enabled must be true or false/],
      [{ default_demo_mode: 'maybe' }, /default_demo_mode must be/],
      [{ maintenance_banner: { text: 'x' } }, /maintenance_banner must be text/],
      [{ maintenance_banner: 'x'.repeat(221) }, /longer than 220/],
    ];
    for (const [body, error] of cases) {
      const r = await op.request('/api/admin/settings', { method: 'PATCH', body });
      assert.equal(r.status, 400, JSON.stringify(body).slice(0, 40));
      assert.match(r.json.error, error);
    }
    assert.deepEqual((await op.get('/api/admin/settings')).json.settings, { signups_enabled: true, default_demo_mode: '', maintenance_banner: '' });
  });

  test('a saved banner reaches every signed-in identity', async () => {
    const op = await operator();
    const r = await op.request('/api/admin/settings', { method: 'PATCH', body: { signups_enabled: false, default_demo_mode: 'false', maintenance_banner: '  Upgrade\ntonight ' } });
    assert.deepEqual(r.json.settings, { signups_enabled: false, default_demo_mode: 'false', maintenance_banner: 'Upgrade tonight' });
    const maya = new ApiClient(server.url);
    await maya.signIn('maya');
    assert.equal((await maya.get('/api/auth/me')).json.platform.maintenance_banner, 'Upgrade tonight');
  });
});
