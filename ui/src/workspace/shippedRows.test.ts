import { describe, expect, it } from 'vitest';
import type { KavDbDocument } from '../ipc/records.ts';
import { inParts, RowShipper, RowTexts, type ShippedDocument } from './shippedRows.ts';

const meta = { schema_version: 2, db_id: 'db-1', revision: 3, updated_at_ms: 5, updated_by: 'Saw-PC', active_material_id: null, auth_enabled: true };
const doc = (over: Record<string, unknown>) => ({ meta, ...over }) as unknown as KavDbDocument;
const shippedRows = (shipped: ShippedDocument) =>
  shipped.flatMap(([, value]) => (typeof value === 'string' ? [] : value.filter((e) => typeof e === 'object' && 'row' in e)));

describe('rows shipped to the save worker', () => {
  it('give the text JSON.stringify gives, document after document, sending only new rows', () => {
    const m = { id: 'm', name: 'Birch "18"', kerf: 3 };
    const o1 = { id: 'o1', note: 'line\nbreak ✓', quantity: 2, missing: undefined, at: new Date(0) };
    const o2 = { id: 'o2', quantity: 1 };
    const a1 = { id: 'a1', summary: '' };
    const odd = [undefined, () => 1, null, 7, 'x', [1, [2]], { toJSON: () => 'own' }];
    // Each step with the number of rows it must send.
    const steps: [KavDbDocument, number][] = [
      [doc({ materials_table: [m], offcuts_table: [o1, o2], audit_log_table: [a1], customers_table: odd }), 4],
      [doc({ materials_table: [m], offcuts_table: [o1, o2], audit_log_table: [a1], customers_table: odd }), 0],
      // An offcut replaced, an entry added in front, a key out of order, an undefined value.
      [doc({ extra: undefined, materials_table: [m], offcuts_table: [{ ...o1, quantity: 3 }, o2], audit_log_table: [{ id: 'a2', summary: 'new' }, a1] }), 2],
      // A row left out for one document is sent again when it comes back; one row twice.
      [doc({ materials_table: [], offcuts_table: [o2, o2], audit_log_table: [a1] }), 0],
      [doc({ materials_table: [m], offcuts_table: [o2], audit_log_table: [a1], roles_table: 'not a list' }), 1],
      [doc({}), 0],
    ];
    const shipper = new RowShipper();
    const texts = new RowTexts();
    for (const [document, sent] of steps) {
      // As the worker receives it.
      const shipped = structuredClone(shipper.ship(document));
      expect(shippedRows(shipped)).toHaveLength(sent);
      expect(texts.documentText(shipped)).toBe(JSON.stringify(document));
    }
  });

  it('go ahead in parts of at most so many new rows, and the document names them, giving the same text', () => {
    const offcuts = Array.from({ length: 7 }, (_, i) => ({ id: `o${i}` }));
    const shipper = new RowShipper();
    const texts = new RowTexts();
    // Each document with the sizes of the parts its new rows go in (three rows to a part).
    const steps: [KavDbDocument, number[]][] = [
      [doc({ materials_table: [{ id: 'm' }], offcuts_table: offcuts, customers_table: [null, 'x'] }), [3, 3, 2]],
      // Three new rows fit in one document: no parts.
      [doc({ materials_table: [{ id: 'm2' }], offcuts_table: [...offcuts, { id: 'o7' }, { id: 'o8' }] }), []],
      [doc({ offcuts_table: [...offcuts, ...offcuts.map((o) => ({ ...o, note: 'n' }))] }), [3, 3, 1]],
    ];
    for (const [document, sizes] of steps) {
      const { parts, document: named } = structuredClone(inParts(shipper.ship(document), 3));
      expect(parts.map((part) => part.rows.length)).toEqual(sizes);
      if (sizes.length) expect(shippedRows(named)).toEqual([]);
      for (const part of parts) texts.take(part);
      expect(texts.documentText(named)).toBe(JSON.stringify(document));
    }
    // A document whose parts did not come is refused.
    const { document: named } = inParts(new RowShipper().ship(steps[0][0]), 3);
    expect(() => new RowTexts().documentText(named)).toThrow(/does not hold row/);
  });

  it('a shipper told the worker lost its rows sends every row again, to a fresh worker too', () => {
    const document = doc({ materials_table: [{ id: 'm' }], offcuts_table: [{ id: 'o' }] });
    const shipper = new RowShipper();
    new RowTexts().documentText(shipper.ship(document));
    shipper.forget();
    const shipped = shipper.ship(document);
    expect(shippedRows(shipped)).toHaveLength(2);
    expect(new RowTexts().documentText(shipped)).toBe(JSON.stringify(document));
    // A row the worker does not hold is refused, never written as something else.
    expect(() => new RowTexts().documentText(shipper.ship(document))).toThrow(/does not hold row/);
  });
});
