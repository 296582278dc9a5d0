import type { AppRootApi } from './useAppRoot';

// The groups of the root's state each layout component reads. A component gets an object holding
// only these, so a read outside them fails the type check and finds nothing at run time.
export const PLAN_VIEW_GROUPS = ['t', 'activePack', 'derived', 'dialogs', 'handlers', 'labelData', 'run', 'tabs'] as const;
export const EMPTY_STATE_GROUPS = ['t', 'derived', 'session', 'tabs'] as const;
export const PROJECT_WORKSPACE_GROUPS = [
  ...['t', 'backend', 'derived', 'dialogs', 'handlers', 'labelData', 'navigation', 'openLogs', 'records', 'run', 'runFigures', 'session', 'tabs'] as const,
  ...PLAN_VIEW_GROUPS,
  ...EMPTY_STATE_GROUPS,
] as const;
export const SECTION_GROUPS = [
  ...['t', 'backend', 'changeMaterialOffcutRule', 'dialogs', 'handlers', 'navigation', 'records', 'saving', 'session', 'settings', 'settingsDialogProps', 'tabs', 'warehousePending'] as const,
  ...PROJECT_WORKSPACE_GROUPS,
] as const;
export const LANGUAGE_AND_LOGS_GROUPS = ['backend', 'clearLogs', 'dialogs'] as const;
export const ROOT_DIALOG_GROUPS = [
  ...['t', 'acceptDisclaimer', 'backend', 'changeTourStep', 'closeTour', 'derived', 'dialogs', 'disclaimer', 'exportInitialDir', 'handlers', 'labelData', 'openAbout', 'records', 'run', 'session', 'settings', 'settingsDialogProps', 'startTour', 'storageHandlers', 'switchUser', 'tabs', 'tourSteps', 'workspace'] as const,
  ...LANGUAGE_AND_LOGS_GROUPS,
] as const;
export const MAIN_LAYOUT_GROUPS = [
  ...['t', 'backend', 'dialogs', 'lanGuard', 'navigation', 'openAbout', 'records', 'saving', 'session', 'startTour', 'switchUser', 'warehousePending'] as const,
  ...SECTION_GROUPS,
  ...ROOT_DIALOG_GROUPS,
] as const;

export type RootGroups<K extends readonly (keyof AppRootApi)[]> = Pick<AppRootApi, K[number]>;

// The named groups of a wider set, by reference: each group object stays the one the root built.
export function pickGroups<T extends object, K extends keyof T>(from: T, keys: readonly K[]): Pick<T, K> {
  const picked = {} as Pick<T, K>;
  for (const key of keys) picked[key] = from[key];
  return picked;
}
