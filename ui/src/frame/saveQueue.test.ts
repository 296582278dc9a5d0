import { describe, expect, it } from 'vitest';
import type { VaultLoadResult } from '../ipc/contract';
import { answerFacts, answerUse, createSaveQueue, recordNameIn, saveAnswerOf, saveLine, type AnswerFacts } from './saveQueue';

describe('what a save answer does to the page', () => {
  const facts = (f: Partial<AnswerFacts>): AnswerFacts => ({
    sentRevision: 8,
    sentUpdatedAtMs: 1000,
    answerRevision: 8,
    answerUpdatedAtMs: 1000,
    mode: 'CUSTOM_FILE_PATH',
    unreachable: false,
    laterEditsWaiting: false,
    ...f,
  });
  const cases = [
    ['written as sent', {}, 'keep'],
    ['written as sent, with edits waiting', { laterEditsWaiting: true }, 'keep'],
    ['merged with other stations, nothing waiting', { answerRevision: 11, answerUpdatedAtMs: 2000 }, 'take'],
    ['merged, with edits waiting: the next save must merge again', { answerRevision: 11, answerUpdatedAtMs: 2000, laterEditsWaiting: true }, 'hold'],
    ['merged onto the sent revision: only the time tells', { answerUpdatedAtMs: 2000 }, 'take'],
    ['merged onto the sent revision, edits waiting', { answerUpdatedAtMs: 2000, laterEditsWaiting: true }, 'hold'],
    ['merged to a lower revision than sent', { answerRevision: 5, answerUpdatedAtMs: 2000 }, 'take'],
    ['a LAN host commits on the sent base and stamps its time', { mode: 'LAN_HOST', answerUpdatedAtMs: 2000, laterEditsWaiting: true }, 'keep'],
    ['a LAN host merged onto a newer revision', { mode: 'LAN_CLIENT', answerRevision: 12, answerUpdatedAtMs: 2000 }, 'take'],
    ['queued on this station while the host is away', { mode: 'LAN_CLIENT', unreachable: true }, 'keep'],
    ['merged, but the store is out of reach', { mode: 'LAN_CLIENT', answerRevision: 11, unreachable: true }, 'hold'],
    ['no document in the answer', { answerRevision: null, answerUpdatedAtMs: null }, 'hold'],
  ] as const;
  it.each(cases)('%s', (_name, f, expected) => {
    expect(answerUse(facts(f))).toBe(expected);
  });

  // The save's worker gives the page the answer's small fields, and its document only for a take.
  it.each(cases)('%s: the same from the answer as the save worker gives it back', (_name, f, expected) => {
    const all = facts(f);
    const document = all.answerRevision === null ? null : { meta: { revision: all.answerRevision, updated_at_ms: all.answerUpdatedAtMs }, jobs_table: [] };
    const answer = { document, status: { mode: all.mode, reachable: !all.unreachable }, migrated_offline_count: 2 } as unknown as VaultLoadResult;
    const sent = { revision: all.sentRevision, updated_at_ms: all.sentUpdatedAtMs };
    const given = saveAnswerOf(answer, sent);
    expect(answerUse(answerFacts(given, sent, all.laterEditsWaiting))).toBe(expected);
    expect(given.migrated_offline_count).toBe(2);
    if (expected === 'take') expect(given.document).toBe(document);
    if (expected === 'keep') expect(given.document).toBeNull();
  });
});

describe('the answer of a save that carried its changes', () => {
  const status = { mode: 'CUSTOM_FILE_PATH', reachable: true };
  const merged = { meta: { revision: 12, updated_at_ms: 5 }, jobs_table: [] };
  const refused = { kind: 'stock', table: 'offcuts_table', id: 'O-17', name: 'O-17', held: 0, asked: 1, message: 'Offcut O-17 …' };
  const cases = [
    ['written: no document comes back', { revision: 9, updated_at_ms: 4, write_id: 'w9', merged: false }, false, 'keep'],
    ['merged: the merged document is taken', { document: merged, revision: 12, updated_at_ms: 5, merged: true }, false, 'take'],
    ['merged while edits wait: held for the next save', { document: merged, revision: 12, updated_at_ms: 5, merged: true }, true, 'hold'],
    ['refused: nothing written, nothing taken', { document: merged, revision: 8, merged: false, refused }, false, 'refused'],
  ] as const;
  it.each(cases)('%s', (_name, fields, waiting, expected) => {
    const answer = saveAnswerOf({ status, ...fields } as never, {}, true);
    expect(answerUse(answerFacts(answer, {}, waiting))).toBe(expected);
    expect(answer.saved?.revision).toBe(fields.revision);
    if (expected === 'refused') expect(answer.document).toBeNull();
    if ('write_id' in fields) expect(answer.writeId).toBe('w9');
  });
});

describe('the line a save answer gives the person', () => {
  const tables = {
    stockTree: [{ id: 'm1', name: 'Birch 18', plates: [{ id: 'p1', label: '2440×1220' }], offcuts: [{ id: 'o1', width: 600, height: 400 }] }],
    savedRuns: [{ id: 'j1', name: 'Kitchen' }],
    customers: [{ id: 'c1', name: 'Acme' }],
    roles: [],
    users: [{ id: 'u1', name: 'Wes Worker' }],
  };
  const conflict = (table: string, id: string, outcome: string, field = 'name') => ({ table, id, field, outcome });
  it.each([
    ['written as sent: none', { merged: false }, null],
    ['merged: that others’ changes are in', { merged: true }, { key: 'vaultSave.mergedOthers' }],
    ['another station’s later edit kept, named', { merged: true, conflicts: [conflict('users_table', 'u1', 'kept_held')] }, { key: 'vaultSave.keptOtherEdit', params: { name: 'Wes Worker' } }],
    [
      'several fields of one record are one record',
      { merged: true, conflicts: [conflict('customers_table', 'c1', 'kept_held', 'phone'), conflict('customers_table', 'c1', 'kept_held', 'email')] },
      { key: 'vaultSave.keptOtherEdit', params: { name: 'Acme' } },
    ],
    [
      'several records: the first and how many more',
      { merged: true, conflicts: [conflict('plates_table', 'p1', 'kept_held'), conflict('offcuts_table', 'o1', 'kept_held'), conflict('jobs_table', 'j1', 'kept_held')] },
      { key: 'vaultSave.keptOtherEditMore', params: { name: '2440×1220', count: 2 } },
    ],
    ['removed at another station', { merged: true, conflicts: [conflict('materials_table', 'm1', 'removed_held', '')] }, { key: 'vaultSave.removedElsewhere', params: { name: 'Birch 18' } }],
    ['a record the page no longer has goes by its id', { merged: true, conflicts: [conflict('customers_table', 'c9', 'removed_held', '')] }, { key: 'vaultSave.removedElsewhere', params: { name: 'c9' } }],
    ['this save’s later edit taken: only that others’ changes are in', { merged: true, conflicts: [conflict('users_table', 'u1', 'took_sent')] }, { key: 'vaultSave.mergedOthers' }],
  ] as const)('%s', (_name, answer, line) => {
    expect(saveLine(answer as never, recordNameIn(tables))).toEqual(line);
  });
});

describe('one save at a time', () => {
  const gate = () => {
    let open!: () => void;
    const promise = new Promise<void>((resolve) => (open = resolve));
    return { promise, open };
  };
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  it('runs a request made during a save after it, and folds many requests into one save', async () => {
    const started: boolean[] = [];
    const gates: ReturnType<typeof gate>[] = [];
    let running = 0;
    let most = 0;
    const queue = createSaveQueue(async (manual) => {
      started.push(manual);
      running += 1;
      most = Math.max(most, running);
      const g = gate();
      gates.push(g);
      await g.promise;
      running -= 1;
    });
    const first = queue.request();
    expect(queue.busy).toBe(true);
    const second = queue.request();
    const third = queue.request(true);
    const fourth = queue.request();
    expect(queue.waiting).toBe(true);
    expect(started).toEqual([false]);
    gates[0].open();
    await first;
    await settle();
    expect(started).toEqual([false, true]);
    gates[1].open();
    await Promise.all([second, third, fourth]);
    expect(most).toBe(1);
    expect(queue.busy).toBe(false);
    expect(queue.waiting).toBe(false);
  });

  it('a failing save does not stop the queue', async () => {
    let calls = 0;
    const queue = createSaveQueue(async () => {
      calls += 1;
      if (calls === 1) throw new Error('disk full');
    });
    const a = queue.request();
    const b = queue.request();
    await Promise.all([a, b]);
    expect(calls).toBe(2);
  });

  it('builds its document when it starts: the first save of an idle queue starts at once', () => {
    let calls = 0;
    const queue = createSaveQueue(async () => {
      calls += 1;
    });
    void queue.request();
    expect(calls).toBe(1);
  });
});
