// What a record handler decides, as a plain value: the tables it replaces, the audit entries it
// writes, the delta it leaves for the next save and the lines it shows. The root applies it; the
// handlers themselves never touch state, storage or the records they were given.

import type { Translate } from '../workspace/translate.ts';
import {
  DEFAULT_MACHINE_LABEL,
  LEDGER_RETENTION,
  AUDIT_RETENTION,
  type AuditLogEntry,
  type CustomerRow,
  type RolePermissions,
  type RoleRow,
  type StockLedgerEntry,
  type StockTransactionDelta,
  type UserRow,
} from '../workspace/records.ts';
import type { JobRecord, MaterialNode } from '../workspace/workspaceModel.ts';

export interface RecordTables {
  stockTree: MaterialNode[];
  savedRuns: JobRecord[];
  stockLedger: StockLedgerEntry[];
  customers: CustomerRow[];
  roles: RoleRow[];
  users: UserRow[];
}

export type TableName = keyof RecordTables;

// Builds one audit entry for the logged-in user and role without storing it.
export type MakeAudit = (
  action: string,
  targetType: string,
  targetId: string | null,
  targetName: string | null,
  summary: string,
) => AuditLogEntry;

export interface HandlerContext {
  tables: RecordTables;
  perms: RolePermissions;
  userName: string | null;
  roleName: string | null;
  // The storage status's station name; empty or null when there is none yet.
  machineLabel: string | null;
  revision: number;
  t: Translate;
  audit: MakeAudit;
  nowMs: number;
}

// A change of the open project tabs, matched by the saved run they show or the customer they carry.
export interface TabPatch {
  recordId?: string;
  customerId?: string;
  patch: Record<string, unknown>;
}

export interface RecordChange<R = undefined> {
  tables?: Partial<RecordTables>;
  audit?: AuditLogEntry[];
  pendingDelta?: StockTransactionDelta;
  info?: string;
  error?: string;
  tabPatches?: TabPatch[];
  countDisclaimerAction?: boolean;
  closeMaterialTab?: string;
  logOut?: boolean;
  result?: R;
}

export const stationLabel = (ctx: Pick<HandlerContext, 'machineLabel'>) => ctx.machineLabel || DEFAULT_MACHINE_LABEL;

export function withLedgerEntry(ledger: readonly StockLedgerEntry[], entry: StockLedgerEntry): StockLedgerEntry[] {
  return [entry, ...ledger].slice(0, LEDGER_RETENTION);
}

export const replaceById = <T extends { id: string }>(list: readonly T[], item: T): T[] =>
  list.map((x) => (x.id === item.id ? item : x));

// Typing in a field saves on every commit; entries of the same action on the same target within
// this window replace the newest one, so one edit reads as one line of the log.
export const AUDIT_COALESCE_MS = 2000;

export function appendAuditEntry(log: readonly AuditLogEntry[], entry: AuditLogEntry): AuditLogEntry[] {
  const newest = log[0];
  const same =
    newest !== undefined &&
    newest.action === entry.action &&
    newest.target_type === entry.target_type &&
    newest.target_id === entry.target_id &&
    entry.timestamp_ms - newest.timestamp_ms < AUDIT_COALESCE_MS &&
    entry.timestamp_ms >= newest.timestamp_ms;
  return [entry, ...(same ? log.slice(1) : log)].slice(0, AUDIT_RETENTION);
}
