import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { esc, formatError, parseJsonField, safeHref, safeJsonParse } from '../../../public/app/src/text.js';

describe('esc', () => {
  const cases = [
    [null, ''],
    [undefined, ''],
    [0, '0'],
    ["it's", 'it&#39;s'],
    ['<img src=x onerror="a()">', '&lt;img src=x onerror=&quot;a()&quot;&gt;'],
    ['&lt;', '&amp;lt;'],
    ['Tom & "Jerry" <3 \'x\'', 'Tom &amp; &quot;Jerry&quot; &lt;3 &#39;x&#39;'],
  ];
  for (const [input, want] of cases) test(`${JSON.stringify(input)}`, () => assert.equal(esc(input), want));
});

describe('parseJsonField', () => {
  test('empty values give the fallback, non-text passes, text is parsed, damage gives the fallback', () => {
    const fb = ['fb'];
    assert.equal(parseJsonField(null, fb), fb);
    assert.equal(parseJsonField(undefined, fb), fb);
    assert.equal(parseJsonField('', fb), fb);
    const obj = { a: 1 };
    assert.equal(parseJsonField(obj, fb), obj);
    assert.deepEqual(parseJsonField('[1,2]', fb), [1, 2]);
    assert.equal(parseJsonField('{broken', fb), fb);
  });
  test('safeJsonParse never throws', () => {
    assert.equal(safeJsonParse('{'), undefined);
    assert.deepEqual(safeJsonParse('{"a":1}'), { a: 1 });
  });
});

describe('formatError', () => {
  const cases = [
    ['  Disk full ', undefined, 'Disk full'],
    ['   ', undefined, 'Unexpected error'],
    [new Error(' boom '), undefined, 'boom'],
    [{ message: '', error: 'from server' }, undefined, 'from server'],
    [{ message: 42 }, 'Fallback', 'Fallback'],
    [null, 'Nothing', 'Nothing'],
    [undefined, undefined, 'Unexpected error'],
  ];
  for (const [err, fb, want] of cases) test(`${JSON.stringify(err)} -> ${want}`, () => assert.equal(formatError(err, fb), want));
});

describe('safeHref accepts only http(s) and root-relative addresses', () => {
  const cases = [
    ['http://192.168.1.10:8080', 'http://192.168.1.10:8080'],
    ['HTTPS://nas.local/', 'HTTPS://nas.local/'],
    ['/download', '/download'],
    ['javascript:alert(1)', ''],
    [' javascript:alert(1)', ''],
    ['data:text/html,x', ''],
    ['//evil.example/x', ''],
    ['/\\evil.example', ''],
    ['relative/path', ''],
    [null, ''],
  ];
  for (const [input, want] of cases) test(`${JSON.stringify(input)}`, () => assert.equal(safeHref(input), want));
});
