// Keeping the interface's document in step with its storage: when to ask the back end for a
// newer document, what to do with its answer, and how a failed save is retried. No React here;
// the root's hooks wire these to its state.
import type { KavDbDocument } from '../ipc/records.ts';
import type { StorageStatus, VaultSyncResult } from '../ipc/contract';

const SYNC_POLL_MS = 3000;
const SYNC_POLL_UNREACHABLE_MS = 2000;
const SAVE_RETRY_FIRST_MS = 2000;
const SAVE_RETRY_MAX_MS = 60000;

// Where the root's saving stands. While a save is armed or on its way, or the last one failed,
// a document from the back end would overwrite edits that are not stored yet.
export interface SaveCycle {
  savePending: boolean;
  savesInFlight: number;
  saveFailed: boolean;
}

const saveBusy = (cycle: SaveCycle) => cycle.savePending || cycle.savesInFlight > 0;
export const documentsHeld = (cycle: SaveCycle) => saveBusy(cycle) || cycle.saveFailed;

const SHARED_MODES = new Set(['LAN_HOST', 'LAN_CLIENT', 'CUSTOM_FILE_PATH']);

const hostUnreachable = (status: StorageStatus | null) =>
  status?.mode === 'LAN_CLIENT' && status.reachable === false;

// No polling in the local default mode; faster while the guard waits for the LAN host.
export function syncPollInterval(status: StorageStatus | null): number | null {
  if (!status?.mode || !SHARED_MODES.has(status.mode)) return null;
  return hostUnreachable(status) && status.offline_mode_active !== true ? SYNC_POLL_UNREACHABLE_MS : SYNC_POLL_MS;
}

// A client with queued saves, or without its host, asks for the whole document (revision 0).
export function knownRevisionFor(status: StorageStatus | null, currentRevision: number): number {
  if (status?.mode === 'LAN_CLIENT' && (status.reachable === false || (status.pending_offline_count ?? 0) > 0)) return 0;
  return currentRevision;
}

interface Toast {
  key: string;
  params?: Record<string, number>;
}

type SyncOutcome =
  | { drop: true }
  | { drop: false; status: StorageStatus; toast: Toast | null; apply: KavDbDocument | null };

// What a sync answer does, given the status it was asked with and the save cycle now.
export function syncOutcome(previous: StorageStatus | null, answer: VaultSyncResult, cycle: SaveCycle): SyncOutcome {
  if (saveBusy(cycle)) return { drop: true };
  const migrated = answer.migrated_offline_count ?? 0;
  let toast: Toast | null = null;
  if (migrated > 0) toast = { key: 'lanGuard.migratedSuccessToast', params: { count: migrated } };
  else if (hostUnreachable(previous) && answer.status?.reachable !== false) toast = { key: 'lanGuard.reconnectedToast' };
  const apply = answer.updated && answer.document && !cycle.saveFailed ? answer.document : null;
  return { drop: false, status: answer.status, toast, apply };
}

export interface VaultSyncDeps {
  cycle: () => SaveCycle;
  status: () => StorageStatus | null;
  revision: () => number;
  checkVaultSync: (knownRevision: number) => Promise<VaultSyncResult>;
  setStatus: (status: StorageStatus) => void;
  toast: (toast: Toast) => void;
  apply: (document: KavDbDocument, mode: string | undefined) => void;
}

// One sync request, from a timer tick or a window focus. Failures are dropped: the next tick
// asks again.
export async function requestSync(deps: VaultSyncDeps): Promise<void> {
  if (saveBusy(deps.cycle())) return;
  const previous = deps.status();
  let answer: VaultSyncResult;
  try {
    answer = await deps.checkVaultSync(knownRevisionFor(previous, deps.revision()));
  } catch {
    return;
  }
  const outcome = syncOutcome(previous, answer, deps.cycle());
  if (outcome.drop) return;
  deps.setStatus(outcome.status);
  if (outcome.toast) deps.toast(outcome.toast);
  if (outcome.apply) deps.apply(outcome.apply, outcome.status?.mode);
}

// Polls at the interval the current status asks for; the caller restarts it when the mode, the
// reachability or the offline flag changes. Returns the stop function.
export function startSyncPolling(deps: VaultSyncDeps): () => void {
  const interval = syncPollInterval(deps.status());
  if (interval === null) return () => undefined;
  const timer = setInterval(() => void requestSync(deps), interval);
  return () => clearInterval(timer);
}

// Delay before the n-th retry of a failed save (n from 1): doubling from 2 s, at most a minute.
export function saveRetryDelay(attempt: number): number {
  const steps = Math.max(0, Math.min(attempt - 1, 16));
  return Math.min(SAVE_RETRY_MAX_MS, SAVE_RETRY_FIRST_MS * 2 ** steps);
}

export interface SaveFailure {
  message: string;
  attempt: number;
  // None for a save the same save would be refused again for (too large): it is not sent again
  // on its own, only with the person's next change or their "save now".
  retryInMs: number | null;
}

// A failed save is kept until a save succeeds and retried with a growing delay. Any new save
// (an edit, the manual save, "retry now") takes the place of the scheduled retry.
export function createSaveRetry(deps: { retry: () => void; onChange: (failure: SaveFailure | null) => void }) {
  let failure: SaveFailure | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    get failed() {
      return failure !== null;
    },
    get failure() {
      return failure;
    },
    failedWith(message: string, again = true) {
      cancel();
      const attempt = (failure?.attempt ?? 0) + 1;
      const delay = saveRetryDelay(attempt);
      failure = { message, attempt, retryInMs: again ? delay : null };
      deps.onChange(failure);
      if (!again) return;
      timer = setTimeout(() => {
        timer = null;
        deps.retry();
      }, delay);
    },
    succeeded() {
      cancel();
      if (failure === null) return;
      failure = null;
      deps.onChange(null);
    },
    // A save is starting on its own: the scheduled retry is not needed any more.
    saveStarting: cancel,
    dispose: cancel,
  };
}
