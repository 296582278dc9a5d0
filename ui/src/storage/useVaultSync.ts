import { useEffect, useMemo, useRef } from 'react';
import type { KavDbDocument } from '../ipc/records.ts';
import type { Translate } from '../i18n/translate.ts';
import { ipcClient } from '../ipc/ipcClient';
import type { StorageStatus } from '../ipc/contract';
import { documentsHeld, requestSync, startSyncPolling, type SaveCycle, type VaultSyncDeps } from './vaultSync';

interface VaultSyncHookDeps {
  t: Translate;
  storageStatus: StorageStatus | null;
  storageStatusRef: { current: StorageStatus | null };
  setStorageStatus: (status: StorageStatus) => void;
  revisionRef: { current: number };
  saveCycle: () => SaveCycle;
  setStatusMessage: (text: string | null) => void;
  applyLoadedDocument: (document: KavDbDocument, skipNextSave?: boolean, mode?: string) => void;
  reloadVault: (force: boolean, canApply: () => boolean) => Promise<void>;
}

// Polling of the shared storage, the check on window focus and the reload after a commit of the
// host in this process. Nothing of the back end is applied while a save is armed, on its way or
// failed, so polling never overwrites an edit.
export function useVaultSync(deps: VaultSyncHookDeps) {
  const depsRef = useRef(deps);
  depsRef.current = deps;

  const sync = useMemo<VaultSyncDeps>(
    () => ({
      cycle: () => depsRef.current.saveCycle(),
      status: () => depsRef.current.storageStatusRef.current,
      revision: () => depsRef.current.revisionRef.current,
      checkVaultSync: (known) => ipcClient.checkVaultSync(known),
      setStatus: (status) => depsRef.current.setStorageStatus(status),
      toast: ({ key, params }) => depsRef.current.setStatusMessage(depsRef.current.t(key, params)),
      apply: (document, mode) => depsRef.current.applyLoadedDocument(document, true, mode),
    }),
    [],
  );

  const { mode, reachable, offline_mode_active: offline } = deps.storageStatus ?? {};
  useEffect(() => startSyncPolling(sync), [sync, mode, reachable, offline]);

  useEffect(() => {
    const onFocus = () => void requestSync(sync);
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [sync]);

  useEffect(() => {
    let live = true;
    let stop: (() => void) | null = null;
    const held = () => documentsHeld(sync.cycle());
    void ipcClient
      .onVaultServerUpdated((revision) => {
        if (held()) return;
        // This page's own save: the document is here already.
        if (typeof revision === 'number' && revision === depsRef.current.revisionRef.current) return;
        void depsRef.current.reloadVault(true, () => !held()).catch(() => undefined);
      })
      .then((unsubscribe) => (live ? (stop = unsubscribe) : unsubscribe()))
      .catch(() => undefined);
    return () => {
      live = false;
      stop?.();
    };
  }, [sync]);

  return { documentsHeld: () => documentsHeld(sync.cycle()) };
}
