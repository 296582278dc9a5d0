// Saving a run as a job and the stock that follows it: the save dialog's list model, the save,
// the revert of a job's stock movements, and the undo of the last save (which is that revert).

import type { CuttingTemplate, OffcutSheet, OptimizationResult, StockSheet } from '../ipc/engineRecords.ts';
import { isUsableOffcut, keptOffcutQuantity, type KeepOverrides, type OffcutRule } from '../result/resultModel.ts';
import { commitJobStock, revertJobStock, updateJobStock } from '../workspace/buildStockDelta.ts';
import { isoNow, makeId } from '../ipc/ids.ts';
import { jobRecordToRow, sortOffcuts, type JobRecord, type MaterialNode } from '../workspace/workspaceModel.ts';
import { jobRecordOfTab, type SaveTab } from './tabJobRecord.ts';
import { replaceById, stationLabel, withLedgerEntry, type HandlerContext, type RecordChange } from './recordChange.ts';
import { MATERIAL_NOT_FOUND_KEY } from './warehouse.ts';
import { errorMessage } from '../ipc/commandError.ts';

// ---- the dialog's list ----

interface KeepChoice {
  checked: boolean;
  keep: number;
}
export type KeepChoices = Record<string, KeepChoice>;

export const sortGeneratedOffcuts = (list: readonly OffcutSheet[]): OffcutSheet[] => sortOffcuts(list);

export function initialKeepChoices(
  list: readonly OffcutSheet[],
  hasExisting: boolean,
  alreadySynced: boolean,
  rule: OffcutRule | null,
  keepMap: KeepOverrides | null,
): KeepChoices {
  const out: KeepChoices = {};
  for (const o of list) {
    if (!hasExisting && alreadySynced) {
      out[o.id] = { checked: false, keep: o.quantity };
      continue;
    }
    const k = keptOffcutQuantity(o, rule, keepMap);
    out[o.id] = k > 0 ? { checked: true, keep: k } : { checked: false, keep: o.quantity };
  }
  return out;
}

export const selectAllChoices = (list: readonly OffcutSheet[]): KeepChoices =>
  Object.fromEntries(list.map((o) => [o.id, { checked: true, keep: o.quantity }]));

export const clearAllChoices = (list: readonly OffcutSheet[]): KeepChoices =>
  Object.fromEntries(list.map((o) => [o.id, { checked: false, keep: o.quantity }]));

export function excludeSmallChoices(list: readonly OffcutSheet[], choices: KeepChoices, rule: OffcutRule | null): KeepChoices {
  return Object.fromEntries(
    list.map((o) => [o.id, { checked: isUsableOffcut(o.width, o.height, rule), keep: choices[o.id]?.keep ?? o.quantity }]),
  );
}

export function toggleChoice(o: OffcutSheet, choices: KeepChoices): KeepChoices {
  const c = choices[o.id] ?? { checked: false, keep: o.quantity };
  return { ...choices, [o.id]: { checked: !c.checked, keep: c.keep > 0 ? c.keep : o.quantity } };
}

// Whole pieces between 1 and what the plan leaves; text that is no number keeps one.
export function keepFromText(text: string, quantity: number): number {
  const n = Number.parseInt(text, 10);
  return Math.min(Math.max(Number.isFinite(n) ? n : 1, 1), quantity);
}

export const setKeepChoice = (o: OffcutSheet, text: string, choices: KeepChoices): KeepChoices => ({
  ...choices,
  [o.id]: { checked: true, keep: keepFromText(text, o.quantity) },
});

export function chosenOffcuts(list: readonly OffcutSheet[], choices: KeepChoices): OffcutSheet[] {
  return list.flatMap((o) => {
    const c = choices[o.id];
    return c?.checked && c.keep > 0 ? [{ ...o, quantity: Math.min(o.quantity, c.keep) }] : [];
  });
}

export function keepTotals(list: readonly OffcutSheet[], chosen: readonly OffcutSheet[]) {
  const total = list.reduce((s, o) => s + o.quantity, 0);
  const kept = chosen.reduce((s, o) => s + o.quantity, 0);
  return { total, kept, discarded: Math.max(0, total - kept) };
}

const sizeKey = (w: number, h: number) => `${Math.min(w, h)}x${Math.max(w, h)}`;

// Pieces the linked job already put into stock, per size (grain aside), for the "Previous" badge.
export function previousKeptBySize(existing: JobRecord | null): Map<string, number> {
  const out = new Map<string, number>();
  if (!existing?.stockSync?.applied) return out;
  for (const a of existing.stockSync.addedOffcuts ?? []) {
    const k = sizeKey(a.width, a.height);
    out.set(k, (out.get(k) ?? 0) + a.count);
  }
  return out;
}
export const offcutSizeKey = (o: { width: number; height: number }) => sizeKey(o.width, o.height);

// ---- the save ----

// What the save chose for each generated offcut, kept with the job for its warehouse return.
function keepMapFor(generated: readonly OffcutSheet[], selected: readonly OffcutSheet[]): Record<string, number> {
  const out: Record<string, number> = {};
  for (const o of generated) out[o.id] = 0;
  for (const o of selected) out[o.id] = (out[o.id] ?? 0) + o.quantity;
  return out;
}

export interface SaveChoice {
  name: string;
  deductUsedFromStock: boolean;
  selectedOffcuts: OffcutSheet[];
  saveMode: 'update' | 'create_new';
}

export interface SaveInput {
  tab: SaveTab | null;
  material: MaterialNode | null;
  linked: JobRecord | null;
  effectiveSheets: StockSheet[];
  balance: number;
}

// The last save that moved stock; its undo is the revert of that job's movements.
export interface StockUndo {
  jobId: string;
}

// `stockUndo`: a new undo, or null to drop it; absent leaves the one there is.
export interface SaveOutcome extends RecordChange {
  stockUndo?: StockUndo | null;
  tabId?: string;
  tabUpdate?: Record<string, unknown>;
  closeDialog?: boolean;
}

const templatesOf = (result: OptimizationResult | null): CuttingTemplate[] => result?.templates ?? [];

export function confirmSave(ctx: HandlerContext, choice: SaveChoice, input: SaveInput): SaveOutcome {
  const { tab, material, linked } = input;
  const primary = input.effectiveSheets[0];
  if (!tab || !primary || !tab.result) return {};
  const now = isoNow(ctx.nowMs);
  const updating = choice.saveMode === 'update' && linked !== null;
  const label = stationLabel(ctx);
  const job = jobRecordOfTab(
    {
      id: updating ? linked.id : makeId('run-', 4, ctx.nowMs),
      name: choice.name,
      createdAt: updating ? linked.createdAt : now,
      updatedAt: now,
      status: tab.status === 'DRAFT' ? 'READY_FOR_CUT' : tab.status,
      statusUpdatedAt: now,
      statusUpdatedBy: ctx.userName || label,
      statusHistory: linked ? structuredClone(linked.statusHistory ?? []) : [],
    },
    {
      // The saved plan shares nothing with the tab, which goes on being edited.
      tab: { ...tab, areas: structuredClone(tab.areas), result: structuredClone(tab.result) },
      material,
      sheets: input.effectiveSheets,
      balance: input.balance,
      previous: null,
    },
    {
      stockSync: updating ? linked.stockSync : null,
      offcutKeep: keepMapFor(tab.result.generated_offcuts ?? [], choice.selectedOffcuts),
      warehouseDispatchedAt: updating ? linked.warehouseDispatchedAt : null,
      warehouseDispatchedBy: updating ? linked.warehouseDispatchedBy : null,
      warehouseReturnCompletedAt: updating ? linked.warehouseReturnCompletedAt : null,
      warehouseReturnCompletedBy: updating ? linked.warehouseReturnCompletedBy : null,
    },
  );
  if (!material) job.stockSync = null;

  const savedRuns = (saved: JobRecord) =>
    updating ? replaceById(ctx.tables.savedRuns, saved) : [saved, ...ctx.tables.savedRuns];
  const quotedName = `${ctx.t('common.save')}: "${choice.name}"`;
  const tabUpdate = (saved: JobRecord, extra: Record<string, unknown> = {}) => ({
    recordId: saved.id,
    projectName: saved.name,
    status: saved.status,
    dirty: false,
    lastAutoSavedAt: now,
    ...extra,
  });

  if (!material) {
    return { tables: { savedRuns: savedRuns(job) }, info: quotedName, tabId: tab.tabId, tabUpdate: tabUpdate(job), closeDialog: true };
  }

  const templates = templatesOf(tab.result);
  const moved = (consumed: number, added: number) => `${quotedName} (-${consumed} / +${added} ${ctx.t('common.pcs')})`;

  if (updating) {
    let tree = ctx.tables.stockTree;
    const prev = linked.stockSync;
    let other: ReturnType<typeof revertJobStock> | null = null;
    if (prev?.applied && prev.materialId && prev.materialId !== material.id) {
      const otherMaterial = tree.find((m) => m.id === prev.materialId);
      if (otherMaterial) {
        other = revertJobStock(otherMaterial, linked, label, ctx.revision, ctx.nowMs);
        const restored = other.updatedNode;
        tree = tree.map((m) => (m.id === restored.id ? restored : m));
      }
    }
    const r = updateJobStock({
      node: material,
      existing: linked,
      next: job,
      templates,
      keptOffcuts: choice.selectedOffcuts,
      jobName: choice.name,
      deduct: choice.deductUsedFromStock,
      machineLabel: label,
      revision: ctx.revision,
      nowMs: ctx.nowMs,
    });
    const consumed = r.consumedOffcuts + r.consumedFinitePlates;
    const entry = ctx.audit('JOB_SAVED_STOCK_SYNC', r.updatedRecord.id, r.updatedRecord.name, `-${consumed} / +${r.addedOffcuts}`);
    // The other material's give-back travels too, so a holder on an older revision replays it.
    const delta = {
      ...r.delta,
      restore_plates: [...(other?.delta.restore_plates ?? []), ...(r.delta.restore_plates ?? [])],
      restore_offcuts: [...(other?.delta.restore_offcuts ?? []), ...(r.delta.restore_offcuts ?? [])],
      remove_offcuts: [...(other?.delta.remove_offcuts ?? []), ...(r.delta.remove_offcuts ?? [])],
      audit_entry: entry,
    };
    return {
      tables: {
        stockTree: tree.map((m) => (m.id === material.id ? r.updatedNode : m)),
        savedRuns: savedRuns(r.updatedRecord),
        stockLedger: withLedgerEntry(ctx.tables.stockLedger, delta.ledger_entry),
      },
      audit: [entry],
      pendingDelta: delta,
      stockUndo: r.updatedRecord.stockSync?.applied ? { jobId: r.updatedRecord.id } : undefined,
      info: moved(consumed, r.addedOffcuts),
      tabId: tab.tabId,
      tabUpdate: tabUpdate(r.updatedRecord, { currentResultSynced: r.updatedRecord.stockSync?.applied === true }),
      closeDialog: true,
    };
  }

  const r = commitJobStock({
    node: material,
    templates,
    keptOffcuts: choice.selectedOffcuts,
    jobName: choice.name,
    deduct: choice.deductUsedFromStock,
    record: job,
    machineLabel: label,
    revision: ctx.revision,
    nowMs: ctx.nowMs,
  });
  const saved = r.updatedRecord as JobRecord;
  const consumed = r.consumedOffcuts + r.consumedFinitePlates;
  const entry = ctx.audit('JOB_SAVED_STOCK_SYNC', saved.id, saved.name, `-${consumed} / +${r.addedOffcuts}`);
  const delta = { ...r.delta, audit_entry: entry };
  const movedStock =
    (choice.deductUsedFromStock || choice.selectedOffcuts.length > 0) && (consumed > 0 || r.addedOffcuts > 0);
  return {
    tables: {
      ...(movedStock ? { stockTree: ctx.tables.stockTree.map((m) => (m.id === material.id ? r.updatedNode : m)) } : {}),
      savedRuns: savedRuns(saved),
      stockLedger: withLedgerEntry(ctx.tables.stockLedger, delta.ledger_entry),
    },
    audit: [entry],
    pendingDelta: delta,
    stockUndo: movedStock && saved.stockSync?.applied ? { jobId: saved.id } : undefined,
    info: movedStock ? moved(consumed, r.addedOffcuts) : quotedName,
    tabId: tab.tabId,
    tabUpdate: tabUpdate(saved, movedStock ? { currentResultSynced: true } : {}),
    closeDialog: true,
  };
}

// ---- revert and undo ----

function revertMaterial(stockTree: readonly MaterialNode[], run: JobRecord, fallback: MaterialNode | null): MaterialNode | null {
  const id = run.stockSync?.materialId || run.materialId;
  return (
    (id ? stockTree.find((m) => m.id === id) : undefined) ??
    (run.materialName ? stockTree.find((m) => m.name === run.materialName) : undefined) ??
    fallback
  );
}

export function revertStock(ctx: HandlerContext, run: JobRecord, activeMaterial: MaterialNode | null): RecordChange {
  const material = revertMaterial(ctx.tables.stockTree, run, activeMaterial);
  if (!material) return { error: ctx.t(MATERIAL_NOT_FOUND_KEY) };
  let r: ReturnType<typeof revertJobStock>;
  try {
    r = revertJobStock(material, run, stationLabel(ctx), ctx.revision, ctx.nowMs);
  } catch (error) {
    return { error: errorMessage(error) };
  }
  const reverted: JobRecord = {
    ...r.updatedRecord,
    updatedAt: isoNow(ctx.nowMs),
    warehouseDispatchedAt: null,
    warehouseDispatchedBy: null,
    warehouseReturnCompletedAt: null,
    warehouseReturnCompletedBy: null,
  };
  const entry = ctx.audit(
    'STOCK_REVERTED',
    run.id,
    run.name,
    `+${r.restoredPlates} plaka, +${r.restoredOffcuts} / -${r.removedOffcuts} artan`,
  );
  const delta = { ...r.delta, updated_job: jobRecordToRow(reverted), audit_entry: entry };
  return {
    tables: {
      stockTree: ctx.tables.stockTree.map((m) => (m.id === material.id ? r.updatedNode : m)),
      savedRuns: replaceById(ctx.tables.savedRuns, reverted),
      stockLedger: withLedgerEntry(ctx.tables.stockLedger, delta.ledger_entry),
    },
    audit: [entry],
    pendingDelta: delta,
    tabPatches: [{ recordId: run.id, patch: { currentResultSynced: false } }],
    info: ctx.t('savedModal.revertSuccessMsg', {
      name: run.name,
      plates: r.restoredPlates,
      offcuts: r.restoredOffcuts,
      removed: r.removedOffcuts,
    }),
  };
}

// Undo gives back exactly what the last save moved, once: a job whose movements were already
// reverted has nothing left to give, and the undo only goes away.
export function undoStockUpdate(ctx: HandlerContext, undo: StockUndo | null, activeMaterial: MaterialNode | null): SaveOutcome {
  if (!undo) return {};
  const run = ctx.tables.savedRuns.find((r) => r.id === undo.jobId);
  if (!run?.stockSync?.applied) return { stockUndo: null };
  const change = revertStock(ctx, run, activeMaterial);
  if (change.error) return { ...change, stockUndo: null };
  return { ...change, info: ctx.t('sidebar.undoStockSync'), stockUndo: null };
}
