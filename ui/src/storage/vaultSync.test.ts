import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { StorageStatus, VaultSyncResult as VaultSyncAnswer } from '../ipc/contract';
import {
  createSaveRetry,
  knownRevisionFor,
  requestSync,
  saveRetryDelay,
  startSyncPolling,
  syncOutcome,
  syncPollInterval,
  type SaveCycle,
  type VaultSyncDeps,
} from './vaultSync.ts';

const client = (extra: Partial<StorageStatus> = {}): StorageStatus => ({ mode: 'LAN_CLIENT', reachable: true, ...extra });
const idle: SaveCycle = { savePending: false, savesInFlight: 0, saveFailed: false };
const doc = (revision: number) => ({ meta: { revision } }) as never;

describe('poll interval and known revision', () => {
  it.each<[string, StorageStatus | null, number | null]>([
    ['no status', null, null],
    ['local default', { mode: 'APP_DATA_DEFAULT' }, null],
    ['shared file', { mode: 'CUSTOM_FILE_PATH' }, 3000],
    ['host', { mode: 'LAN_HOST', reachable: false }, 3000],
    ['client reachable', client(), 3000],
    ['client unreachable', client({ reachable: false }), 2000],
    ['client offline mode', client({ reachable: false, offline_mode_active: true }), 3000],
  ])('%s', (_name, status, interval) => {
    expect(syncPollInterval(status)).toBe(interval);
  });

  it.each<[string, StorageStatus | null, number]>([
    ['client with queued saves', client({ pending_offline_count: 2 }), 0],
    ['client without its host', client({ reachable: false }), 0],
    ['reachable client, nothing queued', client(), 7],
    ['shared file', { mode: 'CUSTOM_FILE_PATH', reachable: false }, 7],
  ])('%s', (_name, status, known) => {
    expect(knownRevisionFor(status, 7)).toBe(known);
  });
});

describe('sync answers', () => {
  const answer = (extra: Partial<VaultSyncAnswer> = {}): VaultSyncAnswer => ({
    updated: true,
    document: doc(9),
    status: client(),
    ...extra,
  });

  it('drops an answer that arrives while a save is armed or on its way', () => {
    expect(syncOutcome(client(), answer(), { ...idle, savePending: true })).toEqual({ drop: true });
    expect(syncOutcome(client(), answer(), { ...idle, savesInFlight: 1 })).toEqual({ drop: true });
  });

  it('keeps the status but not the document while the last save failed', () => {
    const outcome = syncOutcome(client(), answer(), { ...idle, saveFailed: true });
    expect(outcome).toMatchObject({ drop: false, apply: null, status: client() });
  });

  it.each<[string, StorageStatus | null, Partial<VaultSyncAnswer>, string | null]>([
    ['host back', client({ reachable: false }), {}, 'lanGuard.reconnectedToast'],
    ['host back with delivered saves', client({ reachable: false }), { migrated_offline_count: 3 }, 'lanGuard.migratedSuccessToast'],
    ['delivered while reachable', client(), { migrated_offline_count: 1 }, 'lanGuard.migratedSuccessToast'],
    ['still away', client({ reachable: false }), { status: client({ reachable: false }) }, null],
    ['nothing changed', client(), {}, null],
  ])('toast: %s', (_name, previous, extra, key) => {
    const outcome = syncOutcome(previous, answer(extra), idle);
    expect(outcome.drop).toBe(false);
    if (!outcome.drop) expect(outcome.toast?.key ?? null).toBe(key);
  });

  it('applies only an updated answer with a document', () => {
    const pick = (extra: Partial<VaultSyncAnswer>) => {
      const outcome = syncOutcome(client(), answer(extra), idle);
      return outcome.drop ? 'drop' : outcome.apply;
    };
    expect(pick({})).toEqual(doc(9));
    expect(pick({ updated: false })).toBeNull();
    expect(pick({ document: null })).toBeNull();
  });
});

describe('polling with a clock', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const setup = (status: StorageStatus | null, cycle: SaveCycle = { ...idle }) => {
    const state = { status, cycle, revision: 5 };
    const calls: number[] = [];
    let answerWith: (known: number) => Promise<VaultSyncAnswer> = async () => ({ updated: true, document: doc(8), status: client() });
    const applied: unknown[] = [];
    const deps: VaultSyncDeps = {
      cycle: () => state.cycle,
      status: () => state.status,
      revision: () => state.revision,
      checkVaultSync: (known) => {
        calls.push(known);
        return answerWith(known);
      },
      setStatus: (next) => (state.status = next),
      toast: vi.fn(),
      apply: (document) => applied.push(document),
    };
    return { state, calls, applied, deps, answer: (fn: typeof answerWith) => (answerWith = fn) };
  };

  it('asks every 3 s on a reachable client and every 2 s while its host is away', async () => {
    const reachable = setup(client());
    const stop = startSyncPolling(reachable.deps);
    await vi.advanceTimersByTimeAsync(9000);
    stop();
    expect(reachable.calls).toEqual([5, 5, 5]);

    const away = setup(client({ reachable: false }));
    away.answer(async () => ({ document: null, status: client({ reachable: false }) }));
    const stopAway = startSyncPolling(away.deps);
    await vi.advanceTimersByTimeAsync(6000);
    stopAway();
    expect(away.calls).toEqual([0, 0, 0]);
  });

  it('never polls in the local default mode', async () => {
    const local = setup({ mode: 'APP_DATA_DEFAULT' });
    const stop = startSyncPolling(local.deps);
    await vi.advanceTimersByTimeAsync(30000);
    stop();
    expect(local.calls).toEqual([]);
  });

  it('skips ticks while a save is armed or on its way', async () => {
    const run = setup({ mode: 'CUSTOM_FILE_PATH' }, { ...idle, savePending: true });
    const stop = startSyncPolling(run.deps);
    await vi.advanceTimersByTimeAsync(3000);
    run.state.cycle = { ...idle, savesInFlight: 1 };
    await vi.advanceTimersByTimeAsync(3000);
    expect(run.calls).toEqual([]);
    run.state.cycle = { ...idle };
    await vi.advanceTimersByTimeAsync(3000);
    stop();
    expect(run.calls).toEqual([5]);
    expect(run.applied).toEqual([doc(8)]);
  });

  it('drops an answer when a save started while the request was out', async () => {
    const run = setup({ mode: 'CUSTOM_FILE_PATH' });
    run.answer(
      (known) =>
        new Promise((resolve) =>
          setTimeout(() => resolve({ updated: true, document: doc(known + 10), status: { mode: 'CUSTOM_FILE_PATH' } }), 500),
        ),
    );
    const stop = startSyncPolling(run.deps);
    await vi.advanceTimersByTimeAsync(3100);
    expect(run.calls).toHaveLength(1);
    run.state.cycle = { ...idle, savesInFlight: 1 };
    await vi.advanceTimersByTimeAsync(500);
    stop();
    expect(run.applied).toEqual([]);
    expect(run.deps.toast).not.toHaveBeenCalled();
  });

  it('drops failures silently and asks again on the next tick', async () => {
    const run = setup({ mode: 'LAN_HOST' });
    run.answer(async () => {
      throw new Error('down');
    });
    const stop = startSyncPolling(run.deps);
    await vi.advanceTimersByTimeAsync(6000);
    stop();
    expect(run.calls).toHaveLength(2);
    expect(run.state.status).toEqual({ mode: 'LAN_HOST' });
  });

  it('a single request applies a newer document and shows the reconnect toast', async () => {
    const run = setup(client({ reachable: false }));
    await requestSync(run.deps);
    expect(run.calls).toEqual([0]);
    expect(run.applied).toEqual([doc(8)]);
    expect(run.deps.toast).toHaveBeenCalledWith({ key: 'lanGuard.reconnectedToast' });
  });
});

describe('failed save retries', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('doubles the delay from 2 s up to a minute', () => {
    expect([1, 2, 3, 4, 5, 6, 7, 40].map(saveRetryDelay)).toEqual([2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000]);
  });

  it('retries after each failure with a growing delay until a save succeeds', async () => {
    const retries: number[] = [];
    const changes: (number | null)[] = [];
    const retry = createSaveRetry({
      retry: () => retries.push(Date.now()),
      onChange: (failure) => changes.push(failure?.attempt ?? null),
    });
    const start = Date.now();
    retry.failedWith('disk full');
    expect(retry.failed).toBe(true);
    await vi.advanceTimersByTimeAsync(2000);
    retry.failedWith('disk full');
    await vi.advanceTimersByTimeAsync(4000);
    expect(retries.map((at) => at - start)).toEqual([2000, 6000]);
    retry.succeeded();
    expect(retry.failed).toBe(false);
    await vi.advanceTimersByTimeAsync(120000);
    expect(retries).toHaveLength(2);
    expect(changes).toEqual([1, 2, null]);
  });

  it('a save refused for its size is told and not sent again on its own', async () => {
    const retry = vi.fn();
    const saves = createSaveRetry({ retry, onChange: vi.fn() });
    saves.failedWith('Not saved: with this save the workspace would be 32.1 MiB', false);
    await vi.advanceTimersByTimeAsync(600000);
    expect(retry).not.toHaveBeenCalled();
    expect(saves.failure).toMatchObject({ attempt: 1, retryInMs: null });
  });

  it('a save that starts on its own replaces the scheduled retry', async () => {
    const retry = createSaveRetry({ retry: vi.fn(), onChange: vi.fn() });
    retry.failedWith('busy');
    retry.saveStarting();
    await vi.advanceTimersByTimeAsync(10000);
    expect(retry.failed).toBe(true);
    retry.failedWith('busy');
    expect(retry.failure?.attempt).toBe(2);
    expect(retry.failure?.retryInMs).toBe(4000);
  });
});
