// What the labels dialog computes: the order and search of the list, page counts, the options
// object, file names and the on-screen preview of one label. Pure.

import { translate } from '../i18n/translate.ts';
import type { LanguagePack } from '../i18n/types.ts';
import { pieceCutouts, pieceOutline } from '../result/resultModel.ts';
import type { LabelRecord } from './labelData.ts';
import { mountLineText, sheetCopyPart } from './labelSheets.ts';
import { LABEL_LANGUAGES, type LabelFormatPreset, type LabelLanguageCode, type LabelOptions, type LabelSortOrder, type LabelUnitSystem } from '../ipc/engineRecords.ts';
import { labelPresets } from './labelFormat.ts';

export function labelLanguageCode(packCode: string | null | undefined): LabelLanguageCode {
  const code = (packCode ?? '').toUpperCase();
  return LABEL_LANGUAGES.find((known) => known === code) ?? 'EN';
}

// The number after a leading "A" of an area code; workshop labels ("X") and area 0 go last.
export function areaOrderNumber(areaCode: string): number {
  const match = /^A(\d+)/.exec(areaCode ?? '');
  const n = match ? Number(match[1]) : 0;
  return n > 0 ? n : 9999;
}

export function orderLabels(labels: readonly LabelRecord[], order: LabelSortOrder): LabelRecord[] {
  if (order !== 'ASSEMBLY_ORDER') return [...labels];
  return [...labels].sort(
    (a, b) =>
      areaOrderNumber(a.area_code) - areaOrderNumber(b.area_code) ||
      a.area_copy - b.area_copy ||
      a.area_y - b.area_y ||
      a.area_x - b.area_x ||
      a.serial_code.localeCompare(b.serial_code),
  );
}

export function filterLabels(labels: readonly LabelRecord[], search: string): LabelRecord[] {
  const q = search.trim().toLowerCase();
  if (q === '') return [...labels];
  return labels.filter((l) => [l.serial_code, l.area_name, l.template_id, l.panel_id].some((s) => (s ?? '').toLowerCase().includes(q)));
}

// The previewed label: the selected filtered row, else the first filtered one, else the first label.
export function previewedLabel(filtered: readonly LabelRecord[], all: readonly LabelRecord[], selected: number): LabelRecord | null {
  return filtered[selected] ?? filtered[0] ?? all[0] ?? null;
}

function labelsPerPage(preset: LabelFormatPreset): number {
  return labelPresets.find((p) => p.id === preset)?.labelsPerPage ?? 1;
}

export const labelPageCount = (count: number, preset: LabelFormatPreset): number => Math.max(1, Math.ceil(count / labelsPerPage(preset)));

interface LabelChoices {
  preset: LabelFormatPreset;
  sortOrder: LabelSortOrder;
  units: LabelUnitSystem;
  languageCode: string;
  includeBarcode: boolean;
  projectTitle: string;
}

interface CompanyBranding {
  companyName?: string | null;
  companySubtitle?: string | null;
  logoDataUrl?: string | null;
}

export function labelOptions(choices: LabelChoices, company: CompanyBranding | null | undefined): LabelOptions {
  return {
    preset: choices.preset,
    sort_order: choices.sortOrder,
    unit_system: choices.units,
    language: labelLanguageCode(choices.languageCode),
    include_barcode: choices.includeBarcode,
    project_title: choices.projectTitle.trim(),
    company_name: (company?.companyName ?? '').trim(),
    company_subtitle: (company?.companySubtitle ?? '').trim(),
    company_logo_data_url: company?.logoDataUrl || null,
  };
}

export const defaultProjectTitle = (projectName: string | null | undefined, materialName: string | null | undefined): string =>
  (projectName ?? '').trim() || (materialName ?? '').trim() || '';

// Sheet printers print these at their true size.
export const exactScalePreset = (preset: LabelFormatPreset): boolean => preset === 'US_LETTER_AVERY5160' || preset === 'ISO_A4_AVERY_L7160';

// ---- the on-screen preview, in a 100 by 70 drawing ----

interface PreviewSketch {
  points: [number, number][];
  strokeWidth: number;
  inner: { x: number; y: number; width: number; height: number } | null;
  grain: { x1: number; y1: number; x2: number; y2: number } | null;
}

export function previewSketch(label: Pick<LabelRecord, 'width' | 'height' | 'cutout' | 'cutouts' | 'grain_direction' | 'is_uncut_full_sheet'>): PreviewSketch {
  let points: [number, number][];
  if (pieceCutouts(label).length === 0) {
    points = [[6, 10], [94, 10], [94, 60], [6, 60]];
  } else {
    const width = Math.max(1, label.width);
    const height = Math.max(1, label.height);
    const s = Math.min(88 / width, 56 / height);
    const ox = (100 - width * s) / 2;
    const oy = (70 - height * s) / 2;
    points = pieceOutline(0, 0, width, height, label.cutout, label.cutouts).map(([x, y]) => [ox + x * s, oy + y * s]);
  }
  const uncut = label.is_uncut_full_sheet;
  return {
    points,
    strokeWidth: uncut ? 5.5 : 3.5,
    inner: uncut ? { x: 13, y: 16, width: 74, height: 38 } : null,
    grain:
      label.grain_direction === 'HORIZONTAL'
        ? { x1: 12, y1: 35, x2: 88, y2: 35 }
        : label.grain_direction === 'VERTICAL'
          ? { x1: 50, y1: 14, x2: 50, y2: 56 }
          : null,
  };
}

// A decorative bar pattern for the screen; the printed label carries the real symbol.
export function previewBars(serial: string): { x: number; width: number }[] {
  const source = serial === '' ? '-' : serial;
  const bars: { x: number; width: number }[] = [];
  let x = 0;
  for (let i = 0; i < 34; i += 1) {
    const c = source.charCodeAt(i % source.length);
    const width = (c % 3) + 1;
    bars.push({ x, width });
    x += width + (c % 2) + 1;
  }
  return bars;
}

interface PreviewTexts {
  mountLine: string;
  cutLine: string;
  barcodeCaption: string;
}

export function previewTexts(label: LabelRecord, pack: LanguagePack | null | undefined): PreviewTexts {
  const t = (key: string) => translate(pack, key);
  const cutLine = label.is_uncut_full_sheet
    ? t('sticker.uncutFullSheet')
    : `${t('sticker.cutPrefix')}: ${label.template_id}${sheetCopyPart(label)} | #${label.cut_order}${label.rotated ? ` • ${t('sticker.rot90')}` : ''}`;
  return {
    mountLine: mountLineText(label, pack),
    cutLine,
    barcodeCaption: `${label.serial_code} | ${label.panel_id}`,
  };
}
