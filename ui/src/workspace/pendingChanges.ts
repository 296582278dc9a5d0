// What this page's person changed since the document the page last took (its base), gathered at
// each edit and sent with the next save: per row the row as the base had it and as it is now, so
// that however many edits a row saw, the save carries one change of it. No React here.

import type { Changeset, FieldChange, RowChange } from '../ipc/contract.ts';
import { makeId } from '../ipc/ids.ts';

type ChangeTable = RowChange['table'];
export type ChangeBase = Changeset['base'];
export type { ChangeTable, RowChange };

const CHANGE_TABLES: readonly ChangeTable[] = [
  'materials_table',
  'plates_table',
  'offcuts_table',
  'jobs_table',
  'draft_areas_table',
  'customers_table',
  'roles_table',
  'users_table',
  'audit_log_table',
  'stock_ledger_table',
];

// The meta fields a page may change; every other one is the holder's.
const CHANGE_META_FIELDS = ['active_material_id', 'auth_enabled'] as const;
type MetaField = (typeof CHANGE_META_FIELDS)[number];

type Row = Record<string, unknown>;

// The logs only grow: a row of theirs is sent when added and never changed or removed.
const isLog = (table: ChangeTable) => table === 'audit_log_table' || table === 'stock_ledger_table';

// The key of a row within its table: the ledger's transaction id, every other table's id.
const rowKey = (table: ChangeTable, row: Row): string => String((table === 'stock_ledger_table' ? row.tx_id : row.id) ?? '');

// Values as JSON compares them: numbers by value, objects by their keys whatever their order, a
// missing value as null.
function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a === undefined || a === null) return b === undefined || b === null;
  if (typeof a !== 'object' || typeof b !== 'object' || b === null) return false;
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    return a.every((v, i) => sameValue(v, b[i]));
  }
  const x = a as Row;
  const y = b as Row;
  const keys = new Set([...Object.keys(x), ...Object.keys(y)]);
  for (const key of keys) if (!sameValue(x[key], y[key])) return false;
  return true;
}

// The fields that differ between two versions of a row: the old value the first, the new the second.
function changedFields(before: Row, after: Row): FieldChange[] {
  const out: FieldChange[] = [];
  for (const field of new Set([...Object.keys(before), ...Object.keys(after)])) {
    if (!sameValue(before[field], after[field])) out.push({ field, old: before[field] ?? null, new: after[field] ?? null });
  }
  return out;
}

interface Entry {
  table: ChangeTable;
  id: string;
  // The row as the base holds it (null: the page added it), and as the page holds it now (null:
  // removed).
  base: Row | null;
  now: Row | null;
  stamp: number;
  // Restored from a local copy: `base` and `now` hold only the changed fields until the next edit
  // of the row brings the rest.
  partial?: boolean;
}

interface MetaEntry {
  base: unknown;
  now: unknown;
  stamp: number;
}

// What a save sent, to be let go of once that save is answered.
interface SentChanges {
  rows: Map<string, Row | null>;
  meta: Map<string, unknown>;
  delta: unknown;
  // Rows whose sent value holds only the fields sent (a save resumed from a local copy).
  fieldsOnly?: Set<string>;
}

// The form the local copy keeps beside the document: the changes as a save would send them.
interface StoredChanges {
  base: ChangeBase;
  rows: RowChange[];
  meta?: FieldChange[];
  delta?: unknown;
  // The save sent and not yet answered, as it went, with the stock transaction it carried: a
  // page opened again sends it under the same id, so the holder that wrote it does not write it
  // twice.
  sending?: { changes: Changeset; delta?: unknown };
}

const entryKey = (table: string, id: string) => `${table}\u001f${id}`;

// A change as an entry: its row as the base had it and as the change left it; a change of
// fields knows only those fields.
function entryOf(change: RowChange): Entry {
  const { table, id, stamp } = change;
  if (change.put) return { table, id, base: null, now: change.put, stamp };
  if (change.removed) return { table, id, base: change.old_row ?? { id }, now: null, stamp };
  const fields = change.fields ?? [];
  const base = Object.fromEntries(fields.map((f) => [f.field, f.old]));
  const now = Object.fromEntries(fields.map((f) => [f.field, f.new]));
  return { table, id, base, now, stamp, partial: true };
}

function rowChangeOf(entry: Entry): RowChange | null {
  const { table, id, base, now, stamp } = entry;
  if (base === null && now === null) return null;
  if (base === null) return { table, id, put: now!, removed: false, stamp };
  if (isLog(table)) return null;
  if (now === null) return { table, id, removed: true, old_row: base, stamp };
  const fields = changedFields(base, now);
  return fields.length === 0 ? null : { table, id, fields, removed: false, stamp };
}

// The rows of one table, as a record change left them: by key, in their order.
function byKey(table: ChangeTable, rows: readonly Row[]): Map<string, Row> {
  const out = new Map<string, Row>();
  for (const row of rows) out.set(rowKey(table, row), row);
  return out;
}

export class PendingChanges {
  private entries = new Map<string, Entry>();
  private metaEntries = new Map<MetaField, MetaEntry>();
  // The save's stock transaction, kept until a save that carried it is answered: a save sent
  // again carries the same transaction id, which the holder does not apply twice.
  private pendingDelta: unknown = null;
  // The save sent and not yet answered as written: its answer may have been lost after the holder
  // wrote it, so it is sent again as it was, under its id, which the holder does not apply twice.
  // Edits made meanwhile wait for the save after it.
  private sending: { changes: Changeset; sent: SentChanges } | null = null;
  base: ChangeBase | null = null;

  get empty(): boolean {
    return this.rows().length === 0 && this.metaChanges().length === 0;
  }

  get delta(): unknown {
    return this.pendingDelta;
  }

  set delta(delta: unknown) {
    this.pendingDelta = delta;
  }

  // One row changed by an edit: `before` as the page held it until now (null: added), `after`
  // as it holds it now (null: removed).
  record(table: ChangeTable, before: Row | null, after: Row | null, stamp: number): void {
    const id = rowKey(table, (after ?? before)!);
    const key = entryKey(table, id);
    const entry = this.entries.get(key);
    if (entry) {
      if (entry.partial && before && entry.base) entry.base = { ...before, ...entry.base };
      entry.partial = false;
      entry.now = after;
      entry.stamp = Math.max(entry.stamp, stamp);
      if (rowChangeOf(entry) === null) this.entries.delete(key);
      return;
    }
    const fresh: Entry = { table, id, base: before, now: after, stamp };
    if (rowChangeOf(fresh) !== null) this.entries.set(key, fresh);
  }

  // A table replaced by an edit: each row that is not the very row it was is recorded.
  recordTable(table: ChangeTable, before: readonly Row[], after: readonly Row[], stamp: number): void {
    if (before === after) return;
    const old = byKey(table, before);
    const seen = new Set<string>();
    for (const row of after) {
      const key = rowKey(table, row);
      seen.add(key);
      const was = old.get(key) ?? null;
      if (was === row) continue;
      this.record(table, was, row, stamp);
    }
    for (const [key, row] of old) if (!seen.has(key)) this.record(table, row, null, stamp);
  }

  recordMeta(field: MetaField, before: unknown, after: unknown, stamp: number): void {
    const entry = this.metaEntries.get(field);
    if (entry) {
      entry.now = after;
      entry.stamp = Math.max(entry.stamp, stamp);
      if (sameValue(entry.base, entry.now)) this.metaEntries.delete(field);
    } else if (!sameValue(before, after)) {
      this.metaEntries.set(field, { base: before, now: after, stamp });
    }
  }

  rows(): RowChange[] {
    const out: RowChange[] = [];
    for (const entry of this.entries.values()) {
      const change = rowChangeOf(entry);
      if (change) out.push(change);
    }
    return out;
  }

  private metaChanges(): FieldChange[] {
    return [...this.metaEntries].map(([field, e]) => ({ field, old: e.base ?? null, new: e.now ?? null }));
  }

  // What a save sends now, to be let go of once it is written.
  snapshot(): SentChanges {
    return {
      rows: new Map([...this.entries].map(([key, e]) => [key, e.now])),
      meta: new Map([...this.metaEntries].map(([field, e]) => [field, e.now])),
      delta: this.pendingDelta,
    };
  }

  // The changes a save sends now, and what to let go of once it is answered; null without a base.
  changeset(stamp: number, nowMs: number = Date.now()): { changes: Changeset; sent: SentChanges } | null {
    if (!this.base) return null;
    if (this.sending) return this.sending;
    const changes: Changeset = { base: { ...this.base }, stamp, rows: this.rows() };
    const meta = this.metaChanges();
    if (meta.length > 0) changes.meta = meta;
    const made = { changes, sent: this.snapshot() };
    // A save with nothing in it is not sent.
    if (changes.rows.length > 0 || meta.length > 0 || made.sent.delta !== null) {
      changes.save_id = makeId('save-', 8, nowMs);
      this.sending = made;
    }
    return made;
  }

  // A save that carried `sent` was answered with nothing of it written (refused): the next save is
  // made anew from the edits as they are then.
  release(sent: SentChanges): void {
    if (this.sending?.sent === sent) this.sending = null;
  }

  // A save that carried `sent` was written: what it sent is the holder's now. Edits made since
  // stay, measured from what was sent; the base becomes the answered document where the page
  // holds that document.
  acknowledge(sent: SentChanges, base: ChangeBase | null): void {
    this.release(sent);
    for (const [key, now] of sent.rows) {
      const entry = this.entries.get(key);
      if (!entry) continue;
      if (entry.now === now) this.entries.delete(key);
      else {
        // Where only fields are known, those sent move the base and the others keep theirs.
        const fieldsOnly = entry.partial || sent.fieldsOnly?.has(key);
        entry.base = fieldsOnly && entry.base && now ? { ...entry.base, ...now } : now;
        if (rowChangeOf(entry) === null) this.entries.delete(key);
      }
    }
    for (const [field, now] of sent.meta) {
      const entry = this.metaEntries.get(field as MetaField);
      if (!entry) continue;
      if (entry.now === now) this.metaEntries.delete(field as MetaField);
      else {
        entry.base = now;
        if (sameValue(entry.base, entry.now)) this.metaEntries.delete(field as MetaField);
      }
    }
    if (this.pendingDelta === sent.delta) this.pendingDelta = null;
    if (base) this.base = base;
  }

  // The page took a document of the back end in place of its records: nothing of its own is left
  // to send, and that document is the base.
  reset(base: ChangeBase | null): void {
    this.sending = null;
    this.entries.clear();
    this.metaEntries.clear();
    this.pendingDelta = null;
    this.base = base;
  }

  stored(): StoredChanges | null {
    if (!this.base || (this.empty && this.pendingDelta === null)) return null;
    const out: StoredChanges = { base: { ...this.base }, rows: this.rows() };
    const meta = this.metaChanges();
    if (meta.length > 0) out.meta = meta;
    if (this.pendingDelta !== null) out.delta = this.pendingDelta;
    if (this.sending?.changes.save_id) {
      out.sending = { changes: this.sending.changes };
      if (this.sending.sent.delta !== null) out.sending.delta = this.sending.sent.delta;
    }
    return out;
  }

  // The changes a local copy kept, as pending again: their rows as the base had them and as the
  // copy holds them.
  restore(stored: StoredChanges): void {
    this.reset({ ...stored.base });
    for (const change of stored.rows) {
      if (change.put || change.removed || change.fields?.length) this.entries.set(entryKey(change.table, change.id), entryOf(change));
    }
    for (const f of stored.meta ?? []) {
      if ((CHANGE_META_FIELDS as readonly string[]).includes(f.field)) this.metaEntries.set(f.field as MetaField, { base: f.old, now: f.new, stamp: 0 });
    }
    this.pendingDelta = stored.delta ?? null;
    if (stored.sending) this.resumeSending(stored.sending);
  }

  // The save a local copy kept as sent and unanswered, frozen again: what it sent is measured
  // from what its rows and fields held before it, so an answer lets go of just that.
  private resumeSending({ changes, delta }: NonNullable<StoredChanges['sending']>): void {
    const rows = new Map<string, Row | null>();
    const fieldsOnly = new Set<string>();
    for (const change of changes.rows) {
      const key = entryKey(change.table, change.id);
      const sent = entryOf(change);
      if (sent.partial) fieldsOnly.add(key);
      // A row edited back to its base since is in no stored change, yet what was sent must still be
      // undone; that edit came after the save, so it is stamped just after it.
      if (!this.entries.has(key)) this.entries.set(key, { ...sent, now: sent.base && { ...sent.base }, stamp: changes.stamp + 1 });
      rows.set(key, sent.now);
    }
    const meta = new Map<string, unknown>();
    for (const f of changes.meta ?? []) {
      if (!(CHANGE_META_FIELDS as readonly string[]).includes(f.field)) continue;
      if (!this.metaEntries.has(f.field as MetaField)) this.metaEntries.set(f.field as MetaField, { base: f.old, now: f.old, stamp: 0 });
      meta.set(f.field, f.new);
    }
    const sentDelta = delta === undefined ? null : JSON.stringify(delta) === JSON.stringify(this.pendingDelta) ? this.pendingDelta : delta;
    this.sending = { changes, sent: { rows, meta, delta: sentDelta, fieldsOnly } };
  }
}

const isObject = (v: unknown): v is Row => typeof v === 'object' && v !== null && !Array.isArray(v);

function readBase(value: unknown): ChangeBase | null {
  if (!isObject(value) || typeof value.db_id !== 'string' || typeof value.revision !== 'number') return null;
  const base: ChangeBase = { db_id: value.db_id, revision: value.revision };
  if (typeof value.write_id === 'string') base.write_id = value.write_id;
  return base;
}

function readRows(value: unknown): RowChange[] | null {
  if (!Array.isArray(value)) return null;
  const tables = new Set<string>(CHANGE_TABLES);
  const rows: RowChange[] = [];
  for (const row of value) {
    if (!isObject(row) || typeof row.table !== 'string' || !tables.has(row.table) || typeof row.id !== 'string') return null;
    const fields = Array.isArray(row.fields) ? row.fields.filter((f): f is FieldChange => isObject(f) && typeof f.field === 'string') : undefined;
    const change: RowChange = { table: row.table as ChangeTable, id: row.id, removed: row.removed === true, stamp: typeof row.stamp === 'number' ? row.stamp : 0 };
    if (isObject(row.put)) change.put = row.put;
    if (fields?.length) change.fields = fields;
    if (isObject(row.old_row)) change.old_row = row.old_row;
    rows.push(change);
  }
  return rows;
}

const readMeta = (value: unknown): FieldChange[] =>
  Array.isArray(value) ? value.filter((f): f is FieldChange => isObject(f) && typeof f.field === 'string') : [];

// The unanswered save a local copy kept, as it went; null where it is not one (its edits are in
// the stored rows all the same).
function readSending(value: unknown): StoredChanges['sending'] | null {
  if (!isObject(value) || !isObject(value.changes)) return null;
  const c = value.changes;
  const base = readBase(c.base);
  const rows = readRows(c.rows);
  if (!base || !rows || typeof c.save_id !== 'string' || c.save_id === '' || typeof c.stamp !== 'number') return null;
  const changes: Changeset = { base, stamp: c.stamp, rows, save_id: c.save_id };
  const meta = readMeta(c.meta);
  if (meta.length > 0) changes.meta = meta;
  const sending: NonNullable<StoredChanges['sending']> = { changes };
  if (isObject(value.delta)) sending.delta = value.delta;
  return sending;
}

// A stored form read back from the local copy; null for anything that is not one.
export function readStoredChanges(value: unknown): StoredChanges | null {
  if (!isObject(value)) return null;
  const base = readBase(value.base);
  const rows = readRows(value.rows);
  if (!base || !rows) return null;
  const out: StoredChanges = { base, rows };
  const meta = readMeta(value.meta);
  if (meta.length > 0) out.meta = meta;
  if (isObject(value.delta)) out.delta = value.delta;
  const sending = readSending(value.sending);
  if (sending) out.sending = sending;
  return out;
}

// The order of edits: each change is stamped with the station's clock, or just above the highest
// stamp seen in the workspace where the clock lags behind it.
export class EditClock {
  private highest = 0;

  // A document of the workspace was seen: its time and its fields' stamps.
  saw(document: { meta?: { updated_at_ms?: unknown }; edit_stamps?: unknown }): void {
    const time = document.meta?.updated_at_ms;
    if (typeof time === 'number' && Number.isFinite(time)) this.highest = Math.max(this.highest, time);
    if (Array.isArray(document.edit_stamps)) {
      for (const e of document.edit_stamps) {
        const stamp = (e as { stamp?: unknown } | null)?.stamp;
        if (typeof stamp === 'number' && Number.isFinite(stamp)) this.highest = Math.max(this.highest, stamp);
      }
    }
  }

  sawStamp(stamp: number): void {
    if (Number.isFinite(stamp)) this.highest = Math.max(this.highest, stamp);
  }

  next(nowMs: number): number {
    const stamp = Math.max(Math.floor(nowMs), this.highest + 1);
    this.highest = stamp;
    return stamp;
  }
}
