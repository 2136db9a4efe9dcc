import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { auditDetailParts, formatAdminAuditDetail } from '../../../public/app/src/admin.js';
import { customersCsvName, revokeSessionsMessage } from '../../../public/app/src/admin-customers.js';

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

describe('customer dialog texts', () => {
  test('the forced sign-out names one session, or all of them with their count', () => {
    const cases = [
      [1, 'This immediately invalidates the active browser session for this customer.'],
      [2, 'This immediately invalidates all 2 active browser sessions for this customer.'],
      [0, 'This immediately invalidates all 0 active browser sessions for this customer.'],
      [undefined, 'This immediately invalidates all 0 active browser sessions for this customer.'],
      ['3', 'This immediately invalidates all 0 active browser sessions for this customer.'],
    ];
    for (const [sessions, want] of cases) assert.equal(revokeSessionsMessage(sessions), want, String(sessions));
  });

  test('the export is named by the UTC date, not the local one', (t) => {
    // 23:30 on the 20th five hours west of UTC.
    const zone = process.env.TZ;
    t.after(() => { if (zone === undefined) delete process.env.TZ; else process.env.TZ = zone; });
    process.env.TZ = 'America/New_York';
    const at = new Date('2026-12-21T04:30:00Z');
    assert.equal(at.getDate(), 20, 'the local date is the day before');
    assert.equal(customersCsvName(at), 'corvantis-customers-2026-12-21.csv');
  });
});
