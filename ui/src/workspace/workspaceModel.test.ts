import { describe, expect, it, vi } from 'vitest';
import { AUDIT_RETENTION, LEDGER_RETENTION, type KavDbDocument, type JobRow, type RoleRow } from '../ipc/records.ts';
import {
  documentToState,
  jobRecordToRow,
  jobRowToRecord,
  mergeDocuments,
  normalizeJobStatus,
  sortOffcuts,
  stateToDocument,
  stockSheetsOfMaterial,
  type JobRecord,
  type MaterialNode,
  type WorkspaceState,
} from './workspaceModel.ts';

const emptyState = (over: Partial<WorkspaceState> = {}): WorkspaceState => ({
  dbId: 'db-1',
  revision: 3,
  updatedAtMs: 0,
  updatedBy: 'PC-1',
  activeMaterialId: null,
  authEnabled: false,
  stockTree: [],
  savedRuns: [],
  draftAreas: [],
  stockLedger: [],
  customers: [],
  roles: [],
  users: [],
  auditLog: [],
  ...over,
});

const material = (over: Partial<MaterialNode> = {}): MaterialNode => ({
  id: 'm1',
  name: 'Birch',
  kerf: 3,
  has_grain: false,
  grain_direction: 'NONE',
  min_usable_offcut: 60,
  plates: [],
  offcuts: [],
  ...over,
});

const plate = (id: string, width: number, height: number, over = {}) => ({
  id,
  label: id,
  width,
  height,
  edge_trim: 0,
  cost: 10,
  max_quantity: null,
  enabled: true,
  ...over,
});

const row = (record: unknown, over: Partial<JobRow> = {}): JobRow => ({
  id: 'run-row',
  name: 'Row name',
  created_at: '2026-01-01T00:00:00.000Z',
  material_id: 'm-row',
  material_name: 'Row material',
  cutting_mode: 'GUILLOTINE',
  total_sheets: 0,
  used_offcuts_count: 0,
  waste_percent: 0,
  record_json: typeof record === 'string' ? record : JSON.stringify(record),
  status: null,
  customer_id: null,
  customer_name: null,
  updated_at: null,
  ...over,
});

const result = { total_sheets: 4, used_offcuts_count: 1, total_waste_percent: 12.5, panels: [], templates: [] };

describe('job statuses and rows', () => {
  it.each([
    ['IN_CUTTING', false, 'IN_CUTTING'],
    [undefined, true, 'READY_FOR_CUT'],
    ['CANCELLED', false, 'DRAFT'],
    [null, false, 'DRAFT'],
  ])('normalizeJobStatus(%j, %s) = %s', (status, hasResult, out) => {
    expect(normalizeJobStatus(status, hasResult)).toBe(out);
  });

  it('writes a record without status but with a result as READY_FOR_CUT, status last', () => {
    const record = { id: 'run-1', name: 'Kitchen', createdAt: 'c', areas: [], result } as unknown as JobRecord;
    const r = jobRecordToRow(record);
    expect(r).toMatchObject({
      status: 'READY_FOR_CUT',
      total_sheets: 4,
      used_offcuts_count: 1,
      waste_percent: 12.5,
      updated_at: 'c',
      material_id: null,
    });
    expect(r.record_json.endsWith(',"status":"READY_FOR_CUT"}')).toBe(true);
    expect(r.record_json).not.toMatch(/\s/);
  });

  it('counts a result without a templates list as the result it is when writing the row', () => {
    const { templates: _none, ...bare } = result;
    const record = { id: 'run-1', name: 'Kitchen', createdAt: 'c', areas: [], result: bare } as unknown as JobRecord;
    expect(jobRecordToRow(record)).toMatchObject({ status: 'READY_FOR_CUT', total_sheets: 4, used_offcuts_count: 1, waste_percent: 12.5 });
  });

  it('keeps the status in its place when the record has one', () => {
    const record = { id: 'run-1', status: 'BOGUS', name: 'x', areas: [] } as unknown as JobRecord;
    expect(jobRecordToRow(record).record_json).toBe('{"id":"run-1","status":"DRAFT","name":"x","areas":[]}');
  });

  it.each([
    ['not JSON', 'not json'],
    ['areas null', { areas: null }],
    ['an array', []],
  ])('drops a record that is %s', (_name, json) => {
    expect(jobRowToRecord(row(json))).toBeNull();
  });

  it.each<[string, Record<string, unknown>, string | null, string | null]>([
    ['the row names the customer the record leaves out', { areas: [] }, 'cust-row', 'cust-row'],
    ["the record's own customer wins over the row's", { areas: [], customerId: 'cust-own' }, 'cust-row', 'cust-own'],
    ['a customer that is not a text falls back on the row', { areas: [], customerId: null }, 'cust-row', 'cust-row'],
    ['neither names one', { areas: [] }, null, null],
  ])('customer: %s', (_name, json, rowCustomer, expected) => {
    expect(jobRowToRecord(row(json, { customer_id: rowCustomer, customer_name: rowCustomer && 'Row customer' }))!.customerId).toBe(expected);
  });

  it('reads a record with the row as fallback and drops unknown keys', () => {
    const rec = jobRowToRecord(
      row({
        name: '  Hall  ',
        areas: [{ id: 'a', lay_direction: 'DIAGONAL' }],
        result: { templates: 'no list' },
        cuttingMode: 'FREE_CUT',
        balance: '7',
        strangeKey: 1,
        sheet: { id: 's', width: 1220, height: 2440, has_grain: true, grain_direction: 'AUTO' },
      }),
    )!;
    expect(rec).toMatchObject({
      id: 'run-row',
      name: 'Hall',
      status: 'DRAFT',
      result: null,
      materialId: 'm-row',
      cuttingMode: 'FREE_CUT',
      balance: 25,
      maxTimeMs: 2000,
      seedInput: '42',
      useOffcuts: true,
      stockSync: null,
      sheet: { has_grain: true, grain_direction: 'VERTICAL' },
    });
    expect(rec.areas[0].lay_direction).toBe('AUTO');
    expect('strangeKey' in rec).toBe(false);
    expect('statusUpdatedAt' in rec).toBe(false);
  });

  it('takes the row status when the record has none, and the row name when blank', () => {
    const rec = jobRowToRecord(row({ name: '  ', areas: [] }, { status: 'ON_HOLD' }))!;
    expect(rec.status).toBe('ON_HOLD');
    expect(rec.name).toBe('Row name');
  });
});

describe('stateToDocument', () => {
  it('fills an empty db id and a zero revision', () => {
    const doc = stateToDocument(emptyState({ dbId: '', revision: 0, updatedBy: '' }), 42);
    expect(doc.meta).toEqual({
      schema_version: 2,
      db_id: 'db-local-01',
      revision: 1,
      updated_at_ms: 42,
      updated_by: 'Workshop-PC',
      active_material_id: null,
      auth_enabled: false,
    });
    expect(Object.keys(doc)).toEqual([
      'meta',
      'materials_table',
      'plates_table',
      'offcuts_table',
      'jobs_table',
      'draft_areas_table',
      'stock_ledger_table',
      'customers_table',
      'roles_table',
      'users_table',
      'audit_log_table',
    ]);
  });

  it.each([
    ['AUTO grained, first plate portrait', { has_grain: true, grain_direction: 'AUTO', plates: [plate('p', 1220, 2440)] }, true, 'VERTICAL'],
    ['AUTO grained, no plates', { has_grain: true, grain_direction: 'AUTO' }, true, 'HORIZONTAL'],
    ['explicit HORIZONTAL without grain', { has_grain: false, grain_direction: 'HORIZONTAL' }, true, 'HORIZONTAL'],
    ['no grain', { has_grain: false, grain_direction: 'AUTO' }, false, 'NONE'],
  ])('material grain: %s', (_name, over, hasGrain, grain) => {
    const doc = stateToDocument(emptyState({ stockTree: [material(over as Partial<MaterialNode>)] }));
    expect(doc.materials_table[0]).toMatchObject({ has_grain: hasGrain, grain_direction: grain, sort_order: 0 });
  });

  it('gives a grained offcut without direction its material grain, drops empty ones, leaves unset texts out', () => {
    const offcuts = [
      { id: 'o1', width: 600, height: 400, quantity: 2, has_grain: true },
      { id: 'o2', width: 600, height: 0, quantity: 2, has_grain: false },
      { id: 'o3', width: 300, height: 200, quantity: 1, has_grain: true, grain_direction: 'AUTO' as const, sourceLabel: 'Job' },
      // Its own switch says no grain: the material's grain does not overrule it.
      { id: 'o4', width: 500, height: 300, quantity: 1, has_grain: false },
    ];
    const grained = stateToDocument(emptyState({ stockTree: [material({ has_grain: true, grain_direction: 'VERTICAL', offcuts })] }));
    expect(grained.offcuts_table.map((o) => [o.id, o.grain_direction, o.has_grain])).toEqual([
      ['o1', 'VERTICAL', true],
      ['o3', 'HORIZONTAL', true],
      ['o4', 'NONE', false],
    ]);
    expect(Object.keys(grained.offcuts_table[0])).not.toContain('note');
    expect(grained.offcuts_table[1].source_label).toBe('Job');
    const plain = stateToDocument(emptyState({ stockTree: [material({ offcuts })] }));
    expect(plain.offcuts_table[0].grain_direction).toBe('NONE');
  });

  it('an unchanged stock record gives its very row again; a changed one, or one in another place, a new row', () => {
    const offcut = { id: 'o1', width: 600, height: 400, quantity: 2, has_grain: false };
    const board = plate('p1', 2440, 1220);
    const node = material({ plates: [board], offcuts: [offcut] });
    const first = stateToDocument(emptyState({ stockTree: [node] }));
    const kept = [first.materials_table[0], first.plates_table[0], first.offcuts_table[0]];
    const other = material({ id: 'm0' });
    const grained = { ...node, has_grain: true, grain_direction: 'VERTICAL' as const };
    const cases: [string, MaterialNode[], boolean[]][] = [
      ['nothing changed', [node], [true, true, true]],
      ['one more offcut', [{ ...node, offcuts: [offcut, { ...offcut, id: 'o2' }] }], [false, true, true]],
      ['the offcut edited', [{ ...node, offcuts: [{ ...offcut, quantity: 3 }] }], [false, true, false]],
      ['the material moved down the list', [other, node], [false, true, true]],
      ['the material grained', [grained], [false, false, false]],
    ];
    for (const [name, stockTree, expected] of cases) {
      const doc = stateToDocument(emptyState({ stockTree }));
      const at = stockTree.indexOf(node) >= 0 ? stockTree.indexOf(node) : 0;
      const mine = [doc.materials_table[at], doc.plates_table.find((p) => p.material_id === stockTree[at].id), doc.offcuts_table.find((o) => o.id === 'o1')];
      expect(mine.map((r, i) => r === kept[i]), name).toEqual(expected);
      // A kept row is what a fresh one would be.
      expect(JSON.stringify(doc), name).toBe(JSON.stringify(stateToDocument(emptyState({ stockTree: structuredClone(stockTree) }), doc.meta.updated_at_ms)));
    }
  });

  // A plan is megabytes of JSON: a row written here and read back must not be written again to
  // learn that it is the record's own; a row that reading changes must be written as read.
  it('a job row written here and read back is its record\'s own row unless reading changed the record', () => {
    const read = jobRowToRecord(
      row({
        id: 'run-1', name: 'Hall', createdAt: 'c', updatedAt: 'u', status: 'IN_CUTTING', statusUpdatedAt: 's', statusUpdatedBy: 'Ada', statusHistory: [],
        sheet: { id: 's', width: 2440, height: 1220, has_grain: true, grain_direction: 'HORIZONTAL' },
        areas: [{ id: 'a', width: 900, height: 600, lay_direction: 'VERTICAL' }], result,
      }),
    )!;
    const { statusUpdatedAt, ...withoutStamp } = read;
    // Records as the page makes them: new objects, some not in the form reading gives.
    const cases: [string, JobRecord, boolean][] = [
      ['in the form reading gives', { ...read }, true],
      ['a status reading does not know', { ...read, status: 'OPTIMIZED' as never }, true],
      ['a name with spaces', { ...read, name: ' Hall ' }, false],
      ['a field out of its place', { ...withoutStamp, statusUpdatedAt } as JobRecord, false],
      ['an area without a lay direction', { ...read, areas: [{ id: 'a', width: 900, height: 600 }] as never }, false],
      ['a sheet of unresolved grain', { ...read, sheet: { ...read.sheet!, grain_direction: 'AUTO' } }, false],
    ];
    for (const [name, record, taken] of cases) {
      const doc = stateToDocument(emptyState({ savedRuns: [record] }));
      const written = doc.jobs_table[0];
      const back = documentToState(doc).savedRuns;
      const stringify = vi.spyOn(JSON, 'stringify');
      const again = stateToDocument(emptyState({ savedRuns: back })).jobs_table[0];
      const plans = stringify.mock.calls.filter(([value]) => (value as { result?: unknown } | null)?.result === back[0].result).length;
      stringify.mockRestore();
      expect(again === written, name).toBe(taken);
      expect(plans, name).toBe(taken ? 0 : 1);
      expect(again, name).toEqual(jobRecordToRow(structuredClone(back[0])));
    }
  });

  it('a job row read from elsewhere is compared with the page\'s own a task after it is read, so the first save writes no plan', async () => {
    const record = {
      id: 'run-2', name: 'Hall', createdAt: 'c', updatedAt: 'u', status: 'IN_CUTTING',
      sheet: { id: 's', width: 2440, height: 1220, has_grain: false, grain_direction: 'NONE' },
      areas: [{ id: 'a', width: 900, height: 600, lay_direction: 'AUTO' }], result,
    };
    // The back end's rows: one as the page would write its record, one in a JSON of its own spacing.
    const alike = jobRecordToRow(jobRowToRecord(row(record))!);
    for (const [name, source, taken] of [['written alike', alike, true], ['spaced otherwise', { ...alike, record_json: JSON.stringify(record, null, 1) }, false]] as const) {
      const back = documentToState(baseDoc({ jobs_table: [source] })).savedRuns;
      await new Promise((resolve) => setTimeout(resolve, 0));
      const stringify = vi.spyOn(JSON, 'stringify');
      const saved = stateToDocument(emptyState({ savedRuns: back })).jobs_table[0];
      const plans = stringify.mock.calls.filter(([value]) => (value as { result?: unknown } | null)?.result === back[0].result).length;
      stringify.mockRestore();
      expect(plans, name).toBe(0);
      expect(saved === source, name).toBe(taken);
      expect(saved, name).toEqual(jobRecordToRow(structuredClone(back[0])));
    }
  });

  it('a job row the page writes is read back a task later, so the next change does not parse its plan', async () => {
    const record = jobRowToRecord(row({ id: 'run-3', name: 'Hall', createdAt: 'c', status: 'IN_CUTTING', areas: [], result }))!;
    for (const wait of [false, true]) {
      const doc = stateToDocument(emptyState({ savedRuns: [{ ...record }] }));
      if (wait) await new Promise((resolve) => setTimeout(resolve, 0));
      const parse = vi.spyOn(JSON, 'parse');
      const back = documentToState(doc).savedRuns;
      const plans = parse.mock.calls.filter(([text]) => text === doc.jobs_table[0].record_json).length;
      parse.mockRestore();
      expect(plans, `waited: ${wait}`).toBe(wait ? 0 : 1);
      expect(back[0]).toEqual(jobRowToRecord(doc.jobs_table[0]));
    }
  });

  it('cuts the ledger and the audit log to what they keep, and filters draft areas', () => {
    const ledger = Array.from({ length: LEDGER_RETENTION + 5 }, (_, i) => ({ tx_id: `tx-${i}` })) as never[];
    const audit = Array.from({ length: AUDIT_RETENTION + 1 }, (_, i) => ({ id: `aud-${i}` })) as never[];
    const drafts = [{ id: 'a', width: 10, height: 10 }, { id: 1, width: 10, height: 10 }, { id: 'b', width: 0, height: 10 }] as never[];
    const doc = stateToDocument(emptyState({ stockLedger: ledger, auditLog: audit, draftAreas: drafts }));
    expect(doc.stock_ledger_table).toHaveLength(LEDGER_RETENTION);
    expect(doc.stock_ledger_table[0].tx_id).toBe('tx-0');
    expect(doc.audit_log_table).toHaveLength(AUDIT_RETENTION);
    expect(doc.draft_areas_table.map((a) => a.id)).toEqual(['a']);
  });
});

const baseDoc = (over: Partial<KavDbDocument> = {}): KavDbDocument => ({
  ...stateToDocument(emptyState(), 1),
  ...over,
});

describe('documentToState', () => {
  it('round-trips a state and orders plates and offcuts', () => {
    const state = emptyState({
      stockTree: [
        material({
          plates: [plate('p1', 2440, 1220), plate('p2', 2500, 1250, { max_quantity: 4 })],
          offcuts: [
            { id: 'o-small', width: 300, height: 200, quantity: 1, has_grain: false, grain_direction: 'NONE' },
            { id: 'o-big', width: 900, height: 500, quantity: 1, has_grain: false, grain_direction: 'NONE' },
          ],
        }),
      ],
    });
    const back = documentToState(stateToDocument(state));
    expect(back.stockTree[0].plates.map((p) => p.id)).toEqual(['p1', 'p2']);
    expect(back.stockTree[0].offcuts.map((o) => o.id)).toEqual(['o-big', 'o-small']);
    expect(back.revision).toBe(3);
    expect(back.carried).toBeUndefined();
  });

  it('carries unreadable jobs and stock of unknown materials to the next save', () => {
    const badJob = row('not json', { id: 'run-bad' });
    const doc = baseDoc({
      materials_table: [{ id: 'm1', name: 'M', kerf: 3, has_grain: false, grain_direction: 'AUTO', min_usable_offcut: 60, sort_order: 0 }],
      plates_table: [
        { id: 'p-lost', material_id: 'm-gone', label: 'x', width: 1, height: 1, edge_trim: 0, cost: 0, max_quantity: null, enabled: true, sort_order: 0 },
      ],
      offcuts_table: [{ id: 'o-lost', material_id: 'm-gone', width: 5, height: 5, quantity: 1, has_grain: false, grain_direction: 'AUTO' }],
      jobs_table: [badJob],
    });
    const state = documentToState(doc);
    expect(state.savedRuns).toEqual([]);
    expect(state.stockTree[0].plates).toEqual([]);
    const again = stateToDocument(state);
    expect(again.jobs_table).toEqual([badJob]);
    expect(again.plates_table.map((p) => p.id)).toEqual(['p-lost']);
    expect(again.offcuts_table.map((o) => o.id)).toEqual(['o-lost']);
  });
});

const job = (id: string, name: string, created_at: string, updated_at: string | null = null): JobRow =>
  row({ id, name, areas: [] }, { id, name, created_at, updated_at });

const roleRow = (id: string, updated_at: string, name = id): RoleRow => ({
  id,
  name,
  description: null,
  is_system_admin: false,
  permissions: { modules: [], visible_statuses: [], allowed_transitions: [], actions: [] },
  created_at: '',
  updated_at,
});

describe('mergeDocuments', () => {
  it('keeps the host on equal stamps, skips same name and time, replaces newer roles in place', () => {
    const host = baseDoc({
      meta: { ...baseDoc().meta, revision: 7, db_id: '' },
      jobs_table: [job('j1', 'A', '2026-01-02', '2026-01-05'), job('j2', 'B', '2026-01-03')],
      roles_table: [roleRow('r1', '2026-01-01T00:00:00.000Z', 'old'), roleRow('r2', 'x')],
      plates_table: [{ id: 'p1', material_id: 'm', label: 'host', width: 1, height: 1, edge_trim: 0, cost: 0, max_quantity: null, enabled: true, sort_order: 0 }],
    });
    const incoming = baseDoc({
      meta: { ...baseDoc().meta, revision: 9, db_id: 'db-in', updated_by: '' },
      jobs_table: [job('j1', 'A2', '2026-01-02', '2026-01-05'), job('j9', 'B', '2026-01-03'), job('j3', 'C', '2026-01-04')],
      roles_table: [roleRow('r1', '2026-01-02T00:00:00.000Z', 'new')],
      plates_table: [{ id: 'p1', material_id: 'm', label: 'incoming', width: 1, height: 1, edge_trim: 0, cost: 0, max_quantity: null, enabled: true, sort_order: 0 }],
    });
    const before = JSON.stringify([host, incoming]);
    const merged = mergeDocuments(host, incoming, 99);
    expect(JSON.stringify([host, incoming])).toBe(before);
    expect(merged.meta).toMatchObject({ revision: 10, db_id: 'db-in', updated_at_ms: 99, updated_by: 'PC-1', schema_version: 2 });
    expect(merged.jobs_table.map((j) => [j.id, j.name])).toEqual([
      ['j3', 'C'],
      ['j2', 'B'],
      ['j1', 'A'],
    ]);
    expect(merged.roles_table.map((r) => r.name)).toEqual(['new', 'r2']);
    expect(merged.plates_table.map((p) => p.label)).toEqual(['host']);
  });

  it('merges ledger and audit by key, newest first, within the limits', () => {
    const entry = (tx_id: string, revision: number, timestamp_ms: number) => ({ tx_id, revision, timestamp_ms }) as never;
    const host = baseDoc({ stock_ledger_table: [entry('a', 2, 5), entry('b', 1, 9)], audit_log_table: [{ id: 'x', timestamp_ms: 1 }] as never[] });
    const incoming = baseDoc({ stock_ledger_table: [entry('a', 9, 9), entry('c', 2, 7)], audit_log_table: [{ id: 'x', timestamp_ms: 50 }, { id: 'y', timestamp_ms: 3 }] as never[] });
    const merged = mergeDocuments(host, incoming);
    expect(merged.stock_ledger_table.map((e) => e.tx_id)).toEqual(['c', 'a', 'b']);
    expect(merged.audit_log_table.map((e) => [e.id, e.timestamp_ms])).toEqual([
      ['y', 3],
      ['x', 1],
    ]);
  });

  it('takes draft areas and the active material from the incoming file only when the host has none', () => {
    const area = { id: 'a', width: 1, height: 1 } as never;
    const host = baseDoc();
    const incoming = baseDoc({ meta: { ...baseDoc().meta, active_material_id: 'm-in', auth_enabled: true }, draft_areas_table: [area] });
    const merged = mergeDocuments(host, incoming);
    expect(merged.draft_areas_table).toEqual([area]);
    expect(merged.meta.active_material_id).toBe('m-in');
    expect(merged.meta.auth_enabled).toBe(true);
  });
});

describe('stock sheets and offcut order', () => {
  const node = material({
    has_grain: true,
    grain_direction: 'HORIZONTAL',
    plates: [plate('p1', 2440, 1220), plate('p2', 2500, 1250, { enabled: false, max_quantity: 3 }), plate('p0', 0, 1250)],
  });

  it.each([
    ['no selection: the enabled plates', undefined, ['p1']],
    ['an empty selection: none', [], []],
    ['a selection: those plates', ['p2', 'p0'], ['p2']],
  ])('%s', (_name, selection, ids) => {
    expect(stockSheetsOfMaterial(node, selection).map((s) => s.id)).toEqual(ids);
  });

  it('puts the material and the rule into each sheet', () => {
    const [sheet] = stockSheetsOfMaterial(node, ['p2'], null);
    expect(sheet).toEqual({
      id: 'p2',
      width: 2500,
      height: 1250,
      kerf: 3,
      edge_trim: 0,
      has_grain: true,
      grain_direction: 'HORIZONTAL',
      cost: 10,
      min_usable_offcut: 15,
      max_quantity: 3,
    });
  });

  it('orders offcuts by shorter side, longer side, then quantity, stably', () => {
    const list = [
      { id: 'a', width: 400, height: 600, quantity: 1 },
      { id: 'b', width: 600, height: 400 },
      { id: 'c', width: 600, height: 400, quantity: 3 },
      { id: 'd', width: 500, height: 700, quantity: 1 },
    ];
    expect(sortOffcuts(list).map((o) => o.id)).toEqual(['d', 'c', 'a', 'b']);
    expect(list[0].id).toBe('a');
  });
});
