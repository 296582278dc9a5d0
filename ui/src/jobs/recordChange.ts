// What a record handler decides, as a plain value: the tables it replaces, the audit entries it
// writes, the delta it leaves for the next save and the lines it shows. The root applies it; the
// handlers themselves never touch state, storage or the records they were given.

import type { Translate } from '../i18n/translate.ts';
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
  type AuditAction,
} from '../ipc/records.ts';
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
type MakeAudit = (
  action: AuditAction,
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
interface TabPatch {
  recordId?: string;
  customerId?: string;
  patch: Record<string, unknown>;
}

export interface RecordChange<R = undefined> {
  tables?: Partial<RecordTables>;
  audit?: AuditLogEntry[];
  // The text field whose typing made the change (see soleTextEdit); absent for every other change.
  textField?: string | null;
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

// Typing in a text field saves on every commit; successive edits of that one field on one target
// within this window replace the newest entry, so a typed name reads as one line of the log. Every
// other change (a status move, a toggle, a click on "+") keeps its own entry.
const AUDIT_COALESCE_MS = 2000;

// The text field the newest audit entry came from, remembered by whoever appends to the log.
export interface TextFieldEdit {
  entryId: string;
  field: string;
}

// The one leaf that differs between two versions of a record, when it is a text on both sides
// ("name", "plates.1.label"); null for any other change, or for several leaves at once. The
// record's own change stamp does not count as an edit.
const STAMPS = new Set(['updated_at', 'updatedAt']);

export function soleTextEdit(before: unknown, after: unknown): string | null {
  const changed: string[] = [];
  let textual = true;
  const walk = (a: unknown, b: unknown, path: string) => {
    if (changed.length > 1 || Object.is(a, b)) return;
    const objects = typeof a === 'object' && a !== null && typeof b === 'object' && b !== null;
    if (objects && Array.isArray(a) === Array.isArray(b) && (!Array.isArray(a) || a.length === (b as unknown[]).length)) {
      const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
      for (const key of keys) if (!(path === '' && STAMPS.has(key))) walk((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key], path ? `${path}.${key}` : key);
      return;
    }
    changed.push(path);
    if (typeof a !== 'string' || typeof b !== 'string') textual = false;
  };
  walk(before, after, '');
  return changed.length === 1 && textual && changed[0] !== '' ? changed[0] : null;
}

// Whether an entry made by an edit of `field` continues the typing that made the log's newest entry.
const continuesTextEdit = (previous: TextFieldEdit | null, field: string | null | undefined, newest: AuditLogEntry | undefined) =>
  Boolean(field && previous && newest && previous.field === field && previous.entryId === newest.id);

export function appendAuditEntry(log: readonly AuditLogEntry[], entry: AuditLogEntry, sameTextField = false): AuditLogEntry[] {
  const newest = log[0];
  const same =
    sameTextField &&
    newest !== undefined &&
    newest.action === entry.action &&
    newest.target_type === entry.target_type &&
    newest.target_id === entry.target_id &&
    entry.timestamp_ms - newest.timestamp_ms < AUDIT_COALESCE_MS &&
    entry.timestamp_ms >= newest.timestamp_ms;
  return [entry, ...(same ? log.slice(1) : log)].slice(0, AUDIT_RETENTION);
}

// What a change leaves for the next one to continue: its entry and field, when it was typing.
export const textEditOf = (change: Pick<RecordChange<unknown>, 'audit' | 'textField'>): TextFieldEdit | null =>
  change.audit?.length === 1 && change.textField ? { entryId: change.audit[0].id, field: change.textField } : null;

// The log with a change's entries in front; `previous` is what the change before it left.
export function auditLogWith(log: readonly AuditLogEntry[], change: Pick<RecordChange<unknown>, 'audit' | 'textField'>, previous: TextFieldEdit | null): AuditLogEntry[] {
  const field = textEditOf(change)?.field ?? null;
  return (change.audit ?? []).reduce<AuditLogEntry[]>((l, e) => appendAuditEntry(l, e, continuesTextEdit(previous, field, l[0])), [...log]);
}
