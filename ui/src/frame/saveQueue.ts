// The order of the page's vault saves: one at a time, in the order they were made, later edits
// folded into the next save; and what the page does with each answer. No React here.
import type { StorageStatus, VaultLoadResult } from '../ipc/contract';
import type { KavDbDocument } from '../ipc/records';

type AnswerUse =
  // The store merged other stations' records into the save: they become the page's records.
  | 'take'
  // The store kept the page's document as it was sent: the page holds that revision now.
  | 'keep'
  // The answer carries records the page cannot take now (edits of its own wait to be saved):
  // the page keeps its records and the revision they are based on, so its next save is merged
  // again instead of being taken as the newest.
  | 'hold';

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
}

const LAN_MODES = new Set(['LAN_HOST', 'LAN_CLIENT']);

// A vault file is written as sent unless merged, and a merge stamps its own time, which may keep
// the sent revision; a LAN host stamps every commit, so there only a new revision tells a merge.
function storeMerged(facts: AnswerFacts): boolean {
  if (facts.answerRevision !== facts.sentRevision) return true;
  return !LAN_MODES.has(facts.mode ?? '') && facts.answerUpdatedAtMs !== facts.sentUpdatedAtMs;
}

export function answerUse(facts: AnswerFacts): AnswerUse {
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
}

// The facts of an answer the page took in, as `answerUse` weighs them.
export function answerFacts(answer: Pick<SaveAnswer, 'status' | 'saved'>, sent: SavedMeta, laterEditsWaiting: boolean): AnswerFacts {
  const { saved } = answer;
  return {
    sentRevision: sent.revision ?? 0,
    sentUpdatedAtMs: sent.updated_at_ms ?? 0,
    answerRevision: saved ? (saved.revision ?? 0) : null,
    answerUpdatedAtMs: saved ? (saved.updated_at_ms ?? 0) : null,
    mode: answer.status?.mode,
    unreachable: answer.status?.reachable === false,
    laterEditsWaiting,
  };
}

export function saveAnswerOf(answer: VaultLoadResult, sent: SavedMeta): SaveAnswer {
  const meta = answer.document ? ((answer.document.meta ?? {}) as SavedMeta) : null;
  const out: SaveAnswer = {
    status: answer.status,
    saved: meta && { revision: meta.revision, updated_at_ms: meta.updated_at_ms },
    document: null,
  };
  // Taken only when no edit waits, which the page alone knows by then.
  if (answerUse(answerFacts(out, sent, false)) === 'take') out.document = answer.document;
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
const REFUSAL_STARTS = ['Payload too large', 'Invalid TX payload'];
export const refusedByHost = (message: string) => REFUSAL_STARTS.some((start) => message.startsWith(start));
