import { describe, expect, it } from 'vitest';
import type { KeptAside, KeptAsideApplied, StorageStatus } from '../ipc/contract';
import { englishText } from '../i18n/translate.ts';
import { appliedLines, holdsText, restoredNotice, setAsideCommitsLine } from './keptAside.ts';

const entry = (over: Partial<KeptAside>): KeptAside => ({
  kind: 'newer_copy',
  reason: '',
  path: '/share/workshop.kavdb.kept-7-100',
  station: 'Saw-A',
  made_at_ms: 100,
  revision: 7,
  found_revision: 5,
  commits: 0,
  customers: 0,
  jobs: 0,
  stock_changes: 0,
  job_names: [],
  own_changes_applied: false,
  ...over,
});

const status = (kept: KeptAside[]): StorageStatus => ({ machine_label: 'Saw-A', kept_aside: kept });
const texts = (lines: { key: string; params: Record<string, string | number> }[]) => lines.map((line) => englishText(line.key, line.params));

describe('the restored-share notice', () => {
  const cases: { name: string; kept: KeptAside[]; expected: string[] }[] = [
    { name: 'nothing kept', kept: [], expected: [] },
    {
      name: 'found at a save, with records offered back',
      kept: [entry({ own_changes_applied: true, customers: 2, jobs: 1, stock_changes: 3 })],
      expected: [
        "The shared vault was restored from an older copy (revision 5; this station had seen revision 7). This station's unsaved changes were applied to it; changes this station saved after revision 5 are in the copy kept as workshop.kavdb.kept-7-100.",
        'The kept copy holds 2 customers, 1 jobs and 3 stock changes that the restored file lacks.',
      ],
    },
    { name: 'brought back already', kept: [entry({ customers: 2, applied_at_ms: 500 })], expected: [] },
    {
      name: 'the newest of two, found at a poll',
      kept: [entry({ revision: 4, found_revision: 2 }), entry({ path: '/share/workshop.kavdb.kept-9-200', revision: 9, made_at_ms: 200 })],
      expected: [
        'The shared vault was restored from an older copy (revision 5; this station had seen revision 9). Changes this station saved after revision 5 are in the copy kept as workshop.kavdb.kept-9-200.',
      ],
    },
  ];
  for (const c of cases) {
    it(c.name, () => expect(texts(restoredNotice(status(c.kept)))).toEqual(c.expected));
  }
});

describe('the set-aside commits line', () => {
  const commit = (over: Partial<KeptAside>) => entry({ kind: 'commit', reason: 'uncheckable', commits: 1, ...over });
  const date = (ms: number) => `t${ms}`;
  it('tells one commit with its date and what it holds', () => {
    const line = setAsideCommitsLine(status([commit({ jobs: 1, stock_changes: 1, job_names: ['Cutter job 2'] })]), date, englishText);
    expect(line && englishText(line.key, line.params)).toBe(
      '1 commit could not be checked by the host and was set aside (t100): 1 jobs, 1 stock changes · Cutter job 2',
    );
  });
  it('counts the commits of every file', () => {
    const line = setAsideCommitsLine(status([commit({}), commit({ commits: 2, made_at_ms: 300 })]), date, englishText);
    expect(line && englishText(line.key, line.params)).toBe('3 commits could not be checked by the host and were set aside (latest t300): 0 jobs, 0 stock changes');
  });
  it('is silent without commits', () => expect(setAsideCommitsLine(status([entry({})]), date, englishText)).toBeNull());
  it('leaves out commits brought back', () => {
    const line = setAsideCommitsLine(status([commit({ applied_at_ms: 400 }), commit({ made_at_ms: 300 })]), date, englishText);
    expect(line && englishText(line.key, line.params)).toBe('1 commit could not be checked by the host and was set aside (t300): 0 jobs, 0 stock changes');
    expect(setAsideCommitsLine(status([commit({ applied_at_ms: 400 })]), date, englishText)).toBeNull();
  });
});

describe('what one entry holds', () => {
  const cases: { name: string; kept: KeptAside; expected: string }[] = [
    { name: 'a copy of the newer history, by record', kept: entry({ customers: 1, jobs: 2, stock_changes: 3 }), expected: '1 customers, 2 jobs, 3 stock changes' },
    { name: 'a commit, with its job', kept: entry({ kind: 'commit', jobs: 1, stock_changes: 1, job_names: ['Door'] }), expected: '1 jobs, 1 stock changes · Door' },
  ];
  for (const c of cases) it(c.name, () => expect(holdsText(c.kept, englishText)).toBe(c.expected));
});

describe("an apply's answer", () => {
  const answer = (over: Partial<KeptAsideApplied>): KeptAsideApplied => ({
    customers: 0,
    jobs: 0,
    stock_changes: 0,
    other_records: 0,
    from_common_copy: true,
    stock_not_applied: 0,
    conflicts: [],
    status: {},
    ...over,
  });
  const conflict = (id: string, field = '') => ({ table: 'customers_table', id, field, outcome: 'kept_held' });
  const cases: { name: string; answer: KeptAsideApplied; expected: string[] }[] = [
    { name: 'nothing the vault lacked', answer: answer({}), expected: ['The vault already holds everything in it; nothing was changed.'] },
    {
      name: 'records and stock brought back',
      answer: answer({ customers: 2, jobs: 1, stock_changes: 3, other_records: 1 }),
      expected: ['Brought back: 2 customers, 1 jobs, 3 stock changes and 1 other records.'],
    },
    {
      name: 'what no longer fitted, five named',
      answer: answer({ customers: 1, conflicts: [conflict('c1', 'phone'), conflict('c2'), conflict('c3'), conflict('c4'), conflict('c5'), conflict('c6')] }),
      expected: [
        'Brought back: 1 customers, 0 jobs, 0 stock changes and 0 other records.',
        '6 changes no longer fit and were left as the vault holds them: c1 (phone), c2, c3, c4, c5, …',
      ],
    },
    {
      name: 'stock left without the shared copy',
      answer: answer({ customers: 1, from_common_copy: false, stock_not_applied: 2 }),
      expected: [
        'Brought back: 1 customers, 0 jobs, 0 stock changes and 0 other records.',
        '2 stock changes were not applied: no copy of the last file both histories share was found. Check the stock by hand.',
      ],
    },
  ];
  for (const c of cases) {
    it(c.name, () => expect(texts(appliedLines(c.answer))).toEqual(c.expected));
  }
});
