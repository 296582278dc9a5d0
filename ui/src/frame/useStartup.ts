// The start-up effects: the window title, the once-per-run loads (settings file and vault side
// by side, then the boot flag), the update-progress subscription and the delayed update check.
import { useEffect } from 'react';
import type { Translate } from '../i18n/translate.ts';
import { errorMessage } from '../ipc/commandError';
import { appendUiLogEntry } from '../ipc/diagnosticLogStore';
import { ipcClient } from '../ipc/ipcClient';
import { loadAppSettingsFromDisk } from '../settings/appSettings.ts';
import { clearLocalDraftsAndActiveMaterial } from '../workspace/localStore.ts';
import type { useAppSettings } from './useAppSettings';
import type { useBackendStatus } from './useBackendStatus';

const OBSOLETE_PROJECT_NAME_KEY = 'korva.project_name.v1';
const AUTO_UPDATE_CHECK_MS = 2500;

interface StartupDeps {
  t: Translate;
  backend: ReturnType<typeof useBackendStatus>;
  appSettings: ReturnType<typeof useAppSettings>;
  refreshStorageAndVault: (force: boolean) => Promise<void>;
  // Both loads have answered, whether or not they succeeded.
  onBooted: () => void;
}

export function useStartup({ t, backend, appSettings, refreshStorageAndVault, onBooted }: StartupDeps) {
  useEffect(() => {
    document.title = t('app.windowTitle');
  }, [t]);

  useEffect(() => {
    try {
      window.localStorage.removeItem(OBSOLETE_PROJECT_NAME_KEY);
    } catch {
      // Storage that cannot be written is ignored.
    }
    clearLocalDraftsAndActiveMaterial();
    void backend.refreshDiagnostics();
    void ipcClient.getCurrentAppVersion().then(backend.setAppVersion);
    let live = true;
    void Promise.allSettled([
      loadAppSettingsFromDisk(ipcClient),
      refreshStorageAndVault(true).catch((error) => {
        appendUiLogEntry('WARN', 'UI', 'Workspace load at start-up failed', errorMessage(error), null);
      }),
    ]).then(([fromDisk]) => {
      if (!live) return;
      if (fromDisk.status === 'fulfilled' && fromDisk.value) appSettings.setSettings(fromDisk.value);
      onBooted();
    });
    let unsubscribe: (() => void) | null = null;
    void ipcClient
      .onAppUpdateProgress(backend.takeUpdateProgress)
      .then((stop) => (live ? (unsubscribe = stop) : stop()))
      .catch(() => undefined);
    const updateTimer = window.setTimeout(() => {
      void ipcClient
        .checkForAppUpdate(appSettings.settingsRef.current.updateChannel)
        .then((result) => {
          if (result.status === 'AVAILABLE') backend.setUpdateResult(result);
        })
        .catch(() => undefined);
    }, AUTO_UPDATE_CHECK_MS);
    return () => {
      live = false;
      unsubscribe?.();
      window.clearTimeout(updateTimer);
    };
    // Once per run of the interface.
  }, []);
}
