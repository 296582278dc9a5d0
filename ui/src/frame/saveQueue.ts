// The order of the page's vault saves: one at a time, in the order they were made, later edits
// folded into the next save; and what the page does with each answer. No React here.
import type { ChangeConflict, SaveRefusal, StorageStatus, VaultLoadResult, VaultSaveResult } from '../ipc/contract';
import type { KavDbDocument } from '../ipc/records';

type AnswerUse =
  // The store merged other stations' records into the save: they become the page's records.
  | 'take'
  // The store kept the page's document as it was sent: the page holds that revision now.
  | 'keep'
  // The answer carries records the page cannot take now (edits of its own wait to be saved):
  // the page keeps its records and the revision they are based on, so its next save is merged
  // again instead of being taken as the newest.
  | 'hold'
  // Nothing of the save was written (stock it takes is no longer held): the page keeps its edits.
  | 'refused';

export interface AnswerFacts {
  sentRevision: number;
  sentUpdatedAtMs: number;
  // The answer's document's revision and time; none when the answer carries no document.
  answerRevision: number | null;
  answerUpdatedAtMs: number | null;
  // The storage mode of the answer's status.
  mode: string | undefined;
  // The answer's status says the store is out of reach (the save was queued on this station).
  unreachable: boolean;
  // An edit is waiting to be saved (armed, or queued behind this save).
  laterEditsWaiting: boolean;
  // The save carried its changes: the answer then carries a document only where the holder merged.
  withChanges?: boolean;
  carriesDocument?: boolean;
  refused?: boolean;
}

const LAN_MODES = new Set(['LAN_HOST', 'LAN_CLIENT']);

// A vault file is written as sent unless merged, and a merge stamps its own time, which may keep
// the sent revision; a LAN host stamps every commit, so there only a new revision tells a merge.
function storeMerged(facts: AnswerFacts): boolean {
  if (facts.answerRevision !== facts.sentRevision) return true;
  return !LAN_MODES.has(facts.mode ?? '') && facts.answerUpdatedAtMs !== facts.sentUpdatedAtMs;
}

export function answerUse(facts: AnswerFacts): AnswerUse {
  if (facts.refused) return 'refused';
  if (facts.withChanges) {
    if (!facts.carriesDocument) return 'keep';
    return facts.unreachable || facts.laterEditsWaiting ? 'hold' : 'take';
  }
  if (facts.answerRevision === null) return 'hold';
  if (!storeMerged(facts)) return 'keep';
  if (facts.unreachable || facts.laterEditsWaiting) return 'hold';
  return 'take';
}

type SavedMeta = { revision?: number; updated_at_ms?: number };

// A save's answer as the page needs it: the answer's document only where the store merged it,
// the one case the page may take it; otherwise only its revision and time.
export interface SaveAnswer {
  status: StorageStatus;
  migrated_offline_count?: number;
  // The answer's document's revision and time; null when the answer carries no document.
  saved: SavedMeta | null;
  document: KavDbDocument | null;
  // The save carried its changes; the holder's write id, whether it merged others' changes in,
  // what it did not take as sent, and a refusal of the whole save.
  withChanges?: boolean;
  writeId?: string;
  merged?: boolean;
  conflicts?: ChangeConflict[];
  refused?: SaveRefusal;
}

// The facts of an answer the page took in, as `answerUse` weighs them.
export function answerFacts(answer: Pick<SaveAnswer, 'status' | 'saved'> & Partial<SaveAnswer>, sent: SavedMeta, laterEditsWaiting: boolean): AnswerFacts {
  const { saved } = answer;
  return {
    sentRevision: sent.revision ?? 0,
    sentUpdatedAtMs: sent.updated_at_ms ?? 0,
    answerRevision: saved ? (saved.revision ?? 0) : null,
    answerUpdatedAtMs: saved ? (saved.updated_at_ms ?? 0) : null,
    mode: answer.status?.mode,
    unreachable: answer.status?.reachable === false,
    laterEditsWaiting,
    withChanges: answer.withChanges === true,
    carriesDocument: answer.document != null,
    refused: answer.refused !== undefined,
  };
}

// The answer of a save that carried its changes: its revision and time are the answer's own, its
// document is there only where the holder merged.
function changesAnswerOf(answer: VaultSaveResult): SaveAnswer {
  const meta = answer.document ? ((answer.document.meta ?? {}) as SavedMeta) : null;
  const out: SaveAnswer = {
    status: answer.status,
    saved: typeof answer.revision === 'number' ? { revision: answer.revision, updated_at_ms: answer.updated_at_ms } : meta && { revision: meta.revision, updated_at_ms: meta.updated_at_ms },
    document: answer.refused ? null : (answer.document ?? null),
    withChanges: true,
    merged: answer.merged === true,
  };
  if (typeof answer.write_id === 'string') out.writeId = answer.write_id;
  if (answer.conflicts?.length) out.conflicts = answer.conflicts;
  if (answer.refused) out.refused = answer.refused;
  if (answer.migrated_offline_count !== undefined) out.migrated_offline_count = answer.migrated_offline_count;
  return out;
}

export function saveAnswerOf(answer: VaultLoadResult | VaultSaveResult, sent: SavedMeta, withChanges = false): SaveAnswer {
  if (withChanges) return changesAnswerOf(answer as VaultSaveResult);
  const meta = answer.document ? ((answer.document.meta ?? {}) as SavedMeta) : null;
  const out: SaveAnswer = {
    status: answer.status,
    saved: meta && { revision: meta.revision, updated_at_ms: meta.updated_at_ms },
    document: null,
  };
  const written = answer as VaultSaveResult;
  if (typeof written.write_id === 'string') out.writeId = written.write_id;
  // Taken only when no edit waits, which the page alone knows by then.
  if (answerUse(answerFacts(out, sent, false)) === 'take') out.document = answer.document ?? null;
  if (answer.migrated_offline_count !== undefined) out.migrated_offline_count = answer.migrated_offline_count;
  return out;
}

// At most one save runs; a request made meanwhile waits for it, and all requests made while it
// runs become one save. `send` builds the document when it starts, so that save carries every
// edit made until then. A manual request makes the save it joins a manual one.
export function createSaveQueue(send: (manual: boolean) => Promise<void>) {
  let running = false;
  let wanted: { manual: boolean } | null = null;
  let waiters: Array<() => void> = [];

  const drain = async () => {
    running = true;
    try {
      while (wanted) {
        const job = wanted;
        const settled = waiters;
        wanted = null;
        waiters = [];
        try {
          await send(job.manual);
        } catch {
          // `send` reports its own failures; the queue goes on.
        }
        settled.forEach((resolve) => resolve());
      }
    } finally {
      running = false;
    }
  };

  return {
    get busy() {
      return running;
    },
    get waiting() {
      return wanted !== null;
    },
    // Settles once a save that started after this request has been answered.
    request(manual = false): Promise<void> {
      wanted = { manual: manual || (wanted?.manual ?? false) };
      const done = new Promise<void>((resolve) => waiters.push(resolve));
      if (!running) void drain();
      return done;
    },
  };
}

export type SaveQueue = ReturnType<typeof createSaveQueue>;

// The host answered and refused the save (a document no station could load, a payload it cannot
// read): it is not out of reach, and the failure is the person's to see, not the guard's.
// A save that would make the workspace larger than a station opens is refused wherever it is held.
const TOO_LARGE_STARTS = ['Not saved: with this save the workspace would be ', 'Payload too large'];
const REFUSAL_STARTS = [...TOO_LARGE_STARTS, 'Invalid TX payload'];
export const refusedByHost = (message: string) => REFUSAL_STARTS.some((start) => message.startsWith(start));
// Refused for its size: sending it again unchanged would only be refused again.
export const refusedForSize = (message: string) => TOO_LARGE_STARTS.some((start) => message.startsWith(start));

// A person's words for the record a conflict names, where the page knows it.
type RecordName = (table: string, id: string) => string | null;

interface NamedTables {
  stockTree: readonly { id: string; name: string; plates: readonly { id: string; label: string }[]; offcuts: readonly { id: string; width: number; height: number }[] }[];
  savedRuns: readonly { id: string; name: string }[];
  customers: readonly { id: string; name: string }[];
  roles: readonly { id: string; name: string }[];
  users: readonly { id: string; name: string }[];
}

// The name the screens show for a stored row: a material's, a plate's label, an offcut's size.
export function recordNameIn(tables: NamedTables): RecordName {
  return (table, id) => {
    const named = (rows: readonly { id: string; name: string }[]) => rows.find((r) => r.id === id)?.name || null;
    switch (table) {
      case 'materials_table':
        return named(tables.stockTree);
      case 'plates_table':
        return tables.stockTree.flatMap((m) => m.plates).find((p) => p.id === id)?.label || null;
      case 'offcuts_table': {
        const offcut = tables.stockTree.flatMap((m) => m.offcuts).find((o) => o.id === id);
        return offcut ? `${offcut.width} × ${offcut.height}` : null;
      }
      case 'jobs_table':
        return named(tables.savedRuns);
      case 'customers_table':
        return named(tables.customers);
      case 'roles_table':
        return named(tables.roles);
      case 'users_table':
        return named(tables.users);
      default:
        return null;
    }
  };
}

interface SaveLine {
  key: string;
  params?: Record<string, string | number>;
}

// The one line a save's answer gives the person: what kept another station's edit first, else
// that other stations' changes were merged in; none for a save written as sent.
export function saveLine(answer: Pick<SaveAnswer, 'merged' | 'conflicts'>, nameOf: RecordName): SaveLine | null {
  const lost = (answer.conflicts ?? []).filter((c) => c.outcome === 'kept_held' || c.outcome === 'removed_held');
  if (lost.length > 0) {
    const records = [...new Map(lost.map((c) => [`${c.table}\u001f${c.id}`, c])).values()];
    const first = records[0];
    const name = nameOf(first.table, first.id) ?? first.id;
    const removed = first.outcome === 'removed_held';
    if (records.length === 1) return { key: removed ? 'vaultSave.removedElsewhere' : 'vaultSave.keptOtherEdit', params: { name } };
    return { key: removed ? 'vaultSave.removedElsewhereMore' : 'vaultSave.keptOtherEditMore', params: { name, count: records.length - 1 } };
  }
  return answer.merged ? { key: 'vaultSave.mergedOthers' } : null;
}
