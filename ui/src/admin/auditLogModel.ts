// The activity log's filters, its shown rows and its CSV export.

import type { AuditLogEntry } from '../ipc/records.ts';

// "All" is a value no user, role or action can have, so a user literally named "ALL" can still
// be chosen on its own.
export const ALL = '\u0000all';
export const AUDIT_SHOWN_ROWS = 300;

export interface AuditFilters {
  user: string;
  role: string;
  action: string;
  search: string;
}

export const noAuditFilters: AuditFilters = { user: ALL, role: ALL, action: ALL, search: '' };

const distinctSorted = (values: Iterable<string>) =>
  [...new Set(values)].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));

export function filterChoices(log: readonly AuditLogEntry[]) {
  return {
    users: distinctSorted(log.map((e) => e.user_name)),
    roles: distinctSorted(log.map((e) => e.role_name)),
    actions: distinctSorted(log.map((e) => e.action)),
  };
}

export function filterAuditLog(log: readonly AuditLogEntry[], filters: AuditFilters): AuditLogEntry[] {
  const needle = filters.search.trim().toLowerCase();
  return log.filter(
    (e) =>
      (filters.user === ALL || e.user_name === filters.user) &&
      (filters.role === ALL || e.role_name === filters.role) &&
      (filters.action === ALL || e.action === filters.action) &&
      (needle === '' ||
        [e.summary, e.target_name ?? '', e.machine_label, e.user_name].some((field) => (field ?? '').toLowerCase().includes(needle))),
  );
}

export const targetText = (e: AuditLogEntry) => (e.target_name ? e.target_name : e.target_type);

// A field that a spreadsheet would read as a formula gets a leading apostrophe inside its quotes.
const FORMULA_START = /^[=+\-@\t\r]/;

export function csvField(value: string | null | undefined): string {
  const text = value ?? '';
  const safe = FORMULA_START.test(text) ? `'${text}` : text;
  return `"${safe.replace(/"/g, '""')}"`;
}

const AUDIT_CSV_HEADER = 'Time,User,Role,Station,Action,TargetType,TargetName,Summary';

export function auditCsv(entries: readonly AuditLogEntry[]): string {
  const lines = entries.map((e) =>
    [
      Number.isFinite(e.timestamp_ms) ? new Date(e.timestamp_ms).toISOString() : '',
      e.user_name,
      e.role_name,
      e.machine_label,
      e.action,
      e.target_type,
      e.target_name ?? '',
      e.summary,
    ]
      .map(csvField)
      .join(','),
  );
  return [AUDIT_CSV_HEADER, ...lines].join('\n');
}

export function auditCsvFileName(nowMs: number = Date.now()): string {
  return `korva-audit-${new Date(nowMs).toISOString().slice(0, 10)}.csv`;
}

// One formatter per language: building one costs far more than using it, and the log shows
// hundreds of rows on every key of its search.
const auditTimeFormats = new Map<string, Intl.DateTimeFormat | null>();

function auditTimeFormat(bcp47?: string | null): Intl.DateTimeFormat | null {
  const key = bcp47 || '';
  let format = auditTimeFormats.get(key);
  if (format === undefined) {
    try {
      format = new Intl.DateTimeFormat(bcp47 || undefined, { dateStyle: 'short', timeStyle: 'medium' });
    } catch {
      format = null;
    }
    auditTimeFormats.set(key, format);
  }
  return format;
}

export function formatAuditTime(timestampMs: number, bcp47?: string | null): string {
  try {
    const format = auditTimeFormat(bcp47);
    if (format) return format.format(new Date(timestampMs));
  } catch {
    // A time the formatter refuses falls through to the plain form.
  }
  return new Date(timestampMs).toISOString();
}
