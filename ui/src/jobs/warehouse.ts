// The warehouse queue: which jobs wait for plates to leave or offcuts to come back, and the
// dispatch, offcut-return, close and reopen handlers.

import { canSeeStatus } from '../rbac/rbacModel.ts';
import type { OffcutSheet } from '../ipc/engineRecords.ts';
import { commitJobStock, jobStatusDelta } from '../workspace/buildStockDelta.ts';
import { isoNow } from '../ipc/ids.ts';
import type { RolePermissions } from '../ipc/records.ts';
import { isJobStatus, jobRecordToRow, type JobRecord, type JobStatus, type MaterialNode } from '../workspace/workspaceModel.ts';
import { replaceById, stationLabel, withLedgerEntry, type HandlerContext, type RecordChange } from './recordChange.ts';

export const MATERIAL_NOT_FOUND_KEY = 'savedModal.revertNoMaterialErr';

// Here a job without a status counts as ready to cut: only jobs with a result take part.
export const warehouseStatus = (r: JobRecord): JobStatus => (isJobStatus(r.status) ? r.status : 'READY_FOR_CUT');
const isOutgoing = (s: JobStatus) => s === 'READY_FOR_CUT' || s === 'IN_CUTTING';
const isReturn = (s: JobStatus) => s === 'CUT_DONE' || s === 'DELIVERED';
const stockApplied = (r: JobRecord) => r.stockSync?.applied === true;
const generatedOf = (r: JobRecord): OffcutSheet[] => r.result?.generated_offcuts ?? [];

// What the return brings into stock: the pieces the job's save kept, never those it discarded as
// scrap. A job saved before the choice was kept with it brings back all it generated.
export function returnOffcuts(r: JobRecord): OffcutSheet[] {
  const generated = generatedOf(r);
  const keep = r.offcutKeep;
  if (!keep) return generated;
  return generated.flatMap((o) => {
    const n = Math.min(o.quantity, Math.max(0, keep[o.id] ?? 0));
    return n > 0 ? [{ ...o, quantity: n }] : [];
  });
}

export const isDispatched = (r: JobRecord) => Boolean(r.warehouseDispatchedAt) || stockApplied(r);

function awaitsReturn(r: JobRecord): boolean {
  return !r.warehouseReturnCompletedAt && (returnOffcuts(r).length > 0 || !stockApplied(r));
}

// Counted over every job, whatever the user may see: the badge tells the warehouse work is there.
export function isWaitingForWarehouse(r: JobRecord): boolean {
  if (!r.result) return false;
  const s = warehouseStatus(r);
  if (isOutgoing(s)) return !r.warehouseDispatchedAt && !stockApplied(r);
  if (isReturn(s)) return awaitsReturn(r);
  return false;
}

export const warehousePendingCount = (records: readonly JobRecord[]) => records.filter(isWaitingForWarehouse).length;

interface WarehouseLists {
  outgoing: JobRecord[];
  returns: JobRecord[];
  completed: JobRecord[];
}

export function warehouseLists(records: readonly JobRecord[], perms: RolePermissions): WarehouseLists {
  const lists: WarehouseLists = { outgoing: [], returns: [], completed: [] };
  for (const r of records) {
    if (!r.result) continue;
    const s = warehouseStatus(r);
    if (!canSeeStatus(perms, s)) continue;
    if (isOutgoing(s)) lists.outgoing.push(r);
    else if (isReturn(s)) {
      if (r.warehouseReturnCompletedAt) lists.completed.push(r);
      else if (awaitsReturn(r)) lists.returns.push(r);
    }
  }
  return lists;
}

// Whether the return card offers taking the offcuts into stock, or only closing the job.
export function returnTakesStock(r: JobRecord): boolean {
  const produced = returnOffcuts(r).length > 0;
  const sync = r.stockSync;
  const addedNone = !sync?.addedOffcuts || sync.addedOffcuts.length === 0;
  return (produced && (!stockApplied(r) || addedNone)) || (!r.warehouseDispatchedAt && !stockApplied(r));
}

// The kept pieces the return has still to bring into stock: until then the card may not call them
// stored, and a close without them asks first.
export function keptNotInStock(r: JobRecord): number {
  return returnTakesStock(r) ? returnOffcuts(r).reduce((sum, o) => sum + o.quantity, 0) : 0;
}

function findJobMaterial(stockTree: readonly MaterialNode[], r: JobRecord): MaterialNode | null {
  return (
    stockTree.find((m) => m.id === r.materialId) ??
    (r.materialName ? stockTree.find((m) => m.name === r.materialName) : undefined) ??
    null
  );
}

export const materialNameOf = (stockTree: readonly MaterialNode[], r: JobRecord) =>
  stockTree.find((m) => m.id === r.materialId)?.name ?? r.materialName ?? '-';

const actorName = (ctx: HandlerContext) => ctx.userName || ctx.machineLabel || 'Warehouse';

function stockChange(ctx: HandlerContext, material: MaterialNode, updatedNode: MaterialNode, job: JobRecord) {
  return {
    stockTree: ctx.tables.stockTree.map((m) => (m.id === material.id ? updatedNode : m)),
    savedRuns: replaceById(ctx.tables.savedRuns, job),
  };
}

export function confirmDispatch(ctx: HandlerContext, record: JobRecord): RecordChange {
  if (!record.result) return {};
  const material = findJobMaterial(ctx.tables.stockTree, record);
  if (!material) return { error: ctx.t(MATERIAL_NOT_FOUND_KEY) };
  const now = isoNow(ctx.nowMs);
  const marked: JobRecord = { ...record, updatedAt: now, warehouseDispatchedAt: now, warehouseDispatchedBy: actorName(ctx) };
  const r = commitJobStock({
    node: material,
    templates: record.result.templates ?? [],
    keptOffcuts: [],
    jobName: record.name,
    deduct: true,
    record: marked,
    machineLabel: stationLabel(ctx),
    revision: ctx.revision,
    nowMs: ctx.nowMs,
  });
  const job = r.updatedRecord as JobRecord;
  const entry = ctx.audit(
    'WAREHOUSE_DISPATCH',
    record.id,
    record.name,
    `-${r.consumedFinitePlates} plaka, -${r.consumedOffcuts} artan`,
  );
  const delta = { ...r.delta, new_job: null, updated_job: r.delta.new_job, audit_entry: entry };
  return {
    tables: { ...stockChange(ctx, material, r.updatedNode, job), stockLedger: withLedgerEntry(ctx.tables.stockLedger, delta.ledger_entry) },
    audit: [entry],
    pendingDelta: delta,
    info: `${ctx.t('warehouse.dispatchedBadge')}: ${record.name} (-${r.consumedFinitePlates + r.consumedOffcuts} ${ctx.t('common.pcs')})`,
  };
}

export function confirmOffcutReturn(ctx: HandlerContext, record: JobRecord): RecordChange {
  if (!record.result) return {};
  const material = findJobMaterial(ctx.tables.stockTree, record);
  if (!material) return { error: ctx.t(MATERIAL_NOT_FOUND_KEY) };
  const now = isoNow(ctx.nowMs);
  const by = actorName(ctx);
  const taken = isDispatched(record);
  const marked: JobRecord = { ...record, updatedAt: now, warehouseReturnCompletedAt: now, warehouseReturnCompletedBy: by };
  const r = commitJobStock({
    node: material,
    templates: record.result.templates ?? [],
    keptOffcuts: returnOffcuts(record),
    jobName: record.name,
    deduct: !taken,
    record: marked,
    machineLabel: stationLabel(ctx),
    revision: ctx.revision,
    nowMs: ctx.nowMs,
  });
  const prev = record.stockSync;
  // What the save or the dispatch already took stays recorded, so a later revert gives it back.
  const stockSync =
    prev?.applied === true
      ? { ...r.stockSync, applied: true, deductedPlates: prev.deductedPlates ?? [], deductedOffcuts: prev.deductedOffcuts ?? [] }
      : r.stockSync;
  const job: JobRecord = { ...(r.updatedRecord as JobRecord), stockSync };
  const entry = ctx.audit('WAREHOUSE_OFFCUT_RETURN', record.id, record.name, `+${r.addedOffcuts} artan iade`);
  const sent = { ...r.delta, new_job: null, updated_job: jobRecordToRow(job), audit_entry: entry };
  const used = r.consumedFinitePlates + r.consumedOffcuts;
  return {
    tables: { ...stockChange(ctx, material, r.updatedNode, job), stockLedger: withLedgerEntry(ctx.tables.stockLedger, sent.ledger_entry) },
    audit: [entry],
    pendingDelta: sent,
    info: `${ctx.t('warehouse.stockSyncedBadge')}: ${record.name} (-${used} / +${r.addedOffcuts})`,
  };
}

function markReturn(ctx: HandlerContext, record: JobRecord, done: boolean): RecordChange {
  const now = isoNow(ctx.nowMs);
  const job: JobRecord = {
    ...structuredClone(record),
    updatedAt: now,
    warehouseReturnCompletedAt: done ? now : null,
    warehouseReturnCompletedBy: done ? actorName(ctx) : null,
  };
  const label = ctx.t(done ? 'warehouse.completedBadge' : 'warehouse.reopenReturnBtn');
  const entry = ctx.audit(done ? 'WAREHOUSE_RETURN_CLOSED' : 'WAREHOUSE_RETURN_REOPENED', record.id, record.name, label);
  return {
    tables: { savedRuns: replaceById(ctx.tables.savedRuns, job) },
    audit: [entry],
    pendingDelta: jobStatusDelta(job, stationLabel(ctx), ctx.revision, entry, ctx.nowMs),
    info: `${label}: ${record.name}`,
  };
}

export const closeReturn = (ctx: HandlerContext, record: JobRecord) => markReturn(ctx, record, true);
export const reopenReturn = (ctx: HandlerContext, record: JobRecord) => markReturn(ctx, record, false);
