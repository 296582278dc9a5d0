import { useCallback, useMemo, useState } from 'react';
import type { DiagnosticLogEntry } from '../settings/diagnosticLogStore';
import { ipcClient, type EngineInfo } from '../ipc/ipcClient';
import type { StorageStatus } from './routing';
import { useRefState } from './useRefState';

export interface UpdateCheckResult {
  status: string;
  current_version: string;
  latest_version: string | null;
  channel: string;
  notes: string | null;
  pub_date: string | null;
  message: string | null;
}

export interface UpdateProgress {
  phase: string;
  downloaded_bytes?: number;
  total_bytes?: number | null;
  percent?: number | null;
  message?: string | null;
}

const FALLBACK_VERSION = '0.1.1';

export function useBackendStatus(updateChannelRef: { current: () => 'stable' | 'beta' }) {
  const [storageStatus, setStorageStatus, storageStatusRef] = useRefState<StorageStatus | null>(null);
  const [engineInfo, setEngineInfo, engineInfoRef] = useRefState<EngineInfo | null>(null);
  const [logs, setLogs] = useState<DiagnosticLogEntry[]>([]);
  const [appVersion, setAppVersion, appVersionRef] = useRefState('');
  const [updateResult, setUpdateResult] = useState<UpdateCheckResult | null>(null);
  const [updateChecking, setUpdateChecking, updateCheckingRef] = useRefState(false);
  const [updateInstalling, setUpdateInstalling, updateInstallingRef] = useRefState(false);
  const [updateProgress, setUpdateProgress] = useState<UpdateProgress | null>(null);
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
        const result = (await ipcClient.checkForAppUpdate(channel)) as unknown as UpdateCheckResult;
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
          message: String(error instanceof Error ? error.message : error),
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
      setUpdateError(String(error instanceof Error ? error.message : error));
      setUpdateInstalling(false);
    }
  }, [updateInstallingRef, setUpdateInstalling, updateChannelRef]);

  const takeUpdateProgress = useCallback(
    (payload: UpdateProgress) => {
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
