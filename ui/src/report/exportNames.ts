// File and folder names of the exports. The back end's file commands still check every name.

import type { CuttingTemplate, StockSheet } from '../ipc/engineRecords.ts';

// ASCII letters, digits, "_" and "-" kept; every other run becomes one "_", none at the ends.
export function safeFileStem(name: string | null | undefined, fallback: string): string {
  return (name ?? '').trim().replace(/[^A-Za-z0-9_-]+/g, '_').replace(/^_+|_+$/g, '') || fallback;
}

export const isoDateUtc = (nowMs: number): string => new Date(nowMs).toISOString().slice(0, 10);

export type ReportKind = 'SUMMARY' | 'CUTTING' | 'ASSEMBLY' | 'FULL';
const KIND_WORD: Record<ReportKind, string> = { SUMMARY: 'malzeme_ekstresi', CUTTING: 'kesim_semalari', ASSEMBLY: 'montaj_raporu', FULL: 'tam_rapor' };

export const previewPdfFileName = (projectName: string, kind: ReportKind, language: string): string =>
  `${safeFileStem(projectName, 'proje')}_${KIND_WORD[kind]}_${language}.pdf`;

export const reportPdfFileName = (projectName: string, language: string): string => `${safeFileStem(projectName, 'proje')}_kesim_raporu_${language}.pdf`;

type BatchKind = 'DXF' | 'JPG' | 'MONTAJ_JPG';
const BATCH_FALLBACK: Record<BatchKind, string> = { DXF: 'kesim_dxf', JPG: 'kesim_semalari', MONTAJ_JPG: 'montaj_semalari' };

export const batchFolderName = (projectName: string, kind: BatchKind, nowMs: number): string =>
  `${safeFileStem(projectName, BATCH_FALLBACK[kind])}_${isoDateUtc(nowMs)}_${kind}`;

const sheetSide = (own: number | undefined, main: number | undefined) => ((own ?? 0) > 0 ? own! : (main ?? 0));

// One name per chosen template; a name already used gets the template's position in the choice.
export function dxfFileNames(templates: readonly Pick<CuttingTemplate, 'template_id' | 'sheet_width' | 'sheet_height'>[], sheet: Pick<StockSheet, 'width' | 'height'> | null | undefined): string[] {
  const used = new Set<string>();
  return templates.map((t, i) => {
    const stem = `${t.template_id}_${sheetSide(t.sheet_width, sheet?.width)}x${sheetSide(t.sheet_height, sheet?.height)}`;
    const name = used.has(`${stem}.dxf`) ? `${stem}_${i + 1}.dxf` : `${stem}.dxf`;
    used.add(name);
    return name;
  });
}

const two = (n: number) => String(n).padStart(2, '0');

export const cutSheetJpgName = (number: number, templateId: string, width: number, height: number, repeat: number): string =>
  `${two(number)}_${templateId}_${width}x${height}_x${repeat}.jpg`;

export const assemblyJpgName = (number: number, code: string, areaName: string, width: number, height: number): string =>
  `${two(number)}_${code}_${safeFileStem(areaName, code)}_${width}x${height}.jpg`;
