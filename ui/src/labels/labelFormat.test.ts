import { describe, expect, it } from 'vitest';
import type { CuttingTemplate, LabelFormatPreset } from '../ipc/engineRecords.ts';
import { PT_PER_MM, formatLabelSize, inchFraction, isUncutFullSheet, labelCellOrigin, labelPresets, labelSheetGeometry, paginateLabels } from './labelFormat.ts';

describe('inchFraction', () => {
  it.each([
    [10, '3/8'],
    [50, '1-15/16'],
    [0, '0'],
    [25.4, '1'],
    [12.7, '1/2'],
    [1.6, '1/16'],
    [0.4, '0'],
    [2440, '96-1/16'],
    [1220, '48-1/16'],
    [19.05, '3/4'],
  ])('%s mm is %s', (mm, text) => {
    expect(inchFraction(mm as number)).toBe(text);
  });
});

describe('formatLabelSize', () => {
  it.each([
    ['MM', '600 × 400 mm'],
    ['MM_AND_INCH', '600 × 400 mm (23.62" × 15.75")'],
    ['INCH_FRACTIONAL', '23-5/8" × 15-3/4" (600×400 mm)'],
  ] as const)('%s', (units, text) => {
    expect(formatLabelSize(600, 400, units)).toBe(text);
  });
});

describe('label presets', () => {
  it('count labels per page as the sheets hold them', () => {
    expect(labelPresets.map((p) => [p.id, p.labelsPerPage])).toEqual([
      ['THERMAL100X50', 1],
      ['THERMAL100X70', 1],
      ['US_LETTER_AVERY5160', 30],
      ['ISO_A4_AVERY_L7160', 21],
    ]);
    expect(labelPresets[0].badgeKey).toBe('labelsModal.preset.THERMAL100X50.badge');
  });

  // Page and cells in millimetres, to compare with the label stock's data sheets.
  it.each<[LabelFormatPreset, number[]]>([
    ['THERMAL100X50', [100, 50, 1, 1, 0, 0, 100, 50, 100]],
    ['THERMAL100X70', [100, 70, 1, 1, 0, 0, 100, 70, 100]],
    ['US_LETTER_AVERY5160', [215.9, 279.4, 3, 10, 4.7625, 12.7, 66.675, 25.4, 69.85]],
    ['ISO_A4_AVERY_L7160', [210, 297, 3, 7, 7.2, 15.15, 63.5, 38.1, 66.04]],
  ])('%s geometry', (id, [pw, ph, cols, rows, left, top, cw, ch, pitch]) => {
    const g = labelSheetGeometry(id);
    const asMm = (pt: number) => pt / PT_PER_MM;
    expect([g.columns, g.rows]).toEqual([cols, rows]);
    for (const [got, want] of [
      [g.pageWidthPt, pw],
      [g.pageHeightPt, ph],
      [g.leftPt, left],
      [g.topPt, top],
      [g.cellWidthPt, cw],
      [g.cellHeightPt, ch],
      [g.pitchPt, pitch],
    ]) expect(asMm(got)).toBeCloseTo(want, 6);
    expect(g.columns * g.rows).toBe(labelPresets.find((p) => p.id === id)!.labelsPerPage);
    // The last cell stays on the page.
    const last = labelCellOrigin(g, cols * rows - 1);
    expect(last.x + g.cellWidthPt).toBeLessThanOrEqual(g.pageWidthPt + 1e-9);
    expect(last.y + g.cellHeightPt).toBeLessThanOrEqual(g.pageHeightPt + 1e-9);
  });

  it('31 labels on the Letter 30-up sheet make two pages, the second with one label top left', () => {
    const g = labelSheetGeometry('US_LETTER_AVERY5160');
    const pages = paginateLabels(Array.from({ length: 31 }, (_, i) => i), g);
    expect(pages.map((p) => p.length)).toEqual([30, 1]);
    expect(labelCellOrigin(g, 0)).toEqual({ x: 13.5, y: 36 });
    expect(labelCellOrigin(g, 4)).toEqual({ x: 13.5 + 198, y: 36 + 72 });
  });
});

const template = (over: Partial<CuttingTemplate> = {}): CuttingTemplate => ({
  template_id: 'T1',
  repeat_count: 1,
  cut_count: 0,
  placements: [{ panel_id: 'P', x: 0, y: 0, width: 2800, height: 2070 }],
  ...over,
});
const sheet = { width: 2800, height: 2070 };

describe('isUncutFullSheet', () => {
  it.each<[string, Partial<CuttingTemplate>, { width: number; height: number } | null, boolean]>([
    ['whole sheet, no cuts', {}, sheet, true],
    ['turned whole sheet', { placements: [{ panel_id: 'P', x: 0, y: 0, width: 2070, height: 2800 }] }, sheet, true],
    ['flag set', { is_uncut_full_sheet: true, cut_count: 4 }, null, true],
    ['absent cut count', { cut_count: undefined }, sheet, false],
    ['with cuts', { cut_count: 1 }, sheet, false],
    ['two pieces', { placements: [template().placements[0], template().placements[0]] }, sheet, false],
    ['with a cut-out', { placements: [{ ...template().placements[0], cutout: { id: 'c', x: 0, y: 0, width: 10, height: 10 } }] }, sheet, false],
    ['smaller piece', { placements: [{ panel_id: 'P', x: 0, y: 0, width: 2000, height: 2070 }] }, sheet, false],
    ['own sheet size wins', { sheet_width: 2800, sheet_height: 2070 }, { width: 2440, height: 1220 }, true],
    ['no sheet size', {}, null, false],
  ])('%s', (_name, over, s, want) => {
    expect(isUncutFullSheet(template(over), s)).toBe(want);
  });
});
