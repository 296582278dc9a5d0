// Label formats, their page geometry and the size texts printed on labels. Pure.

import type { CuttingTemplate, LabelFormatPreset, LabelUnitSystem, StockSheet } from '../ipc/engineRecords.ts';
import { pieceCutouts } from '../result/resultModel.ts';

export const PT_PER_MM = 72 / 25.4;

interface LabelPreset {
  id: LabelFormatPreset;
  labelsPerPage: number;
  // Message keys of the captions.
  titleKey: string;
  badgeKey: string;
  dimsKey: string;
  hintKey: string;
}

const preset = (id: LabelFormatPreset, labelsPerPage: number): LabelPreset => ({
  id,
  labelsPerPage,
  titleKey: `labelsModal.preset.${id}.title`,
  badgeKey: `labelsModal.preset.${id}.badge`,
  dimsKey: `labelsModal.preset.${id}.dims`,
  hintKey: `labelsModal.preset.${id}.hint`,
});

export const labelPresets: readonly LabelPreset[] = [
  preset('THERMAL100X50', 1),
  preset('THERMAL100X70', 1),
  preset('US_LETTER_AVERY5160', 30),
  preset('ISO_A4_AVERY_L7160', 21),
];

// Page and cell geometry in points, origin at the page's top-left corner.
interface LabelSheetGeometry {
  pageWidthPt: number;
  pageHeightPt: number;
  columns: number;
  rows: number;
  leftPt: number;
  topPt: number;
  cellWidthPt: number;
  cellHeightPt: number;
  pitchPt: number;
}

const mm = (v: number) => v * PT_PER_MM;

export function labelSheetGeometry(id: LabelFormatPreset): LabelSheetGeometry {
  switch (id) {
    case 'THERMAL100X50':
      return { pageWidthPt: mm(100), pageHeightPt: mm(50), columns: 1, rows: 1, leftPt: 0, topPt: 0, cellWidthPt: mm(100), cellHeightPt: mm(50), pitchPt: mm(100) };
    case 'THERMAL100X70':
      return { pageWidthPt: mm(100), pageHeightPt: mm(70), columns: 1, rows: 1, leftPt: 0, topPt: 0, cellWidthPt: mm(100), cellHeightPt: mm(70), pitchPt: mm(100) };
    case 'US_LETTER_AVERY5160':
      return { pageWidthPt: 612, pageHeightPt: 792, columns: 3, rows: 10, leftPt: 13.5, topPt: 36, cellWidthPt: 189, cellHeightPt: 72, pitchPt: 198 };
    case 'ISO_A4_AVERY_L7160':
      return { pageWidthPt: mm(210), pageHeightPt: mm(297), columns: 3, rows: 7, leftPt: mm(7.2), topPt: mm(15.15), cellWidthPt: mm(63.5), cellHeightPt: mm(38.1), pitchPt: mm(66.04) };
  }
}

// Top-left corner of the k-th label's cell on its page (k from 0).
export function labelCellOrigin(g: LabelSheetGeometry, k: number): { x: number; y: number } {
  const column = k % g.columns;
  const row = Math.floor(k / g.columns);
  return { x: g.leftPt + column * g.pitchPt, y: g.topPt + row * g.cellHeightPt };
}

// The labels split into pages of the format's capacity.
export function paginateLabels<T>(labels: readonly T[], g: LabelSheetGeometry): T[][] {
  const per = g.columns * g.rows;
  const pages: T[][] = [];
  for (let i = 0; i < labels.length; i += per) pages.push(labels.slice(i, i + per));
  return pages;
}

const gcd = (a: number, b: number): number => (b === 0 ? a : gcd(b, a % b));

// Millimetres to the nearest sixteenth of an inch: "3/8", "1-15/16", "2".
export function inchFraction(millimetres: number): string {
  const n = Math.round((millimetres / 25.4) * 16);
  const whole = Math.trunc(n / 16);
  const rest = n - whole * 16;
  if (rest === 0) return String(whole);
  const d = Math.max(1, gcd(Math.abs(rest), 16));
  const fraction = `${Math.abs(rest) / d}/${16 / d}`;
  return whole === 0 ? (rest < 0 ? `-${fraction}` : fraction) : `${whole}-${fraction}`;
}

export function formatLabelSize(width: number, height: number, units: LabelUnitSystem): string {
  const metric = `${width} × ${height} mm`;
  switch (units) {
    case 'MM_AND_INCH':
      return `${metric} (${(width / 25.4).toFixed(2)}" × ${(height / 25.4).toFixed(2)}")`;
    case 'INCH_FRACTIONAL':
      return `${inchFraction(width)}" × ${inchFraction(height)}" (${width}×${height} mm)`;
    default:
      return metric;
  }
}

type TemplateSheetSize = Pick<CuttingTemplate, 'sheet_width' | 'sheet_height'>;

// The template's own sheet size when it has one, else the main sheet's.
export function templateSheetSize(template: TemplateSheetSize, sheet: Pick<StockSheet, 'width' | 'height'> | null | undefined): { width: number; height: number } {
  const w = template.sheet_width ?? 0;
  const h = template.sheet_height ?? 0;
  if (w > 0 && h > 0) return { width: w, height: h };
  return { width: sheet?.width ?? 0, height: sheet?.height ?? 0 };
}

// A template that hands out the whole sheet without a single cut.
export function isUncutFullSheet(
  template: Pick<CuttingTemplate, 'is_uncut_full_sheet' | 'cut_count' | 'placements' | 'sheet_width' | 'sheet_height'>,
  sheet: Pick<StockSheet, 'width' | 'height'> | null | undefined,
): boolean {
  if (template.is_uncut_full_sheet) return true;
  const { width, height } = templateSheetSize(template, sheet);
  if (!(width > 0 && height > 0)) return false;
  if (template.cut_count !== 0) return false;
  if (template.placements.length !== 1) return false;
  const p = template.placements[0];
  if (pieceCutouts(p).length > 0) return false;
  return (p.width === width && p.height === height) || (p.width === height && p.height === width);
}

// File names of the labels' exports.
export const labelsCsvFileName = (language: string, count: number): string => `labels_${language}_${count}pcs.csv`;

export const labelsPdfFileName = (preset: LabelFormatPreset, language: string, count: number): string =>
  `labels_${preset.toLowerCase()}_${language}_${count}pcs.pdf`;
