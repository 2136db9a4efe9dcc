import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { auditDetailParts, formatAdminAuditDetail } from '../../../public/app/src/admin.js';

describe('audit details', () => {
  const cases = [
    { name: 'not an object', detail: 'status=suspended', want: null },
    { name: 'a list', detail: ['a'], want: null },
    { name: 'an empty object', detail: {}, want: null },
    { name: 'only empty, null and missing values', detail: { a: '', b: null, c: undefined }, want: null },
    {
      name: 'six values: the first four that say something, in order',
      detail: { first_name: 'Ada', skipped: '', b: 2, c: 'three', d: 4, e: 5 },
      want: [['first name', 'Ada'], ['b', '2'], ['c', 'three'], ['d', '4']],
    },
    { name: 'booleans as yes and no, zero kept', detail: { email_verified: true, is_admin: false, count: 0 }, want: [['email verified', 'yes'], ['is admin', 'no'], ['count', '0']] },
    { name: 'a nested value as its JSON', detail: { plan: { seats: 3 } }, want: [['plan', '{"seats":3}']] },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const parts = auditDetailParts(c.detail);
      assert.deepEqual(parts && parts.map((p) => [p.key, p.value]), c.want);
    });
  }

  test('nothing to show draws a faint dash; values are escaped', () => {
    assert.equal(formatAdminAuditDetail({}).text, '<span class="admin-faint">—</span>');
    const text = formatAdminAuditDetail({ note: '<img src=x onerror=alert(1)>' }).text;
    assert.ok(text.includes('&lt;img src=x onerror=alert(1)&gt;'));
    assert.ok(!text.includes('<img'));
  });
});
