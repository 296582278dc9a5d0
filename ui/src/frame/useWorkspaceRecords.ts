import { useCallback, useRef, useState } from 'react';
import { starterRoles } from '../rbac/rbacModel.ts';
import { loadLocalState, type LocalTable, saveLocalDocument, saveLocalTable, seedMaterials } from '../workspace/localStore.ts';
import { AUDIT_RETENTION, LEDGER_RETENTION, type AuditLogEntry, type KavDbDocument, type StockLedgerEntry } from '../ipc/records.ts';
import type { Translate } from '../i18n/translate.ts';
import { documentToState, stateToDocument, storedRowsOf, type EditedTable, type WorkspaceState } from '../workspace/workspaceModel.ts';
import { EditClock, PendingChanges, type ChangeBase } from '../workspace/pendingChanges.ts';
import type { RecordTables } from '../jobs/recordChange.ts';
import { useRefState } from './useRefState';


// The tables the record handlers replace, and the audit log the root writes their entries to.
interface WorkspaceRecords extends RecordTables {
  auditLog: AuditLogEntry[];
}

type TableValue<K extends LocalTable> = WorkspaceRecords[K];

// The records of a list that are not the very records they were, on both sides: a job's row is
// built only for a job that changed.
function changedOnly<T extends { id: string }>(before: readonly T[], after: readonly T[]): [T[], T[]] {
  const kept = new Set(after);
  const was = new Set(before);
  return [before.filter((r) => !kept.has(r)), after.filter((r) => !was.has(r))];
}

// An edit of one table, recorded row by row as the stored document has its rows.
function recordEdit(pending: PendingChanges, table: EditedTable, before: unknown, after: unknown, stamp: number): void {
  let [from, to] = [before, after];
  if (table === 'savedRuns') [from, to] = changedOnly(before as { id: string }[], after as { id: string }[]);
  const old = new Map(storedRowsOf(table, from as never));
  for (const [name, rows] of storedRowsOf(table, to as never)) pending.recordTable(name, old.get(name) ?? [], rows, stamp);
}

// The document a page's records were taken from, by identity.
const baseOf = (document: KavDbDocument): ChangeBase | null => {
  const meta = document.meta as { db_id?: unknown; revision?: unknown; write_id?: unknown } | undefined;
  if (typeof meta?.db_id !== 'string' || typeof meta.revision !== 'number') return null;
  const base: ChangeBase = { db_id: meta.db_id, revision: meta.revision };
  if (typeof meta.write_id === 'string') base.write_id = meta.write_id;
  return base;
};
type TableUpdate<K extends LocalTable> = TableValue<K> | ((current: TableValue<K>) => TableValue<K>);

// The first tables: the local copy's, with the seed materials and the starter roles stored at
// once when it has none.
function initialRecords(t: Translate): { records: WorkspaceRecords; local: WorkspaceState } {
  const local = loadLocalState(t);
  let stockTree = local.stockTree;
  if (stockTree.length === 0) {
    stockTree = seedMaterials(t);
    saveLocalTable('stockTree', stockTree);
  }
  let roles = local.roles;
  if (roles.length === 0) {
    roles = starterRoles(t);
    saveLocalTable('roles', roles);
  }
  return {
    local,
    records: {
      stockTree,
      savedRuns: local.savedRuns,
      stockLedger: local.stockLedger.slice(0, LEDGER_RETENTION),
      customers: local.customers,
      roles,
      users: local.users,
      auditLog: local.auditLog.slice(0, AUDIT_RETENTION),
    },
  };
}

export function useWorkspaceRecords(t: Translate) {
  const first = useRef<ReturnType<typeof initialRecords> | null>(null);
  first.current ??= initialRecords(t);
  const [records, setRecords, recordsRef] = useRefState<WorkspaceRecords>(first.current.records);
  const dbIdRef = useRef(`db-${Date.now()}`);
  const revisionRef = useRef(1);
  const carriedRef = useRef<WorkspaceState['carried']>(undefined);
  const [lastVaultSavedAt, setLastVaultSavedAt] = useState<string | null>(null);
  // What the person changed since the document the records were last taken from, and the order
  // each change is stamped in.
  const pendingRef = useRef<PendingChanges | null>(null);
  pendingRef.current ??= new PendingChanges();
  const clockRef = useRef<EditClock | null>(null);
  clockRef.current ??= new EditClock();

  // Every record change goes through here: state, reference, the pending changes and the local
  // copy at once.
  const setTable = useCallback(
    <K extends LocalTable>(table: K, update: TableUpdate<K>) => {
      const current = recordsRef.current[table];
      let next = typeof update === 'function' ? (update as (c: TableValue<K>) => TableValue<K>)(current) : update;
      if (table === 'auditLog') next = (next as AuditLogEntry[]).slice(0, AUDIT_RETENTION) as TableValue<K>;
      if (table === 'stockLedger') next = (next as StockLedgerEntry[]).slice(0, LEDGER_RETENTION) as TableValue<K>;
      if (next !== current) recordEdit(pendingRef.current!, table, current, next, clockRef.current!.next(Date.now()));
      setRecords((all) => ({ ...all, [table]: next }));
      saveLocalTable(table, next as unknown[]);
      return next;
    },
    [recordsRef, setRecords],
  );

  // Replaces every table from a document of the back end; the caller handles the flags.
  const replaceFromDocument = useCallback(
    (document: KavDbDocument, storeLocally: boolean) => {
      const state = documentToState(document);
      dbIdRef.current = state.dbId;
      revisionRef.current = Math.max(1, state.revision);
      setLastVaultSavedAt(new Date(state.updatedAtMs).toISOString());
      carriedRef.current = state.carried;
      clockRef.current!.saw(document);
      pendingRef.current!.reset(baseOf(document));
      const next: WorkspaceRecords = {
        stockTree: state.stockTree,
        savedRuns: state.savedRuns,
        stockLedger: state.stockLedger.slice(0, LEDGER_RETENTION),
        customers: state.customers,
        roles: state.roles.length > 0 ? state.roles : starterRoles(t),
        users: state.users,
        auditLog: state.auditLog.slice(0, AUDIT_RETENTION),
      };
      setRecords(next);
      // The back end's document is stored as it came: writing each table through its saver first
      // would end in the same stored text.
      if (storeLocally) saveLocalDocument(document);
      return next;
    },
    [setRecords, t],
  );

  const buildDocument = useCallback(
    (revision: number, updatedBy: string, overrides: Partial<WorkspaceRecords> = {}): KavDbDocument => {
      const tables = { ...recordsRef.current, ...overrides };
      const state: WorkspaceState = {
        dbId: dbIdRef.current,
        revision,
        updatedAtMs: Date.now(),
        updatedBy,
        activeMaterialId: null,
        authEnabled: true,
        draftAreas: [],
        ...tables,
      };
      if (carriedRef.current) state.carried = carriedRef.current;
      return stateToDocument(state);
    },
    [recordsRef],
  );

  // The records stay those of the local copy, which holds edits the back end has not had: the
  // next save carries them, based on the revision they were made on.
  const keepLocalCopy = useCallback((base: number) => {
    const local = first.current!.local;
    dbIdRef.current = local.dbId;
    revisionRef.current = Math.max(1, base);
    carriedRef.current = local.carried;
    // The copy goes whole: its edits were made before this page gathered changes.
    pendingRef.current!.reset(null);
  }, []);

  return {
    records,
    recordsRef,
    setTable,
    replaceFromDocument,
    keepLocalCopy,
    localDbId: first.current.local.dbId,
    buildDocument,
    dbIdRef,
    revisionRef,
    lastVaultSavedAt,
    setLastVaultSavedAt,
    pending: pendingRef.current,
    clock: clockRef.current,
  };
}

export type WorkspaceRecordsApi = ReturnType<typeof useWorkspaceRecords>;
