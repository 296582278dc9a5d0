import { useCallback, useEffect, useRef, useState } from 'react';
import { appendUiLogEntry } from '../ipc/diagnosticLogStore';
import type { Section } from '../rbac/rbacModel.ts';
import { AUDIT_RETENTION, type KavDbDocument, type RoleRow, type StockTransactionDelta, type UserRow } from '../ipc/records.ts';
import type { Translate } from '../i18n/translate.ts';
import type { MaterialNode } from '../workspace/workspaceModel.ts';
import { buildJobRecordFromTab, tabHasContent, type ProjectTab, type RecordAuthor } from './projectTab';
import type { StorageStatus } from '../ipc/contract';
import { errorMessage } from '../ipc/commandError';
import type { WorkspaceRecordsApi } from './useWorkspaceRecords';
import type { AuditLogger } from './useAuditLogger';
import { answerFacts, answerUse, createSaveQueue, recordNameIn, refusedByHost, refusedForSize, saveLine, type SaveAnswer, type SaveQueue } from './saveQueue';
import { saveInBackground, saveOnPage, type VaultSave } from './vaultSaver';
import type { ChangeBase } from '../workspace/pendingChanges.ts';
import { backendText } from '../i18n/backendTexts.ts';
import { createSaveRetry, type SaveCycle, type SaveFailure } from '../storage/vaultSync.ts';
import { keepUnsentChanges, noteEditsSending, noteEditsSent, noteUnsentEdit, unsentEdits } from '../workspace/localStore.ts';

const AUTO_SAVE_MS = 600;
const VAULT_SAVE_MS = 350;
const VAULT_SAVE_WITH_DELTA_MS = 20;
const SAVED_FLASH_MS = 2200;

interface SavingDeps {
  t: Translate;
  workspace: WorkspaceRecordsApi;
  storageStatusRef: { current: StorageStatus | null };
  setStorageStatus: (status: StorageStatus | null) => void;
  stationNameRef: { current: () => string };
  activeTab: ProjectTab | null;
  activeTabRef: { current: ProjectTab | null };
  updateProjectTab: (tabId: string, change: (tab: ProjectTab) => ProjectTab) => void;
  canWriteProjects: boolean;
  sectionRef: { current: Section };
  activeUser: UserRow | null;
  activeRole: RoleRow | null;
  // Tells whether it gave the person a line of its own.
  applyLoadedDocument: (document: KavDbDocument, skipNextSave?: boolean, mode?: string) => boolean;
  auditLogger: AuditLogger;
  setStatusMessage: (text: string | null) => void;
  setError: (text: string | null) => void;
}

// Every save the page sends is counted as it goes to the back end: the desktop window reads the
// count as it closes and waits until that many saves have reached the back end and been answered.
const countSave = () => {
  const page = window as unknown as { korvaSavesPosted?: number };
  page.korvaSavesPosted = (page.korvaSavesPosted ?? 0) + 1;
};

// A save is written by the save's worker; the save as the page goes is made on the page's own
// thread, which has nothing else to do by then. `waiting` counts the worker's saves not yet on
// their way to the back end, which a closing page would no longer send.
function postVaultSave(save: VaultSave, delta: StockTransactionDelta | null, waiting: { current: number }, leaving = false) {
  if (leaving) {
    countSave();
    return saveOnPage(save, delta);
  }
  waiting.current += 1;
  let gone = false;
  const handedOver = () => {
    if (gone) return;
    gone = true;
    waiting.current -= 1;
    countSave();
  };
  return saveInBackground(save, delta, handedOver).finally(() => {
    if (!gone) waiting.current -= 1;
    gone = true;
  });
}

export interface SaveNotice {
  text: string;
  tone: 'info' | 'warning' | 'danger';
}

const isLanPending = (status: StorageStatus | null) =>
  status?.mode === 'LAN_CLIENT' && (status.reachable === false || (status.pending_offline_count ?? 0) > 0);

export function useSaving(deps: SavingDeps) {
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const bootedRef = useRef(false);
  const skipNextSaveRef = useRef(false);
  // A save the holder refused whole (stock it takes is no longer held): its changes stay, and no
  // document of the back end replaces the records, until a save gets through.
  const refusedRef = useRef(false);
  const savePendingRef = useRef(false);
  const savesInFlightRef = useRef(0);
  const savesNotHandedOverRef = useRef(0);
  // The records the save below last saw; newer ones wait for it to arm their save.
  const seenRecordsRef = useRef<unknown>(null);
  const manualSavingRef = useRef(false);
  const [manualSaving, setManualSaving] = useState(false);
  const [savedFlash, setSavedFlash] = useState(false);
  const flashTimer = useRef<number | null>(null);
  // A failed save stays on screen and is retried, backing off, until a save gets through; until
  // then no document of the back end replaces the records.
  const [saveFailure, setSaveFailure] = useState<SaveFailure | null>(null);
  // The last answer's one line for the person wherever they are: another station's edit kept, a
  // merge, or a save refused whole.
  const [saveNotice, setSaveNotice] = useState<SaveNotice | null>(null);
  const saveToVaultRef = useRef<() => Promise<void>>(async () => undefined);
  // One save in flight at a time, in the order made; edits made meanwhile go into the next.
  const sendRef = useRef<(manual: boolean) => Promise<void>>(async () => undefined);
  const queueRef = useRef<SaveQueue | null>(null);
  queueRef.current ??= createSaveQueue((manual) => sendRef.current(manual));
  const queue = queueRef.current;
  const retryRef = useRef<ReturnType<typeof createSaveRetry> | null>(null);
  retryRef.current ??= createSaveRetry({
    // An armed save carries the whole document anyway.
    retry: () => void (savePendingRef.current ? undefined : saveToVaultRef.current()),
    onChange: setSaveFailure,
  });
  const saveRetry = retryRef.current;
  useEffect(() => () => retryRef.current?.dispose(), []);

  const author = (): RecordAuthor => {
    const d = depsRef.current;
    return { userName: d.activeUser?.name ?? null, roleName: d.activeRole?.name ?? null, stationName: d.storageStatusRef.current?.machine_label ?? null };
  };

  // The record of a tab, stored as the new job-record list; a new record writes its creation.
  const storeTabRecord = useCallback((tab: ProjectTab, store: boolean) => {
    const d = depsRef.current;
    const { recordsRef, setTable } = d.workspace;
    const material = recordsRef.current.stockTree.find((m: MaterialNode) => m.id === tab.activeMaterialId) ?? null;
    const now = new Date().toISOString();
    const built = buildJobRecordFromTab(tab, now, { records: recordsRef.current.savedRuns, material, author: author(), t: d.t });
    let auditLog = recordsRef.current.auditLog;
    if (built.isNew) {
      const entry = d.auditLogger('PROJECT_CREATED', built.targetId, built.record.name, d.t('status.DRAFT'), { store });
      auditLog = [entry, ...auditLog].slice(0, AUDIT_RETENTION);
    }
    if (store) setTable('savedRuns', built.records);
    return { built, auditLog, now };
  }, []);

  const markSaved = useCallback((tabId: string, recordId: string, at: string) => {
    depsRef.current.updateProjectTab(tabId, (tab) => ({ ...tab, recordId, dirty: false, lastAutoSavedAt: at }));
  }, []);

  // The vault save that follows every change of the records.
  const { records } = deps.workspace;
  const machineLabel = deps.storageStatusRef.current?.machine_label ?? null;
  useEffect(() => {
    seenRecordsRef.current = records;
    if (!bootedRef.current) {
      skipNextSaveRef.current = false;
      return;
    }
    if (skipNextSaveRef.current) {
      skipNextSaveRef.current = false;
      return;
    }
    // Until a save of it is answered, the edit lives in the local copy: a new start sends it.
    const { workspace } = depsRef.current;
    noteUnsentEdit(workspace.dbIdRef.current, workspace.revisionRef.current);
    keepUnsentChanges(workspace.dbIdRef.current, () => workspace.pending.stored());
    savePendingRef.current = true;
    const timer = window.setTimeout(
      () => {
        savePendingRef.current = false;
        void saveToVault();
      },
      depsRef.current.workspace.pending.delta ? VAULT_SAVE_WITH_DELTA_MS : VAULT_SAVE_MS,
    );
    return () => {
      window.clearTimeout(timer);
      savePendingRef.current = false;
    };
    // Armed by a change of the records or the station name only.
  }, [records, machineLabel]);

  // A page with a base sends only what its person changed since; without one (no document of the
  // back end taken yet) the whole document. The page's revision moves only with an answer, so a
  // save the store merged is based on the revision of the records the page really holds.
  const buildNextSave = (overrides: Parameters<WorkspaceRecordsApi['buildDocument']>[2] = {}) => {
    const d = depsRef.current;
    const { pending, clock } = d.workspace;
    const made = pending.changeset(clock.next(Date.now()));
    if (made) {
      const { changes, sent } = made;
      const save: VaultSave = { document: null, changes };
      const empty = changes.rows.length === 0 && !changes.meta && sent.delta === null;
      return { save, sent, delta: sent.delta as StockTransactionDelta | null, empty };
    }
    const revision = d.workspace.revisionRef.current + 1;
    const document = d.workspace.buildDocument(revision, d.stationNameRef.current(), overrides);
    const sent = pending.snapshot();
    const save: VaultSave = { document, changes: null };
    return { save, sent, delta: sent.delta as StockTransactionDelta | null, empty: false };
  };
  type NextSave = ReturnType<typeof buildNextSave>;

  // The base the page holds once a save is written as it sent it.
  const writtenBase = (answer: SaveAnswer, next: NextSave): ChangeBase | null => {
    const dbId = next.save.changes?.base.db_id ?? (next.save.document?.meta as { db_id?: string } | undefined)?.db_id;
    const revision = answer.saved?.revision;
    if (!dbId || typeof revision !== 'number' || answer.status?.reachable === false) return null;
    return answer.writeId ? { db_id: dbId, revision, write_id: answer.writeId } : { db_id: dbId, revision };
  };

  // The answer's records replace the page's only when no edit of the page waits; otherwise the
  // page keeps the revision its records are based on, so the next save is merged again. What the
  // save sent is let go of once it is written; a refused save keeps it. Returns whether the person
  // was given a line.
  const takeAnswer = (answer: SaveAnswer, next: NextSave): boolean => {
    const { workspace, applyLoadedDocument, t } = depsRef.current;
    const meta = answer.saved ?? {};
    const sentMeta = (next.save.document?.meta ?? {}) as { revision?: number; updated_at_ms?: number };
    const use = answerUse(answerFacts(answer, sentMeta, savePendingRef.current || queue.waiting));
    if (use === 'refused') {
      workspace.pending.release(next.sent);
      refusedRef.current = true;
      setSaveNotice({ text: backendText(t, answer.refused!.message), tone: 'danger' });
      return true;
    }
    refusedRef.current = false;
    if (typeof meta.updated_at_ms === 'number') workspace.clock.sawStamp(meta.updated_at_ms);
    const line = saveLine(answer, recordNameIn(workspace.recordsRef.current));
    const lineText = line && t(line.key, line.params);
    const tone = answer.conflicts?.some((c) => c.outcome !== 'took_sent') ? 'warning' : 'info';
    if (use === 'take' && answer.document) {
      const told = applyLoadedDocument(answer.document, true, answer.status?.mode);
      const base = workspace.pending.base;
      if (answer.writeId && base && base.revision === meta.revision && !base.write_id) base.write_id = answer.writeId;
      // What kept another station's edit comes first; a merge without one only where no tab said more.
      const shown = lineText && (tone === 'warning' || !told) ? lineText : null;
      setSaveNotice(shown ? { text: shown, tone } : null);
      return Boolean(shown) || told;
    }
    if (use === 'keep') {
      workspace.revisionRef.current = Math.max(workspace.revisionRef.current, meta.revision ?? sentMeta.revision ?? 0);
      workspace.pending.acknowledge(next.sent, writtenBase(answer, next));
    } else {
      workspace.pending.acknowledge(next.sent, null);
    }
    // A save sent again as it first went leaves the edits made after it: they stay noted in the
    // local copy and go with the next save, which no edit arms when they came from a closed page.
    if (!workspace.pending.empty || workspace.pending.delta !== null) {
      noteUnsentEdit(workspace.dbIdRef.current, workspace.revisionRef.current);
      if (!savePendingRef.current && !queue.waiting) void saveToVaultRef.current();
    }
    keepUnsentChanges(workspace.dbIdRef.current, () => workspace.pending.stored());
    if (typeof meta.updated_at_ms === 'number') workspace.setLastVaultSavedAt(new Date(meta.updated_at_ms).toISOString());
    setSaveNotice(lineText ? { text: lineText, tone } : null);
    return Boolean(lineText);
  };

  // A save with nothing to send (an edit undone, the station renamed) is not sent: its edits are
  // all in the vault already.
  const skipEmpty = (next: NextSave) => {
    if (!next.empty) return false;
    const unsent = unsentEdits();
    if (unsent) noteEditsSent(unsent.dbId, unsent.count);
    return true;
  };
  const sentRevisionOf = (next: NextSave) =>
    next.save.changes ? next.save.changes.base.revision + 1 : ((next.save.document?.meta as { revision?: number } | undefined)?.revision ?? 0);

  const sendAutoSave = async () => {
    const d = depsRef.current;
    let next;
    try {
      next = buildNextSave();
    } catch (error) {
      appendUiLogEntry('WARN', 'UI', 'Workspace save skipped', errorMessage(error), null);
      return;
    }
    if (skipEmpty(next)) return;
    saveRetry.saveStarting();
    savesInFlightRef.current += 1;
    const unsent = unsentEdits();
    if (unsent) noteEditsSending(unsent.dbId, sentRevisionOf(next));
    try {
      const answer = await postVaultSave(next.save, next.delta, savesNotHandedOverRef);
      d.setStorageStatus(answer.status);
      if (unsent) noteEditsSent(unsent.dbId, unsent.count);
      saveRetry.succeeded();
      if ((answer.migrated_offline_count ?? 0) > 0) {
        d.setStatusMessage(d.t('lanGuard.migratedSuccessToast', { count: answer.migrated_offline_count ?? 0 }));
      }
      takeAnswer(answer, next);
    } catch (error) {
      const status = d.storageStatusRef.current;
      // Refused by the host: nothing was written, and the same save would be refused again.
      if (refusedByHost(errorMessage(error))) d.workspace.pending.release(next.sent);
      if (status?.mode === 'LAN_CLIENT' && !refusedByHost(errorMessage(error))) {
        d.setStorageStatus({ ...status, reachable: false, error: errorMessage(error) });
      }
      appendUiLogEntry('WARN', 'UI', 'Workspace save failed', errorMessage(error), null);
      saveRetry.failedWith(errorMessage(error), !refusedForSize(errorMessage(error)));
    } finally {
      savesInFlightRef.current = Math.max(0, savesInFlightRef.current - 1);
    }
  };
  const saveToVault = () => queue.request(false);
  saveToVaultRef.current = saveToVault;

  // Save the active tab now: the save button and Ctrl+S.
  const saveActiveProjectNow = useCallback(async () => {
    const d = depsRef.current;
    const tab = d.activeTabRef.current;
    if (!tab || !d.canWriteProjects || manualSavingRef.current) return;
    const { built, now } = storeTabRecord(tab, true);
    markSaved(tab.tabId, built.targetId, now);
    // Sent at once when no save runs (the records' own auto-save is then not needed); behind a
    // running save, the auto-save that the stored record arms joins this one.
    if (!queue.busy) skipNextSaveRef.current = true;
    manualSavingRef.current = true;
    setManualSaving(true);
    await queue.request(true);
  }, [storeTabRecord, markSaved]);

  // The manual save as the queue sends it: the records stored by then, the toast for the person.
  const sendManualSave = async () => {
    const d = depsRef.current;
    let next;
    try {
      next = buildNextSave();
    } catch (error) {
      d.setError(errorMessage(error));
      manualSavingRef.current = false;
      setManualSaving(false);
      return;
    }
    const sendNothing = skipEmpty(next);
    saveRetry.saveStarting();
    savesInFlightRef.current += 1;
    const unsent = unsentEdits();
    if (unsent) noteEditsSending(unsent.dbId, sentRevisionOf(next));
    try {
      const answer = sendNothing ? null : await postVaultSave(next.save, next.delta, savesNotHandedOverRef);
      if (answer) d.setStorageStatus(answer.status);
      if (unsent) noteEditsSent(unsent.dbId, unsent.count);
      saveRetry.succeeded();
      const told = answer ? takeAnswer(answer, next) : false;
      setSavedFlash(true);
      if (flashTimer.current !== null) window.clearTimeout(flashTimer.current);
      flashTimer.current = window.setTimeout(() => setSavedFlash(false), SAVED_FLASH_MS);
      if (told) {
        // The answer's own line says more than "saved".
      } else if (isLanPending(answer?.status ?? d.storageStatusRef.current)) d.setStatusMessage(d.t('tabs.manualSavedOfflineToast'));
      else if ((answer?.migrated_offline_count ?? 0) > 0)
        d.setStatusMessage(d.t('lanGuard.migratedSuccessToast', { count: answer?.migrated_offline_count ?? 0 }));
      else d.setStatusMessage(d.t('tabs.manualSavedOnlineToast'));
    } catch (error) {
      if (refusedByHost(errorMessage(error))) d.workspace.pending.release(next.sent);
      d.setError(errorMessage(error));
      saveRetry.failedWith(errorMessage(error), !refusedForSize(errorMessage(error)));
    } finally {
      manualSavingRef.current = false;
      setManualSaving(false);
      savesInFlightRef.current = Math.max(0, savesInFlightRef.current - 1);
    }
  };
  sendRef.current = (manual) => (manual ? sendManualSave() : sendAutoSave());

  // The automatic save of the active tab, 600 ms after its last edit.
  const { activeTab, canWriteProjects, t, activeUser, activeRole } = deps;
  useEffect(() => {
    if (!activeTab || !activeTab.dirty || !canWriteProjects || !tabHasContent(activeTab)) return;
    const timer = window.setTimeout(() => {
      const tab = depsRef.current.activeTabRef.current;
      if (!tab || !tab.dirty) return;
      const { built, now } = storeTabRecord(tab, true);
      markSaved(tab.tabId, built.targetId, now);
    }, AUTO_SAVE_MS);
    return () => window.clearTimeout(timer);
  }, [activeTab, canWriteProjects, records.savedRuns, records.stockTree, t, activeUser, activeRole, machineLabel, storeTabRecord, markSaved]);

  // Ctrl+S (Command+S) in a project tab.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== 's') return;
      const d = depsRef.current;
      if (d.sectionRef.current !== 'projects' || !d.activeTabRef.current || !d.canWriteProjects) return;
      event.preventDefault();
      void saveActiveProjectNow();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [saveActiveProjectNow]);

  // Nothing is lost when the window goes: the dirty tab and a waiting save (armed, queued, or still
  // with the worker) are sent as it unloads.
  useEffect(() => {
    let sent = false;
    const onUnload = () => {
      if (sent || !bootedRef.current) return;
      const d = depsRef.current;
      const tab = d.activeTabRef.current;
      let overrides = {};
      if (tab && tab.dirty && d.canWriteProjects && tabHasContent(tab)) {
        const { built, auditLog } = storeTabRecord(tab, false);
        d.workspace.setTable('savedRuns', built.records);
        d.workspace.setTable('auditLog', auditLog);
        overrides = { savedRuns: built.records, auditLog };
      } else if (!savePendingRef.current && !queue.waiting && savesNotHandedOverRef.current === 0) {
        // A change whose save is not armed yet: a busy page can run its unload before the effect.
        const unarmed = d.workspace.recordsRef.current !== seenRecordsRef.current && !skipNextSaveRef.current;
        if (!unarmed) return;
      }
      sent = true;
      try {
        const next = buildNextSave(overrides);
        if (!next.empty) void postVaultSave(next.save, next.delta, savesNotHandedOverRef, true).catch(() => undefined);
      } catch {
        // Without a document model nothing can be sent; the local copy holds the records.
      }
    };
    window.addEventListener('beforeunload', onUnload);
    window.addEventListener('pagehide', onUnload);
    return () => {
      window.removeEventListener('beforeunload', onUnload);
      window.removeEventListener('pagehide', onUnload);
    };
  }, [storeTabRecord]);

  return {
    // The save cycle's own state changes only through these.
    booted: useCallback(() => bootedRef.current, []),
    markBooted: useCallback(() => void (bootedRef.current = true), []),
    skipNextSave: useCallback(() => void (skipNextSaveRef.current = true), []),
    carryDelta: useCallback((delta: StockTransactionDelta) => void (depsRef.current.workspace.pending.delta = delta), []),
    // Where the save cycle stands now: a save armed, saves on their way, the last one failed or
    // was refused.
    cycle: useCallback(
      (): SaveCycle => ({
        savePending: savePendingRef.current,
        savesInFlight: savesInFlightRef.current,
        saveFailed: (retryRef.current?.failed ?? false) || refusedRef.current,
      }),
      [],
    ),
    saveFailure,
    saveNotice,
    dismissSaveNotice: useCallback(() => setSaveNotice(null), []),
    retrySaveNow: useCallback(() => void saveToVaultRef.current(), []),
    manualSaving,
    savedFlash,
    saveActiveProjectNow,
  };
}
