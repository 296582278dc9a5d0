import { act, cleanup, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../i18n/I18nProvider.tsx';
import { stateToDocument, type WorkspaceState } from '../workspace/workspaceModel';
import { AUDIT_RETENTION, type KavDbDocument } from '../ipc/records';
import type { Changeset } from '../ipc/contract';
import { record, role, user } from '../testSupport/testFixtures';
import { job, material } from '../testSupport/testRecords';
import { saveLocalDocument, UNSENT_EDITS_KEY } from '../workspace/localStore';

type Answer = { document: KavDbDocument | null; status: Record<string, unknown>; migrated_offline_count?: number };

const backend = vi.hoisted(() => ({
  load: null as null | (() => Promise<unknown>),
  saves: [] as {
    document: { meta: { revision: number }; jobs_table: { name: string }[]; audit_log_table: { action: string }[] };
    delta?: { ledger_entry?: { event_kind: string }; audit_entry?: { action: string } } | null;
    changes?: Changeset;
  }[],
  // What the store holds: a save with changes is applied onto it.
  held: null as KavDbDocument | null,
  status: { mode: 'APP_DATA_DEFAULT', reachable: true } as Record<string, unknown>,
  saveFails: null as null | string,
  sync: null as null | ((known: number) => Promise<unknown>),
  syncCalls: [] as number[],
  connectAnswer: null as unknown,
  // When set, a save is answered by this instead of the document as sent.
  saveAnswer: null as null | ((document: never) => Promise<unknown>),
}));

vi.mock('../ipc/ipcClient', () => {
  const none = () => Promise.resolve(null);
  return {
    ipcClient: {
      getEngineInfo: () => Promise.resolve({ engine_version: 'test', build_id: 'b', profile: 'p', log_file_path: '', cpu_threads: 8 }),
      getDiagnosticLogs: () => Promise.resolve([]),
      getCurrentAppVersion: () => Promise.resolve('0.1.1'),
      loadAppSettingsJson: none,
      saveAppSettingsJson: () => Promise.resolve(),
      getStorageStatus: () => Promise.resolve(backend.status),
      loadWorkspaceVault: () => backend.load!(),
      saveWorkspaceVault: (sent: { text: string } | null, delta: never, changes?: Changeset) => {
        const document = (sent ? JSON.parse(sent.text) : applied(backend.held!, changes!)) as never;
        backend.saves.push({ document, delta, changes });
        if (backend.saveFails) return Promise.reject(new Error(backend.saveFails));
        if (backend.saveAnswer) return backend.saveAnswer(document);
        const moved = changes !== undefined && changes.base.revision !== backend.held?.meta.revision;
        backend.held = document;
        if (!changes) return Promise.resolve({ document, status: backend.status, migrated_offline_count: 0 });
        const { meta } = document as KavDbDocument;
        const answer = { status: backend.status, migrated_offline_count: 0, revision: meta.revision, updated_at_ms: meta.updated_at_ms, merged: moved };
        return Promise.resolve(moved ? { ...answer, document } : answer);
      },
      onAppUpdateProgress: () => Promise.resolve(() => undefined),
      onVaultServerUpdated: () => Promise.resolve(() => undefined),
      connectLanClient: () => Promise.resolve(backend.connectAnswer),
      disconnectLanClient: () => Promise.resolve({ mode: 'APP_DATA_DEFAULT', reachable: true, machine_label: 'Saw 1' }),
      checkVaultSync: async (known: number) => {
        backend.syncCalls.push(known);
        const answer = (await (backend.sync ? backend.sync(known) : Promise.resolve({ updated: false, document: null, status: backend.status }))) as { updated?: boolean; document?: KavDbDocument | null };
        if (answer.updated && answer.document) backend.held = answer.document;
        return answer;
      },
      checkForAppUpdate: () => Promise.reject(new Error('offline')),
      getSystemLocale: none,
      listInstalledLangPacks: () => Promise.resolve([]),
    },
  };
});

const { useAppRoot } = await import('./useAppRoot');

// A store's write of a save's changes onto what it holds: rows added, fields set (stock counts by
// their differences), rows removed; the revision after the held one.
function applied(held: KavDbDocument, changes: Changeset): KavDbDocument {
  const next = structuredClone(held) as unknown as Record<string, Record<string, unknown>[]> & { meta: KavDbDocument['meta'] };
  const counted = new Set(['max_quantity', 'quantity']);
  for (const change of changes.rows) {
    const key = change.table === 'stock_ledger_table' ? 'tx_id' : 'id';
    const rows = (next[change.table] ??= []);
    const at = rows.findIndex((row) => row[key] === change.id);
    if (change.put) {
      if (at < 0) rows.unshift(change.put);
      else rows[at] = change.put;
    } else if (change.removed) {
      if (at >= 0) rows.splice(at, 1);
    } else if (at >= 0) {
      for (const f of change.fields ?? []) {
        const held = rows[at][f.field];
        rows[at][f.field] = counted.has(f.field) && typeof held === 'number' ? held + (f.new as number) - (f.old as number) : f.new;
      }
    }
  }
  next.meta = { ...next.meta, revision: held.meta.revision + 1, updated_at_ms: Date.now() };
  return next as unknown as KavDbDocument;
}

function workspaceDocument(revision: number, extra: Partial<WorkspaceState> = {}): KavDbDocument {
  return stateToDocument({
    dbId: 'db-test',
    revision,
    updatedAtMs: 0,
    updatedBy: 'test',
    activeMaterialId: null,
    authEnabled: true,
    stockTree: [],
    savedRuns: [],
    draftAreas: [],
    stockLedger: [],
    customers: [],
    roles: [role('role-admin', [], [], true), role('role-keeper', ['warehouse'])],
    users: [user('u-admin', 'role-admin'), user('u-keeper', 'role-keeper'), user('u-off', 'role-admin', { active: false })],
    auditLog: [],
    ...extra,
  });
}

const wrapper = ({ children }: { children: ReactNode }) => <I18nProvider>{children}</I18nProvider>;

async function boot(document: KavDbDocument | null, userId: string | null) {
  if (userId) sessionStorage.setItem('korva.active_user_id.v1', userId);
  backend.held = document;
  backend.load = () => Promise.resolve({ document, status: backend.status } satisfies Answer);
  const hook = renderHook(() => useAppRoot(), { wrapper });
  expect(hook.result.current.screen).toBe('splash');
  await act(async () => {
    await vi.advanceTimersByTimeAsync(10);
  });
  return hook;
}

const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  sessionStorage.clear();
  backend.saves = [];
  backend.status = { mode: 'APP_DATA_DEFAULT', reachable: true };
  backend.saveFails = null;
  backend.sync = null;
  backend.syncCalls = [];
  backend.saveAnswer = null;
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('start-up', () => {
  it.each([
    ['no stored user', null, 'login'],
    ['a stored user who no longer exists', 'u-gone', 'login'],
    ['a stored inactive user', 'u-off', 'login'],
    ['a stored active user', 'u-admin', 'main'],
  ])('%s', async (_name, userId, screen) => {
    const { result } = await boot(workspaceDocument(3), userId);
    expect(result.current.screen).toBe(screen);
  });

  it('a warehouse-only user starts in the stock section', async () => {
    const { result } = await boot(workspaceDocument(3), 'u-keeper');
    expect(result.current.navigation.section).toBe('stock');
  });

  it('an empty local copy and vault give the seed materials and the five starter roles', async () => {
    const { result } = await boot(null, null);
    expect(result.current.records.stockTree.length).toBeGreaterThan(0);
    expect(result.current.records.roles.map((r) => r.id)).toEqual([
      'role-admin',
      'role-office',
      'role-cutter',
      'role-warehouse',
      'role-dispatch',
    ]);
  });

  it('a vault document without roles is given the starter roles', async () => {
    const { result } = await boot(workspaceDocument(2, { roles: [] }), null);
    expect(result.current.records.roles[0].id).toBe('role-admin');
  });

  it('a failing vault load still ends the splash', async () => {
    backend.load = () => Promise.reject(new Error('no vault'));
    const hook = renderHook(() => useAppRoot(), { wrapper });
    await advance(10);
    expect(hook.result.current.screen).toBe('login');
  });
});

describe('loading the vault later', () => {
  it('takes an older revision only when forced', async () => {
    const { result } = await boot(workspaceDocument(5), 'u-admin');
    const older = workspaceDocument(4, { customers: [{ id: 'c1', name: 'Old', created_at: '', updated_at: '' }] });
    backend.load = () => Promise.resolve({ document: older, status: backend.status });
    await act(() => result.current.refreshStorageAndVault(false));
    expect(result.current.records.customers).toEqual([]);
    await act(() => result.current.refreshStorageAndVault(true));
    expect(result.current.records.customers.map((c) => c.name)).toEqual(['Old']);
  });

  it('does not replace the records of an unreachable LAN client once booted', async () => {
    const { result } = await boot(workspaceDocument(5), 'u-admin');
    backend.status = { mode: 'LAN_CLIENT', reachable: false, offline_mode_active: false };
    const newer = workspaceDocument(9, { customers: [{ id: 'c1', name: 'New', created_at: '', updated_at: '' }] });
    backend.load = () => Promise.resolve({ document: newer, status: backend.status });
    await act(() => result.current.refreshStorageAndVault(true));
    expect(result.current.records.customers).toEqual([]);
    expect(result.current.screen).toBe('lanGuard');
  });

  it('a load does not save itself back', async () => {
    const { result } = await boot(workspaceDocument(5), 'u-admin');
    await act(() => result.current.refreshStorageAndVault(true));
    await advance(1000);
    expect(backend.saves).toHaveLength(0);
  });
});

describe('project tabs and saving', () => {
  it('a new tab with nothing entered is never saved', async () => {
    const { result } = await boot(workspaceDocument(1), 'u-admin');
    act(() => result.current.tabs.createProjectTab());
    await advance(5000);
    expect(result.current.records.savedRuns).toEqual([]);
    expect(backend.saves).toHaveLength(0);
  });

  it('typing a name creates one job 600 ms after the last key, with one creation entry, then saves the vault', async () => {
    const { result } = await boot(workspaceDocument(4), 'u-admin');
    act(() => result.current.tabs.createProjectTab());
    const tabId = result.current.tabs.activeTabId;
    for (const name of ['H', 'Ha', 'Hall']) {
      act(() => result.current.tabs.editTab(tabId, { kind: 'projectName', value: name }));
      await advance(300);
    }
    expect(result.current.records.savedRuns).toEqual([]);
    await advance(300);
    expect(result.current.records.savedRuns.map((r) => r.name)).toEqual(['Hall']);
    expect(result.current.tabs.activeTab).toMatchObject({ dirty: false, recordId: result.current.records.savedRuns[0].id });
    await advance(349);
    expect(backend.saves).toHaveLength(0);
    await advance(2);
    expect(backend.saves).toHaveLength(1);
    expect(backend.saves[0].document.meta.revision).toBe(5);
    expect(backend.saves[0].document.audit_log_table.filter((e) => e.action === 'PROJECT_CREATED')).toHaveLength(1);

    act(() => result.current.tabs.editTab(tabId, { kind: 'projectName', value: 'Hall east' }));
    await advance(1000);
    expect(result.current.records.savedRuns.map((r) => r.name)).toEqual(['Hall east']);
    expect(result.current.records.auditLog.filter((e) => e.action === 'PROJECT_CREATED')).toHaveLength(1);
  });

  it('a status move sends its stock delta with the next save, and only with that one', async () => {
    const job = { ...record({ id: 'run-9', name: 'Hall', status: 'READY_FOR_CUT' }), areas: [] };
    const { result } = await boot(workspaceDocument(3, { savedRuns: [job] }), 'u-admin');
    act(() => void result.current.handlers.onChangeStatus(result.current.records.savedRuns[0], 'IN_CUTTING'));
    await advance(100);
    expect(backend.saves).toHaveLength(1);
    expect(backend.saves[0].delta).toMatchObject({ ledger_entry: { event_kind: 'JOB_STATUS' }, audit_entry: { action: 'JOB_STATUS_CHANGED' } });

    act(() => result.current.tabs.createProjectTab());
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, cancelable: true })));
    await advance(1000);
    expect(backend.saves.length).toBeGreaterThan(1);
    expect(backend.saves.slice(1).map((save) => save.delta ?? null)).toEqual(backend.saves.slice(1).map(() => null));
  });

  it('Ctrl+S saves the active tab at once, once, and does nothing on the projects home', async () => {
    const { result } = await boot(workspaceDocument(1), 'u-admin');
    const press = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'S', ctrlKey: true, cancelable: true }));
    act(() => press());
    await advance(1000);
    expect(backend.saves).toHaveLength(0);

    act(() => result.current.tabs.createProjectTab());
    let event: KeyboardEvent | null = null;
    act(() => {
      event = new KeyboardEvent('keydown', { key: 's', ctrlKey: true, cancelable: true });
      window.dispatchEvent(event);
    });
    expect(event!.defaultPrevented).toBe(true);
    await advance(1000);
    expect(backend.saves).toHaveLength(1);
    expect(result.current.records.savedRuns).toHaveLength(1);
  });

  it('changing the factory offcut rule drops the kept offcut quantities of every tab; the update channel does not', async () => {
    const { result } = await boot(workspaceDocument(1), 'u-admin');
    act(() => result.current.tabs.createProjectTab());
    act(() => result.current.tabs.createProjectTab());
    const keep = () =>
      act(() => {
        for (const tab of result.current.tabs.tabs)
          result.current.tabs.updateProjectTab(tab.tabId, (t) => ({ ...t, offcutKeepQtyById: { o1: 2 } }));
      });
    keep();
    const settings = result.current.settings.settings;
    act(() => result.current.settings.updateAppSettings({ ...settings, updateChannel: 'beta' }));
    expect(result.current.tabs.tabs.every((t) => t.offcutKeepQtyById)).toBe(true);
    act(() =>
      result.current.settings.updateAppSettings({
        ...result.current.settings.settings,
        offcutRule: { ...settings.offcutRule, minShortSideMm: 80 },
      }),
    );
    expect(result.current.tabs.tabs.some((t) => t.offcutKeepQtyById)).toBe(false);
  });

  it('the activity log keeps its newest entries', async () => {
    const entry = (i: number) => ({
      id: `aud-${i}`,
      timestamp_ms: i,
      user_id: null,
      user_name: 'x',
      role_name: '-',
      machine_label: 'm',
      action: 'USER_SWITCH',
      target_type: 'USER',
      target_id: null,
      target_name: null,
      summary: `#${i}`,
    });
    const full = Array.from({ length: AUDIT_RETENTION }, (_, i) => entry(AUDIT_RETENTION - 1 - i));
    const { result } = await boot(workspaceDocument(1, { auditLog: full }), 'u-admin');
    act(() => {
      result.current.auditLogger('USER_SWITCH', 'u', 'u', 'newest');
    });
    expect(result.current.records.auditLog).toHaveLength(AUDIT_RETENTION);
    expect(result.current.records.auditLog[0].summary).toBe('newest');
    expect(result.current.records.auditLog.at(-1)?.summary).toBe('#1');
  });

  it('logging in a user whose role is missing writes "-" as the role', async () => {
    const { result } = await boot(workspaceDocument(1), null);
    act(() => result.current.logIn(user('u-x', 'role-gone')));
    expect(result.current.records.auditLog[0]).toMatchObject({ action: 'USER_LOGIN', role_name: '-', summary: '-' });
  });
});

describe('a new start after the program went away', () => {
  const customer = (name: string) => ({ id: `c-${name}`, name, created_at: '', updated_at: '' });
  const withEdits = () => workspaceDocument(9, { customers: [customer('Typed while away')] });
  const savedCustomers = () => (backend.saves.at(-1)?.document as unknown as { customers_table: { name: string }[] } | undefined)?.customers_table.map((c) => c.name);

  it('keeps a local copy with edits no save brought over while the vault is the revision they were made on, and sends them as the first save', async () => {
    saveLocalDocument(withEdits());
    // The vault holds revision 5: this page's own save of the edits made on 4 got there unanswered.
    localStorage.setItem(UNSENT_EDITS_KEY, JSON.stringify({ dbId: 'db-test', count: 2, base: 4, sent: 5 }));
    const { result } = await boot(workspaceDocument(5), 'u-admin');
    expect(result.current.records.customers.map((c) => c.name)).toEqual(['Typed while away']);
    await advance(100);
    // The copy goes whole, onto the revision the vault holds: nothing there but its own edits.
    expect(backend.saves.at(-1)?.changes).toBeUndefined();
    expect(backend.saves.at(-1)?.document.meta.revision).toBe(6);
    expect(savedCustomers()).toEqual(['Typed while away']);
    expect(localStorage.getItem(UNSENT_EDITS_KEY)).toBeNull();
  });

  it('sends the changes a copy kept onto a vault that moved on, and shows the merged records', async () => {
    saveLocalDocument(withEdits());
    const typed = customer('Typed while away');
    const changes = { base: { db_id: 'db-test', revision: 4 }, rows: [{ table: 'customers_table', id: typed.id, put: typed, removed: false, stamp: 3 }] };
    localStorage.setItem(UNSENT_EDITS_KEY, JSON.stringify({ dbId: 'db-test', count: 1, base: 4, sent: 5, changes }));
    const { result } = await boot(workspaceDocument(7, { customers: [customer('Theirs')] }), 'u-admin');
    await advance(100);
    expect(backend.saves).toHaveLength(1);
    expect(backend.saves[0].changes).toMatchObject({ base: { db_id: 'db-test', revision: 4 }, rows: [{ id: typed.id, put: typed }] });
    expect(result.current.records.customers.map((c) => c.name).sort()).toEqual(['Theirs', 'Typed while away']);
    expect(localStorage.getItem(UNSENT_EDITS_KEY)).toBeNull();
  });

  it('keeps the changes beside the count of unsent edits until a save of them is answered', async () => {
    backend.status = { mode: 'CUSTOM_FILE_PATH', reachable: true };
    const { result } = await boot(workspaceDocument(5), 'u-admin');
    backend.saveFails = 'Shared vault is busy';
    act(() => result.current.setTable('customers', (rows) => [...rows, customer('Mine')]));
    await advance(1000);
    const stored = JSON.parse(localStorage.getItem(UNSENT_EDITS_KEY)!);
    expect(stored).toMatchObject({ dbId: 'db-test', count: 1, changes: { base: { db_id: 'db-test', revision: 5 }, rows: [{ id: 'c-Mine' }] } });
    backend.saveFails = null;
    await advance(3000);
    expect(backend.saves.at(-1)?.changes?.rows.map((r) => r.id)).toEqual(['c-Mine']);
    expect(localStorage.getItem(UNSENT_EDITS_KEY)).toBeNull();
  });

  it.each([
    ['no edits waiting', null],
    ['edits of another workspace', { dbId: 'db-other', count: 1, base: 5 }],
    ['edits made on a revision the vault has moved past', { dbId: 'db-test', count: 1, base: 3, sent: 4 }],
  ])('takes the vault with %s', async (_name, unsent) => {
    saveLocalDocument(withEdits());
    if (unsent) localStorage.setItem(UNSENT_EDITS_KEY, JSON.stringify(unsent));
    const { result } = await boot(workspaceDocument(5), 'u-admin');
    expect(result.current.records.customers).toEqual([]);
  });
});

describe('a change of user', () => {
  const stocked = () =>
    workspaceDocument(3, {
      stockTree: [material()],
      savedRuns: [job({ id: 'run-1', status: 'READY_FOR_CUT', stockSync: { applied: true, appliedAt: 'x', materialId: 'mat-1', deductedPlates: [{ plateId: 'plate-a', width: 2440, height: 1220, count: 2 }], deductedOffcuts: [], addedOffcuts: [] } })],
      roles: [role('role-admin', [], [], true), role('role-op', ['projects'], ['project.write', 'project.optimize'])],
      users: [user('u-admin', 'role-admin'), user('u-op', 'role-op')],
    });
  const plates = (r: { current: ReturnType<typeof useAppRoot> }) => r.current.records.stockTree[0].plates[0].max_quantity;

  it('drops the last user\'s notice and Undo, and an Undo pressed by one without stock rights moves nothing', async () => {
    const { result } = await boot(stocked(), 'u-admin');
    act(() => {
      result.current.run.setStatusMessage('Saved with stock', 'tab-1');
      result.current.run.setStockUndo({ jobId: 'run-1', tabId: 'tab-1', userId: 'u-admin' });
    });
    expect(result.current.run.noticeIn('tab-1')).toEqual({ text: 'Saved with stock', undo: true });
    expect(result.current.run.noticeIn('tab-2')).toEqual({ text: null, undo: false });
    act(() => result.current.switchUser('test'));
    act(() => result.current.logIn(user('u-op', 'role-op')));
    expect(result.current.run.noticeIn('tab-1')).toEqual({ text: null, undo: false });

    // The rights are the presser's: the admin's Undo, or one of the operator's own, is refused.
    for (const userId of ['u-admin', 'u-op']) {
      act(() => result.current.run.setStockUndo({ jobId: 'run-1', tabId: 'tab-1', userId }));
      act(() => result.current.handlers.onUndoTreeSync());
      expect(plates(result)).toBe(10);
      expect(result.current.records.auditLog.map((a) => a.action)).not.toContain('STOCK_REVERTED');
      expect(result.current.run.error).toBe('Your role may not do this; nothing was changed.');
    }
    act(() => result.current.handlers.onRevertStock(result.current.records.savedRuns[0]));
    expect(plates(result)).toBe(10);
    act(() => result.current.run.setError(null));
    await act(async () => result.current.handlers.exportFullReportPdf());
    expect(result.current.run.error).toBe('Your role may not do this; nothing was changed.');
  });

  it('the user who saved may still undo it', async () => {
    const { result } = await boot(stocked(), 'u-admin');
    act(() => result.current.run.setStockUndo({ jobId: 'run-1', tabId: 'tab-1', userId: 'u-admin' }));
    act(() => result.current.handlers.onUndoTreeSync());
    expect(plates(result)).toBe(12);
    expect(result.current.records.auditLog.map((a) => a.action)).toContain('STOCK_REVERTED');
  });
});

describe('keeping in step with a shared file', () => {
  const customer = (name: string) => ({ id: `c-${name}`, name, created_at: '', updated_at: '' });

  it('polls every 3 s, and a failed save is shown, blocks polled documents and is retried until it succeeds', async () => {
    backend.status = { mode: 'CUSTOM_FILE_PATH', reachable: true };
    const { result } = await boot(workspaceDocument(5), 'u-admin');
    const newer = workspaceDocument(9, { customers: [customer('Theirs')] });
    backend.sync = () => Promise.resolve({ updated: true, document: newer, status: backend.status });
    await advance(3000);
    expect(backend.syncCalls).toEqual([5]);
    expect(result.current.records.customers.map((c) => c.name)).toEqual(['Theirs']);

    backend.saveFails = 'Shared vault is busy';
    act(() => {
      result.current.setTable('customers', (rows) => [...rows, customer('Mine')]);
    });
    await advance(400);
    expect(backend.saves).toHaveLength(1);
    expect(result.current.saving.saveFailure).toMatchObject({ message: 'Shared vault is busy', attempt: 1, retryInMs: 2000 });

    // Another station's newer document arrives with the next poll: the unsaved edit stays.
    backend.sync = () => Promise.resolve({ updated: true, document: workspaceDocument(20), status: backend.status });
    await advance(2000);
    expect(backend.saves).toHaveLength(2);
    expect(result.current.saving.saveFailure?.attempt).toBe(2);
    await advance(3000);
    expect(result.current.records.customers.map((c) => c.name)).toEqual(['Theirs', 'Mine']);

    backend.saveFails = null;
    await advance(4000);
    expect(backend.saves).toHaveLength(3);
    // The retry carries the edit the failed saves carried, onto what the store holds now.
    expect(backend.saves[2].changes?.rows.map((r) => r.id)).toEqual(['c-Mine']);
    expect(backend.saves[2].document.meta.revision).toBeGreaterThan(9);
    expect(result.current.saving.saveFailure).toBeNull();
  });

  it('a save refused for stock another station took keeps its edits, says why, and lets no polled document replace them', async () => {
    backend.status = { mode: 'CUSTOM_FILE_PATH', reachable: true };
    const { result } = await boot(workspaceDocument(5), 'u-admin');
    const message = "Offcut O-17 was used by another station's job; re-plan this job with the current stock.";
    backend.saveAnswer = () => Promise.resolve({ status: backend.status, revision: 5, updated_at_ms: 5, merged: false, refused: { kind: 'stock', table: 'offcuts_table', id: 'O-17', name: 'O-17', held: 0, asked: 1, message } });
    act(() => result.current.setTable('customers', (rows) => [...rows, customer('Mine')]));
    await advance(400);
    expect(backend.saves).toHaveLength(1);
    expect(result.current.saving.saveNotice).toEqual({ text: `${message} Nothing of this save was written; your edits stay on this station.`, tone: 'danger' });
    expect(result.current.saving.saveFailure).toBeNull();
    backend.sync = () => Promise.resolve({ updated: true, document: workspaceDocument(9, { customers: [customer('Theirs')] }), status: backend.status });
    await advance(3000);
    expect(result.current.records.customers.map((c) => c.name)).toEqual(['Mine']);
    // Not sent again by itself; the next edit's save carries it with the new one.
    expect(backend.saves).toHaveLength(1);
    backend.saveAnswer = null;
    act(() => result.current.setTable('customers', (rows) => [...rows, customer('Two')]));
    await advance(400);
    expect(backend.saves[1].changes?.rows.map((r) => r.id)).toEqual(['c-Mine', 'c-Two']);
  });

  it('one save at a time: an edit made while a save waits goes into the next one, which the store merges again', async () => {
    backend.status = { mode: 'CUSTOM_FILE_PATH', reachable: true };
    const { result } = await boot(workspaceDocument(5), 'u-admin');
    const answers: Array<(answer: unknown) => void> = [];
    backend.saveAnswer = () => new Promise((resolve) => answers.push(resolve));
    act(() => result.current.setTable('customers', (rows) => [...rows, customer('A1')]));
    await advance(400);
    act(() => result.current.setTable('customers', (rows) => [...rows, customer('A2')]));
    await advance(400);
    act(() => result.current.setTable('customers', (rows) => [...rows, customer('A3')]));
    await advance(400);
    expect(backend.saves).toHaveLength(1);
    expect(backend.saves[0].changes?.base.revision).toBe(5);
    expect(backend.saves[0].changes?.rows.map((r) => r.id)).toEqual(['c-A1']);

    // Another station had saved revision 6 with its customer: the store merged and answered 7.
    const merged = workspaceDocument(7, { customers: [customer('B'), customer('A1')] });
    await act(async () => answers[0]({ document: merged, status: backend.status, migrated_offline_count: 0, revision: 7, updated_at_ms: 7, merged: true }));
    await advance(0);
    expect(backend.saves).toHaveLength(2);
    // The page did not take revision 7's records, so it still names 5 as its base; what the first
    // save carried is not sent again.
    expect(backend.saves[1].changes?.base.revision).toBe(5);
    expect(backend.saves[1].changes?.rows.map((r) => r.id)).toEqual(['c-A2', 'c-A3']);
    expect(result.current.records.customers.map((c) => c.name)).toEqual(['A1', 'A2', 'A3']);
    const mergedAgain = workspaceDocument(8, { customers: [customer('B'), customer('A1'), customer('A2'), customer('A3')] });
    await act(async () => answers[1]({ document: mergedAgain, status: backend.status, migrated_offline_count: 0, revision: 8, updated_at_ms: 8, merged: true }));
    await advance(1000);
    expect(result.current.records.customers.map((c) => c.name)).toEqual(['B', 'A1', 'A2', 'A3']);
    expect(result.current.saving.saveNotice).toEqual({ text: 'Saved. Changes other stations made meanwhile are merged in and shown here.', tone: 'info' });
    expect(backend.saves).toHaveLength(2);
    act(() => result.current.setTable('customers', (rows) => [...rows, customer('A4')]));
    await advance(400);
    expect(backend.saves[2].changes?.base.revision).toBe(8);
    expect(backend.saves[2].changes?.rows.map((r) => r.id)).toEqual(['c-A4']);
  });

  it.each([
    ['a host out of reach shows the guard', 'Sunucuya bağlanılamadı: Connection refused', false],
    ['a save the host refused as too large is shown, without the guard', 'Payload too large: with this save the workspace would be 34.0 MiB, more than the 32 MiB a station can load. Nothing was committed.', true],
  ])('a failed save on a LAN client: %s', async (_name, message, reachable) => {
    backend.status = { mode: 'LAN_CLIENT', reachable: true, remote_host: '10.0.0.5:47820' };
    const { result } = await boot(workspaceDocument(5), 'u-admin');
    backend.saveFails = message;
    act(() => result.current.setTable('customers', (rows) => [...rows, customer('Big')]));
    await advance(400);
    expect(result.current.saving.saveFailure?.message).toBe(message);
    expect(result.current.backend.storageStatus?.reachable).toBe(reachable);
  });

  it('a window focus asks at once, also on the local disk, where no timer polls', async () => {
    const { result } = await boot(workspaceDocument(4), 'u-admin');
    await advance(10000);
    expect(backend.syncCalls).toEqual([]);
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await advance(0);
    expect(backend.syncCalls).toEqual([4]);
    expect(result.current.screen).toBe('main');
  });
});

describe('guided tour', () => {
  const accepted = (ids: string[]) => {
    const now = Date.now();
    const acceptancesByUser = Object.fromEntries(
      ids.map((id) => [id, { version: '1.0', acceptedAtIso: new Date(now).toISOString(), acceptedAtMs: now, userName: id, spotlights: [1, 2], epoch: 1, actionsSinceAccept: 0 }]),
    );
    localStorage.setItem('korva.app_settings.v1', JSON.stringify({ disclaimer: { reminderDays: 14, reminderEpoch: 1, acceptancesByUser } }));
  };

  it('opens by itself 600 ms after the first sign-in, and never again on this station', async () => {
    accepted(['u-admin', 'u-keeper']);
    const first = await boot(workspaceDocument(3), 'u-admin');
    await advance(500);
    expect(first.result.current.dialogs.dialogs.tour.open).toBe(false);
    await advance(200);
    expect(first.result.current.dialogs.dialogs.tour).toEqual({ open: true, step: 0 });
    expect(localStorage.getItem('korva.desktop_tour_seen.v1')).toBe('1');
    first.unmount();

    const second = await boot(workspaceDocument(3), 'u-keeper');
    await advance(2000);
    expect(second.result.current.dialogs.dialogs.tour.open).toBe(false);
  });

  it('waits while the disclaimer must still be confirmed', async () => {
    const { result } = await boot(workspaceDocument(3), 'u-admin');
    await advance(2000);
    expect(result.current.dialogs.dialogs.tour.open).toBe(false);
    expect(localStorage.getItem('korva.desktop_tour_seen.v1')).toBeNull();
  });

  it('each step first shows its screen: the projects list for the workflow (no project is made), the audit tab, back at step 1 on a new start', async () => {
    accepted(['u-admin']);
    localStorage.setItem('korva.desktop_tour_seen.v1', '1');
    const { result } = await boot(workspaceDocument(3), 'u-admin');
    const ids = result.current.tourSteps.map((s) => s.id);
    act(() => result.current.changeTourStep(ids.indexOf('workflow')));
    expect(result.current.tabs.tabs).toHaveLength(0);
    expect(result.current.navigation.section).toBe('projects');
    act(() => result.current.changeTourStep(ids.indexOf('audit')));
    expect(result.current.navigation.section).toBe('users');
    expect(result.current.navigation.usersTab).toBe('audit');
    act(() => result.current.closeTour());
    expect(result.current.dialogs.dialogs.tour.open).toBe(false);
    act(() => result.current.startTour());
    expect(result.current.dialogs.dialogs.tour).toEqual({ open: true, step: 0 });
  });
});

describe('joining and leaving a LAN host', () => {
  it('connecting signs the user out, closes every tab and shows the host\'s document', async () => {
    const { result } = await boot(workspaceDocument(3), 'u-admin');
    act(() => {
      result.current.tabs.createProjectTab();
      result.current.dialogs.patch({ storage: true });
    });
    expect(result.current.tabs.tabs).toHaveLength(1);
    const hostDoc = workspaceDocument(40, { customers: [{ id: 'c-host', name: 'Host Customer', created_at: '', updated_at: '' }] });
    backend.connectAnswer = { document: hostDoc, status: { mode: 'LAN_CLIENT', reachable: true, remote_host: '10.0.0.5:47820' }, migrated_offline_count: 0 };
    await act(() => result.current.storageHandlers.onConnectLanClient('10.0.0.5:47820', '123456'));
    expect(result.current.screen).toBe('login');
    expect(result.current.tabs.tabs).toEqual([]);
    expect(result.current.dialogs.dialogs.storage).toBe(false);
    expect(result.current.records.customers.map((c) => c.name)).toEqual(['Host Customer']);
    await advance(1000);
    expect(backend.saves).toHaveLength(0);
  });

  it('disconnecting on a station without a local vault starts from the seed stock and the starter roles and saves that at once', async () => {
    const { result } = await boot(workspaceDocument(3), 'u-admin');
    backend.load = () => Promise.resolve({ document: null, status: { mode: 'APP_DATA_DEFAULT', reachable: true, machine_label: 'Saw 1' } });
    await act(() => result.current.storageHandlers.onDisconnectLanClient());
    expect(result.current.screen).toBe('login');
    expect(backend.saves).toHaveLength(1);
    const saved = backend.saves[0].document as unknown as { meta: { revision: number; db_id: string; updated_by: string }; materials_table: unknown[]; roles_table: { id: string }[]; users_table: unknown[] };
    expect(saved.meta).toMatchObject({ revision: 1, updated_by: 'Saw 1' });
    expect(saved.meta.db_id).toMatch(/^db-local-\d+$/);
    expect(saved.materials_table.length).toBeGreaterThan(0);
    expect(saved.roles_table.map((r) => r.id)).toContain('role-admin');
    expect(saved.users_table).toEqual([]);
  });

  it('disconnecting when the vault cannot be read keeps the sign-out and the removed local copy, and writes nothing', async () => {
    const { result } = await boot(workspaceDocument(3), 'u-admin');
    act(() => result.current.tabs.createProjectTab());
    localStorage.setItem('kavopt.vault_kavdb.v2', 'stored copy');
    backend.load = () => Promise.reject(new Error('Invalid .kavdb internal payload: EOF'));
    await act(() => expect(result.current.storageHandlers.onDisconnectLanClient()).rejects.toThrow('Invalid .kavdb internal payload: EOF'));
    await advance(1000);
    expect(result.current.screen).toBe('login');
    expect(result.current.tabs.tabs).toEqual([]);
    expect(localStorage.getItem('kavopt.vault_kavdb.v2')).toBeNull();
    expect(backend.saves).toHaveLength(0);
  });
});
