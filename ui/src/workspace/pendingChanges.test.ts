import { describe, expect, it } from 'vitest';
import { EditClock, PendingChanges, readStoredChanges, type ChangeTable, type RowChange } from './pendingChanges';

type Row = Record<string, unknown>;
type Step = [before: Row | null, after: Row | null];

const BASE = { db_id: 'db-1', revision: 4 };
const kerf = (id: string, value: number, name = 'Ply') => ({ id, name, kerf: value });

function folded(steps: Step[], table: ChangeTable = 'materials_table'): RowChange[] {
  const pending = new PendingChanges();
  pending.base = BASE;
  steps.forEach(([before, after], i) => pending.record(table, before, after, 100 + i));
  return pending.changeset(999)!.changes.rows;
}

describe('a row’s edits fold into one change', () => {
  const cases: Array<[string, Step[], RowChange[], ChangeTable?]> = [
    ['an edit sends the fields it changed', [[kerf('m', 3), kerf('m', 4)]], [{ table: 'materials_table', id: 'm', fields: [{ field: 'kerf', old: 3, new: 4 }], removed: false, stamp: 100 }]],
    ['add then edit is one put of the row as it is', [[null, kerf('m', 3)], [kerf('m', 3), kerf('m', 5)]], [{ table: 'materials_table', id: 'm', put: kerf('m', 5), removed: false, stamp: 101 }]],
    ['add then remove is nothing', [[null, kerf('m', 3)], [kerf('m', 3), null]], []],
    [
      'edit then remove is a removal with the row as the base had it',
      [[kerf('m', 3), kerf('m', 4)], [kerf('m', 4), null]],
      [{ table: 'materials_table', id: 'm', removed: true, old_row: kerf('m', 3), stamp: 101 }],
    ],
    [
      'several edits of one field keep the first old and the last new',
      [[kerf('m', 3), kerf('m', 4)], [kerf('m', 4), kerf('m', 5)], [kerf('m', 5), kerf('m', 6)]],
      [{ table: 'materials_table', id: 'm', fields: [{ field: 'kerf', old: 3, new: 6 }], removed: false, stamp: 102 }],
    ],
    ['an edit back to the base value drops the field', [[kerf('m', 3), kerf('m', 4)], [kerf('m', 4), kerf('m', 3)]], []],
    [
      'only the field edited back is dropped',
      [[kerf('m', 3), kerf('m', 4, 'Oak')], [kerf('m', 4, 'Oak'), kerf('m', 3, 'Oak')]],
      [{ table: 'materials_table', id: 'm', fields: [{ field: 'name', old: 'Ply', new: 'Oak' }], removed: false, stamp: 101 }],
    ],
    [
      'remove then add again is an edit from the base row',
      [[kerf('m', 3), null], [null, kerf('m', 5)]],
      [{ table: 'materials_table', id: 'm', fields: [{ field: 'kerf', old: 3, new: 5 }], removed: false, stamp: 101 }],
    ],
    ['a field that appears is changed from null', [[{ id: 'c' }, { id: 'c', phone: '55' }]], [{ table: 'customers_table', id: 'c', fields: [{ field: 'phone', old: null, new: '55' }], removed: false, stamp: 100 }], 'customers_table'],
    ['numbers and key order are values, not text', [[{ id: 'p', cost: 12, label: 'a' }, { label: 'a', cost: 12.0, id: 'p' }]], [], 'plates_table'],
    ['a log row added is sent whole', [[null, { id: 'a1', action: 'X' }]], [{ table: 'audit_log_table', id: 'a1', put: { id: 'a1', action: 'X' }, removed: false, stamp: 100 }], 'audit_log_table'],
    ['a log row dropped from the kept log is not a removal', [[{ id: 'a0', action: 'X' }, null]], [], 'audit_log_table'],
    ['a ledger row is keyed by its transaction', [[null, { tx_id: 'tx-1', revision: 3 }]], [{ table: 'stock_ledger_table', id: 'tx-1', put: { tx_id: 'tx-1', revision: 3 }, removed: false, stamp: 100 }], 'stock_ledger_table'],
  ];
  it.each(cases)('%s', (_, steps, expected, table) => {
    expect(folded(steps, table)).toEqual(expected);
  });
});

describe('a table replaced by an edit', () => {
  it('records the rows that are not the very rows they were, added and removed ones too', () => {
    const keep = { id: 'a', quantity: 2 };
    const before = [keep, { id: 'b', quantity: 1 }, { id: 'c', quantity: 5 }];
    const after = [keep, { id: 'b', quantity: 2 }, { id: 'd', quantity: 1 }];
    const pending = new PendingChanges();
    pending.base = BASE;
    pending.recordTable('offcuts_table', before, after, 7);
    expect(pending.rows()).toEqual([
      { table: 'offcuts_table', id: 'b', fields: [{ field: 'quantity', old: 1, new: 2 }], removed: false, stamp: 7 },
      { table: 'offcuts_table', id: 'd', put: { id: 'd', quantity: 1 }, removed: false, stamp: 7 },
      { table: 'offcuts_table', id: 'c', removed: true, old_row: { id: 'c', quantity: 5 }, stamp: 7 },
    ]);
  });
});

describe('what a save sent is let go of only once it is answered', () => {
  const setUp = () => {
    const pending = new PendingChanges();
    pending.base = BASE;
    pending.record('materials_table', kerf('m', 3), kerf('m', 4), 1);
    pending.record('customers_table', { id: 'c', phone: '' }, { id: 'c', phone: '1' }, 2);
    pending.delta = { ledger_entry: { tx_id: 'tx-9' } };
    return pending;
  };

  it('a failed save keeps every change and the delta for the next', () => {
    const pending = setUp();
    const first = pending.changeset(10)!;
    const again = pending.changeset(11)!;
    expect(again.changes.rows).toEqual(first.changes.rows);
    expect(again.sent.delta).toBe(first.sent.delta);
  });

  it('a save sent again after a failure is the same save under the same id; edits made since go with the next', () => {
    const pending = setUp();
    const first = pending.changeset(10, 1_700_000_000_000)!;
    expect(first.changes.save_id).toMatch(/^save-1700000000000-[a-z0-9]+$/);
    const sentChanges = structuredClone(first.changes);
    pending.record('plates_table', { id: 'p', max_quantity: 10 }, { id: 'p', max_quantity: 11 }, 5);
    pending.record('materials_table', kerf('m', 4), kerf('m', 6), 6);
    const again = pending.changeset(11, 1_700_000_000_500)!;
    expect(again.changes).toEqual(sentChanges);
    expect(again.sent).toBe(first.sent);
    pending.acknowledge(again.sent, { db_id: 'db-1', revision: 5 });
    const next = pending.changeset(12, 1_700_000_001_000)!.changes;
    expect(next.save_id).not.toBe(sentChanges.save_id);
    expect(next.rows).toEqual([
      { table: 'materials_table', id: 'm', fields: [{ field: 'kerf', old: 4, new: 6 }], removed: false, stamp: 6 },
      { table: 'plates_table', id: 'p', fields: [{ field: 'max_quantity', old: 10, new: 11 }], removed: false, stamp: 5 },
    ]);
  });

  it('a save refused with nothing written is made anew from the edits as they are', () => {
    const pending = setUp();
    const first = pending.changeset(10)!;
    pending.record('materials_table', kerf('m', 4), kerf('m', 6), 3);
    pending.release(first.sent);
    const next = pending.changeset(11)!.changes;
    expect(next.save_id).not.toBe(first.changes.save_id);
    expect(next.rows[0]).toEqual({ table: 'materials_table', id: 'm', fields: [{ field: 'kerf', old: 3, new: 6 }], removed: false, stamp: 3 });
  });

  it('an answered save drops what it sent and keeps the edits made while it ran, measured from what it sent', () => {
    const pending = setUp();
    const { sent } = pending.changeset(10)!;
    pending.record('materials_table', kerf('m', 4), kerf('m', 6), 3);
    pending.record('users_table', { id: 'u', active: true }, { id: 'u', active: false }, 4);
    pending.acknowledge(sent, { db_id: 'db-1', revision: 5, write_id: 'w5' });
    const next = pending.changeset(12)!.changes;
    expect(next.base).toEqual({ db_id: 'db-1', revision: 5, write_id: 'w5' });
    expect(next.rows).toEqual([
      { table: 'materials_table', id: 'm', fields: [{ field: 'kerf', old: 4, new: 6 }], removed: false, stamp: 3 },
      { table: 'users_table', id: 'u', fields: [{ field: 'active', old: true, new: false }], removed: false, stamp: 4 },
    ]);
    expect(pending.delta).toBeNull();
  });

  it('a delta made while the save ran stays for the next', () => {
    const pending = setUp();
    const { sent } = pending.changeset(10)!;
    const later = { ledger_entry: { tx_id: 'tx-10' } };
    pending.delta = later;
    pending.acknowledge(sent, null);
    expect(pending.delta).toBe(later);
    expect(pending.base).toEqual(BASE);
    expect(pending.empty).toBe(true);
  });

  it('an edit made while the save ran and undone to what it sent leaves nothing', () => {
    const pending = setUp();
    const { sent } = pending.changeset(10)!;
    pending.record('materials_table', kerf('m', 4), kerf('m', 7), 3);
    pending.record('materials_table', kerf('m', 7), kerf('m', 4), 4);
    pending.acknowledge(sent, null);
    expect(pending.rows().filter((r) => r.table === 'materials_table')).toEqual([]);
  });

  it('no base, no changeset', () => {
    const pending = new PendingChanges();
    pending.record('materials_table', kerf('m', 3), kerf('m', 4), 1);
    expect(pending.changeset(1)).toBeNull();
  });
});

describe('the meta fields the page may change', () => {
  it('fold like fields and drop when back at the base', () => {
    const pending = new PendingChanges();
    pending.base = BASE;
    pending.recordMeta('auth_enabled', true, false, 1);
    expect(pending.stored()!.meta).toEqual([{ field: 'auth_enabled', old: true, new: false }]);
    pending.recordMeta('auth_enabled', false, true, 3);
    expect(pending.stored()).toBeNull();
    expect(pending.changeset(4)!.changes.meta).toBeUndefined();
  });
});

describe('the local copy keeps the changes', () => {
  it('reads back what it stored, and later edits of a restored row fold on its base', () => {
    const pending = new PendingChanges();
    pending.base = { ...BASE, write_id: 'w4' };
    pending.record('materials_table', kerf('m', 3), kerf('m', 4), 1);
    pending.record('offcuts_table', null, { id: 'o', quantity: 1 }, 2);
    pending.record('plates_table', { id: 'p', label: 'x' }, null, 3);
    const text = JSON.stringify(pending.stored());
    const restored = new PendingChanges();
    restored.restore(readStoredChanges(JSON.parse(text))!);
    const { save_id: _restoredId, ...restoredChanges } = restored.changeset(5)!.changes;
    const { save_id: _storedId, ...storedChanges } = pending.changeset(5)!.changes;
    expect(restoredChanges).toEqual(storedChanges);
    restored.record('materials_table', kerf('m', 4), kerf('m', 4, 'Oak'), 6);
    expect(restored.rows()[0]).toEqual({
      table: 'materials_table',
      id: 'm',
      fields: [
        { field: 'name', old: 'Ply', new: 'Oak' },
        { field: 'kerf', old: 3, new: 4 },
      ],
      removed: false,
      stamp: 6,
    });
  });

  it('keeps a save sent and unanswered: opened again, the page sends it under its id, and the edits made since after it', () => {
    const pending = new PendingChanges();
    pending.base = BASE;
    pending.record('plates_table', { id: 'p', max_quantity: 10 }, { id: 'p', max_quantity: 11 }, 1);
    pending.record('materials_table', kerf('m', 3), kerf('m', 4), 2);
    pending.delta = { ledger_entry: { tx_id: 'tx-9' } };
    const first = pending.changeset(10, 1_700_000_000_000)!;
    const sentChanges = structuredClone(first.changes);
    pending.record('materials_table', kerf('m', 4), kerf('m', 6), 3);
    pending.record('customers_table', { id: 'c', phone: '' }, { id: 'c', phone: '1' }, 4);
    pending.record('plates_table', { id: 'p', max_quantity: 11 }, { id: 'p', max_quantity: 10 }, 5);

    const restored = new PendingChanges();
    restored.restore(readStoredChanges(JSON.parse(JSON.stringify(pending.stored())))!);
    const again = restored.changeset(11, 1_700_000_009_000)!;
    expect(again.changes).toEqual(sentChanges);
    expect(again.sent.delta).toEqual({ ledger_entry: { tx_id: 'tx-9' } });
    restored.acknowledge(again.sent, { db_id: 'db-1', revision: 5 });
    expect(restored.delta).toBeNull();
    const next = restored.changeset(12, 1_700_000_010_000)!.changes;
    expect(next.save_id).not.toBe(sentChanges.save_id);
    expect(next.base).toEqual({ db_id: 'db-1', revision: 5 });
    expect([...next.rows].sort((a, b) => a.table.localeCompare(b.table))).toEqual([
      { table: 'customers_table', id: 'c', fields: [{ field: 'phone', old: '', new: '1' }], removed: false, stamp: 4 },
      { table: 'materials_table', id: 'm', fields: [{ field: 'kerf', old: 4, new: 6 }], removed: false, stamp: 3 },
      { table: 'plates_table', id: 'p', fields: [{ field: 'max_quantity', old: 11, new: 10 }], removed: false, stamp: 11 },
    ]);
  });

  it('reads a kept save that is not one as no save, and keeps the edits', () => {
    const stored = { base: BASE, rows: [{ table: 'materials_table', id: 'm', fields: [{ field: 'kerf', old: 3, new: 4 }], stamp: 1 }] };
    for (const sending of [{ changes: { base: BASE, stamp: 1, rows: [] } }, { changes: { base: BASE, stamp: 1, rows: [{ table: 'nope', id: 'a' }], save_id: 's' } }, 'x']) {
      const read = readStoredChanges({ ...stored, sending })!;
      expect(read.rows).toHaveLength(1);
      expect(read.sending).toBeUndefined();
    }
  });

  it.each([null, 'x', {}, { base: { db_id: 1, revision: 2 }, rows: [] }, { base: BASE, rows: [{ table: 'nope', id: 'a' }] }])('refuses %j', (value) => {
    expect(readStoredChanges(value)).toBeNull();
  });
});

describe('the order of edits', () => {
  it.each([
    ['the clock ahead of everything seen', 5_000, { meta: { updated_at_ms: 1_000 } }, 5_000],
    ['a slow clock stamps just above the document’s time', 1_000, { meta: { updated_at_ms: 9_000 } }, 9_001],
    ['and above its fields’ stamps', 1_000, { meta: { updated_at_ms: 2_000 }, edit_stamps: [{ stamp: 12_000 }, { stamp: 'x' }] }, 12_001],
  ])('%s', (_, now, document, stamp) => {
    const clock = new EditClock();
    clock.saw(document);
    expect(clock.next(now)).toBe(stamp);
  });

  it('never stamps two edits alike', () => {
    const clock = new EditClock();
    expect([clock.next(10), clock.next(10), clock.next(9)]).toEqual([10, 11, 12]);
  });
});
