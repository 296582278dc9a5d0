import { useCallback } from 'react';
import { offcutRulesEqual } from '../result/resultModel.ts';
import { type AppSettings, persistAppSettings, readCachedAppSettings, type SolverDefaults } from '../settings/appSettings.ts';
import { ipcClient } from '../ipc/ipcClient';
import { useRefState } from './useRefState';

export function useAppSettings(onOffcutRulesChanged: () => void) {
  const [settings, setSettings, settingsRef] = useRefState<AppSettings>(readCachedAppSettings);

  const updateAppSettings = useCallback(
    (next: AppSettings) => {
      const previous = settingsRef.current;
      const rulesChanged =
        !offcutRulesEqual(previous.offcutRule, next.offcutRule) ||
        JSON.stringify(previous.materialOffcutRules) !== JSON.stringify(next.materialOffcutRules);
      setSettings(next);
      persistAppSettings(next, ipcClient);
      // Kept-offcut quantities were chosen under the old rule.
      if (rulesChanged) onOffcutRulesChanged();
    },
    [settingsRef, setSettings, onOffcutRulesChanged],
  );

  const updateSolverDefaults = useCallback(
    (changes: Partial<SolverDefaults>) =>
      updateAppSettings({
        ...settingsRef.current,
        solverDefaults: { ...settingsRef.current.solverDefaults, ...changes },
      }),
    [settingsRef, updateAppSettings],
  );

  return { settings, settingsRef, setSettings, updateAppSettings, updateSolverDefaults };
}
