// The root's record handlers as one hook: each builds its change with the plain functions of
// this folder from the current tables and applies it — tables, audit log, the pending delta,
// open tabs and the root's lines.

import { useCallback, useMemo, useRef } from 'react';
import type { LanguagePack } from '../i18n/types';
import { ipcClient } from '../ipc/ipcClient';
import type { StockTransactionDelta } from '../ipc/records';
import { printPages } from '../pages/printPages.ts';
import type { AppSettings, ExportCategory } from '../settings/appSettings';
import type { StockSheet } from '../ipc/engineRecords';
import { DEFAULT_MACHINE_LABEL, type AuditAction, type AuditLogEntry, type CustomerRow, type RolePermissions, type RoleRow, type UserRow } from '../ipc/records';
import type { Translate } from '../i18n/translate.ts';
import type { JobRecord, JobStatus, MaterialNode } from '../workspace/workspaceModel';
import {
  batchNotice,
  categoryTitle,
  deleteJob,
  duplicateJob,
  exportJob,
  importJob,
  standingDirectory,
  withLastDirectory,
  withStandingRule,
  type PendingExport,
} from './jobFiles';
import { auditLogWith, textEditOf, type HandlerContext, type TextFieldEdit, type RecordChange, type RecordTables, type TableName } from './recordChange';
import * as records from './recordHandlers';
import { confirmSave, revertStock, undoStockUpdate, type SaveChoice, type SaveOutcome, type StockUndo } from './saveJob';
import type { SaveTab } from './tabJobRecord';
import { buildThermalSlip } from './thermalSlip';
import { closeReturn, confirmDispatch, confirmOffcutReturn, materialNameOf, reopenReturn } from './warehouse';
import type { SlipMode } from './WarehouseQueue';
import { errorMessage } from '../ipc/commandError';
import { canDo } from '../rbac/rbacModel.ts';
import { exportBytes, isJpegPdfFile, type ExportBytes } from '../pages/jpegPdf';
import { savePdfFile } from '../pages/pdfFile';

type Right = Parameters<typeof canDo>[1];

type Ref<T> = { readonly current: T };
interface TabLike {
  tabId: string;
  recordId: string | null;
  customerId: string | null;
}
type TableSetter = (table: TableName | 'auditLog', update: unknown) => unknown;

export interface RecordHandlerDeps {
  t: Translate;
  activePack: LanguagePack;
  recordsRef: Ref<RecordTables & { auditLog: AuditLogEntry[] }>;
  setTable: TableSetter;
  permsRef: Ref<RolePermissions>;
  activeUserRef: Ref<UserRow | null>;
  activeRoleRef: Ref<RoleRow | null>;
  loggedInUserIdRef: Ref<string | null>;
  logOut: () => void;
  machineLabelRef: Ref<string | null>;
  revisionRef: Ref<number>;
  carryDelta: (delta: StockTransactionDelta) => void;
  auditEntry: (action: AuditAction, targetId: string | null, targetName: string | null, summary: string) => AuditLogEntry;
  showNotice: (text: string | null) => void;
  showError: (text: string | null) => void;
  // The Undo of the last stock update, with the tab and the user it belongs to.
  stockUndoRef: Ref<(StockUndo & { tabId: string; userId: string | null }) | null>;
  setStockUndo: (undo: (StockUndo & { tabId: string; userId: string | null }) | null) => void;
  countDisclaimerAction: () => void;
  tabsRef: Ref<readonly TabLike[]>;
  // Method form: the root's tab record is wider than what the handlers read of it.
  updateProjectTab(tabId: string, change: (tab: TabLike) => TabLike): unknown;
  openJobTab: (record: JobRecord) => void;
  closeProjectTab: (tabId: string) => void;
  closeMaterialTab: (id: string) => void;
  closeSaveDialog: () => void;
  // The save reads the active tab and what the root derives from it at the moment it runs.
  saveInputRef: Ref<{ tab: SaveTab | null; material: MaterialNode | null; linked: JobRecord | null; effectiveSheets: StockSheet[]; balance: number }>;
  settingsRef: Ref<AppSettings>;
  saveSettings: (settings: AppSettings) => void;
  setPendingExport: (pending: PendingExport | null) => void;
  pendingExportRef: Ref<PendingExport | null>;
}

export function useRecordHandlers(deps: RecordHandlerDeps) {
  const d = useRef(deps);
  d.current = deps;
  const lastTextEdit = useRef<TextFieldEdit | null>(null);

  const context = useCallback((): HandlerContext => {
    const x = d.current;
    return {
      tables: x.recordsRef.current,
      perms: x.permsRef.current,
      userName: x.activeUserRef.current?.name ?? null,
      roleName: x.activeRoleRef.current?.name ?? null,
      machineLabel: x.machineLabelRef.current,
      revision: x.revisionRef.current,
      t: x.t,
      audit: x.auditEntry,
      nowMs: Date.now(),
    };
  }, []);

  const apply = useCallback(<R>(change: RecordChange<R> | SaveOutcome): R | undefined => {
    const x = d.current;
    // The delta goes first: the save that the table change arms reads it to choose its delay.
    if (change.pendingDelta) x.carryDelta(change.pendingDelta);
    for (const [table, rows] of Object.entries(change.tables ?? {})) x.setTable(table as TableName, rows);
    if (change.audit?.length) {
      const previous = lastTextEdit.current;
      lastTextEdit.current = textEditOf(change);
      x.setTable('auditLog', (log: AuditLogEntry[]) => auditLogWith(log, change, previous));
    }
    for (const patch of change.tabPatches ?? []) {
      for (const tab of x.tabsRef.current) {
        const hit = (patch.recordId && tab.recordId === patch.recordId) || (patch.customerId && tab.customerId === patch.customerId);
        if (hit) x.updateProjectTab(tab.tabId, (current) => ({ ...current, ...patch.patch }));
      }
    }
    if (change.countDisclaimerAction) x.countDisclaimerAction();
    if (change.closeMaterialTab) x.closeMaterialTab(change.closeMaterialTab);
    if (change.logOut) x.logOut();
    if (change.error) x.showError(change.error);
    if (change.info) x.showNotice(change.info);
    return (change as RecordChange<R>).result;
  }, []);

  const run = useCallback(<A extends unknown[], R>(fn: (ctx: HandlerContext, ...args: A) => RecordChange<R>) => (...args: A) => apply(fn(context(), ...args)), [apply, context]);

  // ---- export writers ----

  const saveExportFile = useCallback(async (category: ExportCategory, fileName: string, bytes: ExportBytes, mimeType: string, title?: string) => {
    const x = d.current;
    const dir = standingDirectory(x.settingsRef.current, category);
    if (dir) {
      const path = isJpegPdfFile(bytes) ? await savePdfFile(dir, fileName, bytes) : await ipcClient.saveExportFile(dir, fileName, bytes);
      x.showNotice(x.t('exportDest.savedToast', { path }));
      x.countDisclaimerAction();
      return;
    }
    x.setPendingExport({ category, title: title || categoryTitle(x.t, category), mode: 'file', defaultName: fileName, fileBytes: exportBytes(bytes), mimeType });
  }, []);

  const saveExportBatch = useCallback(async (category: ExportCategory, folderName: string, files: { fileName: string; bytes: Uint8Array }[]) => {
    const x = d.current;
    const dir = standingDirectory(x.settingsRef.current, category);
    if (dir) {
      const path = await ipcClient.saveExportBatchFiles(dir, folderName, files);
      x.showNotice(batchNotice(x.t, category, files.length, path));
      x.countDisclaimerAction();
      return;
    }
    x.setPendingExport({ category, title: categoryTitle(x.t, category), mode: 'folder', defaultName: folderName, batchFiles: files });
  }, []);

  // A failed write leaves the dialog open with its message and stores no rule.
  const confirmExportDestination = useCallback(async (directory: string, targetName: string, dontAskAgain: boolean) => {
    const x = d.current;
    const pending = x.pendingExportRef.current;
    if (!pending) return;
    if (pending.mode === 'file') {
      const path = await ipcClient.saveExportFile(directory, targetName, pending.fileBytes ?? new Uint8Array());
      x.showNotice(x.t('exportDest.savedToast', { path }));
    } else {
      const files = pending.batchFiles ?? [];
      const path = await ipcClient.saveExportBatchFiles(directory, targetName, files);
      x.showNotice(batchNotice(x.t, pending.category, files.length, path));
    }
    if (dontAskAgain && directory.trim() !== '') x.saveSettings(withStandingRule(x.settingsRef.current, pending.category, directory));
    else {
      const next = withLastDirectory(x.settingsRef.current, pending.category, directory);
      if (next !== x.settingsRef.current) x.saveSettings(next);
    }
    x.setPendingExport(null);
    x.countDisclaimerAction();
  }, []);

  // ---- slips ----

  const slipInputs = useCallback((record: JobRecord) => {
    const x = d.current;
    return {
      record,
      materialName: materialNameOf(x.recordsRef.current.stockTree, record),
      pack: x.activePack,
      showCustomer: x.permsRef.current.actions.includes('visibility.customers'),
      operatorName: x.activeUserRef.current?.name || '-',
      stationLabel: x.machineLabelRef.current || DEFAULT_MACHINE_LABEL,
      companyName: x.settingsRef.current.company?.companyName ?? '',
    };
  }, []);


  return useMemo(() => {
    // Rights are checked when a button is pressed, against whoever is signed in then: a button
    // left on the screen by the last user does nothing for one whose role may not.
    const allowed = (right: Right) => {
      const x = d.current;
      if (canDo(x.permsRef.current, right)) return true;
      x.showError(x.t('rbac.actionRefused'));
      return false;
    };
    const press = <A extends unknown[], R>(right: Right, fn: (...args: A) => R) => (...args: A): R | undefined => (allowed(right) ? fn(...args) : undefined);
    const onRevertStock = press('stock.commit', (job: JobRecord) => apply(revertStock(context(), job, d.current.saveInputRef.current.material)));
    return {
      onUpdateMaterial: press('stock.write', run(records.updateMaterial)),
      onAddMaterial: () => (allowed('stock.write') ? (apply(records.addMaterial(context())) ?? '') : ''),
      onDeleteMaterial: press('stock.write', run(records.deleteMaterial)),
      onAddCustomer: (fields: records.CustomerFields | string): CustomerRow | null => (allowed('customer.write') ? (apply(records.addCustomer(context(), fields)) ?? null) : null),
      onUpdateCustomer: press('customer.write', run(records.updateCustomer)),
      onDeleteCustomer: press('customer.write', run(records.deleteCustomer)),
      onSaveRole: press('admin.users_roles', run(records.saveRole)),
      onDeleteRole: press('admin.users_roles', run(records.deleteRole)),
      saveUserRecord: press('admin.users_roles', run(records.saveUser)),
      onDeleteUser: press('admin.users_roles', (id: string) => apply(records.deleteUser(context(), id, d.current.loggedInUserIdRef.current))),
      onChangeStatus: (record: JobRecord, status: JobStatus) => apply(records.changeJobStatus(context(), record, status)),

      onConfirmDispatch: press('stock.commit', run(confirmDispatch)),
      onConfirmOffcutReturn: press('stock.commit', run(confirmOffcutReturn)),
      onCloseReturn: press('stock.commit', run(closeReturn)),
      onReopenReturn: press('stock.commit', run(reopenReturn)),
      onRevertStock,

      onConfirmSave: press('stock.commit', (choice: SaveChoice) => {
        const x = d.current;
        const out = confirmSave(context(), choice, x.saveInputRef.current);
        if (!out.closeDialog) return;
        apply(out);
        if (out.tabId && out.tabUpdate) x.updateProjectTab(out.tabId, (tab) => ({ ...tab, ...out.tabUpdate }));
        const tabId = x.saveInputRef.current.tab?.tabId;
        if (out.stockUndo && tabId) x.setStockUndo({ ...out.stockUndo, tabId, userId: x.loggedInUserIdRef.current });
        x.closeSaveDialog();
      }),
      // The undo is the revert of the last save's movements: given back once, and sent on; only
      // by the user who saved, while that user may still move stock.
      onUndoTreeSync: () => {
        const x = d.current;
        const undo = x.stockUndoRef.current;
        x.setStockUndo(null);
        if (!undo) return;
        if (undo.userId !== x.loggedInUserIdRef.current || !allowed('stock.commit')) {
          if (undo.userId !== x.loggedInUserIdRef.current) x.showError(x.t('rbac.actionRefused'));
          return;
        }
        const out = undoStockUpdate(context(), undo, x.saveInputRef.current.material);
        apply(out);
        const tab = x.saveInputRef.current.tab;
        if (tab && !out.error) x.updateProjectTab(tab.tabId, (current) => ({ ...current, currentResultSynced: false }));
      },

      onDuplicateProject: press('project.write', (record: JobRecord) => {
        const copy = apply(duplicateJob(context(), record));
        if (copy) d.current.openJobTab(copy);
      }),
      onDeleteProject: press('project.delete', (id: string) => {
        for (const tab of d.current.tabsRef.current) if (tab.recordId === id) d.current.closeProjectTab(tab.tabId);
        apply(deleteJob(context(), id));
      }),
      onExportJob: press('project.export', (record: JobRecord) => {
        const out = exportJob(context(), record);
        apply(out.change);
        saveExportFile('kavjob', out.fileName, out.bytes, 'application/octet-stream').catch((error) => d.current.showError(errorMessage(error)));
      }),
      onImportJobFile: async (file: File) => {
        if (!allowed('project.write')) return;
        const bytes = new Uint8Array(await file.arrayBuffer());
        const imported = apply(importJob(context(), bytes, file.name));
        if (imported) d.current.openJobTab(imported);
      },
      onPrintSlip: async (record: JobRecord, mode: SlipMode) => {
        try {
          const slip = await buildThermalSlip(slipInputs(record));
          // The shell prints the PDF at its true size; else the page picture at the slip's size.
          await printPages([slip.page], { pdfBytes: slip.pdfBytes, exactScale: true }, ipcClient);
          apply({ audit: [d.current.auditEntry('WAREHOUSE_SLIP_PRINTED', record.id, record.name, mode)] });
        } catch (error) {
          d.current.showError(errorMessage(error));
        }
      },
      onSaveSlipPdf: async (record: JobRecord, mode: SlipMode) => {
        void mode;
        try {
          const slip = await buildThermalSlip(slipInputs(record));
          await saveExportFile('pdf_summary', slip.fileName, slip.pdfBytes, 'application/pdf', d.current.t('warehouse.slipTitle'));
          apply({ audit: [d.current.auditEntry('WAREHOUSE_SLIP_PDF', record.id, record.name, slip.fileName)] });
        } catch (error) {
          d.current.showError(errorMessage(error));
        }
      },

      onSaveExportBytes: saveExportFile,
      saveExportBatch,
      onConfirmExportDestination: confirmExportDestination,
    };
  }, [apply, context, run, saveExportFile, saveExportBatch, confirmExportDestination, slipInputs]);
}
