// What the settings screen shows and stores, apart from its drawing: the tabs a user may open,
// the storage and update lines, and the export-folder rules the folder picker writes.
import { normalizeReminderDays, type ReminderDays } from '../disclaimer/disclaimerPolicy';
import type { StorageStatus } from '../ipc/contract';
import { EXPORT_CATEGORIES, defaultExportRules, type AppSettings, type ExportCategory, type ExportRule } from './appSettings';

export type SettingsTab = 'general' | 'offcuts' | 'company' | 'paths';
export type FolderTarget = ExportCategory | 'ALL';
export type Tone = 'success' | 'warning' | 'danger' | 'muted';

interface TextRef {
  key: string;
  params?: Record<string, string | number>;
}

export const SETTINGS_TAB_KEYS: Record<SettingsTab, string> = {
  general: 'settingsModal.tabGeneral',
  offcuts: 'settingsModal.tabOffcuts',
  company: 'settingsModal.tabCompany',
  paths: 'settingsModal.tabPaths',
};

export function settingsTabs(canManageSystem: boolean): SettingsTab[] {
  return canManageSystem ? ['general', 'offcuts', 'company', 'paths'] : ['general', 'offcuts'];
}

// A tab the user may not open (an admin-only one asked for by a non-admin) falls back to general.
export function shownSettingsTab(wanted: SettingsTab, canManageSystem: boolean): SettingsTab {
  return settingsTabs(canManageSystem).includes(wanted) ? wanted : 'general';
}

const SHARED_MODES = new Set(['LAN_HOST', 'LAN_CLIENT', 'CUSTOM_FILE_PATH']);

// The database card: no status yet reads as the local default, reachable.
export function storageBadge(status: StorageStatus | null): TextRef & { tone: Tone } {
  const mode = status?.mode ?? 'APP_DATA_DEFAULT';
  const reachable = status?.reachable !== false;
  const tone: Tone = !reachable ? 'warning' : SHARED_MODES.has(mode) ? 'success' : 'muted';
  switch (mode) {
    case 'LAN_HOST':
      return { key: 'header.storageHost', params: { count: status?.connected_clients?.length ?? 0 }, tone };
    case 'LAN_CLIENT':
      return { key: 'header.storageClient', tone };
    case 'CUSTOM_FILE_PATH':
      return { key: 'header.storageShared', tone };
    default:
      return { key: 'header.storageLocal', tone };
  }
}

export interface UpdateCheck {
  status: string;
  latest_version?: string | null;
  message?: string | null;
}

export const FALLBACK_APP_VERSION = '0.1.1';

export function availableVersion(result: UpdateCheck | null): string | null {
  return result?.status === 'AVAILABLE' && result.latest_version ? result.latest_version : null;
}

export function updateStatusLine(checking: boolean, result: UpdateCheck | null): TextRef {
  if (checking) return { key: 'updater.checkingStatus' };
  const version = availableVersion(result);
  if (version) return { key: 'updater.statusAvailable', params: { version } };
  if (result?.status === 'UP_TO_DATE') return { key: 'updater.statusUpToDate' };
  if (result?.status === 'ERROR') return { key: 'updater.statusError', params: { message: result.message ?? '' } };
  return { key: 'updater.statusIdle' };
}

export const updateChannelOf = (value: string): AppSettings['updateChannel'] => (value === 'beta' ? 'beta' : 'stable');

export const reminderDaysOf = (value: string): ReminderDays => normalizeReminderDays(Number(value));

// A rule's mode box: ticked only when it would take effect, and not offered without a folder.
export function ruleMode(rule: ExportRule): { ticked: boolean; disabled: boolean } {
  const hasFolder = rule.directory.trim() !== '';
  return { ticked: hasFolder && rule.dontAskAgain, disabled: !hasFolder };
}

// "Use This Folder": the chosen folder becomes fixed for one category, or for all seven.
export function pinFolder(
  rules: Record<ExportCategory, ExportRule>,
  target: FolderTarget,
  directory: string,
): Record<ExportCategory, ExportRule> {
  const next = { ...rules };
  for (const category of EXPORT_CATEGORIES) {
    if (target === 'ALL') next[category] = { directory, dontAskAgain: true };
    else if (target === category) next[category] = { ...rules[category], directory, dontAskAgain: true };
  }
  return next;
}

export function clearFolder(rules: Record<ExportCategory, ExportRule>, category: ExportCategory): Record<ExportCategory, ExportRule> {
  return { ...rules, [category]: defaultExportRules()[category] };
}

// Where the picker starts: the category's folder, else the back end's starting listing.
export function pickerStart(rules: Record<ExportCategory, ExportRule>, target: FolderTarget): string | null {
  if (target === 'ALL') return null;
  return rules[target].directory.trim() || null;
}

export const categoryLabelKey = (category: ExportCategory) => `settingsModal.cat.${category}`;

