// Stock movements of a job: the interface's stock tree changes at once, and one delta with one
// ledger entry travels with the next save. No builder changes what it is given.

import type { CuttingTemplate, GrainDirection, OffcutSheet, ResolvedGrain } from '../ipc/engineRecords.ts';
import { materialGrain, offcutGrain } from '../result/grain';
import { isoNow, makeId } from '../ipc/ids.ts';
import {
  DEFAULT_MACHINE_LABEL,
  type AuditLogEntry,
  type OffcutDeduction,
  type OffcutRow,
  type PlateDeduction,
  type StockLedgerEntry,
  type StockTransactionDelta,
} from '../ipc/records.ts';
import {
  jobRecordToRow,
  sortOffcuts,
  type JobRecord,
  type MaterialNode,
  type MaterialOffcut,
  type StockSync,
  type SyncedOffcut,
  type SyncedPlate,
} from './workspaceModel.ts';

export const NO_STOCK_MOVEMENT_TO_REVERT = 'Bu kayıt için geri alınacak stok hareketi bulunmuyor.';

type EventKind = 'JOB_COMMIT' | 'JOB_UPDATE' | 'JOB_REVERT' | 'JOB_STATUS';

interface LedgerFields {
  kind: EventKind;
  prefix: string;
  revision: number;
  label: string | null | undefined;
  materialId: string | null;
  materialName: string | null;
  jobName: string | null;
  consumedPlates: number;
  consumedOffcuts: number;
  addedOffcuts: number;
  nowMs: number;
}

function ledgerEntry(f: LedgerFields): StockLedgerEntry {
  return {
    tx_id: makeId(f.prefix, 5, f.nowMs),
    revision: f.revision + 1,
    timestamp_ms: f.nowMs,
    machine_label: f.label || DEFAULT_MACHINE_LABEL,
    event_kind: f.kind,
    material_id: f.materialId,
    material_name: f.materialName,
    job_name: f.jobName,
    consumed_plates: f.consumedPlates,
    consumed_offcuts: f.consumedOffcuts,
    added_offcuts: f.addedOffcuts,
  };
}

const positive = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;
type GrainOf = (o: { has_grain: unknown; grain_direction?: unknown; width: number; height: number }) => ResolvedGrain;
// The effective grain of an offcut of this material (stock or kept), as every builder reads it.
const grainIn = (node: MaterialNode): GrainOf => {
  const material = materialGrain(node);
  return (o) => offcutGrain(o, material);
};

interface CommitResult {
  updatedNode: MaterialNode;
  consumedOffcuts: number;
  consumedFinitePlates: number;
  addedOffcuts: number;
  stockSync: StockSync;
  updatedRecord: JobRecord | null;
  delta: StockTransactionDelta;
}

// Who records a stock movement, in which revision and when.
interface StockStamp {
  machineLabel?: string | null;
  revision?: number;
  nowMs?: number;
}

// A job's run taken from a material's stock: the sheets its templates cut and the offcuts it keeps.
interface JobStockCommit extends StockStamp {
  node: MaterialNode;
  templates: readonly CuttingTemplate[];
  keptOffcuts: readonly OffcutSheet[];
  jobName: string | null;
  deduct?: boolean;
  record?: JobRecord | null;
}

export function commitJobStock({
  node,
  templates,
  keptOffcuts,
  jobName,
  deduct = true,
  record = null,
  machineLabel = DEFAULT_MACHINE_LABEL,
  revision = 1,
  nowMs = Date.now(),
}: JobStockCommit): CommitResult {
  const updated: MaterialNode = structuredClone(node);
  const grainOf = grainIn(node);
  const plateUse = new Map<string, number>();
  const offcutUse = new Map<string, number>();
  let consumedOffcuts = 0;
  if (deduct) {
    for (const t of templates) {
      if (!t.source_sheet_id) continue;
      const use = t.is_offcut ? offcutUse : plateUse;
      const n = Math.max(0, Math.round(t.repeat_count ?? 0));
      use.set(t.source_sheet_id, (use.get(t.source_sheet_id) ?? 0) + n);
      if (t.is_offcut) consumedOffcuts += n;
    }
  }

  const deductPlates: PlateDeduction[] = [];
  const deductedPlates: SyncedPlate[] = [];
  let consumedFinitePlates = 0;
  for (const plate of updated.plates) {
    const u = plateUse.get(plate.id) ?? 0;
    if (!deduct || plate.max_quantity === null || plate.max_quantity === undefined || u === 0) continue;
    consumedFinitePlates += u;
    const taken = Math.min(plate.max_quantity, u);
    if (taken > 0) {
      deductPlates.push({ plate_id: plate.id, count: taken });
      deductedPlates.push({ plateId: plate.id, width: plate.width, height: plate.height, count: taken });
    }
    plate.max_quantity = Math.max(0, plate.max_quantity - u);
  }

  const deductOffcuts: OffcutDeduction[] = [];
  const deductedOffcuts: SyncedOffcut[] = [];
  const remaining: MaterialOffcut[] = [];
  for (const offcut of updated.offcuts) {
    const u = deduct ? (offcutUse.get(offcut.id) ?? 0) : 0;
    const taken = Math.min(offcut.quantity, u);
    if (u > 0 && taken > 0) {
      deductOffcuts.push({ offcut_id: offcut.id, count: taken });
      deductedOffcuts.push({
        offcutId: offcut.id,
        width: offcut.width,
        height: offcut.height,
        has_grain: offcut.has_grain,
        grain_direction: grainOf(offcut),
        note: offcut.note ?? null,
        count: taken,
      });
    }
    if (offcut.quantity - u > 0) remaining.push({ ...offcut, quantity: offcut.quantity - u });
  }

  const at = isoNow(nowMs);
  const addedRows: OffcutRow[] = [];
  const addedSynced: SyncedOffcut[] = [];
  let addedCount = 0;
  for (const kept of keptOffcuts) {
    if (!(positive(kept.width) && positive(kept.height) && positive(kept.quantity))) continue;
    addedCount += kept.quantity;
    const g: GrainDirection = grainOf(kept);
    const id = makeId('offcut-', 5, nowMs);
    const note = kept.note || jobName;
    addedRows.push({
      id,
      material_id: node.id,
      width: kept.width,
      height: kept.height,
      quantity: kept.quantity,
      has_grain: g !== 'NONE',
      grain_direction: g,
      note,
      source_label: jobName,
      created_at: at,
    });
    // Only the same size the same way round takes the pieces: a turned offcut differs in grain.
    const same = remaining.find((o) => o.width === kept.width && o.height === kept.height && grainOf(o) === grainOf({ ...kept, grain_direction: g }));
    let stockId = id;
    if (same) {
      same.quantity += kept.quantity;
      if (!same.note) same.note = jobName;
      stockId = same.id;
    } else {
      remaining.push({
        id,
        width: kept.width,
        height: kept.height,
        quantity: kept.quantity,
        has_grain: g !== 'NONE',
        grain_direction: g,
        note,
        sourceLabel: jobName,
        createdAt: at,
      });
    }
    addedSynced.push({ offcutId: stockId, width: kept.width, height: kept.height, has_grain: g !== 'NONE', grain_direction: g, count: kept.quantity });
  }
  updated.offcuts = sortOffcuts(remaining);

  const stockSync: StockSync = {
    applied: deductedPlates.length > 0 || deductedOffcuts.length > 0 || addedSynced.length > 0,
    appliedAt: at,
    materialId: node.id,
    deductedPlates,
    deductedOffcuts,
    addedOffcuts: addedSynced,
  };
  const updatedRecord = record ? { ...structuredClone(record), stockSync } : null;
  const delta: StockTransactionDelta = {
    deduct_plates: deductPlates,
    deduct_offcuts: deductOffcuts,
    added_offcuts: addedRows,
    new_job: updatedRecord ? jobRecordToRow(updatedRecord) : null,
    ledger_entry: ledgerEntry({
      kind: 'JOB_COMMIT',
      prefix: 'tx-',
      revision,
      label: machineLabel,
      materialId: node.id,
      materialName: node.name,
      jobName: jobName ?? null,
      consumedPlates: consumedFinitePlates,
      consumedOffcuts,
      addedOffcuts: addedCount,
      nowMs,
    }),
  };
  return { updatedNode: updated, consumedOffcuts, consumedFinitePlates, addedOffcuts: addedCount, stockSync, updatedRecord, delta };
}

interface RevertResult {
  updatedNode: MaterialNode;
  updatedRecord: JobRecord;
  restoredPlates: number;
  restoredOffcuts: number;
  removedOffcuts: number;
  delta: StockTransactionDelta;
}

const matches = (grainOf: GrainOf, o: MaterialOffcut, e: SyncedOffcut) =>
  o.id === e.offcutId || (o.width === e.width && o.height === e.height && grainOf(o) === e.grain_direction);

export function revertJobStock(
  node: MaterialNode,
  record: JobRecord,
  machineLabel: string | null = DEFAULT_MACHINE_LABEL,
  revision = 1,
  nowMs: number = Date.now(),
): RevertResult {
  const sync = record.stockSync;
  if (!sync || !sync.applied) throw new Error(NO_STOCK_MOVEMENT_TO_REVERT);
  const updated: MaterialNode = structuredClone(node);
  const grainOf = grainIn(node);

  const platesBack = new Map<string, number>();
  for (const p of sync.deductedPlates ?? []) platesBack.set(p.plateId, (platesBack.get(p.plateId) ?? 0) + p.count);
  const restorePlates: PlateDeduction[] = [];
  let restoredPlates = 0;
  for (const plate of updated.plates) {
    const sum = platesBack.get(plate.id) ?? 0;
    if (plate.max_quantity === null || plate.max_quantity === undefined || sum <= 0) continue;
    plate.max_quantity += sum;
    restoredPlates += sum;
    restorePlates.push({ plate_id: plate.id, count: sum });
  }

  let stock = updated.offcuts;
  const removeOffcuts: OffcutDeduction[] = [];
  let removedOffcuts = 0;
  for (const added of sync.addedOffcuts ?? []) {
    const target = stock.find((o) => matches(grainOf, o, added));
    if (!target) continue;
    const amount = Math.min(target.quantity, added.count);
    target.quantity -= amount;
    removedOffcuts += amount;
    if (amount > 0) removeOffcuts.push({ offcut_id: target.id, count: amount });
    stock = stock.filter((o) => o.quantity > 0);
  }

  const restoreOffcuts: OffcutRow[] = [];
  let restoredOffcuts = 0;
  for (const taken of sync.deductedOffcuts ?? []) {
    if (!(taken.count > 0)) continue;
    restoredOffcuts += taken.count;
    const target = stock.find((o) => matches(grainOf, o, taken));
    if (target) {
      target.quantity += taken.count;
    } else {
      stock.push({
        id: taken.offcutId,
        width: taken.width,
        height: taken.height,
        quantity: taken.count,
        has_grain: taken.has_grain,
        grain_direction: taken.grain_direction,
        note: taken.note ?? null,
      });
    }
    restoreOffcuts.push({
      id: taken.offcutId,
      material_id: node.id,
      width: taken.width,
      height: taken.height,
      quantity: taken.count,
      has_grain: taken.has_grain,
      grain_direction: taken.grain_direction,
      note: taken.note ?? null,
    });
  }
  updated.offcuts = sortOffcuts(stock);

  const updatedRecord: JobRecord = {
    ...structuredClone(record),
    stockSync: { ...structuredClone(sync), applied: false, revertedAt: isoNow(nowMs) },
  };
  const delta: StockTransactionDelta = {
    deduct_plates: [],
    deduct_offcuts: [],
    added_offcuts: [],
    restore_plates: restorePlates,
    restore_offcuts: restoreOffcuts,
    remove_offcuts: removeOffcuts,
    updated_job: jobRecordToRow(updatedRecord),
    ledger_entry: ledgerEntry({
      kind: 'JOB_REVERT',
      prefix: 'tx-rev-',
      revision,
      label: machineLabel,
      materialId: node.id,
      materialName: node.name,
      jobName: record.name ?? null,
      consumedPlates: 0,
      consumedOffcuts: 0,
      addedOffcuts: 0,
      nowMs,
    }),
  };
  return { updatedNode: updated, updatedRecord, restoredPlates, restoredOffcuts, removedOffcuts, delta };
}

interface UpdateResult {
  updatedNode: MaterialNode;
  consumedOffcuts: number;
  consumedFinitePlates: number;
  addedOffcuts: number;
  restoredPlates: number;
  restoredOffcuts: number;
  removedOffcuts: number;
  updatedRecord: JobRecord;
  delta: StockTransactionDelta;
}

// A saved job's run replaced by a new one: the old movement given back, the new one taken.
interface JobStockUpdate extends StockStamp {
  node: MaterialNode;
  existing: JobRecord;
  next: JobRecord;
  templates: readonly CuttingTemplate[];
  keptOffcuts: readonly OffcutSheet[];
  jobName: string | null;
  deduct: boolean;
}

export function updateJobStock({
  node,
  existing,
  next,
  templates,
  keptOffcuts,
  jobName,
  deduct,
  machineLabel = DEFAULT_MACHINE_LABEL,
  revision = 1,
  nowMs = Date.now(),
}: JobStockUpdate): UpdateResult {
  const prev = existing.stockSync;
  // A movement applied on another material is reverted by the caller on that material.
  const revert =
    prev && prev.applied && (!prev.materialId || prev.materialId === node.id)
      ? revertJobStock(node, existing, machineLabel, revision, nowMs)
      : null;
  const commit = commitJobStock({
    node: revert ? revert.updatedNode : node,
    templates,
    keptOffcuts,
    jobName,
    deduct,
    record: { ...next, id: existing.id },
    machineLabel,
    revision,
    nowMs,
  });
  const updatedRecord = commit.updatedRecord as JobRecord;
  const delta: StockTransactionDelta = {
    deduct_plates: commit.delta.deduct_plates,
    deduct_offcuts: commit.delta.deduct_offcuts,
    added_offcuts: commit.delta.added_offcuts,
    new_job: null,
    restore_plates: revert?.delta.restore_plates ?? [],
    restore_offcuts: revert?.delta.restore_offcuts ?? [],
    remove_offcuts: revert?.delta.remove_offcuts ?? [],
    updated_job: jobRecordToRow(updatedRecord),
    ledger_entry: { ...commit.delta.ledger_entry, event_kind: 'JOB_UPDATE', job_name: next.name ?? null },
  };
  return {
    updatedNode: commit.updatedNode,
    consumedOffcuts: commit.consumedOffcuts,
    consumedFinitePlates: commit.consumedFinitePlates,
    addedOffcuts: commit.addedOffcuts,
    restoredPlates: revert?.restoredPlates ?? 0,
    restoredOffcuts: revert?.restoredOffcuts ?? 0,
    removedOffcuts: revert?.removedOffcuts ?? 0,
    updatedRecord,
    delta,
  };
}

export function jobStatusDelta(
  record: JobRecord,
  machineLabel: string | null,
  revision: number,
  auditEntry: AuditLogEntry | null = null,
  nowMs: number = Date.now(),
): StockTransactionDelta {
  return {
    deduct_plates: [],
    deduct_offcuts: [],
    added_offcuts: [],
    new_job: null,
    restore_plates: [],
    restore_offcuts: [],
    remove_offcuts: [],
    updated_job: jobRecordToRow(record),
    ledger_entry: ledgerEntry({
      kind: 'JOB_STATUS',
      prefix: 'tx-status-',
      revision,
      label: machineLabel,
      materialId: record.materialId ?? null,
      materialName: record.materialName ?? null,
      jobName: record.name ?? null,
      consumedPlates: 0,
      consumedOffcuts: 0,
      addedOffcuts: 0,
      nowMs,
    }),
    audit_entry: auditEntry ?? null,
  };
}

export interface ConsumptionLine {
  kind: 'plate' | 'offcut';
  minSide: number;
  maxSide: number;
  count: number;
}

export interface GenerationLine {
  minSide: number;
  maxSide: number;
  grain: string;
  count: number;
}

interface StockChangePreview {
  hasPrevSync: boolean;
  oldConsumed: ConsumptionLine[];
  newConsumed: ConsumptionLine[];
  oldGenerated: GenerationLine[];
  newGenerated: GenerationLine[];
}

function grouped<T extends { minSide: number; maxSide: number; count: number }>(lines: T[], key: (l: T) => string): T[] {
  const byKey = new Map<string, T>();
  for (const line of lines) {
    const k = key(line);
    const have = byKey.get(k);
    if (have) have.count += line.count;
    else byKey.set(k, { ...line });
  }
  return [...byKey.values()].sort((a, b) => b.minSide - a.minSide || b.maxSide - a.maxSide);
}

const sides = (w: number, h: number) => ({ minSide: Math.min(w, h), maxSide: Math.max(w, h) });
const consumptionKey = (l: ConsumptionLine) => `${l.kind}|${l.minSide}|${l.maxSide}`;
const generationKey = (l: GenerationLine) => `${l.minSide}|${l.maxSide}|${l.grain}`;

export function previewStockChange(
  node: MaterialNode,
  existing: JobRecord | null,
  templates: readonly CuttingTemplate[],
  keptOffcuts: readonly OffcutSheet[],
  deduct: boolean,
): StockChangePreview {
  const grainOf = grainIn(node);
  const prev = existing?.stockSync;
  const hasPrevSync = Boolean(prev?.applied);
  const oldConsumed: ConsumptionLine[] = [];
  const oldGenerated: GenerationLine[] = [];
  if (hasPrevSync && prev) {
    for (const p of prev.deductedPlates ?? []) oldConsumed.push({ kind: 'plate', ...sides(p.width, p.height), count: p.count });
    for (const o of prev.deductedOffcuts ?? []) oldConsumed.push({ kind: 'offcut', ...sides(o.width, o.height), count: o.count });
    for (const o of prev.addedOffcuts ?? []) oldGenerated.push({ ...sides(o.width, o.height), grain: o.grain_direction, count: o.count });
  }
  const newConsumed: ConsumptionLine[] = [];
  if (deduct) {
    for (const t of templates) {
      if (!t.source_sheet_id) continue;
      const count = Math.max(1, t.repeat_count ?? 0);
      if (t.is_offcut) {
        const stock = node.offcuts.find((o) => o.id === t.source_sheet_id);
        const w = t.sheet_width || stock?.width || 0;
        const h = t.sheet_height || stock?.height || 0;
        if (!w || !h) continue;
        newConsumed.push({ kind: 'offcut', ...sides(w, h), count });
      } else {
        const plate = node.plates.find((p) => p.id === t.source_sheet_id);
        if (!plate || plate.max_quantity === null || plate.max_quantity === undefined) continue;
        newConsumed.push({ kind: 'plate', ...sides(plate.width, plate.height), count });
      }
    }
  }
  const newGenerated: GenerationLine[] = keptOffcuts
    .filter((o) => positive(o.quantity))
    .map((o) => ({ ...sides(o.width, o.height), grain: grainOf(o), count: o.quantity }));
  return {
    hasPrevSync,
    oldConsumed: grouped(oldConsumed, consumptionKey),
    newConsumed: grouped(newConsumed, consumptionKey),
    oldGenerated: grouped(oldGenerated, generationKey),
    newGenerated: grouped(newGenerated, generationKey),
  };
}
