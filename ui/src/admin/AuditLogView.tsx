import { useMemo, useState } from 'react';
import { downloadTextFile } from '../ipc/ipcClient';
import { useI18n } from '../i18n/i18nContext.ts';
import type { AuditLogEntry } from '../ipc/records';
import {
  ALL,
  AUDIT_SHOWN_ROWS,
  auditCsv,
  auditCsvFileName,
  filterAuditLog,
  filterChoices,
  formatAuditTime,
  noAuditFilters,
  targetText,
  type AuditFilters,
} from './auditLogModel';
import { useMeasuredRows } from './measuredRows';

// A row of one line: text-xs with its padding and border.
const ROW_ESTIMATE_PX = 25;
const COLUMN_WIDTHS = ['9rem', '12%', '12%', '8%', '10.5rem', '9%', null];
const COLUMNS = ['rbac.auditColTime', 'rbac.auditColUser', 'rbac.auditColRole', 'rbac.auditColStation', 'rbac.auditColAction', 'rbac.auditColTarget', 'rbac.auditColSummary'];

const SELECT = 'h-8 min-w-0 rounded-md border border-strong bg-canvas px-2 text-sm text-ink';

export function AuditLogView({ auditLog }: { auditLog: AuditLogEntry[] }) {
  const { t, activePack } = useI18n();
  const [filters, setFilters] = useState<AuditFilters>(noAuditFilters);
  const choices = useMemo(() => filterChoices(auditLog), [auditLog]);
  const passing = useMemo(() => filterAuditLog(auditLog, filters), [auditLog, filters]);
  const shown = useMemo(() => passing.slice(0, AUDIT_SHOWN_ROWS), [passing]);
  const keys = useMemo(() => shown.map((e) => e.id), [shown]);
  // The rows shown are drawn only near the view; the table still tells assistive technology
  // their number and each drawn row its place.
  const rows = useMeasuredRows(keys, ROW_ESTIMATE_PX);
  const set = (patch: Partial<AuditFilters>) => setFilters({ ...filters, ...patch });

  const choice = (value: string, onChange: (v: string) => void, allKey: string, values: string[], testId: string) => (
    <select value={value} onChange={(event) => onChange(event.target.value)} className={SELECT} aria-label={t(allKey)} data-testid={testId}>
      <option value={ALL}>{t(allKey)}</option>
      {values.map((v) => (
        <option key={v} value={v}>
          {v}
        </option>
      ))}
    </select>
  );

  return (
    <section className="flex flex-col gap-3" data-tour="audit-log-module" data-testid="audit-log">
      <header className="flex flex-wrap items-end gap-3">
        <div className="min-w-0 flex-1">
          <h2 className="text-base font-bold text-ink">{t('rbac.auditTitle')}</h2>
          <p className="text-sm text-ink-secondary" data-testid="audit-count" dir="ltr">
            {passing.length} / {auditLog.length}
          </p>
        </div>
        <button
          type="button"
          data-testid="audit-export"
          disabled={passing.length === 0}
          onClick={() => downloadTextFile(auditCsvFileName(), auditCsv(passing), 'text/csv;charset=utf-8')}
          className="h-8 rounded-md bg-gold px-3 text-sm font-semibold text-gold-on hover:bg-gold-hover disabled:opacity-50"
        >
          ⬇ {t('rbac.auditExportCsv')}
        </button>
      </header>
      <div className="flex flex-wrap gap-2">
        {choice(filters.user, (user) => set({ user }), 'rbac.auditFilterUser', choices.users, 'audit-user')}
        {choice(filters.role, (role) => set({ role }), 'rbac.auditFilterRole', choices.roles, 'audit-role')}
        {choice(filters.action, (action) => set({ action }), 'rbac.auditFilterAction', choices.actions, 'audit-action')}
        <input
          type="search"
          value={filters.search}
          placeholder={t('rbac.auditSearchPh')}
          onChange={(event) => set({ search: event.target.value })}
          className={`${SELECT} min-w-48 flex-1`}
          data-testid="audit-search"
        />
      </div>
      {passing.length === 0 ? (
        <p className="rounded-md border border-dashed border-strong p-4 text-center text-sm text-ink-muted">{t('rbac.auditEmpty')}</p>
      ) : (
        <div
          ref={rows.ref}
          onScroll={rows.onScroll}
          tabIndex={0}
          role="region"
          aria-label={t('rbac.auditTitle')}
          className="max-h-[70vh] overflow-auto rounded-md border border-subtle"
          data-testid="audit-rows"
        >
          <table className="w-full table-fixed text-start text-xs" data-testid="audit-table" aria-rowcount={shown.length + 1}>
            {/* Fixed columns: drawing other rows while scrolling never moves them. */}
            <colgroup>
              {COLUMN_WIDTHS.map((width, i) => (
                <col key={COLUMNS[i]} style={width ? { width } : undefined} />
              ))}
            </colgroup>
            <thead className="sticky top-0 z-10 bg-elevated text-ink-secondary">
              <tr aria-rowindex={1}>
                {COLUMNS.map((key) => (
                  <th key={key} className="px-2 py-1.5 text-start font-semibold">
                    {t(key)}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.before > 0 && <tr aria-hidden="true" style={{ height: rows.before }} />}
              {shown.slice(rows.first, rows.last).map((e, i) => (
                <tr key={e.id} ref={rows.rowRef(e.id)} aria-rowindex={rows.first + i + 2} className="border-t border-subtle align-top text-ink break-words" data-testid="audit-row">
                  <td className="whitespace-nowrap px-2 py-1">{formatAuditTime(e.timestamp_ms, activePack.bcp47)}</td>
                  <td className="px-2 py-1">{e.user_name}</td>
                  <td className="px-2 py-1">{e.role_name}</td>
                  <td className="px-2 py-1">{e.machine_label}</td>
                  <td className="px-2 py-1">
                    <code className="font-mono text-2xs">{e.action}</code>
                  </td>
                  <td className="px-2 py-1">{targetText(e)}</td>
                  <td className="whitespace-pre-wrap px-2 py-1">{e.summary}</td>
                </tr>
              ))}
              {rows.after > 0 && <tr aria-hidden="true" style={{ height: rows.after }} />}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
