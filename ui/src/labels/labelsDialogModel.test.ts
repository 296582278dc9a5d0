import { describe, expect, it } from 'vitest';
import { BUILT_IN_PACKS } from '../i18n/builtInPacks';
import type { LabelRecord } from './labelData.ts';
import { sampleLabel } from '../testSupport/testLabels.ts';
import {
  areaOrderNumber,
  defaultProjectTitle,
  filterLabels,
  labelLanguageCode,
  labelOptions,
  labelPageCount,
  orderLabels,
  previewBars,
  previewedLabel,
  previewSketch,
  previewTexts,
} from './labelsDialogModel.ts';

const en = BUILT_IN_PACKS.find((p) => p.code === 'en')!;

const label = (serial: string, over: Partial<LabelRecord> = {}): LabelRecord =>
  sampleLabel({ serial_code: serial, mount_code: serial, area_code: serial.split(/[-.]/)[0], area_name: 'Hall', area_x: 0, template_id: 'T-1', cut_order: 1, panel_id: `P-${serial}`, width: 600, height: 400, ...over });

describe('label order', () => {
  it.each([
    ['A1', 1],
    ['A10', 10],
    ['X', 9999],
    ['A0', 9999],
    ['', 9999],
  ])('area code %s sorts as %i', (code, n) => expect(areaOrderNumber(code)).toBe(n));

  it('assembly order: numbered areas first, then copy, y, x and serial; workshop labels last; cutting order kept', () => {
    const labels = [
      label('X-T-1-3'),
      label('A10-01'),
      label('A2.2-01', { area_copy: 2 }),
      label('A2.1-02', { area_y: 600 }),
      label('A2.1-01'),
      label('A2.1-03', { area_y: 600, area_x: -5 }),
    ];
    expect(orderLabels(labels, 'ASSEMBLY_ORDER').map((l) => l.serial_code)).toEqual(['A2.1-01', 'A2.1-03', 'A2.1-02', 'A2.2-01', 'A10-01', 'X-T-1-3']);
    expect(orderLabels(labels, 'CUTTING_ORDER')).toEqual(labels);
    expect(orderLabels(labels, 'CUTTING_ORDER')).not.toBe(labels);
  });
});

describe('label search and preview row', () => {
  const labels = [label('A1-01', { area_name: 'Kitchen' }), label('A1-02', { panel_id: 'WIN-LEFT' }), label('A2-01', { template_id: 'T-7' })];

  it.each([
    ['', 3],
    ['  ', 3],
    ['win-l', 1],
    ['KITCH', 1],
    ['t-7', 1],
    ['a1-', 2],
    ['nothing', 0],
  ])('"%s" keeps %i labels', (q, n) => expect(filterLabels(labels, q)).toHaveLength(n));

  it('previews the selected row, else the first match, else the first label', () => {
    const filtered = filterLabels(labels, 'a1');
    expect(previewedLabel(filtered, labels, 1)!.serial_code).toBe('A1-02');
    expect(previewedLabel(filtered, labels, 5)!.serial_code).toBe('A1-01');
    expect(previewedLabel([], labels, 0)!.serial_code).toBe('A1-01');
    expect(previewedLabel([], [], 0)).toBeNull();
  });
});

describe('pages, language and options', () => {
  it.each([
    [0, 'THERMAL100X50', 1],
    [3, 'THERMAL100X70', 3],
    [30, 'US_LETTER_AVERY5160', 1],
    [31, 'US_LETTER_AVERY5160', 2],
    [21, 'ISO_A4_AVERY_L7160', 1],
    [22, 'ISO_A4_AVERY_L7160', 2],
  ] as const)('%i labels on %s make %i pages', (count, preset, pages) => expect(labelPageCount(count, preset)).toBe(pages));

  it.each([
    ['ru', 'RU'],
    ['AR', 'AR'],
    ['tr', 'TR'],
    ['pt-BR', 'EN'],
    ['', 'EN'],
  ])('pack code %s is sent as %s', (code, sent) => expect(labelLanguageCode(code)).toBe(sent));

  it('trims the title and the company texts and leaves an empty logo out', () => {
    const options = labelOptions(
      { preset: 'THERMAL100X70', sortOrder: 'ASSEMBLY_ORDER', units: 'INCH_FRACTIONAL', languageCode: 'de', includeBarcode: true, projectTitle: '  Villa 4 ' },
      { companyName: ' Tornexa ', companySubtitle: ' Joinery ', logoDataUrl: '' },
    );
    expect(options).toEqual({
      preset: 'THERMAL100X70',
      sort_order: 'ASSEMBLY_ORDER',
      unit_system: 'INCH_FRACTIONAL',
      language: 'DE',
      include_barcode: true,
      project_title: 'Villa 4',
      company_name: 'Tornexa',
      company_subtitle: 'Joinery',
      company_logo_data_url: null,
    });
    expect(defaultProjectTitle('  ', ' MDF 18 ')).toBe('MDF 18');
    expect(defaultProjectTitle(' Villa ', 'MDF')).toBe('Villa');
    expect(defaultProjectTitle(null, null)).toBe('');
  });
});

describe('on-screen preview', () => {
  it('a plain part is the fixed rectangle; an uncut sheet gets the heavy stroke and inner frame', () => {
    expect(previewSketch(label('A1'))).toEqual({ points: [[6, 10], [94, 10], [94, 60], [6, 60]], strokeWidth: 3.5, inner: null, grain: null });
    const uncut = previewSketch(label('A1', { is_uncut_full_sheet: true, grain_direction: 'VERTICAL' }));
    expect(uncut).toMatchObject({ strokeWidth: 5.5, inner: { x: 13, y: 16, width: 74, height: 38 }, grain: { x1: 50, y1: 14, x2: 50, y2: 56 } });
    expect(previewSketch(label('A1', { grain_direction: 'HORIZONTAL' })).grain).toEqual({ x1: 12, y1: 35, x2: 88, y2: 35 });
  });

  it('a notched part follows its outline, scaled into 88 by 56 and centred', () => {
    // 1000 × 500 with the top-right quarter cut: scale 0.088, drawn 88 × 44 from (6, 13).
    const sketch = previewSketch(label('A1', { width: 1000, height: 500, cutouts: [{ id: 'n', x: 500, y: 0, width: 500, height: 250 }] }));
    const xs = sketch.points.map((p) => p[0]);
    const ys = sketch.points.map((p) => p[1]);
    expect(sketch.points).toHaveLength(6);
    expect(Math.min(...xs)).toBeCloseTo(6, 9);
    expect(Math.max(...xs)).toBeCloseTo(94, 9);
    expect(Math.min(...ys)).toBeCloseTo(13, 9);
    expect(Math.max(...ys)).toBeCloseTo(57, 9);
  });

  it('the bar pattern has 34 bars of one to three pixels, the same for the same code', () => {
    const bars = previewBars('A1-03');
    expect(bars).toHaveLength(34);
    expect(bars.every((b) => b.width >= 1 && b.width <= 3)).toBe(true);
    // "A" is 65: bar 3 wide, gap 2; "1" is 49: bar 2, gap 2; "-" is 45: bar 1.
    expect(bars.slice(0, 3)).toEqual([{ x: 0, width: 3 }, { x: 5, width: 2 }, { x: 9, width: 1 }]);
    expect(previewBars('A1-03')).toEqual(bars);
    expect(previewBars('')).toHaveLength(34);
  });

  it('words the cut line with sheet copy, order and rotation', () => {
    expect(previewTexts(label('A1-01', { sheet_copy: 2, sheet_repeat_count: 3, cut_order: 5, rotated: true }), en).cutLine).toBe('Cut: T-1 [2/3] | #5 • Rotated 90°');
    expect(previewTexts(label('A1-01', { is_uncut_full_sheet: true }), en).cutLine).toBe('UNCUT FULL SHEET');
    expect(previewTexts(label('A1.2-01', { area_copy: 2, area_total_copies: 2 }), en)).toMatchObject({
      mountLine: 'A1.2-01 (2/2) • Hall • X:0 Y:0',
      barcodeCaption: 'A1.2-01 | P-A1.2-01',
    });
  });
});
