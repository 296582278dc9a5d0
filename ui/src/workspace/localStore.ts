// The interface's own copy of the workspace in local storage (a sealed document in Base64), its
// per-table loaders and savers, the one-time move from the old per-table keys, and seed data.

import { base64ToBytes, bytesToBase64 } from '../ipc/bytes.ts';
import type { ResolvedGrain, TargetArea } from '../ipc/engineRecords.ts';
import { appendUiLogEntry } from '../ipc/diagnosticLogStore.ts';
import { nextTask } from '../ipc/backgroundCalls.ts';
import { liftLongTexts } from '../ipc/longTexts.ts';
import { openWorkspaceDocument, decodeVaultPayload, sealWorkspaceDocument, openVaultContainer } from './containerCodec.ts';
import { copyMark, indexedDbCopyStore, isCopyMark, LOCAL_STAMP, VAULT_KEY, WHERE_KEY, type CopyStore } from './localCopyDb.ts';
import { inParts, RowShipper, type RowPart, type ShippedDocument } from './shippedRows.ts';
import { effectiveGrainDirection, offcutGrain } from '../result/grain';
import { DEFAULT_MACHINE_LABEL, type AuditLogEntry, type CustomerRow, type KavDbDocument, type RoleRow, type StockLedgerEntry, type UserRow } from '../ipc/records.ts';
import { englishText, type Translate } from '../i18n/translate.ts';
import { documentToState, type JobRecord, type MaterialNode, type MaterialOffcut, stateToDocument, type WorkspaceState } from './workspaceModel.ts';

export { VAULT_KEY, WHERE_KEY } from './localCopyDb.ts';
export const UNREADABLE_VAULT_KEY = 'kavopt.vault_kavdb.v2.unreadable';
export const LEGACY_BACKUP_KEY = 'kavopt.legacy_backup.v1';
// How many edits of the copy the back end has not acknowledged yet, and of which workspace.
export const UNSENT_EDITS_KEY = 'kavopt.vault_kavdb.v2.unsent';
export const LEGACY_KEYS = {
  stockTree: 'kavopt.stock_tree.v2',
  offcuts: 'kavopt.offcuts.v1',
  savedRuns: 'kavopt.saved_runs.v1',
  draftAreas: 'kavopt.draft_areas.v1',
  activeMaterial: 'kavopt.active_mat.v1',
} as const;

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);
const positive = (v: unknown) => typeof v === 'number' && Number.isFinite(v) && v > 0;

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function getItem(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function setItem(key: string, value: string): void {
  const s = storage();
  if (!s) throw new Error('local storage is not available');
  s.setItem(key, value);
}

function removeItem(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // Removing a key that cannot be reached leaves it for the next start.
  }
}

// ---- where the copy is kept ----

// The copy is kept in IndexedDB under its key, in its form, stored there by the sealing worker:
// local storage's quota (some 5 M characters) refuses a large workspace, and writing a few
// megabytes there holds the page. Local storage still holds older copies, and the copy of a page
// that has no worker or whose IndexedDB refuses it. WHERE_KEY tells which of the two is the copy;
// `overflowText` is the IndexedDB text as this page knows it (read at start-up, or written here).
let overflowText: string | null = null;
let overflow: CopyStore | null | undefined;

function overflowStore(): CopyStore | null {
  if (overflow === undefined) overflow = indexedDbCopyStore();
  return overflow;
}

// For tests.
export function setOverflowStore(next: CopyStore | null): void {
  overflow = next;
  overflowText = null;
}

// The stored copy as far as it can be told without waiting: the mark of the text kept in
// IndexedDB, or local storage's text.
function storedText(): string | null {
  const where = getItem(WHERE_KEY);
  if (isCopyMark(where)) return where;
  return getItem(VAULT_KEY) ?? (overflowText === null ? null : copyMark(overflowText));
}

// The text to open for what `storedText` gave; undefined for a text in IndexedDB this page has
// not read (another page stored it).
function textOf(stored: string | null): string | null | undefined {
  if (!isCopyMark(stored)) return stored;
  return overflowText !== null && copyMark(overflowText) === stored ? overflowText : undefined;
}

// Writes the copy's text from the page's thread: into local storage, or, when that refuses it and
// IndexedDB is there, into IndexedDB (local storage then holds none, so that an older small copy
// never wins). Returns the copy as `storedText` now gives it.
function writeStoredText(text: string): string {
  try {
    if (getItem(WHERE_KEY) !== null) setItem(WHERE_KEY, LOCAL_STAMP);
    setItem(VAULT_KEY, text);
  } catch (error) {
    const store = overflowStore();
    if (!store) throw error;
    removeItem(VAULT_KEY);
    setItem(WHERE_KEY, copyMark(text));
    overflowText = text;
    store.put(VAULT_KEY, text).then(
      () => tellOtherPages(copyMark(text)),
      (refused: unknown) => {
        if (overflowText === text) reportFailure(refused);
      },
    );
    return copyMark(text);
  }
  if (overflowText !== null) {
    overflowText = null;
    void overflowStore()?.remove(VAULT_KEY).catch(() => undefined);
  }
  return text;
}

// Marks the text the sealer holds as the copy, ahead of its storing: a page that starts meanwhile
// then knows IndexedDB is to hold the newest. Local storage too full even for the mark gives up
// its older copy first.
function markKept(mark: string): boolean {
  try {
    setItem(WHERE_KEY, mark);
    return true;
  } catch {
    removeItem(VAULT_KEY);
  }
  try {
    setItem(WHERE_KEY, mark);
    return true;
  } catch (error) {
    reportFailure(error);
    return false;
  }
}

// The sealer stored the text of `mark`, or could not.
function copyKept(mark: string, outcome: KeepOutcome): void {
  // Something newer was written meanwhile.
  if (getItem(WHERE_KEY) !== mark) return;
  if ('kept' in outcome) {
    removeItem(VAULT_KEY);
    overflowText = null;
    copyKeptAgain();
    tellOtherPages(mark);
    return;
  }
  // IndexedDB refused it: local storage, where the copy fits.
  try {
    if (outcome.text === '') throw outcome.refused;
    setItem(VAULT_KEY, outcome.text);
    setItem(WHERE_KEY, LOCAL_STAMP);
    if (known?.text === mark) known.text = outcome.text;
    copyKeptAgain();
  } catch {
    reportFailure(outcome.refused);
  }
}

// Pages of this origin tell each other of a copy they stored in IndexedDB, which no page can read
// without waiting: the others read it then, and take it as local storage's text is taken when
// another page wrote it.
let otherPages: BroadcastChannel | null = null;

function tellOtherPages(mark: string): void {
  try {
    otherPages?.postMessage(mark);
  } catch {
    // The others keep their own documents; their next write replaces this copy.
  }
}

function listenToOtherPages(): void {
  if (otherPages || typeof BroadcastChannel === 'undefined') return;
  otherPages = new BroadcastChannel('korva-local-copy');
  otherPages.onmessage = (event: MessageEvent<unknown>) => {
    const mark = event.data;
    if (typeof mark !== 'string' || getItem(WHERE_KEY) !== mark) return;
    void overflowStore()
      ?.get(VAULT_KEY)
      .then(
        (text) => {
          if (text === null || copyMark(text) !== mark || getItem(WHERE_KEY) !== mark) return;
          overflowText = text;
          // Taken by the next read, as local storage's text is when another page wrote it.
          if (known?.adopted && known.text === mark) {
            epoch += 1;
            known = null;
          }
        },
        () => undefined,
      );
  };
}

// For tests: a page that no longer hears the others.
export function stopListeningToOtherPages(): void {
  otherPages?.close();
  otherPages = null;
}

// At start-up, before anything reads the copy: the IndexedDB text when it is the copy. Local
// storage's text is the copy unless WHERE_KEY marks one in IndexedDB; when both are there and the
// mark names neither (the page went between marking and storing), the newer document wins.
async function readKeptCopy(): Promise<void> {
  const where = getItem(WHERE_KEY);
  const local = getItem(VAULT_KEY);
  if (local !== null && !isCopyMark(where)) return;
  let kept: string | null;
  try {
    kept = (await overflowStore()?.get(VAULT_KEY)) ?? null;
  } catch {
    return;
  }
  if (kept === null || known) return;
  if (local !== null && where !== copyMark(kept) && !newerCopy(kept, local)) {
    try {
      setItem(WHERE_KEY, LOCAL_STAMP);
    } catch {
      // The mark stays; the next start compares the two again.
    }
    return;
  }
  overflowText = kept;
  try {
    setItem(WHERE_KEY, copyMark(kept));
    removeItem(VAULT_KEY);
  } catch {
    // Local storage's text stays the copy.
    overflowText = null;
  }
}

function newerCopy(a: string, b: string): boolean {
  const [first, second] = [openStoredVault(a), openStoredVault(b)];
  if (!first || !second) return first !== null;
  const age = (doc: KavDbDocument) => [doc.meta.updated_at_ms, doc.meta.revision];
  const [x, y] = [age(first), age(second)];
  return x[0] !== y[0] ? x[0] > y[0] : x[1] > y[1];
}

export function readLocalJson<T>(key: string, fallback: T): T {
  const text = getItem(key);
  if (text === null || text.trim() === '') return fallback;
  try {
    const value: unknown = JSON.parse(text);
    return value === null ? fallback : (value as T);
  } catch {
    return fallback;
  }
}

// ---- the save-failure flag ----

type FailureListener = (error: unknown) => void;
const failureListeners = new Set<FailureListener>();
let saveFailing = false;

// Told once when local saves start failing (storage full, forbidden), and again only after a
// save has succeeded in between.
export function onLocalSaveFailure(listener: FailureListener): () => void {
  failureListeners.add(listener);
  return () => failureListeners.delete(listener);
}

// Told when a copy is stored again after failing.
const keptListeners = new Set<() => void>();
export function onLocalCopyKeptAgain(listener: () => void): () => void {
  keptListeners.add(listener);
  return () => keptListeners.delete(listener);
}

// Whether the copy's last write failed.
export const localCopyFailing = (): boolean => saveFailing;

function copyKeptAgain(): void {
  if (!saveFailing) return;
  saveFailing = false;
  for (const listener of keptListeners) listener();
}

// Seals a document into the text stored under the vault key, away from the page's thread.
// Each call is answered once, in the order of the calls: with the text, or, by a sealer that
// stores in IndexedDB itself, with the text's mark, the text held there until `keep` stores it.
export type SealAnswer = { text: string } | { mark: string } | { error: unknown };
// `text` is the sealed text when the sealer still had it, else ''.
export type KeepOutcome = { kept: true } | { refused: unknown; text: string };
interface LocalSealer {
  seal(document: KavDbDocument, done: (answer: SealAnswer) => void): void;
  // Stores the held text of `mark` as the copy; keeps and removals happen in the order asked.
  keep?(mark: string, done: (outcome: KeepOutcome) => void): void;
  remove?(): void;
  // How long a save waits for the saves right behind it, so that a burst of edits (and the vault
  // answer that follows an edit) is sealed and stored once: storing a few megabytes is not free.
  gatherMs?: number;
}

// The copy as last read or written here. `text` is what local storage holds as far as this module
// knows (null: nothing); `document` is the newest document: the one of `text`, or a newer one still
// being sealed (`unsealed`). While storage holds `text` the copy is not opened again, and savers
// read and change `document`, so their read, change and write keep their order while the sealing
// of earlier writes is under way; the sealed texts are stored in that order, each newer than the last.
interface KnownCopy {
  text: string | null;
  document: KavDbDocument;
  state: WorkspaceState | null;
  unsealed: boolean;
  // `text` is another page's copy in IndexedDB this page has not read: its document is this page's.
  adopted?: boolean;
}
let known: KnownCopy | null = null;
// Raised whenever the stored text changed behind this module's back or was written here at once:
// a sealed text asked for before then is older than what storage holds and is dropped.
let epoch = 0;
let sealing = false;
// How many stores the sealer was asked for and has not answered.
let keeping = 0;
let sealer: LocalSealer | null | undefined;

function reportFailure(error: unknown): void {
  // A copy that could not be written is behind the screen: it must not be sent as its edits.
  removeItem(UNSENT_EDITS_KEY);
  if (saveFailing) return;
  saveFailing = true;
  appendUiLogEntry('WARN', 'localStore', 'Local workspace copy could not be saved', String(error));
  for (const listener of failureListeners) listener(error);
}

// Seals and stores on the page's thread; true when stored.
function storeNow(document: KavDbDocument): boolean {
  try {
    const text = bytesToBase64(sealWorkspaceDocument(document));
    const stored = writeStoredText(text);
    epoch += 1;
    known = { text: stored, document, state: known?.document === document ? known.state : null, unsealed: false };
    copyKeptAgain();
    return true;
  } catch (error) {
    reportFailure(error);
    return false;
  }
}

// A sealed text's first 80 characters are its 60-byte header, which holds its nonce and the tag
// over the whole container: texts of one length with one header are the same text, and comparing
// a few megabytes on every save is spared.
const HEADER_CHARS = 80;
function sameStoredText(a: string | null, b: string | null): boolean {
  if (a === null || b === null || isCopyMark(a) || isCopyMark(b)) return a === b;
  if (a.length !== b.length) return false;
  return a.length <= HEADER_CHARS || a.startsWith(b.slice(0, HEADER_CHARS));
}

// When storage no longer holds the text last seen here, something else wrote or removed it: that
// text counts, and sealing asked for before it is dropped.
function storedTextChanged(text: string | null): boolean {
  if (known && sameStoredText(text, known.text)) return false;
  if (known && textOf(text) === undefined) {
    // Another page's copy in IndexedDB, not read here yet: this page's document stays, and its
    // next write replaces that copy.
    known.text = text;
    known.adopted = true;
    return false;
  }
  if (known) epoch += 1;
  known = null;
  return true;
}

let gathering: ReturnType<typeof setTimeout> | null = null;
let gatheringSince = 0;
// However busy the edits, the copy is sealed at least this often (in gathering times).
const GATHER_AT_MOST = 4;

// The sealing waits for a quiet of `gatherMs` after the newest save, so a run of edits is sealed
// and stored once; a save made while it waits starts the quiet again, up to GATHER_AT_MOST times
// the quiet after the first.
function sealNewest(): void {
  const active = localSealer();
  if (sealing || !active || !known?.unsealed) return;
  if (active.gatherMs) {
    const now = Date.now();
    if (gathering !== null) {
      if (now - gatheringSince >= active.gatherMs * (GATHER_AT_MOST - 1)) return;
      clearTimeout(gathering);
    } else gatheringSince = now;
    gathering = setTimeout(() => {
      gathering = null;
      sealGathered(active);
    }, active.gatherMs);
    return;
  }
  if (gathering !== null) return;
  sealGathered(active);
}

function sealGathered(active: LocalSealer): void {
  if (sealing || sealer !== active || !known?.unsealed) return;
  const { document } = known;
  const askedIn = epoch;
  sealing = true;
  active.seal(document, (answer) => {
    sealing = false;
    if (askedIn === epoch && known) sealed(document, answer, active);
    sealNewest();
  });
}

function sealed(document: KavDbDocument, answer: SealAnswer, active: LocalSealer): void {
  if (!known) return;
  if ('error' in answer) {
    // A sealer that failed leaves the work to the page's thread.
    sealer = null;
    storeNow(known.document);
    return;
  }
  if (storedTextChanged(storedText())) return;
  if ('mark' in answer) {
    if (!active.keep || !markKept(answer.mark)) return;
    known.text = answer.mark;
    known.adopted = false;
    if (known.document === document) known.unsealed = false;
    keeping += 1;
    active.keep(answer.mark, (outcome) => {
      keeping -= 1;
      copyKept(answer.mark, outcome);
    });
    return;
  }
  try {
    known.text = writeStoredText(answer.text);
    known.adopted = false;
    if (known.document === document) known.unsealed = false;
    copyKeptAgain();
  } catch (error) {
    // The newest document stays here unsealed; the next save or the page's leaving tries again.
    reportFailure(error);
  }
}

export function saveLocalDocument(document: KavDbDocument): void {
  if (!localSealer()) {
    storeNow(document);
    return;
  }
  const text = storedText();
  storedTextChanged(text);
  known = { text, document, state: null, unsealed: true };
  sealNewest();
}

// Stores the newest document at once (the page is going away).
export function flushLocalCopy(): void {
  // A text the sealer is still storing goes with the page's worker: stored here instead.
  if (!known || (!known.unsealed && keeping === 0)) return;
  if (storedTextChanged(storedText())) return;
  storeNow(known.document);
}

// Removes the stored copy; sealing under way is dropped with it.
export function removeLocalCopy(): void {
  removeItem(VAULT_KEY);
  removeItem(WHERE_KEY);
  // Through the sealer when it stores, so that it comes after the keeps asked before.
  if (sealer?.remove) sealer.remove();
  else void overflowStore()?.remove(VAULT_KEY).catch(() => undefined);
  overflowText = null;
  storedTextChanged(null);
}

function localSealer(): LocalSealer | null {
  if (sealer === undefined) sealer = workerSealer();
  return sealer;
}

// For tests, and for a page that seals on its own thread (null).
export function setLocalSealer(next: LocalSealer | null): void {
  sealer = next;
  sealing = false;
  keeping = 0;
  if (gathering !== null) clearTimeout(gathering);
  gathering = null;
  epoch += 1;
}

// Numbers each message whose long strings go ahead, so the worker keeps only its own slices.
let lastLifted = 0;

function workerSealer(): LocalSealer | null {
  if (typeof Worker === 'undefined' || typeof window === 'undefined') return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL('./seal.worker.ts', import.meta.url), { type: 'module' });
  } catch {
    return null;
  }
  const waiting: ((answer: SealAnswer) => void)[] = [];
  const keeping: ((outcome: KeepOutcome) => void)[] = [];
  // The worker keeps the rows' JSON: each sealing sends it only the rows that changed.
  const shipper = new RowShipper();
  worker.onmessage = (event: MessageEvent<SealAnswer | { kept: string } | { refused: string; mark: string; text: string }>) => {
    const answer = event.data;
    if ('kept' in answer) keeping.shift()?.({ kept: true });
    else if ('refused' in answer) keeping.shift()?.({ refused: answer.refused, text: answer.text });
    else waiting.shift()?.(answer);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    const error = event.message || 'the sealing worker failed';
    for (const done of waiting.splice(0)) done({ error });
    for (const done of keeping.splice(0)) done({ refused: error, text: '' });
  };
  // What is not stored yet is stored before the page goes.
  window.addEventListener('pagehide', flushLocalCopy);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flushLocalCopy();
  });
  return {
    // Sealing a few megabytes takes the worker a while: done once edits pause.
    gatherMs: 2000,
    keep(mark, done) {
      keeping.push(done);
      worker.postMessage({ keep: mark });
    },
    remove() {
      worker.postMessage({ remove: true });
    },
    seal(document, done) {
      const answered = (answer: SealAnswer) => {
        if ('error' in answer) shipper.forget();
        done(answer);
      };
      const cannotGive = (error: unknown) => {
        // A row the worker cannot be given: sealed on the page's thread.
        shipper.forget();
        done({ error });
      };
      let shipped: { parts: RowPart[]; document: ShippedDocument };
      try {
        shipped = inParts(shipper.ship(document));
      } catch (error) {
        cannotGive(error);
        return;
      }
      // The answer is waited for from the start, so a worker that fails meanwhile still answers it.
      waiting.push(answered);
      void (async () => {
        try {
          for (const message of [...shipped.parts, shipped.document]) {
            // Many new rows (the first sealing of a large workspace): a part per task; a row's
            // long text (a job's plan) a slice per task. Without either the document goes at once.
            const long = liftLongTexts(message);
            const of = (lastLifted += 1);
            for (const slice of long.slices) {
              await nextTask();
              worker.postMessage({ longText: slice, of });
            }
            if (shipped.parts.length > 0 || long.slices.length > 0) await nextTask();
            worker.postMessage(long.texts.length > 0 ? { texts: long.texts, of, lifted: long.message } : message);
          }
        } catch (error) {
          const at = waiting.indexOf(answered);
          if (at < 0) return;
          waiting.splice(at, 1);
          cannotGive(error);
        }
      })();
    },
  };
}

// ---- edits the back end has not acknowledged ----

interface UnsentEdits {
  dbId: string;
  count: number;
  // The back end's revision the edits were made on.
  base: number;
  // The highest revision this page sent for them, answered or not: the vault may be there already.
  sent: number;
}

// The changes stored beside the count, to be written again with it.
function keptChanges(): { changes?: unknown } {
  const value = readLocalJson<unknown>(UNSENT_EDITS_KEY, null);
  return isObject(value) && value.changes !== undefined ? { changes: value.changes } : {};
}

// The edits of the workspace `dbId` held here that no save has brought to the back end yet.
export function unsentEdits(): UnsentEdits | null {
  const value = readLocalJson<unknown>(UNSENT_EDITS_KEY, null);
  if (!isObject(value) || typeof value.dbId !== 'string' || typeof value.count !== 'number' || value.count <= 0) return null;
  const base = typeof value.base === 'number' ? value.base : 0;
  return { dbId: value.dbId, count: value.count, base, sent: typeof value.sent === 'number' ? Math.max(base, value.sent) : base };
}

// An edit is on its way into the copy and to the back end; the count it makes is returned. While
// the copy cannot be written nothing is noted: the copy would not hold the edit.
export function noteUnsentEdit(dbId: string, base: number): number {
  if (saveFailing) return 0;
  const before = unsentEdits();
  const same = before?.dbId === dbId;
  const count = same ? before.count + 1 : 1;
  const kept = same ? keptChanges() : {};
  try {
    setItem(UNSENT_EDITS_KEY, JSON.stringify({ dbId, count, base: same ? Math.min(before.base, base) : base, sent: same ? before.sent : base, ...kept }));
  } catch {
    return 0;
  }
  return count;
}

// A save of revision `revision` is on its way with the edits: the vault may hold it even if the
// answer never comes back.
export function noteEditsSending(dbId: string, revision: number): void {
  const now = unsentEdits();
  if (!now || now.dbId !== dbId || revision <= now.sent) return;
  try {
    setItem(UNSENT_EDITS_KEY, JSON.stringify({ ...now, sent: revision, ...keptChanges() }));
  } catch {
    // The count stays as it was; a start-up then takes the vault if it moved.
  }
}

// The back end acknowledged a save that held the edits up to `count`: none newer, none left.
export function noteEditsSent(dbId: string, count: number): void {
  const now = unsentEdits();
  if (now && now.dbId === dbId && now.count <= count) removeItem(UNSENT_EDITS_KEY);
}

// Beside the count, the changes themselves (what the person changed since the document the
// edits were made on, with the save's stock transaction), so that a new start can send them onto
// a vault that moved on meanwhile. Written once edits pause, and as the page goes; an older page
// reads the count and passes over them. What cannot be kept is left out: the count stays.
const CHANGES_GATHER_MS = 500;
// Local storage holds about five million characters an origin in the engines the page runs in. A
// longer text cannot be kept (a new plan's changes carry its text twice), and writing it out first
// held the window's page for a tenth of a second.
export const STORABLE_CHARS = 5 * 1024 * 1024;
let changesOf: { dbId: string; read: () => unknown } | null = null;
let changesTimer: ReturnType<typeof setTimeout> | null = null;

function writeUnsentChanges(): void {
  if (changesTimer !== null) clearTimeout(changesTimer);
  changesTimer = null;
  const wanted = changesOf;
  changesOf = null;
  if (!wanted) return;
  const now = unsentEdits();
  if (!now || now.dbId !== wanted.dbId) return;
  const { changes: _dropped, ...count } = readLocalJson<Record<string, unknown>>(UNSENT_EDITS_KEY, {});
  const changes = wanted.read();
  const keepable = changes && !textLongerThan(changes, STORABLE_CHARS - JSON.stringify(count).length);
  try {
    setItem(UNSENT_EDITS_KEY, JSON.stringify(keepable ? { ...count, changes } : count));
  } catch {
    try {
      setItem(UNSENT_EDITS_KEY, JSON.stringify(count));
    } catch {
      // The count as it was stays.
    }
  }
}

// Whether JSON.stringify(value) writes more than `limit` characters, told from the strings and keys
// it holds without writing it (escapes and other values only add to them).
export function textLongerThan(value: unknown, limit: number): boolean {
  let total = 0;
  const written = (v: unknown) => v !== undefined && typeof v !== 'function' && typeof v !== 'symbol';
  const walk = (v: unknown): boolean => {
    if (typeof v === 'string') total += v.length + 2;
    else if (Array.isArray(v)) {
      for (const entry of v) if (walk(entry)) return true;
    } else if (typeof v === 'object' && v !== null && !('toJSON' in v)) {
      for (const [key, entry] of Object.entries(v)) {
        if (!written(entry)) continue;
        total += key.length + 3;
        if (walk(entry)) return true;
      }
    }
    return total > limit;
  };
  return walk(value);
}

let changesFlushedOnHide = false;

export function keepUnsentChanges(dbId: string, read: () => unknown): void {
  changesOf = { dbId, read };
  if (changesTimer !== null) clearTimeout(changesTimer);
  changesTimer = setTimeout(writeUnsentChanges, CHANGES_GATHER_MS);
  if (!changesFlushedOnHide && typeof window !== 'undefined') {
    changesFlushedOnHide = true;
    window.addEventListener('pagehide', writeUnsentChanges);
  }
}

// The changes kept beside the count of unsent edits, as stored; null when none are.
export function unsentChanges(): unknown {
  return keptChanges().changes ?? null;
}

// ---- seed data ----

export function seedMaterials(translate?: Translate | null): MaterialNode[] {
  const t = translate ?? englishText;
  const plate = (id: string, key: string, width: number, height: number, edge_trim: number, cost: number, enabled = true) => ({
    id,
    label: t(key),
    width,
    height,
    edge_trim,
    cost,
    max_quantity: null,
    enabled,
  });
  const material = (
    id: string,
    key: string,
    kerf: number,
    grain: ResolvedGrain,
    plates: MaterialNode['plates'],
  ): MaterialNode => ({
    id,
    name: t(key),
    kerf,
    has_grain: grain !== 'NONE',
    grain_direction: grain,
    min_usable_offcut: 60,
    plates,
    offcuts: [],
  });
  return [
    material('mat-kavrell-18', 'seedData.mat1Name', 3, 'NONE', [
      plate('kav-2440x1220', 'seedData.mat1Plate1', 2440, 1220, 0, 1450),
      plate('kav-2500x1250', 'seedData.mat1Plate2', 2500, 1250, 0, 1620),
      plate('kav-2100x1870', 'seedData.mat1Plate3', 2100, 1870, 0, 1980, false),
    ]),
    material('mat-birch-marine-18', 'seedData.mat2Name', 3, 'NONE', [
      plate('birch-2500x1250', 'seedData.mat2Plate1', 2500, 1250, 10, 1850),
      plate('birch-2440x1220', 'seedData.mat2Plate2', 2440, 1220, 10, 1740),
    ]),
    material('mat-mdf-18', 'seedData.mat3Name', 4, 'HORIZONTAL', [
      plate('mdf-2800x2100', 'seedData.mat3Plate1', 2800, 2100, 15, 2250),
      plate('mdf-3660x1830', 'seedData.mat3Plate2', 3660, 1830, 15, 2950),
    ]),
    material('mat-cladding-18', 'seedData.mat4Name', 3, 'VERTICAL', [
      plate('cladding-240x6000', 'seedData.mat4Plate1', 240, 6000, 0, 500),
      plate('cladding-120x4000', 'seedData.mat4Plate2', 120, 4000, 0, 220, false),
    ]),
  ];
}

// ---- the old per-table keys ----

function usableOffcuts(list: unknown, materialGrain: ResolvedGrain): MaterialOffcut[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((o): o is Json => isObject(o) && positive(o.width) && positive(o.height) && positive(o.quantity))
    .map((o) => {
      const offcut = o as unknown as MaterialOffcut;
      const g = offcutGrain(offcut, materialGrain);
      return { ...offcut, has_grain: g !== 'NONE', grain_direction: g };
    });
}

export function normalizeLegacyMaterial(node: unknown): MaterialNode {
  const n = (isObject(node) ? node : {}) as Json;
  const plates = Array.isArray(n.plates) ? (n.plates as MaterialNode['plates']) : [];
  const first = isObject(plates[0]) ? plates[0] : null;
  const grain = effectiveGrainDirection(n.has_grain, n.grain_direction, first?.width, first?.height);
  return {
    ...(n as unknown as MaterialNode),
    has_grain: grain !== 'NONE',
    grain_direction: grain,
    plates,
    offcuts: usableOffcuts(n.offcuts, grain),
  };
}

function validSavedRun(run: unknown): run is JobRecord {
  return isObject(run) && typeof run.id === 'string' && isObject(run.sheet) && Array.isArray(run.areas) && isObject(run.result);
}

function validDraftArea(area: unknown): area is TargetArea {
  return isObject(area) && typeof area.id === 'string' && positive(area.width) && positive(area.height);
}

function openStoredVault(text: string): KavDbDocument | null {
  try {
    return openWorkspaceDocument(base64ToBytes(text));
  } catch {
    return null;
  }
}

// An unreadable copy is kept aside before the first save replaces it; the first one kept wins,
// since later ones are most likely the fresh documents written after it.
function setAsideUnreadable(text: string): void {
  try {
    if (getItem(UNREADABLE_VAULT_KEY) === null) setItem(UNREADABLE_VAULT_KEY, text);
  } catch {
    // Nothing more can be done when storage refuses even this.
  }
  appendUiLogEntry('WARN', 'localStore', 'Local workspace copy could not be read; a new one was started', `kept under ${UNREADABLE_VAULT_KEY}`);
}

function backUpLegacyKeys(): void {
  const kept: Record<string, string> = {};
  for (const key of Object.values(LEGACY_KEYS)) {
    const value = getItem(key);
    if (value !== null) kept[key] = value;
  }
  if (Object.keys(kept).length === 0) return;
  try {
    setItem(LEGACY_BACKUP_KEY, JSON.stringify(kept));
  } catch {
    // Keep the old keys when they cannot be backed up: they are read again next start.
    return;
  }
  for (const key of Object.values(LEGACY_KEYS)) removeItem(key);
}

export function loadLocalDocument(translate?: Translate | null, nowMs: number = Date.now()): KavDbDocument {
  const stored = storedText();
  if (!storedTextChanged(stored) && known) return known.document;
  const vaultText = textOf(stored) ?? null;
  if (vaultText !== null && vaultText.trim() !== '') {
    const opened = openStoredVault(vaultText);
    if (opened) {
      known = { text: stored, document: opened, state: null, unsealed: false };
      return opened;
    }
    setAsideUnreadable(vaultText);
  }

  const storedTree = readLocalJson<unknown>(LEGACY_KEYS.stockTree, null);
  const stockTree =
    Array.isArray(storedTree) && storedTree.length > 0 ? storedTree.map(normalizeLegacyMaterial) : seedMaterials(translate);
  if (storedTree === null && stockTree.length > 0) {
    const offcuts = readLocalJson<unknown>(LEGACY_KEYS.offcuts, null);
    if (Array.isArray(offcuts) && offcuts.length > 0) {
      const first = stockTree[0];
      stockTree[0] = {
        ...first,
        offcuts: offcuts.filter(
          (o): o is MaterialOffcut => isObject(o) && positive(o.width) && positive(o.height) && positive(o.quantity),
        ),
      };
    }
  }
  const savedRuns = readLocalJson<unknown>(LEGACY_KEYS.savedRuns, []);
  const drafts = readLocalJson<unknown>(LEGACY_KEYS.draftAreas, []);
  const active = getItem(LEGACY_KEYS.activeMaterial);

  const document = stateToDocument(
    {
      dbId: `db-local-${nowMs}`,
      revision: 1,
      updatedAtMs: nowMs,
      updatedBy: DEFAULT_MACHINE_LABEL,
      activeMaterialId: active !== null && active.trim() !== '' ? active : null,
      authEnabled: false,
      stockTree,
      savedRuns: Array.isArray(savedRuns) ? savedRuns.filter(validSavedRun) : [],
      draftAreas: Array.isArray(drafts) ? drafts.filter(validDraftArea) : [],
      stockLedger: [],
      customers: [],
      roles: [],
      users: [],
      auditLog: [],
    },
    nowMs,
  );
  // Stored at once: the old keys go right after.
  storeNow(document);
  backUpLegacyKeys();
  return document;
}

// Opens the stored copy ahead of the first screen, one step per task (decoding the text, checking
// and decrypting it, reading the document, reading its state), so that none holds the page for
// long; the first screen then finds the copy opened. A copy that does not open is left to
// `loadLocalDocument`, which handles it as before.
export async function openLocalCopyAhead(): Promise<void> {
  // Not within the task that runs the page's script.
  await nextTask();
  listenToOtherPages();
  await readKeptCopy();
  const stored = storedText();
  const text = textOf(stored) ?? null;
  if (known || text === null || text.trim() === '') return;
  let document: KavDbDocument;
  try {
    const bytes = base64ToBytes(text);
    await nextTask();
    const payload = openVaultContainer(bytes);
    await nextTask();
    document = decodeVaultPayload(payload);
  } catch {
    return;
  }
  await nextTask();
  if (known || !sameStoredText(storedText(), stored)) return;
  known = { text: stored, document, state: null, unsealed: false };
  known.state = documentToState(document);
}

// The state of the stored document, read once per document; the change must return a new state
// and leave the one it is given as it was.
function storedState(): WorkspaceState {
  const document = loadLocalDocument();
  if (known?.document !== document) return documentToState(document);
  known.state ??= documentToState(document);
  return known.state;
}

function updateLocalState(change: (state: WorkspaceState) => WorkspaceState): void {
  const next = change(storedState());
  saveLocalDocument(stateToDocument({ ...next, revision: next.revision + 1 }));
}

const loadState = () => documentToState(loadLocalDocument());
const saver =
  <K extends keyof WorkspaceState>(key: K) =>
  (value: WorkspaceState[K]) =>
    updateLocalState((state) => ({ ...state, [key]: value }));

export function loadStockTree(translate?: Translate | null): MaterialNode[] {
  const tree = documentToState(loadLocalDocument(translate)).stockTree;
  if (tree.length > 0) return tree;
  const seeds = seedMaterials(translate);
  saveStockTree(seeds);
  return seeds;
}

export const saveStockTree = saver('stockTree');
export const loadSavedRuns = (): JobRecord[] => loadState().savedRuns;
export const saveSavedRuns = saver('savedRuns');
const saveDraftAreas = saver('draftAreas');
const saveActiveMaterialId = saver('activeMaterialId');
export const loadStockLedger = (): StockLedgerEntry[] => loadState().stockLedger;
const saveStockLedger = saver('stockLedger');
export const loadCustomers = (): CustomerRow[] => loadState().customers;
export const saveCustomers = saver('customers');
export const loadRoles = (): RoleRow[] => loadState().roles;
export const saveRoles = saver('roles');
export const loadUsers = (): UserRow[] => loadState().users;
const saveUsers = saver('users');
export const loadAuditLog = (): AuditLogEntry[] => loadState().auditLog;
export const saveAuditLog = saver('auditLog');

export function loadLocalState(t?: Translate): WorkspaceState {
  const document = loadLocalDocument(t);
  // The state read ahead of the first screen, when it is this document's.
  return known?.document === document && known.state ? known.state : documentToState(document);
}

export type LocalTable = 'stockTree' | 'savedRuns' | 'stockLedger' | 'customers' | 'roles' | 'users' | 'auditLog';

const SAVERS: Record<LocalTable, (rows: never) => void> = {
  stockTree: saveStockTree,
  savedRuns: saveSavedRuns,
  stockLedger: saveStockLedger,
  customers: saveCustomers,
  roles: saveRoles,
  users: saveUsers,
  auditLog: saveAuditLog,
};

export function saveLocalTable(table: LocalTable, rows: unknown[]): void {
  SAVERS[table](rows as never);
}

export function clearLocalDraftsAndActiveMaterial(): void {
  saveDraftAreas([]);
  saveActiveMaterialId(null);
}
