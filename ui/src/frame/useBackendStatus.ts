import { useCallback, useMemo, useState } from 'react';
import type { DiagnosticLogEntry } from '../ipc/diagnosticLogStore';
import { ipcClient } from '../ipc/ipcClient';
import type { AppUpdateProgress, AppUpdateStatus, EngineInfo, StorageStatus } from '../ipc/contract';
import { errorMessage } from '../ipc/commandError';
import { useRefState } from './useRefState';

const FALLBACK_VERSION = '0.1.1';

export function useBackendStatus(updateChannelRef: { current: () => 'stable' | 'beta' }) {
  const [storageStatus, setStorageStatus, storageStatusRef] = useRefState<StorageStatus | null>(null);
  const [engineInfo, setEngineInfo, engineInfoRef] = useRefState<EngineInfo | null>(null);
  const [logs, setLogs] = useState<DiagnosticLogEntry[]>([]);
  const [appVersion, setAppVersion, appVersionRef] = useRefState('');
  const [updateResult, setUpdateResult] = useState<AppUpdateStatus | null>(null);
  const [updateChecking, setUpdateChecking, updateCheckingRef] = useRefState(false);
  const [updateInstalling, setUpdateInstalling, updateInstallingRef] = useRefState(false);
  const [updateProgress, setUpdateProgress] = useState<AppUpdateProgress | null>(null);
  const [updateError, setUpdateError] = useState<string | null>(null);
  const errorLogCount = useMemo(() => logs.filter((entry) => entry.level === 'ERROR').length, [logs]);

  const refreshDiagnostics = useCallback(async () => {
    const [info, entries] = await Promise.all([ipcClient.getEngineInfo(), ipcClient.getDiagnosticLogs()]);
    setEngineInfo(info);
    setLogs(entries);
  }, [setEngineInfo]);

  const checkForUpdates = useCallback(
    async (openUpdater: () => void) => {
      if (updateCheckingRef.current) return;
      setUpdateChecking(true);
      setUpdateError(null);
      const channel = updateChannelRef.current();
      try {
        const result = await ipcClient.checkForAppUpdate(channel);
        setUpdateResult(result);
        if (result.status === 'AVAILABLE') openUpdater();
      } catch (error) {
        setUpdateResult({
          status: 'ERROR',
          current_version: appVersionRef.current || FALLBACK_VERSION,
          latest_version: null,
          channel,
          notes: null,
          pub_date: null,
          message: errorMessage(error),
        });
      } finally {
        setUpdateChecking(false);
      }
    },
    [updateCheckingRef, setUpdateChecking, updateChannelRef, appVersionRef],
  );

  const installUpdate = useCallback(async () => {
    if (updateInstallingRef.current) return;
    setUpdateInstalling(true);
    setUpdateError(null);
    setUpdateProgress(null);
    try {
      await ipcClient.installPendingUpdate(updateChannelRef.current());
    } catch (error) {
      setUpdateError(errorMessage(error));
      setUpdateInstalling(false);
    }
  }, [updateInstallingRef, setUpdateInstalling, updateChannelRef]);

  const takeUpdateProgress = useCallback(
    (payload: AppUpdateProgress) => {
      setUpdateProgress(payload);
      if (payload.phase === 'error') {
        setUpdateInstalling(false);
        setUpdateError(payload.message || 'Update failed.');
      }
    },
    [setUpdateInstalling],
  );

  return {
    storageStatus,
    storageStatusRef,
    setStorageStatus,
    engineInfo,
    engineInfoRef,
    logs,
    errorLogCount,
    appVersion,
    setAppVersion,
    updateResult,
    setUpdateResult,
    updateChecking,
    updateInstalling,
    updateProgress,
    updateError,
    setUpdateError,
    refreshDiagnostics,
    checkForUpdates,
    installUpdate,
    takeUpdateProgress,
  };
}
