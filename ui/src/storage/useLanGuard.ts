import { useCallback, useRef, useState } from 'react';
import type { KavDbDocument } from '../ipc/records.ts';
import type { Translate } from '../i18n/translate.ts';
import { ipcClient } from '../ipc/ipcClient';
import type { StorageStatus } from '../ipc/contract';
import { errorMessage } from '../ipc/commandError';

const AWAITING_LAN_HOST_DB = 'db-awaiting-lan-host';

// The LAN guard's two ways out: reaching the host again, or working offline on the cached copy.
export function useLanGuard(deps: {
  t: Translate;
  // True while a save is armed, on its way or failed: a document then would overwrite edits.
  documentsHeld: () => boolean;
  retrySave: () => void;
  setStorageStatus: (status: StorageStatus) => void;
  setStatusMessage: (text: string | null) => void;
  applyLoadedDocument: (document: KavDbDocument, skipNextSave?: boolean, mode?: string) => void;
  dbIdRef: { current: string };
  revisionRef: { current: number };
}) {
  const [retrying, setRetrying] = useState(false);
  const [activatingOffline, setActivatingOffline] = useState(false);
  const [offlineError, setOfflineError] = useState<string | null>(null);
  const { t, setStorageStatus, setStatusMessage, applyLoadedDocument, dbIdRef, revisionRef } = deps;
  const depsRef = useRef(deps);
  depsRef.current = deps;

  const onRetryNow = useCallback(async () => {
    setRetrying(true);
    depsRef.current.retrySave();
    try {
      const answer = await ipcClient.checkVaultSync(0);
      setStorageStatus(answer.status);
      if ((answer.migrated_offline_count ?? 0) > 0) {
        setStatusMessage(t('lanGuard.migratedSuccessToast', { count: answer.migrated_offline_count ?? 0 }));
      } else if (answer.status?.reachable) {
        setStatusMessage(t('lanGuard.reconnectedToast'));
      }
      if (answer.updated && answer.document && !depsRef.current.documentsHeld()) applyLoadedDocument(answer.document, true, answer.status?.mode);
    } catch {
      // A failed retry leaves the screen as it was.
    } finally {
      setRetrying(false);
    }
  }, [t, setStorageStatus, setStatusMessage, applyLoadedDocument]);

  const onContinueOffline = useCallback(async () => {
    setOfflineError(null);
    setActivatingOffline(true);
    try {
      const answer = await ipcClient.enableLanOfflineMode();
      setStorageStatus(answer.status);
      const revision = (answer.document?.meta as { revision?: number } | undefined)?.revision ?? 0;
      if (answer.document && !depsRef.current.documentsHeld() && (dbIdRef.current === AWAITING_LAN_HOST_DB || revision > revisionRef.current)) {
        applyLoadedDocument(answer.document, true, answer.status?.mode);
      }
    } catch (error) {
      setOfflineError(errorMessage(error));
    } finally {
      setActivatingOffline(false);
    }
  }, [setStorageStatus, applyLoadedDocument, dbIdRef, revisionRef]);

  return {
    retrying,
    activatingOffline,
    offlineError,
    onRetryNow: async () => {
      setOfflineError(null);
      await onRetryNow();
    },
    onRetryFromBanner: onRetryNow,
    onContinueOffline,
  };
}
