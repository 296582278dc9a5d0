import { describe, expect, it } from 'vitest';
import { requestBody } from '../ipc/jsonText.ts';
import { documentJson, documentJsonText } from './documentJson.ts';
import type { KavDbDocument } from '../ipc/records.ts';

const meta = { schema_version: 2, db_id: 'db-1', revision: 3, updated_at_ms: 5, updated_by: 'Saw-PC', active_material_id: null, auth_enabled: true };
const base = (over: Record<string, unknown> = {}) =>
  ({
    meta,
    materials_table: [{ id: 'm', name: 'Birch "18"', kerf: 3, sort_order: 0 }],
    plates_table: [],
    offcuts_table: [{ id: 'o', note: 'line\nbreak ✓', quantity: 2, missing: undefined }],
    jobs_table: [{ id: 'j', record_json: JSON.stringify({ areas: [{ id: 'a', name: 'Wall\t1' }] }) }],
    audit_log_table: [{ id: 'a', summary: '' }],
    ...over,
  }) as unknown as KavDbDocument;

describe('documentJson', () => {
  it.each([
    ['a plain document', base()],
    ['entries JSON cannot write and a dated row', base({ customers_table: [undefined, () => 1, null, 7, 'x', [1, [2]], { at: new Date(0) }, { toJSON: () => 'own' }] })],
    ['a key out of the usual order, an undefined value and a text value', base({ extra: undefined, roles_table: 'not a list', users_table: [] })],
    ['no tables', { meta } as unknown as KavDbDocument],
  ])('%s: the same text as JSON.stringify', (_name, document) => {
    expect(documentJson(document)).toBe(JSON.stringify(document));
    // A second time, from the rows' kept JSON.
    expect(documentJson(document)).toBe(JSON.stringify(document));
  });

  it('a replaced row is written anew, the rows beside it stay', () => {
    const first = base();
    documentJson(first);
    const changed = { ...first, offcuts_table: [{ ...first.offcuts_table[0], quantity: 3 }], audit_log_table: [{ id: 'b', summary: 'new' }, ...first.audit_log_table] } as unknown as KavDbDocument;
    expect(documentJson(changed)).toBe(JSON.stringify(changed));
    expect(documentJson(changed)).toContain('"quantity":3');
  });
});

describe('documentJsonText', () => {
  it('makes the vault save send the request it sent when the document was serialised whole', () => {
    const document = base({ customers_table: [{ id: 'c', at: new Date(0) }] });
    const whole = JSON.stringify({ cmd: 'save_workspace_vault', args: { document, delta: null } });
    // Once with the rows' text made, once from the kept text.
    for (let i = 0; i < 2; i += 1) {
      const body = requestBody('save_workspace_vault', { document: documentJsonText(document), delta: null });
      expect(body).toBe(whole);
      expect(JSON.parse(body)).toEqual(JSON.parse(whole));
    }
  });
});
