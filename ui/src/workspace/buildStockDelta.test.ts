import { describe, expect, it } from 'vitest';
import type { CuttingTemplate, OffcutSheet } from '../ipc/engineRecords.ts';
import {
  NO_STOCK_MOVEMENT_TO_REVERT,
  commitJobStock,
  jobStatusDelta,
  previewStockChange,
  revertJobStock,
  updateJobStock,
} from './buildStockDelta.ts';
import { stateToDocument, type JobRecord, type MaterialNode } from './workspaceModel.ts';

const node = (): MaterialNode => ({
  id: 'm1',
  name: 'Birch',
  kerf: 3,
  has_grain: true,
  grain_direction: 'HORIZONTAL',
  min_usable_offcut: 60,
  plates: [
    { id: 'capped', label: 'c', width: 2440, height: 1220, edge_trim: 0, cost: 1, max_quantity: 2, enabled: true },
    { id: 'open', label: 'o', width: 2500, height: 1250, edge_trim: 0, cost: 1, max_quantity: null, enabled: true },
  ],
  offcuts: [
    { id: 'off-a', width: 600, height: 400, quantity: 1, has_grain: true, grain_direction: 'HORIZONTAL' },
    { id: 'off-b', width: 400, height: 600, quantity: 2, has_grain: true, grain_direction: 'VERTICAL' },
  ],
});

const tpl = (source_sheet_id: string, repeat_count: number, is_offcut = false): CuttingTemplate => ({
  template_id: 'T',
  repeat_count,
  placements: [],
  source_sheet_id,
  is_offcut,
});

const kept = (width: number, height: number, quantity: number, grain_direction?: OffcutSheet['grain_direction']): OffcutSheet => ({
  id: `g-${width}x${height}`,
  width,
  height,
  quantity,
  has_grain: true,
  grain_direction,
});

const record = (over: Partial<JobRecord> = {}): JobRecord =>
  ({ id: 'run-1', name: 'Kitchen', createdAt: 'c', areas: [], status: 'DRAFT', materialId: 'm1', materialName: 'Birch', ...over }) as JobRecord;

describe('commitJobStock', () => {
  it('caps a plate used beyond its quantity and leaves an unlimited plate alone', () => {
    const input = node();
    const before = JSON.stringify(input);
    const r = commitJobStock({ node: input, templates: [tpl('capped', 2), tpl('capped', 1), tpl('open', 5)], keptOffcuts: [], jobName: 'Kitchen', deduct: true, record: record(), machineLabel: 'PC-2', revision: 7, nowMs: 1000 });
    expect(JSON.stringify(input)).toBe(before);
    expect(r.delta.deduct_plates).toEqual([{ plate_id: 'capped', count: 2 }]);
    expect(r.updatedNode.plates.map((p) => p.max_quantity)).toEqual([0, null]);
    expect(r.consumedFinitePlates).toBe(3);
    expect(r.delta.ledger_entry).toMatchObject({
      revision: 8,
      timestamp_ms: 1000,
      machine_label: 'PC-2',
      event_kind: 'JOB_COMMIT',
      material_id: 'm1',
      job_name: 'Kitchen',
      consumed_plates: 3,
      consumed_offcuts: 0,
      added_offcuts: 0,
    });
    expect(r.delta.ledger_entry.tx_id).toMatch(/^tx-1000-[0-9a-z]{5}$/);
    expect(r.delta.new_job?.id).toBe('run-1');
    expect(JSON.parse(r.delta.new_job!.record_json).stockSync.deductedPlates).toEqual([{ plateId: 'capped', width: 2440, height: 1220, count: 2 }]);
    expect(Object.keys(r.delta)).toEqual(['deduct_plates', 'deduct_offcuts', 'added_offcuts', 'new_job', 'ledger_entry']);
  });

  it('counts an offcut template whose offcut is not in stock, deducts the rest, drops sold-out offcuts', () => {
    const r = commitJobStock({ node: node(), templates: [tpl('gone', 2, true), tpl('off-a', 1, true), tpl('off-b', 1, true)], keptOffcuts: [], jobName: null });
    expect(r.consumedOffcuts).toBe(4);
    expect(r.delta.deduct_offcuts).toEqual([
      { offcut_id: 'off-a', count: 1 },
      { offcut_id: 'off-b', count: 1 },
    ]);
    expect(r.updatedNode.offcuts.map((o) => [o.id, o.quantity])).toEqual([['off-b', 1]]);
    expect(r.delta.new_job).toBeNull();
    expect(r.updatedRecord).toBeNull();
    expect(r.delta.ledger_entry).toMatchObject({ machine_label: 'Workshop-PC', revision: 2, job_name: null });
  });

  it('with deduction off adds the kept offcuts only; with nothing kept the movement is not applied', () => {
    const r = commitJobStock({ node: node(), templates: [tpl('capped', 2)], keptOffcuts: [kept(800, 300, 1), kept(900, 200, 2)], jobName: 'K', deduct: false });
    expect(r.delta.deduct_plates).toEqual([]);
    expect(r.consumedFinitePlates).toBe(0);
    expect(r.addedOffcuts).toBe(3);
    expect(r.delta.added_offcuts).toHaveLength(2);
    expect(r.stockSync.applied).toBe(true);
    expect(commitJobStock({ node: node(), templates: [tpl('capped', 2)], keptOffcuts: [], jobName: 'K', deduct: false }).stockSync.applied).toBe(false);
  });

  it('merges a kept offcut into the same size and grain, but not into the turned one', () => {
    const r = commitJobStock({ node: node(), templates: [], keptOffcuts: [kept(600, 400, 3, 'HORIZONTAL'), kept(0, 400, 1)], jobName: 'Kitchen', deduct: true, record: null, machineLabel: null, revision: 1, nowMs: 5 });
    const [row] = r.delta.added_offcuts!;
    expect(row).toMatchObject({ material_id: 'm1', width: 600, height: 400, quantity: 3, grain_direction: 'HORIZONTAL', note: 'Kitchen', source_label: 'Kitchen' });
    expect(row.id).toMatch(/^offcut-5-[0-9a-z]{5}$/);
    expect(r.stockSync.addedOffcuts[0].offcutId).toBe('off-a');
    expect(r.updatedNode.offcuts.find((o) => o.id === 'off-a')?.quantity).toBe(4);
    expect(r.updatedNode.offcuts.find((o) => o.id === 'off-b')?.quantity).toBe(2);
    expect(r.updatedNode.offcuts).toHaveLength(2);
    expect(r.delta.ledger_entry.added_offcuts).toBe(3);
  });

  it('gives a kept offcut without direction the material grain', () => {
    const r = commitJobStock({ node: node(), templates: [], keptOffcuts: [kept(700, 300, 1)], jobName: 'K' });
    expect(r.delta.added_offcuts![0].grain_direction).toBe('HORIZONTAL');
  });
});

describe('revertJobStock', () => {
  it('removes only what is left of the kept offcuts and brings a sold-out offcut back under its id', () => {
    const first = commitJobStock({ node: node(), templates: [tpl('capped', 1), tpl('off-a', 1, true)], keptOffcuts: [kept(900, 200, 3, 'HORIZONTAL')], jobName: 'K', deduct: true, record: record() });
    const partlyUsed = structuredClone(first.updatedNode);
    partlyUsed.offcuts.find((o) => o.width === 900)!.quantity = 1;
    expect(partlyUsed.offcuts.some((o) => o.id === 'off-a')).toBe(false);
    const r = revertJobStock(partlyUsed, first.updatedRecord!, 'PC', 3, 2000);
    expect(r.removedOffcuts).toBe(1);
    expect(r.restoredPlates).toBe(1);
    expect(r.restoredOffcuts).toBe(1);
    expect(r.updatedNode.plates[0].max_quantity).toBe(2);
    expect(r.updatedNode.offcuts.find((o) => o.id === 'off-a')).toMatchObject({ width: 600, height: 400, quantity: 1 });
    expect(r.updatedNode.offcuts.some((o) => o.width === 900)).toBe(false);
    expect(r.delta.restore_offcuts).toEqual([
      { id: 'off-a', material_id: 'm1', width: 600, height: 400, quantity: 1, has_grain: true, grain_direction: 'HORIZONTAL', note: null },
    ]);
    expect(r.delta.restore_plates).toEqual([{ plate_id: 'capped', count: 1 }]);
    expect(r.delta.ledger_entry).toMatchObject({ event_kind: 'JOB_REVERT', revision: 4, job_name: 'Kitchen', consumed_plates: 0 });
    expect(r.delta.ledger_entry.tx_id).toMatch(/^tx-rev-2000-/);
    expect(r.updatedRecord.stockSync).toMatchObject({ applied: false, revertedAt: new Date(2000).toISOString() });
    expect(() => revertJobStock(r.updatedNode, r.updatedRecord)).toThrow(NO_STOCK_MOVEMENT_TO_REVERT);
    expect(() => revertJobStock(node(), record())).toThrow(NO_STOCK_MOVEMENT_TO_REVERT);
  });

  it('gives nothing back to a plate that became unlimited', () => {
    const first = commitJobStock({ node: node(), templates: [tpl('capped', 1)], keptOffcuts: [], jobName: 'K', deduct: true, record: record() });
    const n = structuredClone(first.updatedNode);
    n.plates[0].max_quantity = null;
    const r = revertJobStock(n, first.updatedRecord!);
    expect(r.restoredPlates).toBe(0);
    expect(r.delta.restore_plates).toEqual([]);
  });
});

describe('updates, status changes and the preview', () => {
  it('carries the restores and the new deductions of an update on the same material', () => {
    const first = commitJobStock({ node: node(), templates: [tpl('capped', 1)], keptOffcuts: [], jobName: 'K', deduct: true, record: record() });
    const r = updateJobStock({ node: first.updatedNode, existing: first.updatedRecord!, next: record({ id: 'other', name: 'Kitchen v2' }), templates: [tpl('capped', 2)], keptOffcuts: [], jobName: 'Kitchen v2', deduct: true });
    expect(r.restoredPlates).toBe(1);
    expect(r.delta.restore_plates).toEqual([{ plate_id: 'capped', count: 1 }]);
    expect(r.delta.deduct_plates).toEqual([{ plate_id: 'capped', count: 2 }]);
    expect(r.delta.new_job).toBeNull();
    expect(r.delta.updated_job?.id).toBe('run-1');
    expect(r.delta.ledger_entry).toMatchObject({ event_kind: 'JOB_UPDATE', job_name: 'Kitchen v2', consumed_plates: 2 });
    expect(r.updatedNode.plates[0].max_quantity).toBe(0);
  });

  it('leaves a movement on another material to the caller', () => {
    const existing = record({ stockSync: { applied: true, appliedAt: '', materialId: 'm-other', deductedPlates: [{ plateId: 'capped', width: 1, height: 1, count: 1 }], deductedOffcuts: [], addedOffcuts: [] } });
    const r = updateJobStock({ node: node(), existing, next: record(), templates: [], keptOffcuts: [], jobName: 'K', deduct: true });
    expect(r.restoredPlates).toBe(0);
    expect(r.delta.restore_plates).toEqual([]);
  });

  it('builds a status delta for a job without material', () => {
    const audit = { id: 'aud-1' } as never;
    const d = jobStatusDelta(record({ materialId: undefined, materialName: undefined }), 'PC', 4, audit, 9);
    expect(d.ledger_entry).toMatchObject({ event_kind: 'JOB_STATUS', material_id: null, material_name: null, revision: 5, consumed_plates: 0, consumed_offcuts: 0, added_offcuts: 0 });
    expect(d.ledger_entry.tx_id).toMatch(/^tx-status-9-/);
    expect(d.audit_entry).toBe(audit);
    expect(d.new_job).toBeNull();
    expect(jobStatusDelta(record(), 'PC', 1).audit_entry).toBeNull();
  });

  it('previews the old and the new movement grouped by size', () => {
    const first = commitJobStock({ node: node(), templates: [tpl('capped', 1), tpl('off-a', 1, true)], keptOffcuts: [kept(900, 200, 1, 'HORIZONTAL')], jobName: 'K', deduct: true, record: record() });
    const p = previewStockChange(
      node(),
      first.updatedRecord,
      [tpl('capped', 0), tpl('capped', 2), tpl('open', 3), { ...tpl('off-b', 1, true), sheet_width: 0 }, tpl('nowhere', 1, true)],
      [kept(200, 900, 2, 'VERTICAL'), kept(900, 200, 1, 'VERTICAL'), kept(100, 100, 0)],
      true,
    );
    expect(p.hasPrevSync).toBe(true);
    expect(p.oldConsumed).toEqual([
      { kind: 'plate', minSide: 1220, maxSide: 2440, count: 1 },
      { kind: 'offcut', minSide: 400, maxSide: 600, count: 1 },
    ]);
    expect(p.newConsumed).toEqual([
      { kind: 'plate', minSide: 1220, maxSide: 2440, count: 3 },
      { kind: 'offcut', minSide: 400, maxSide: 600, count: 1 },
    ]);
    expect(p.oldGenerated).toEqual([{ minSide: 200, maxSide: 900, grain: 'HORIZONTAL', count: 1 }]);
    expect(p.newGenerated).toEqual([{ minSide: 200, maxSide: 900, grain: 'VERTICAL', count: 3 }]);
    expect(previewStockChange(node(), null, [tpl('capped', 1)], [], false)).toMatchObject({ hasPrevSync: false, newConsumed: [] });
  });
});

describe('offcut grain', () => {
  // A vertical-grain material, an offcut shaped the other way: the shape alone would say HORIZONTAL.
  const material = (): MaterialNode => ({
    ...node(),
    grain_direction: 'VERTICAL',
    offcuts: [
      { id: 'own', width: 600, height: 400, quantity: 1, has_grain: true, grain_direction: 'HORIZONTAL' },
      { id: 'follows', width: 600, height: 400, quantity: 1, has_grain: true },
      { id: 'plain', width: 500, height: 300, quantity: 1, has_grain: false },
    ],
  });

  it('is read the same by the document and by the stock movement', () => {
    const stored = stateToDocument({
      dbId: 'db', revision: 1, updatedAtMs: 0, updatedBy: 'PC', activeMaterialId: null, authEnabled: false,
      stockTree: [material()], savedRuns: [], draftAreas: [], stockLedger: [], customers: [], roles: [], users: [], auditLog: [],
    }).offcuts_table.map((o) => [o.id, o.grain_direction]);
    expect(stored).toEqual([['own', 'HORIZONTAL'], ['follows', 'VERTICAL'], ['plain', 'NONE']]);

    const taken = commitJobStock({ node: material(), templates: ['own', 'follows', 'plain'].map((id) => tpl(id, 1, true)), keptOffcuts: [], jobName: 'K' });
    expect(taken.stockSync.deductedOffcuts.map((o) => [o.offcutId, o.grain_direction])).toEqual(stored);

    const keptBack = commitJobStock({ node: material(), templates: [], keptOffcuts: [
      { id: 'k1', width: 600, height: 400, quantity: 1, has_grain: true },
      { id: 'k2', width: 500, height: 300, quantity: 1, has_grain: false },
    ], jobName: 'K' });
    expect(keptBack.delta.added_offcuts!.map((o) => o.grain_direction)).toEqual(['VERTICAL', 'NONE']);
    // A kept piece joins the stock offcut its grain matches, not the one its shape would.
    expect(keptBack.stockSync.addedOffcuts.map((o) => o.offcutId)).toEqual(['follows', 'plain']);
  });
});
