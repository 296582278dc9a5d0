import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The decoder watched, to tell whether a load opened the stored text again.
vi.mock('../ipc/bytes.ts', async (importOriginal) => {
  const real = await importOriginal<typeof import('../ipc/bytes.ts')>();
  return { ...real, base64ToBytes: vi.fn(real.base64ToBytes) };
});
import { bytesToBase64 } from '../ipc/bytes.ts';
import { openWorkspaceDocument, sealWorkspaceDocument, MAGIC_WORKSPACE, openContainer, sealContainer } from './containerCodec.ts';
import type { KavDbDocument } from '../ipc/records.ts';
import { documentJson } from './documentJson.ts';
import { copyMark } from './localCopyDb.ts';
import { documentToState, jobRecordToRow, jobRowToRecord, stateToDocument, type JobRecord, type WorkspaceState } from './workspaceModel.ts';
import { base64ToBytes } from '../ipc/bytes.ts';
import {
  LEGACY_BACKUP_KEY,
  LEGACY_KEYS,
  UNREADABLE_VAULT_KEY,
  VAULT_KEY,
  loadLocalDocument,
  loadLocalState,
  loadRoles,
  openLocalCopyAhead,
  loadStockTree,
  normalizeLegacyMaterial,
  noteEditsSending,
  noteEditsSent,
  noteUnsentEdit,
  textLongerThan,
  keepUnsentChanges,
  unsentChanges,
  STORABLE_CHARS,
  onLocalSaveFailure,
  setOverflowStore,
  unsentEdits,
  readLocalJson,
  flushLocalCopy,
  loadAuditLog,
  loadCustomers,
  loadSavedRuns,
  loadStockLedger,
  loadUsers,
  removeLocalCopy,
  saveAuditLog,
  saveCustomers,
  saveLocalDocument,
  saveLocalTable,
  setLocalSealer,
  type LocalTable,
  type SealAnswer,
  type KeepOutcome,
  WHERE_KEY,
  stopListeningToOtherPages,
  saveRoles,
  saveSavedRuns,
  saveStockTree,
  seedMaterials,
} from './localStore.ts';

const stored = () => openWorkspaceDocument(base64ToBytes(localStorage.getItem(VAULT_KEY)!));

beforeEach(() => localStorage.clear());

describe('first start and the old keys', () => {
  it('starts with the four seed materials and stores them at once', () => {
    const doc = loadLocalDocument(null, 1234);
    expect(doc.materials_table.map((m) => m.id)).toEqual(['mat-kavrell-18', 'mat-birch-marine-18', 'mat-mdf-18', 'mat-cladding-18']);
    expect(doc.plates_table).toHaveLength(9);
    expect(doc.plates_table.every((p) => p.max_quantity === null)).toBe(true);
    expect(doc.jobs_table).toEqual([]);
    expect(doc.meta).toMatchObject({ db_id: 'db-local-1234', revision: 1, auth_enabled: false });
    expect(stored().meta.db_id).toBe('db-local-1234');
  });

  it('takes the seed names from the translator', () => {
    expect(seedMaterials((key) => `de:${key}`)[2].name).toBe('de:seedData.mat3Name');
    expect(loadStockTree((key) => `tr:${key}`)[0].name).toBe('tr:seedData.mat1Name');
    // Once stored they stay in that language.
    expect(loadStockTree()[0].name).toBe('tr:seedData.mat1Name');
  });

  it('moves the old per-table keys into the document, keeps a backup and removes them', () => {
    const tree = [{ id: 'm-old', name: 'Old', kerf: 3, has_grain: true, grain_direction: 'AUTO', min_usable_offcut: 50, plates: [{ id: 'p', label: 'p', width: 1220, height: 2440, edge_trim: 0, cost: 1, max_quantity: 2, enabled: true }], offcuts: [{ id: 'o', width: 100, height: 50, quantity: 1, has_grain: true }, { id: 'z', width: 0, height: 50, quantity: 1 }] }];
    localStorage.setItem(LEGACY_KEYS.stockTree, JSON.stringify(tree));
    localStorage.setItem(LEGACY_KEYS.offcuts, JSON.stringify([{ id: 'never-read', width: 10, height: 10, quantity: 1 }]));
    localStorage.setItem(LEGACY_KEYS.savedRuns, JSON.stringify([{ id: 'run-1', sheet: {}, areas: [], result: { templates: [] } }, { id: 'run-2', sheet: {}, areas: [] }]));
    localStorage.setItem(LEGACY_KEYS.draftAreas, JSON.stringify([{ id: 'a', width: 1, height: 1 }, { id: 'b', width: 0, height: 1 }]));
    localStorage.setItem(LEGACY_KEYS.activeMaterial, '   ');
    const doc = loadLocalDocument();
    expect(doc.materials_table[0]).toMatchObject({ id: 'm-old', grain_direction: 'VERTICAL', has_grain: true });
    expect(doc.offcuts_table.map((o) => [o.id, o.grain_direction])).toEqual([['o', 'VERTICAL']]);
    expect(doc.jobs_table.map((j) => j.id)).toEqual(['run-1']);
    expect(doc.draft_areas_table.map((a) => a.id)).toEqual(['a']);
    expect(doc.meta.active_material_id).toBeNull();
    for (const key of Object.values(LEGACY_KEYS)) expect(localStorage.getItem(key)).toBeNull();
    expect(Object.keys(JSON.parse(localStorage.getItem(LEGACY_BACKUP_KEY)!))).toHaveLength(5);
  });

  it.each([
    ['an empty stock-tree list: seeds, offcuts not read', '[]', 'mat-kavrell-18', 0],
    ['no stock-tree key: the offcuts go to the first seed', null, 'mat-kavrell-18', 1],
  ])('%s', (_name, tree, firstId, offcutCount) => {
    if (tree !== null) localStorage.setItem(LEGACY_KEYS.stockTree, tree);
    localStorage.setItem(LEGACY_KEYS.offcuts, JSON.stringify([{ id: 'o', width: 300, height: 200, quantity: 2 }, { id: 'x', width: 3, height: 2, quantity: 0 }]));
    const doc = loadLocalDocument();
    expect(doc.materials_table[0].id).toBe(firstId);
    expect(doc.offcuts_table).toHaveLength(offcutCount);
  });
});

describe('the stored copy', () => {
  it('sets an unreadable vault text aside once, then starts again', () => {
    localStorage.setItem(VAULT_KEY, 'not base64 !!');
    const doc = loadLocalDocument();
    expect(doc.materials_table).toHaveLength(4);
    expect(localStorage.getItem(UNREADABLE_VAULT_KEY)).toBe('not base64 !!');
    localStorage.setItem(VAULT_KEY, bytesToBase64(new Uint8Array(70)));
    loadLocalDocument();
    expect(localStorage.getItem(UNREADABLE_VAULT_KEY)).toBe('not base64 !!');
  });

  it('raises its revision by one per saver call', () => {
    loadLocalDocument();
    for (let i = 0; i < 10; i += 1) saveRoles([]);
    expect(stored().meta.revision).toBe(11);
  });

  it('loads what a saver stored', () => {
    const role = { id: 'r', name: 'R', description: null, is_system_admin: false, permissions: { modules: [], visible_statuses: [], allowed_transitions: [], actions: [] }, created_at: '', updated_at: '' };
    saveRoles([role]);
    expect(loadRoles()).toEqual([role]);
  });

  it('flags a failed save once', () => {
    const doc = loadLocalDocument();
    const seen: unknown[] = [];
    const stop = onLocalSaveFailure((e) => seen.push(e));
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new Error('QuotaExceededError');
    };
    try {
      saveLocalDocument(doc);
      saveLocalDocument(doc);
    } finally {
      Storage.prototype.setItem = original;
    }
    expect(seen).toHaveLength(1);
    saveLocalDocument(doc);
    stop();
  });

  it('keeps a copy past local storage\'s quota in the overflow store, tells no failure, and a new page opens it', async () => {
    const kept = new Map<string, string>();
    const store = { get: async (key: string) => kept.get(key) ?? null, put: async (key: string, text: string) => void kept.set(key, text), remove: async (key: string) => void kept.delete(key) };
    setOverflowStore(store);
    const seen: unknown[] = [];
    const stop = onLocalSaveFailure((e) => seen.push(e));
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key: string, value: string) {
      if (key === VAULT_KEY && value.length > 8000) throw new Error('QuotaExceededError');
      original.call(this, key, value);
    };
    const doc = loadLocalDocument();
    const big = { ...doc, meta: { ...doc.meta, revision: 77 }, customers_table: [{ id: 'c', name: 'x'.repeat(5000), created_at: '', updated_at: '' }] };
    try {
      saveLocalDocument(big as KavDbDocument);
      await Promise.resolve();
      expect(seen).toEqual([]);
      expect(localStorage.getItem(VAULT_KEY)).toBeNull();
      expect(openWorkspaceDocument(base64ToBytes(kept.get(VAULT_KEY)!)).meta.revision).toBe(77);
      expect(loadLocalDocument().meta.revision).toBe(77);
    } finally {
      Storage.prototype.setItem = original;
      stop();
    }
    // A new page: the module as loaded afresh, the copy only in the overflow store.
    vi.resetModules();
    const fresh = await import('./localStore.ts');
    fresh.setOverflowStore(store);
    fresh.setLocalSealer(null);
    await fresh.openLocalCopyAhead();
    expect(fresh.loadLocalDocument().meta.revision).toBe(77);
    // Once the copy fits again, local storage holds it and the overflow store none.
    fresh.saveLocalDocument({ ...big, meta: { ...big.meta, revision: 78 }, customers_table: [] } as KavDbDocument);
    await Promise.resolve();
    expect(localStorage.getItem(VAULT_KEY)).not.toBeNull();
    expect(kept.has(VAULT_KEY)).toBe(false);
    setOverflowStore(null);
  });

  it('counts the edits no save has brought over, until a save holding the last of them is answered or the copy falls behind', () => {
    const doc = loadLocalDocument();
    expect([noteUnsentEdit('db-a', 4), noteUnsentEdit('db-a', 5)]).toEqual([1, 2]);
    expect(unsentEdits()).toEqual({ dbId: 'db-a', count: 2, base: 4, sent: 4 });
    noteEditsSending('db-a', 6);
    expect(unsentEdits()?.sent).toBe(6);
    noteEditsSent('db-a', 1);
    expect(unsentEdits()?.count).toBe(2);
    noteEditsSent('db-a', 2);
    expect(unsentEdits()).toBeNull();

    noteUnsentEdit('db-a', 6);
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key: string, value: string) {
      if (key === VAULT_KEY) throw new Error('QuotaExceededError');
      original.call(this, key, value);
    };
    try {
      saveLocalDocument(doc);
      expect(unsentEdits(), 'a copy that could not be written holds no edits to send').toBeNull();
      expect(noteUnsentEdit('db-a', 6)).toBe(0);
    } finally {
      Storage.prototype.setItem = original;
    }
    saveLocalDocument(doc);
  });

  it('keeps the changes beside the count, but not changes too long for local storage, which are not written out', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const stringify = vi.spyOn(JSON, 'stringify');
    try {
      noteUnsentEdit('db-a', 4);
      keepUnsentChanges('db-a', () => ({ rows: [{ id: 'c', name: 'Acme' }] }));
      vi.advanceTimersByTime(1000);
      expect(unsentChanges()).toEqual({ rows: [{ id: 'c', name: 'Acme' }] });
      const plan = 'x'.repeat(STORABLE_CHARS / 2);
      const long = { rows: [{ fields: [{ field: 'record_json', old: plan, new: `${plan}y` }] }] };
      stringify.mockClear();
      keepUnsentChanges('db-a', () => long);
      vi.advanceTimersByTime(1000);
      expect(unsentChanges()).toBeNull();
      expect(unsentEdits()?.count).toBe(1);
      expect(stringify.mock.calls.filter(([value]) => typeof value === 'object' && value !== null && 'changes' in value)).toEqual([]);
    } finally {
      stringify.mockRestore();
      vi.useRealTimers();
    }
  });

  it.each([
    ['a short row', { id: 'r', name: 'Ply' }, 30, false],
    ['a string past the limit', { text: 'x'.repeat(40) }, 30, true],
    ['strings in lists that add up past it', [['x'.repeat(12)], { a: 'y'.repeat(12) }], 30, true],
    ['values JSON leaves out do not count', { a: undefined, b: () => 1, c: 'x'.repeat(10) }, 16, false],
    ['the limit itself is not past it', 'x'.repeat(28), 30, false],
  ])('textLongerThan: %s', (_name, value, limit, longer) => {
    expect(textLongerThan(value, limit)).toBe(longer);
    // It is a lower bound of what JSON writes.
    if (longer) expect(JSON.stringify(value).length).toBeGreaterThan(limit);
  });

  it.each([
    ['missing', null, 'fb'],
    ['empty', '', 'fb'],
    ['not JSON', '{', 'fb'],
    ['null', 'null', 'fb'],
    ['a value', '[1]', [1]],
  ])('readLocalJson of a %s text', (_name, text, value) => {
    if (text !== null) localStorage.setItem('k', text);
    expect(readLocalJson('k', 'fb')).toEqual(value);
  });

  it('normalizes a legacy material without plates', () => {
    expect(normalizeLegacyMaterial({ id: 'm', has_grain: true, plates: 'x', offcuts: [{ id: 'o', width: 5, height: 9, quantity: 1, has_grain: true, grain_direction: 'AUTO' }] })).toMatchObject({
      grain_direction: 'HORIZONTAL',
      plates: [],
      offcuts: [{ grain_direction: 'VERTICAL', has_grain: true }],
    });
  });
});

describe('savers on the kept copy', () => {
  afterEach(() => vi.useRealTimers());

  const storedJson = () => new TextDecoder().decode(openContainer(base64ToBytes(localStorage.getItem(VAULT_KEY)!), MAGIC_WORKSPACE));
  const role = (id: string) => ({ id, name: id, description: null, is_system_admin: false, permissions: { modules: [], visible_statuses: [], allowed_transitions: [], actions: [] }, created_at: '', updated_at: '' });
  const record = (id: string, over: Record<string, unknown> = {}) =>
    ({ id, name: ` ${id} `, createdAt: '2026-01-01', updatedAt: '2026-01-02', statusHistory: [], customerId: null, customerName: null, sheet: { id: 's', width: 2440, height: 1220, has_grain: true }, extraSheets: [], areas: [{ id: 'a', width: 900, height: 600 }], result: { templates: [], total_sheets: 2 }, ...over }) as unknown as JobRecord;

  // A record as the page makes it (a new object) in the form reading its row gives.
  const inReadForm = (r: JobRecord) => ({ ...jobRowToRecord(jobRecordToRow(r))! });

  // A workspace whose rows are not in the form a save writes: a job without status, offcuts out
  // of order, one of them empty.
  const workspace = (): KavDbDocument => {
    const doc = stateToDocument({ ...documentToState(loadLocalDocument(null, 1000)), savedRuns: [record('j1'), record('j2', { status: 'IN_CUTTING' })] }, 1000);
    doc.offcuts_table = [
      { id: 'small', material_id: 'mat-kavrell-18', width: 100, height: 100, quantity: 1, has_grain: false, grain_direction: 'NONE' },
      { id: 'big', material_id: 'mat-kavrell-18', width: 900, height: 700, quantity: 2, has_grain: false, grain_direction: 'NONE' },
      { id: 'none', material_id: 'mat-kavrell-18', width: 900, height: 700, quantity: 0, has_grain: false, grain_direction: 'NONE' },
    ];
    return doc;
  };

  it('a run of savers stores the very text the step-by-step way stores (open, change, seal)', () => {
    vi.useFakeTimers({ now: 1_767_225_600_000, toFake: ['Date'] });
    let reference = workspace();
    saveLocalDocument(structuredClone(reference));
    const state = () => documentToState(loadLocalDocument());
    const steps: [string, () => unknown, (value: never) => void, keyof WorkspaceState][] = [
      ['roles', () => [role('r1')], saveRoles, 'roles'],
      ['stock as it is', () => state().stockTree, saveStockTree, 'stockTree'],
      ['runs with one replaced', () => [record('j3'), ...state().savedRuns.slice(1)], saveSavedRuns, 'savedRuns'],
      ['runs with one in the form reading gives', () => [inReadForm(record('j4')), ...state().savedRuns], saveSavedRuns, 'savedRuns'],
      ['audit', () => [{ id: 'e1', timestamp_ms: 1, summary: 'x' }], saveAuditLog, 'auditLog'],
      ['customers', () => [{ id: 'c1', name: 'C' }], saveCustomers, 'customers'],
      ['runs as they are', () => state().savedRuns, saveSavedRuns, 'savedRuns'],
      ['roles again', () => [role('r2'), role('r1')], saveRoles, 'roles'],
    ];
    for (const [, value, save, key] of steps) {
      const v = value();
      save(v as never);
      vi.advanceTimersByTime(7);
      // The old way: the whole copy opened afresh (no object shared with the kept one), changed and sealed.
      const opened = documentToState(structuredClone(reference));
      reference = stateToDocument({ ...opened, [key]: structuredClone(v), revision: opened.revision + 1 }, Date.now() - 7);
      expect(storedJson()).toBe(JSON.stringify(reference));
    }
    expect(reference.meta.revision).toBe(1 + steps.length);
  });

  // Every edit stores the whole copy: the savers after a project's save (the next stock edit)
  // must not write its plan to JSON again, or the first edit after it grows with the plan.
  it.each([
    ['in the form reading gives', inReadForm(record('j1')), 1],
    ['that reading changes', record('j1'), 2],
  ])('a project saved in the copy %s is written to JSON only as often as its stored text changes', (_name, run, times) => {
    loadLocalDocument(null, 1000);
    const stringify = vi.spyOn(JSON, 'stringify');
    saveSavedRuns([run]);
    saveStockTree(seedMaterials());
    saveAuditLog([{ id: 'e1', timestamp_ms: 1, summary: 'x' }] as never);
    saveStockTree([]);
    // The records (not their rows, which the sealing writes) of the project.
    const plans = stringify.mock.calls.filter(([value]) => (value as { id?: unknown; areas?: unknown } | null)?.id === 'j1' && 'areas' in (value as object)).length;
    stringify.mockRestore();
    expect(plans).toBe(times);
    expect(stored().jobs_table[0]).toEqual(jobRecordToRow(jobRowToRecord(jobRecordToRow(run))!));
  });

  it('each loader reads its own table as the savers left it', () => {
    loadLocalDocument(null, 1000);
    const tables: [LocalTable, unknown[], () => unknown[]][] = [
      ['savedRuns', [record('j1')], loadSavedRuns],
      ['stockLedger', [{ tx_id: 'tx-1', revision: 2, timestamp_ms: 5, event_kind: 'JOB_SAVED' }], loadStockLedger],
      ['users', [{ id: 'u1', name: 'U1', role_id: 'r1', pin_hash: '', active: true }], loadUsers],
      ['customers', [{ id: 'c1', name: 'C1' }], loadCustomers],
      ['roles', [role('r1')], loadRoles],
      ['auditLog', [{ id: 'e1', timestamp_ms: 1, summary: 'x' }], loadAuditLog],
    ];
    for (const [table, rows] of tables) saveLocalTable(table, rows);
    const state = loadLocalState();
    for (const [table, , load] of tables) {
      expect(load(), table).toEqual(state[table]);
      expect(load(), table).toHaveLength(1);
    }
  });

  it('reads the stored text again when something else wrote or removed it', () => {
    saveRoles([role('mine')]);
    const other = stateToDocument({ ...documentToState(loadLocalDocument()), roles: [role('theirs')] });
    localStorage.setItem(VAULT_KEY, bytesToBase64(sealWorkspaceDocument(other)));
    expect(loadRoles().map((r) => r.id)).toEqual(['theirs']);
    saveRoles([role('after')]);
    expect(stored().roles_table.map((r) => r.id)).toEqual(['after']);
    localStorage.removeItem(VAULT_KEY);
    expect(loadRoles()).toEqual([]);
    expect(stored().meta.revision).toBe(1);
  });
});

describe('sealing off the page thread', () => {
  // A sealer that answers only when told, the oldest first, as the worker does.
  let answers: (() => void)[] = [];
  let sealings = 0;
  const answerNext = () => answers.shift()!();
  beforeEach(() => {
    answers = [];
    sealings = 0;
    setLocalSealer({
      seal(document: KavDbDocument, done: (answer: SealAnswer) => void) {
        sealings += 1;
        const text = bytesToBase64(sealContainer(MAGIC_WORKSPACE, new TextEncoder().encode(documentJson(document))));
        answers.push(() => done({ text }));
      },
    });
  });
  afterEach(() => setLocalSealer(null));

  const role = (id: string) => ({ id, name: id, description: null, is_system_admin: false, permissions: { modules: [], visible_statuses: [], allowed_transitions: [], actions: [] }, created_at: '', updated_at: '' });
  const entry = (id: string) => ({ id, timestamp_ms: 1, user_id: null, user_name: 'A', role_name: 'R', machine_label: 'M', action: 'X', target_type: 'T', target_id: null, target_name: null, summary: id });

  it('savers interleaved with the sealing lose and reorder nothing', () => {
    loadLocalDocument(null, 1000);
    saveRoles([role('r1')]);
    saveCustomers([{ id: 'c1', name: 'C1' } as never]);
    // Readers see the newest document while its text is still being sealed.
    expect(loadRoles().map((r) => r.id)).toEqual(['r1']);
    expect(stored().roles_table).toEqual([]);
    answerNext();
    expect(stored().roles_table.map((r) => r.id)).toEqual(['r1']);
    expect(stored().customers_table).toEqual([]);
    saveAuditLog([entry('e1')]);
    saveRoles([role('r1'), role('r2')]);
    saveAuditLog([entry('e2'), ...loadAuditLog()]);
    while (answers.length > 0) answerNext();
    const doc = stored();
    expect(doc.roles_table.map((r) => r.id)).toEqual(['r1', 'r2']);
    expect(doc.customers_table.map((c) => c.id)).toEqual(['c1']);
    expect(doc.audit_log_table.map((e) => e.id)).toEqual(['e2', 'e1']);
    expect(doc.meta.revision).toBe(6);
    // One document at the sealer at a time, the newest when it is free: three sealings for five saves.
    expect(sealings).toBe(3);
  });

  it('a copy removed while sealing stays removed; the next load starts again', () => {
    loadLocalDocument(null, 1000);
    saveRoles([role('r1')]);
    removeLocalCopy();
    while (answers.length > 0) answerNext();
    expect(localStorage.getItem(VAULT_KEY)).toBeNull();
    expect(loadRoles()).toEqual([]);
  });

  it('a text another writer stored while sealing wins over the older sealed one', () => {
    loadLocalDocument(null, 1000);
    saveRoles([role('mine')]);
    const theirs = stateToDocument({ ...documentToState(loadLocalDocument()), roles: [role('theirs')] });
    localStorage.setItem(VAULT_KEY, bytesToBase64(sealWorkspaceDocument(theirs)));
    while (answers.length > 0) answerNext();
    expect(stored().roles_table.map((r) => r.id)).toEqual(['theirs']);
    saveCustomers([{ id: 'c1', name: 'C1' } as never]);
    while (answers.length > 0) answerNext();
    expect(stored().roles_table.map((r) => r.id)).toEqual(['theirs']);
    expect(loadCustomers().map((c) => c.id)).toEqual(['c1']);
  });

  it('the newest document is stored at once when the page goes, and a late answer does not undo it', () => {
    loadLocalDocument(null, 1000);
    saveRoles([role('r1')]);
    saveRoles([role('r2')]);
    flushLocalCopy();
    expect(stored().roles_table.map((r) => r.id)).toEqual(['r2']);
    while (answers.length > 0) answerNext();
    expect(stored().roles_table.map((r) => r.id)).toEqual(['r2']);
    expect(stored().meta.revision).toBe(3);
  });

  it('saves close behind each other are sealed and stored once', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      let count = 0;
      setLocalSealer({
        gatherMs: 250,
        seal(document: KavDbDocument, done: (answer: SealAnswer) => void) {
          count += 1;
          done({ text: bytesToBase64(sealContainer(MAGIC_WORKSPACE, new TextEncoder().encode(documentJson(document)))) });
        },
      });
      loadLocalDocument(null, 1000);
      saveRoles([role('r1')]);
      vi.advanceTimersByTime(100);
      saveCustomers([{ id: 'c1', name: 'C1' } as never]);
      saveRoles([role('r1'), role('r2')]);
      expect(loadRoles().map((r) => r.id)).toEqual(['r1', 'r2']);
      expect(count).toBe(0);
      vi.advanceTimersByTime(250);
      expect(count).toBe(1);
      expect(stored().roles_table.map((r) => r.id)).toEqual(['r1', 'r2']);
      expect(stored().customers_table.map((c) => c.id)).toEqual(['c1']);
      saveRoles([role('r3')]);
      flushLocalCopy();
      expect(stored().roles_table.map((r) => r.id)).toEqual(['r3']);
      vi.advanceTimersByTime(1000);
      expect(count).toBe(1);
      expect(stored().meta.revision).toBe(5);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a save while the copy waits for quiet starts the quiet again, up to four quiets after the first save', () => {
    vi.useFakeTimers({ now: 0, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    try {
      const sealedAt: number[] = [];
      setLocalSealer({
        gatherMs: 1000,
        seal(document: KavDbDocument, done: (answer: SealAnswer) => void) {
          sealedAt.push(Date.now());
          done({ text: bytesToBase64(sealContainer(MAGIC_WORKSPACE, new TextEncoder().encode(documentJson(document)))) });
        },
      });
      loadLocalDocument(null, 1000);
      // Saves 600 ms apart: the quiet starts again until 3 s after the first, and ends 1 s after
      // the last save that started it.
      for (let i = 0; i < 10; i += 1) {
        saveRoles([role(`r${i}`)]);
        vi.advanceTimersByTime(600);
      }
      expect(sealedAt).toEqual([3400]);
      vi.advanceTimersByTime(5000);
      // The rest after the newest save's quiet.
      expect(sealedAt).toEqual([3400, 6400]);
      expect(stored().roles_table.map((r) => r.id)).toEqual(['r9']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a sealer that fails leaves the sealing to the page thread', () => {
    setLocalSealer({ seal: (_document: KavDbDocument, done: (answer: SealAnswer) => void) => done({ error: 'worker gone' }) });
    loadLocalDocument(null, 1000);
    saveRoles([role('r1')]);
    expect(stored().roles_table.map((r) => r.id)).toEqual(['r1']);
    saveRoles([role('r2')]);
    expect(stored().roles_table.map((r) => r.id)).toEqual(['r2']);
  });
});

describe('opening the copy ahead of the first screen', () => {
  // A copy another page stored, with nothing of it known here yet.
  const storedByAnother = () => {
    removeLocalCopy();
    loadLocalDocument(null, 77);
    saveCustomers([{ id: 'c1', name: 'Ayla', phone: '', email: '', notes: '', created_at: '2026-01-01' }] as never);
    const text = localStorage.getItem(VAULT_KEY)!;
    removeLocalCopy();
    localStorage.setItem(VAULT_KEY, text);
    return text;
  };

  it('opens it over several tasks, and the first load then opens nothing again', async () => {
    const text = storedByAnother();
    let timerRan = false;
    setTimeout(() => (timerRan = true), 0);
    await openLocalCopyAhead();
    expect(timerRan).toBe(true);
    vi.mocked(base64ToBytes).mockClear();
    const state = loadLocalState();
    expect(base64ToBytes).not.toHaveBeenCalled();
    expect(state).toEqual(documentToState(openWorkspaceDocument(base64ToBytes(text))));
    expect(state.customers.map((c) => c.name)).toEqual(['Ayla']);
    expect(localStorage.getItem(VAULT_KEY)).toBe(text);
  });

  it('leaves a copy that does not open to the first load, which sets it aside as before', async () => {
    removeLocalCopy();
    localStorage.setItem(VAULT_KEY, 'bm90IGEgY29weQ==');
    await openLocalCopyAhead();
    expect(loadLocalDocument(null, 5).meta.db_id).toBe('db-local-5');
    expect(localStorage.getItem(UNREADABLE_VAULT_KEY)).toBe('bm90IGEgY29weQ==');
  });

  it('drops what it opened when another text was stored meanwhile', async () => {
    const older = storedByAnother();
    const opening = openLocalCopyAhead();
    saveCustomers([]);
    const newer = localStorage.getItem(VAULT_KEY)!;
    expect(newer).not.toBe(older);
    await opening;
    expect(loadLocalState().customers).toEqual([]);
  });
});

describe('the copy kept in IndexedDB by the sealer', () => {
  // The IndexedDB store and a sealer that, as the worker does, holds the sealed text, answers its
  // mark, and stores or removes when told, in the order told, each step run by `runNext`.
  let kept: Map<string, string>;
  let steps: (() => void)[];
  let refuse: boolean;
  const runAll = () => {
    while (steps.length > 0) steps.shift()!();
  };
  const keepingSealer = () => {
    let held: { mark: string; text: string } | null = null;
    return {
      seal(document: KavDbDocument, done: (answer: SealAnswer) => void) {
        const text = bytesToBase64(sealContainer(MAGIC_WORKSPACE, new TextEncoder().encode(documentJson(document))));
        held = { mark: copyMark(text), text };
        done({ mark: held.mark });
      },
      keep(mark: string, done: (outcome: KeepOutcome) => void) {
        const text = held?.mark === mark ? held.text : '';
        steps.push(() => {
          if (refuse || text === '') done({ refused: new Error('QuotaExceededError'), text });
          else {
            kept.set(VAULT_KEY, text);
            done({ kept: true });
          }
        });
      },
      remove() {
        steps.push(() => kept.delete(VAULT_KEY));
      },
    };
  };
  const store = () => ({
    get: async (key: string) => kept.get(key) ?? null,
    put: async (key: string, text: string) => void kept.set(key, text),
    remove: async (key: string) => void kept.delete(key),
  });
  // Local storage as the browser has it: a copy past some 8,000 characters passes its quota.
  const original = Storage.prototype.setItem;
  const OLD_QUOTA = 8000;
  beforeEach(() => {
    kept = new Map();
    steps = [];
    refuse = false;
    Storage.prototype.setItem = function (key: string, value: string) {
      if (key === VAULT_KEY && value.length > OLD_QUOTA) throw new Error('QuotaExceededError');
      original.call(this, key, value);
    };
    removeLocalCopy();
    setOverflowStore(store());
    setLocalSealer(keepingSealer());
  });
  afterEach(() => {
    Storage.prototype.setItem = original;
    setLocalSealer(null);
    setOverflowStore(null);
    stopListeningToOtherPages();
  });

  const role = (id: string) => ({ id, name: id, description: null, is_system_admin: false, permissions: { modules: [], visible_statuses: [], allowed_transitions: [], actions: [] }, created_at: '', updated_at: '' });
  const big = (doc: KavDbDocument, revision: number, updatedAt = doc.meta.updated_at_ms): KavDbDocument =>
    ({ ...doc, meta: { ...doc.meta, revision, updated_at_ms: updatedAt }, customers_table: [{ id: 'c', name: 'x'.repeat(3 * OLD_QUOTA), created_at: '', updated_at: '' }] }) as KavDbDocument;
  const sealedText = (doc: KavDbDocument) => bytesToBase64(sealWorkspaceDocument(doc));
  // A new page of the origin: the module loaded afresh, with the same storage.
  const newPage = async () => {
    vi.resetModules();
    const fresh = await import('./localStore.ts');
    fresh.setOverflowStore(store());
    fresh.setLocalSealer(null);
    await fresh.openLocalCopyAhead();
    return fresh;
  };

  it('keeps a copy past local storage\'s quota, tells no failure, gives up local storage\'s older copy once stored, and a new page opens it', async () => {
    const first = loadLocalDocument(null, 1000);
    // The older copy, in local storage, stays until the new one is stored.
    expect(stored().meta.revision).toBe(1);
    const seen: unknown[] = [];
    const stop = onLocalSaveFailure((e) => seen.push(e));
    saveLocalDocument(big(first, 77));
    expect(localStorage.getItem(WHERE_KEY)).toMatch(/^indexeddb /);
    expect(stored().meta.revision).toBe(1);
    runAll();
    stop();
    expect(seen).toEqual([]);
    expect(localStorage.getItem(VAULT_KEY)).toBeNull();
    expect(openWorkspaceDocument(base64ToBytes(kept.get(VAULT_KEY)!)).meta.revision).toBe(77);
    expect(loadLocalDocument().meta.revision).toBe(77);
    const fresh = await newPage();
    expect(fresh.loadLocalDocument().meta.revision).toBe(77);
    expect(fresh.loadLocalState().customers[0].name).toHaveLength(3 * OLD_QUOTA);
  });

  // Two documents, the second the newer; each case stores some of them and the mark, then a new page starts.
  const older = () => stateToDocument({ ...documentToState(loadLocalDocument(null, 1000)), revision: 5, roles: [role('older')] }, 1000);
  const newer = () => stateToDocument({ ...documentToState(loadLocalDocument(null, 1000)), revision: 6, roles: [role('newer')] }, 2000);
  it.each([
    ['local storage only (an older page\'s copy)', 'newer', null, 'none'],
    ['IndexedDB only, unmarked (a copy past the quota, as older pages kept it)', null, 'newer', 'none'],
    ['both, IndexedDB\'s marked', 'older', 'newer', 'indexeddb'],
    ['both, local storage marked', 'newer', 'older', 'local'],
    ['both, unmarked: local storage, IndexedDB\'s a leftover', 'newer', 'older', 'none'],
    ['both, a mark of neither (the page went before storing): the newer, in IndexedDB', 'older', 'newer', 'other'],
    ['both, a mark of neither: the newer, in local storage', 'newer', 'older', 'other'],
  ] as const)('a new page opens the copy from %s', async (_name, local, indexed, where) => {
    Storage.prototype.setItem = original;
    const docs = { older: sealedText(older()), newer: sealedText(newer()), neither: sealedText(big(older(), 9)) };
    removeLocalCopy();
    runAll();
    if (local) localStorage.setItem(VAULT_KEY, docs[local]);
    if (indexed) kept.set(VAULT_KEY, docs[indexed]);
    const marks = { none: null, indexeddb: indexed && copyMark(docs[indexed]), local: 'localstorage', other: copyMark(docs.neither) };
    if (marks[where] !== null) localStorage.setItem(WHERE_KEY, marks[where]!);
    const fresh = await newPage();
    expect(fresh.loadRoles().map((r) => r.id)).toEqual(['newer']);
    // Once chosen, the copy stays the one every later read takes.
    expect(fresh.loadRoles().map((r) => r.id)).toEqual(['newer']);
    const again = await newPage();
    expect(again.loadRoles().map((r) => r.id)).toEqual(['newer']);
  });

  it('a copy IndexedDB refuses goes to local storage where it fits; where neither keeps it the page is told once and no edits count as in the copy', () => {
    refuse = true;
    const doc = loadLocalDocument(null, 1000);
    saveRoles([role('small')]);
    runAll();
    expect(stored().roles_table.map((r) => r.id)).toEqual(['small']);
    expect(localStorage.getItem(WHERE_KEY)).toBe('localstorage');
    const seen: unknown[] = [];
    const stop = onLocalSaveFailure((e) => seen.push(e));
    noteUnsentEdit('db-a', 3);
    saveLocalDocument(big(doc, 40));
    runAll();
    saveLocalDocument(big(doc, 41));
    runAll();
    stop();
    expect(seen).toHaveLength(1);
    expect(unsentEdits()).toBeNull();
    expect(noteUnsentEdit('db-a', 3)).toBe(0);
    // The older copy is still there to start from.
    expect(stored().roles_table.map((r) => r.id)).toEqual(['small']);
    refuse = false;
    saveLocalDocument(big(doc, 42));
    runAll();
    expect(noteUnsentEdit('db-a', 3)).toBe(1);
  });

  it('a page leaving while the sealer stores writes the copy itself, and the late store does not undo it', () => {
    loadLocalDocument(null, 1000);
    saveRoles([role('r1')]);
    expect(steps).toHaveLength(1);
    flushLocalCopy();
    expect(stored().roles_table.map((r) => r.id)).toEqual(['r1']);
    expect(localStorage.getItem(WHERE_KEY)).toBe('localstorage');
    runAll();
    expect(localStorage.getItem(VAULT_KEY)).not.toBeNull();
    expect(loadRoles().map((r) => r.id)).toEqual(['r1']);
  });

  it('a copy removed while the sealer stores stays removed', () => {
    loadLocalDocument(null, 1000);
    saveRoles([role('r1')]);
    removeLocalCopy();
    runAll();
    expect(kept.has(VAULT_KEY)).toBe(false);
    expect(localStorage.getItem(WHERE_KEY)).toBeNull();
    expect(loadRoles()).toEqual([]);
  });

  it('a page takes the copy another page stored in IndexedDB once that page says so', async () => {
    loadLocalDocument(null, 1000);
    saveRoles([role('mine')]);
    runAll();
    await openLocalCopyAhead();
    // The other page: its own module, sealer and channel.
    vi.resetModules();
    const other = await import('./localStore.ts');
    other.setOverflowStore(store());
    other.setLocalSealer(keepingSealer());
    await other.openLocalCopyAhead();
    other.saveRoles([role('theirs')]);
    runAll();
    await vi.waitFor(() => expect(loadRoles().map((r) => r.id)).toEqual(['theirs']));
    saveCustomers([{ id: 'c1', name: 'C1' } as never]);
    runAll();
    const doc = openWorkspaceDocument(base64ToBytes(kept.get(VAULT_KEY)!));
    expect([doc.roles_table.map((r) => r.id), doc.customers_table.map((c) => c.id)]).toEqual([['theirs'], ['c1']]);
    other.stopListeningToOtherPages();
    other.setLocalSealer(null);
  });
});
