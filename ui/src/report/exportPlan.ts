// What the DXF dialog offers and what an export action writes: rows, the first selection, the
// banner and hints of the dialog, the names of the files, and the destination dialog's save rule.

import { isUncutFullSheet, templateSheetSize } from '../labels/labelFormat.ts';
import type { CuttingTemplate, StockSheet } from '../ipc/engineRecords.ts';
import type { AppSettings, ExportCategory } from '../settings/appSettings.ts';
import { batchFolderName, dxfFileNames } from './exportNames.ts';

export type DxfMode = 'all_cut' | 'active_sheet';

// A message of the tables with its values, turned into text by the component.
export interface Message {
  key: string;
  values?: Record<string, string | number>;
}

interface DxfRow {
  index: number;
  template: CuttingTemplate;
  width: number;
  height: number;
  uncut: boolean;
  offcut: boolean;
}

export function dxfRows(templates: readonly CuttingTemplate[], sheet: Pick<StockSheet, 'width' | 'height'> | null | undefined): DxfRow[] {
  return templates.map((template, index) => {
    const { width, height } = templateSheetSize(template, sheet);
    return { index, template, width, height, uncut: isUncutFullSheet(template, sheet), offcut: template.is_offcut === true };
  });
}

export const activeRowIndex = (count: number, index: number | null | undefined): number =>
  count === 0 ? 0 : Math.min(count - 1, Math.max(0, Number.isInteger(index) ? (index as number) : 0));

// Every cut template from the export menu; from the sheet view only the active one, and nothing
// when that one is an uncut full sheet.
export function initialDxfSelection(rows: readonly DxfRow[], mode: DxfMode | null, activeIndex: number): number[] {
  if (mode === 'all_cut') return rows.filter((r) => !r.uncut).map((r) => r.index);
  const active = rows[activeRowIndex(rows.length, activeIndex)];
  return active && !active.uncut ? [active.index] : [];
}

export function dxfBanner(rows: readonly DxfRow[], mode: DxfMode | null, activeIndex: number): Message | null {
  const uncut = rows.filter((r) => r.uncut).length;
  if (uncut === 0) return null;
  if (uncut === rows.length) return { key: 'dxfModal.allUncutBannerBody' };
  const active = rows[activeRowIndex(rows.length, activeIndex)];
  if (mode === 'active_sheet' && active?.uncut) return { key: 'dxfModal.activeUncutBannerBody', values: { id: active.template.template_id } };
  return { key: 'dxfModal.uncutBannerBody', values: { count: uncut } };
}

export function dxfFooterHint(rows: readonly DxfRow[], selected: readonly number[]): Message[] {
  if (selected.length === 0) return [{ key: 'dxfModal.hintNone' }];
  const hint: Message = selected.length === 1 ? { key: 'dxfModal.hintSingle' } : { key: 'dxfModal.hintBatch', values: { count: selected.length } };
  const chosen = new Set(selected);
  const uncut = rows.filter((r) => r.uncut && chosen.has(r.index)).length;
  return uncut > 0 ? [hint, { key: 'dxfModal.hintIncludesUncut', values: { count: uncut } }] : [hint];
}

export function dxfConfirmLabel(count: number, exporting: boolean): Message {
  if (exporting) return { key: 'dxfModal.exportingBtn' };
  return count === 1 ? { key: 'dxfModal.exportSingleBtn' } : { key: 'dxfModal.exportBatchBtn', values: { count } };
}

// The chosen templates in list order, each once, whatever order the boxes were ticked in.
export function chosenTemplates(rows: readonly DxfRow[], selected: readonly number[]): CuttingTemplate[] {
  const chosen = new Set(selected);
  return rows.filter((r) => chosen.has(r.index)).map((r) => r.template);
}

// ---- what an export writes ----

export interface NamedFile {
  fileName: string;
  bytes: Uint8Array;
}

export type WritePlan =
  | { kind: 'single'; category: ExportCategory; file: NamedFile; mimeType: string }
  | { kind: 'batch'; category: ExportCategory; folderName: string; files: NamedFile[]; mimeType: string };

export function dxfWritePlan(
  templates: readonly Pick<CuttingTemplate, 'template_id' | 'sheet_width' | 'sheet_height'>[],
  texts: readonly string[],
  sheet: Pick<StockSheet, 'width' | 'height'>,
  projectName: string,
  nowMs: number,
): WritePlan {
  const encoder = new TextEncoder();
  const names = dxfFileNames(templates, sheet);
  const files = names.map((fileName, i) => ({ fileName, bytes: encoder.encode(texts[i] ?? '') }));
  const mimeType = 'application/dxf';
  if (files.length === 1) return { kind: 'single', category: 'dxf', file: files[0], mimeType };
  return { kind: 'batch', category: 'dxf', folderName: batchFolderName(projectName, 'DXF', nowMs), files, mimeType };
}

// ---- the destination dialog ----

type DestinationChoice =
  | { error: string }
  | { directory: string; targetName: string; dontAskAgain: boolean };

// A blank folder is refused before anything is written; a blank name falls back to the default.
export function destinationChoice(folder: string, nameField: string, defaultName: string, pin: boolean): DestinationChoice {
  const directory = folder.trim();
  if (directory === '') return { error: 'exportDest.errNoDir' };
  return { directory, targetName: nameField.trim() || defaultName, dontAskAgain: pin };
}

// The folder the dialog opens in: the category's stored folder, pinned or not.
export function initialExportFolder(settings: Pick<AppSettings, 'exportRules'>, category: string | null | undefined): string {
  const rules: Partial<Record<string, { directory: string }>> = settings.exportRules;
  return (category && Object.hasOwn(rules, category) && rules[category]?.directory.trim()) || '';
}

// The back end names its quick locations in English; the known ones are shown in the user's language.
const LOCATION_KEYS: Record<string, string> = {
  Documents: 'exportDest.locDocuments',
  Desktop: 'exportDest.locDesktop',
  Downloads: 'exportDest.locDownloads',
  Home: 'exportDest.locHome',
  'App Vault': 'exportDest.locAppData',
};

export function quickLocationLabel(location: { label: string; path: string; kind?: string }, t: (key: string, values?: Record<string, unknown>) => string): string {
  // The path is isolated so that right-to-left text around it does not reorder its slashes.
  if (location.kind === 'volume') return t('exportDest.locDrive', { path: `\u2066${location.path}\u2069` });
  const key = Object.hasOwn(LOCATION_KEYS, location.label) ? LOCATION_KEYS[location.label] : null;
  return key ? t(key) : location.label;
}

// Where the save lands, as the user reads it under the name field; none without a folder.
export function targetPathPreview(folder: string, name: string, mode: 'file' | 'folder'): string | null {
  const dir = folder.trim();
  if (dir === '' || name === '') return null;
  const sep = dir.includes('\\') && !dir.includes('/') ? '\\' : '/';
  const base = dir.replace(/[\\/]+$/, '');
  return `${base}${sep}${name}${mode === 'folder' ? sep : ''}`;
}
