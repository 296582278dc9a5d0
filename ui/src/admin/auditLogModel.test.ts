import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import type { AuditLogEntry } from '../ipc/records.ts';
import { ALL, auditCsv, auditCsvFileName, csvField, filterAuditLog, filterChoices, formatAuditTime, noAuditFilters, targetText } from './auditLogModel.ts';

const entry = (over: Partial<AuditLogEntry> = {}): AuditLogEntry => ({
  id: 'aud-1',
  timestamp_ms: Date.parse('2026-03-01T08:00:00.123Z'),
  user_id: 'u1',
  user_name: 'Ayla',
  role_name: 'Administrator',
  machine_label: 'Saw-PC',
  action: 'USER_LOGIN',
  target_type: 'USER',
  target_id: 'u1',
  target_name: 'Ayla',
  summary: 'Administrator',
  ...over,
});

const log = [
  entry(),
  entry({ id: 'aud-2', user_name: 'ALL', role_name: 'Cutter', action: 'JOB_STATUS_CHANGED', machine_label: 'Office-PC', target_name: 'Kitchen', summary: 'DRAFT → READY_FOR_CUT' }),
  entry({ id: 'aud-3', user_name: 'bora', action: 'EXPORT_KAVJOB', target_name: null, target_type: 'JOB', summary: 'kitchen.kavjob' }),
];

describe('filters', () => {
  it('offers distinct values in character-code order', () => {
    expect(filterChoices(log)).toEqual({
      users: ['ALL', 'Ayla', 'bora'],
      roles: ['Administrator', 'Cutter'],
      actions: ['EXPORT_KAVJOB', 'JOB_STATUS_CHANGED', 'USER_LOGIN'],
    });
  });

  it.each([
    ['nothing', {}, ['aud-1', 'aud-2', 'aud-3']],
    ['the user literally named ALL', { user: 'ALL' }, ['aud-2']],
    ['a role', { role: 'Administrator' }, ['aud-1', 'aud-3']],
    ['an action', { action: 'EXPORT_KAVJOB' }, ['aud-3']],
    ['a station in other letter case', { search: '  office-pc ' }, ['aud-2']],
    ['a target name', { search: 'AYLA' }, ['aud-1']],
    ['a summary', { search: 'kavjob' }, ['aud-3']],
    ['no match', { search: 'zzz' }, []],
  ])('filters by %s', (_, filters, ids) => {
    expect(filterAuditLog(log, { ...noAuditFilters, ...filters }).map((e) => e.id)).toEqual(ids);
  });

  it('keeps "All users" apart from every user name', () => {
    expect(log.some((e) => e.user_name === ALL)).toBe(false);
  });

  it('shows the target type when the entry has no target name', () => {
    expect(targetText(log[2])).toBe('JOB');
    expect(targetText(log[0])).toBe('Ayla');
  });
});

describe('CSV', () => {
  it.each([
    ['a quote and a comma', 'a "b", c', '"a ""b"", c"'],
    ['a line feed', 'one\ntwo', '"one\ntwo"'],
    ['a formula', '=SUM(A1)', `"'=SUM(A1)"`],
    ['a plus', '+90 555', `"'+90 555"`],
    ['a minus', '-1', `"'-1"`],
    ['an at sign', '@cmd', `"'@cmd"`],
    ['a tab', '\tx', `"'\tx"`],
    ['a carriage return', '\rx', `"'\rx"`],
    ['a formula sign inside', 'a=b', '"a=b"'],
    ['nothing', null, '""'],
  ])('quotes %s', (_, value, field) => {
    expect(csvField(value)).toBe(field);
  });

  it('writes the header and one line per entry, line feeds only, nothing after the last', () => {
    const csv = auditCsv([log[2], entry({ summary: 'a "b", c' })]);
    expect(csv).toBe(
      [
        'Time,User,Role,Station,Action,TargetType,TargetName,Summary',
        '"2026-03-01T08:00:00.123Z","bora","Administrator","Saw-PC","EXPORT_KAVJOB","JOB","","kitchen.kavjob"',
        '"2026-03-01T08:00:00.123Z","Ayla","Administrator","Saw-PC","USER_LOGIN","USER","Ayla","a ""b"", c"',
      ].join('\n'),
    );
  });

  it('reads back with Python csv, a line feed inside a field included', { timeout: 30_000 }, () => {
    const csv = auditCsv([entry({ summary: 'one\ntwo' }), entry({ summary: '=1+1' })]);
    const rows = JSON.parse(
      execFileSync('python3', ['-c', 'import csv,io,json,sys; print(json.dumps(list(csv.reader(io.StringIO(sys.stdin.read(), newline="")))))'], {
        input: csv,
      }).toString(),
    );
    expect(rows).toHaveLength(3);
    expect(rows[1][7]).toBe('one\ntwo');
    expect(rows[2][7]).toBe("'=1+1");
  });

  it('names the file after the UTC date', () => {
    expect(auditCsvFileName(Date.parse('2026-12-31T23:59:59Z'))).toBe('korva-audit-2026-12-31.csv');
  });
});

describe('formatAuditTime', () => {
  const at = Date.parse('2026-03-01T08:00:05.000Z');
  const fresh = (tag: string | undefined) => new Intl.DateTimeFormat(tag, { dateStyle: 'short', timeStyle: 'medium' }).format(new Date(at));

  it('writes each language in its own form, also when languages take turns', () => {
    const tags = ['en-US', 'de-DE', 'ar', 'tr-TR', 'en-US', 'ar'];
    expect(tags.map((tag) => formatAuditTime(at, tag))).toEqual(tags.map(fresh));
    expect(formatAuditTime(at, 'de-DE')).not.toBe(formatAuditTime(at, 'en-US'));
  });

  it('no language is the platform default; a tag the platform refuses gives the plain form', () => {
    expect(formatAuditTime(at, null)).toBe(fresh(undefined));
    expect(formatAuditTime(at, '')).toBe(fresh(undefined));
    expect(formatAuditTime(at, 'not a tag!')).toBe('2026-03-01T08:00:05.000Z');
  });
});
