import { afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { api, parseReplyBody, pathId, unwrapList, withQuery } from '../../../public/app/src/api.js';

const realFetch = globalThis.fetch;
afterEach(() => {
  globalThis.fetch = realFetch;
});

/** Replaces fetch with one reply and records the request. */
function stubFetch(status, text) {
  const seen = [];
  globalThis.fetch = async (path, init) => {
    seen.push({ path, init });
    return new Response(text, { status });
  };
  return seen;
}

describe('api', () => {
  test('a 500 with a JSON error raises that sentence with the status and data', async () => {
    stubFetch(500, '{"error":"Database unavailable","code":7}');
    await assert.rejects(api('/api/devices'), (err) => {
      assert.equal(err.message, 'Database unavailable');
      assert.equal(err.status, 500);
      assert.deepEqual(err.data, { error: 'Database unavailable', code: 7 });
      return true;
    });
  });
  test('an HTML error page raises "Request failed (404)"', async () => {
    stubFetch(404, '<html><body>Not here</body></html>');
    await assert.rejects(api('/api/x'), (err) => err.message === 'Request failed (404)' && err.data.raw.startsWith('<html>'));
  });
  test('message is used when error is missing; a 401 is an ordinary error', async () => {
    stubFetch(401, '{"message":"Sign in first"}');
    await assert.rejects(api('/api/x'), (err) => err.message === 'Sign in first' && err.status === 401);
  });
  test('GET sends no body; an object body is sent as JSON; text bodies unchanged', async () => {
    let seen = stubFetch(200, '');
    assert.deepEqual(await api('/api/status', { body: { ignored: true } }), {});
    assert.equal(seen[0].init.method, 'GET');
    assert.equal(seen[0].init.body, undefined);
    assert.equal(seen[0].init.headers['Content-Type'], 'application/json');
    seen = stubFetch(200, '{"ok":true}');
    assert.deepEqual(await api('/api/settings', { method: 'PATCH', body: { theme: 'dark' }, cache: 'no-store' }), { ok: true });
    assert.equal(seen[0].init.body, '{"theme":"dark"}');
    assert.equal(seen[0].init.cache, 'no-store');
    seen = stubFetch(201, '');
    await api('/api/x', { method: 'POST', body: '{"raw":1}' });
    assert.equal(seen[0].init.body, '{"raw":1}');
  });
  test('reply bodies', () => {
    assert.deepEqual(parseReplyBody(''), {});
    assert.deepEqual(parseReplyBody('[1]'), [1]);
    assert.deepEqual(parseReplyBody('oops'), { raw: 'oops' });
  });
});

describe('unwrapList', () => {
  const list = [{ id: 1 }];
  const cases = [
    [list, ['devices'], list],
    [{ devices: list }, ['devices'], list],
    [{ devices: 'x', data: list }, ['devices', 'data'], list],
    [{ other: list }, ['devices'], []],
    [null, ['devices'], []],
    ['[1]', ['devices'], []],
  ];
  for (const [data, keys, want] of cases) test(`${JSON.stringify(data)} by ${keys}`, () => assert.deepEqual(unwrapList(data, ...keys), want));
});

describe('paths', () => {
  test('identifiers and query values are encoded', () => {
    assert.equal(pathId('a/b?c#d'), 'a%2Fb%3Fc%23d');
    assert.equal(withQuery('/api/admin/tokens', { q: 'a&b=c d', none: null, gone: undefined }), '/api/admin/tokens?q=a%26b%3Dc+d');
    assert.equal(withQuery('/api/x', {}), '/api/x');
  });

  test('an empty search is still sent as an empty key', () => {
    assert.equal(withQuery('/api/admin/tokens', { q: '' }), '/api/admin/tokens?q=');
    assert.equal(withQuery('/api/admin/audit', { q: '', limit: 120 }), '/api/admin/audit?q=&limit=120');
  });
});
