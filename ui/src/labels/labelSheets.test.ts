import { describe, expect, it } from 'vitest';
import { BUILT_IN_PACKS } from '../i18n/builtInPacks';
import type { LabelFormatPreset, LabelOptions } from '../ipc/engineRecords.ts';
import { labelCellOrigin, labelSheetGeometry } from './labelFormat.ts';
import { greyJpeg } from '../testSupport/testJpeg';
import type { DrawingEnv } from '../pages/pageCanvas';
import { drawPartSketch, drawSticker, logoCanvasSize, logoGrey, NO_CANVAS_CONTEXT, ownTextDirection, partSketchFrame, renderLabelPages, stickerTexts } from './labelSheets.ts';
import { callsOf, recordingContext, type RecordedCall } from './recordingContext.ts';
import { sampleLabel } from '../testSupport/testLabels.ts';

const en = BUILT_IN_PACKS.find((p) => p.code === 'en')!;
const ar = BUILT_IN_PACKS.find((p) => p.code === 'ar')!;


const options = (preset: LabelFormatPreset, over: Partial<LabelOptions> = {}): LabelOptions => ({
  preset,
  sort_order: 'CUTTING_ORDER',
  unit_system: 'MM',
  language: 'EN',
  include_barcode: true,
  project_title: 'Villa 4',
  company_name: '',
  company_subtitle: '',
  company_logo_data_url: null,
  ...over,
});

const PADDING: Record<LabelFormatPreset, number> = { THERMAL100X50: 9, THERMAL100X70: 10, US_LETTER_AVERY5160: 5, ISO_A4_AVERY_L7160: 6 };
const SERIAL_GAP: Partial<Record<LabelFormatPreset, number>> = { THERMAL100X70: 16, ISO_A4_AVERY_L7160: 11, THERMAL100X50: 13 };

// Draws one label into the last cell of the first page (so any offset shows) and names its edges.
function drawn(preset: LabelFormatPreset, over: Partial<LabelOptions> = {}, label = sampleLabel(), pack = en, logo: unknown = null) {
  const g = labelSheetGeometry(preset);
  const cell = labelCellOrigin(g, g.columns * g.rows - 1);
  const { ctx, calls } = recordingContext(4);
  drawSticker(ctx, label, options(preset, over), pack, cell.x, cell.y, g.cellWidthPt, g.cellHeightPt, logo as never);
  const p = PADDING[preset];
  return {
    calls,
    cell,
    S: cell.x + p,
    E: cell.x + g.cellWidthPt - p,
    top: cell.y + p,
    bottom: cell.y + g.cellHeightPt - p,
    texts: callsOf(calls, 'fillText'),
    g,
  };
}

const close = (actual: unknown[], expected: number[]) => {
  expect(actual).toHaveLength(expected.length);
  expected.forEach((v, i) => expect(actual[i] as number).toBeCloseTo(v, 9));
};

const textCall = (texts: RecordedCall[], value: string) => texts.find((c) => c.args[0] === value);

describe('drawSticker on every format', () => {
  const presets: LabelFormatPreset[] = ['THERMAL100X50', 'THERMAL100X70', 'US_LETTER_AVERY5160', 'ISO_A4_AVERY_L7160'];

  it.each(presets)('%s keeps every text, bar and stroke inside its cell, clipped to it', (preset) => {
    const d = drawn(preset);
    expect(callsOf(d.calls, 'rect')[0].args).toEqual([d.cell.x, d.cell.y, d.g.cellWidthPt, d.g.cellHeightPt]);
    expect(d.calls.findIndex((c) => c.op === 'clip')).toBeLessThan(d.calls.findIndex((c) => c.op === 'fillText'));
    for (const c of d.texts) {
      const [, x, y, maxWidth] = c.args as [string, number, number, number];
      expect(y).toBeGreaterThan(d.top);
      expect(y).toBeLessThanOrEqual(d.bottom);
      expect(x).toBeGreaterThanOrEqual(d.S - 1e-9);
      expect(x).toBeLessThanOrEqual(d.E + 1e-9);
      if (c.textAlign === 'left') expect(x + maxWidth).toBeLessThanOrEqual(d.E + 1e-9);
      if (c.textAlign === 'right') expect(x - maxWidth).toBeGreaterThanOrEqual(d.S - 1e-9);
    }
    const bars = callsOf(d.calls, 'fillRect').map((c) => c.args as number[]);
    expect(bars.length).toBeGreaterThan(10);
    const first = Math.min(...bars.map((b) => b[0]));
    const last = Math.max(...bars.map((b) => b[0] + b[2]));
    const module = Math.min(...bars.map((b) => b[2]));
    // Ten modules of quiet zone on both sides, inside the padding.
    expect(first - d.S).toBeGreaterThanOrEqual(10 * module - 1e-9);
    expect(d.E - last).toBeGreaterThanOrEqual(10 * module - 1e-9);
    for (const b of bars) expect(b[1] + b[3]).toBeLessThanOrEqual(d.bottom);
    const frames = callsOf(d.calls, 'strokeRect').filter((c) => c.lineWidth === 0.65);
    expect(frames.length).toBe(preset.startsWith('THERMAL') ? 1 : 0);
  });

  it.each(presets)('%s draws the serial code left to right, underlined, where the format puts it', (preset) => {
    const d = drawn(preset);
    const serial = textCall(d.texts, 'A1-03')!;
    expect(serial.direction).toBe('ltr');
    expect(serial.font.startsWith('900 ')).toBe(true);
    const y = serial.args[2] as number;
    if (preset === 'US_LETTER_AVERY5160') expect(y).toBeCloseTo(d.top + 9.5, 9);
    // No logo and no company name: no band, the serial code sits at top + G.
    else expect(y).toBeCloseTo(d.top + SERIAL_GAP[preset]!, 9);
    const underline = callsOf(d.calls, 'moveTo').find((c) => Math.abs((c.args[1] as number) - (y + 1.5)) < 1e-9);
    expect(underline).toBeTruthy();
  });

  it('a company name opens the band and moves the serial code down by its height', () => {
    const withName = drawn('THERMAL100X50', { company_name: ' Tornexa ', company_subtitle: 'Joinery' });
    expect(textCall(withName.texts, 'A1-03')!.args[2]).toBeCloseTo(withName.top + 17 + 13, 9);
    expect(textCall(withName.texts, 'Tornexa')!.args[2]).toBeCloseTo(withName.top + 13, 9);
    expect(textCall(withName.texts, 'Joinery')!.textAlign).toBe('right');
    // A4 has a smaller band and no subtitle in it; the subtitle goes to the footer without barcode.
    const a4 = drawn('ISO_A4_AVERY_L7160', { company_name: 'Tornexa', company_subtitle: 'Joinery', include_barcode: false });
    expect(textCall(a4.texts, 'A1-03')!.args[2]).toBeCloseTo(a4.top + 12 + 11, 9);
    expect(textCall(a4.texts, 'Joinery')).toBeUndefined();
    expect(textCall(a4.texts, 'P-1200x600 • Joinery')).toBeTruthy();
  });

  it('a logo is fitted into the band and the company name starts after it', () => {
    const logo = { width: 200, height: 100 };
    const d = drawn('THERMAL100X70', { company_name: 'Tornexa' }, sampleLabel(), en, logo);
    const image = callsOf(d.calls, 'drawImage')[0].args as number[];
    // 42 by 15 box: height-bound, 30 wide.
    expect(image.slice(1)).toEqual([d.S, d.top, 30, 15]);
    expect(textCall(d.texts, 'Tornexa')!.args[1]).toBeCloseTo(d.S + 30 + 5, 9);
  });

  it('without barcode the Letter label prints company and title, the others the panel id', () => {
    const letter = drawn('US_LETTER_AVERY5160', { include_barcode: false, company_name: 'Tornexa' });
    expect(callsOf(letter.calls, 'fillRect')).toHaveLength(0);
    expect(textCall(letter.texts, 'Tornexa • Villa 4')!.args[2]).toBeCloseTo(letter.bottom - 4, 9);
    const untitled = drawn('US_LETTER_AVERY5160', { include_barcode: false, project_title: '  ' });
    expect(textCall(untitled.texts, 'P-1200x600')).toBeTruthy();
    const thermal = drawn('THERMAL100X50', { include_barcode: false });
    expect(textCall(thermal.texts, 'P-1200x600')!.args[2]).toBeCloseTo(thermal.bottom - 3, 9);
  });

  it('the barcode caption carries serial and panel id centred under the bars', () => {
    const d = drawn('THERMAL100X50');
    const caption = textCall(d.texts, 'A1-03  |  P-1200x600')!;
    expect(caption.textAlign).toBe('center');
    expect(caption.direction).toBe('ltr');
    expect(caption.args[1]).toBeCloseTo((d.S + d.E) / 2, 9);
    expect(caption.args[2]).toBeCloseTo(d.bottom - 1, 9);
  });
});

describe('drawSticker right to left', () => {
  it('mirrors the title, the text column and the sketch; serial, size and caption stay left to right', () => {
    const label = sampleLabel({ area_name: 'المطبخ' });
    const ltr = drawn('THERMAL100X50', { project_title: 'Villa 4' }, label, en);
    const rtl = drawn('THERMAL100X50', { project_title: 'فيلا 4' }, label, ar);
    const find = (d: ReturnType<typeof drawn>, value: string) => textCall(d.texts, value)!;
    const texts = stickerTexts(label, { unit_system: 'MM' }, ar);

    expect(find(ltr, 'A1-03')).toMatchObject({ textAlign: 'left', args: ['A1-03', ltr.S, expect.any(Number), expect.any(Number)] });
    expect(find(rtl, 'A1-03')).toMatchObject({ textAlign: 'right', direction: 'ltr', args: ['A1-03', rtl.E, expect.any(Number), expect.any(Number)] });
    expect(find(ltr, 'Villa 4')).toMatchObject({ textAlign: 'right', args: ['Villa 4', ltr.E, expect.any(Number), expect.any(Number)] });
    expect(find(rtl, 'فيلا 4')).toMatchObject({ textAlign: 'left', direction: 'rtl', args: ['فيلا 4', rtl.S, expect.any(Number), expect.any(Number)] });
    expect(find(rtl, texts.mountLine)).toMatchObject({ textAlign: 'right', direction: 'rtl', args: [texts.mountLine, rtl.E, expect.any(Number), expect.any(Number)] });
    expect(find(rtl, texts.cutLine)).toMatchObject({ textAlign: 'right', direction: 'rtl' });
    expect(find(rtl, texts.size)).toMatchObject({ textAlign: 'right', direction: 'ltr', args: [texts.size, rtl.E, expect.any(Number), expect.any(Number)] });
    expect(find(rtl, 'A1-03  |  P-1200x600').direction).toBe('ltr');

    // The sketch's outline starts inside a box at the start edge of the writing direction.
    const sketchStart = (d: ReturnType<typeof drawn>) => callsOf(d.calls, 'moveTo').find((c) => (c.args[1] as number) > d.top + 13 + 5.5 + 3)!.args[0] as number;
    expect(sketchStart(rtl)).toBeGreaterThanOrEqual(rtl.S);
    expect(sketchStart(rtl)).toBeLessThan(rtl.S + 40);
    expect(sketchStart(ltr)).toBeGreaterThanOrEqual(ltr.E - 40);
  });

  it('on Letter only the area name and size move to the right edge', () => {
    const d = drawn('US_LETTER_AVERY5160', {}, sampleLabel(), ar);
    expect(textCall(d.texts, 'A1-03')).toMatchObject({ textAlign: 'left', direction: 'ltr' });
    // A name typed in Latin letters still reads left to right, right-aligned.
    expect(textCall(d.texts, 'Kitchen wall')).toMatchObject({ textAlign: 'right', direction: 'ltr', args: ['Kitchen wall', d.E, d.top + 20, expect.any(Number)] });
    expect(textCall(d.texts, '1200 × 600 mm')).toMatchObject({ textAlign: 'right', direction: 'ltr' });
  });
});

describe('texts the user typed', () => {
  it.each([
    ['+90 555 000 00 00', 'ltr'],
    ['Tornexa Joinery', 'ltr'],
    ['نجارة الخليج', 'rtl'],
    ['12 شارع', 'rtl'],
    ['', 'ltr'],
  ])('"%s" reads %s', (value, dir) => expect(ownTextDirection(value)).toBe(dir));

  it('keep their own direction on an Arabic label: a phone subtitle keeps its plus sign in front', () => {
    const d = drawn('THERMAL100X70', { company_name: 'نجارة الخليج', company_subtitle: '+90 555 000 00 00' }, sampleLabel(), ar);
    expect(textCall(d.texts, '+90 555 000 00 00')).toMatchObject({ direction: 'ltr', textAlign: 'right' });
    expect(textCall(d.texts, 'نجارة الخليج')).toMatchObject({ direction: 'rtl', textAlign: 'left' });
  });
});

describe('sticker texts', () => {
  it.each([
    ['single copy, cut piece', {}, 'A1-03 • Kitchen wall • X:1200 Y:0', 'Cut: T-2 | Step #4', 'Free rotation', false],
    [
      'second of three area copies on a repeated sheet, rotated',
      { area_copy: 2, area_total_copies: 3, sheet_copy: 2, sheet_repeat_count: 5, rotated: true, grain_direction: 'HORIZONTAL' as const },
      'A1-03 (2/3) • Kitchen wall • X:1200 Y:0',
      'Cut: T-2 [2/5] | Step #4',
      'Grain ↔ | Rotated 90°',
      true,
    ],
    [
      'uncut full sheet with an L-notch and locked grain',
      { is_uncut_full_sheet: true, sheet_repeat_count: 2, sheet_copy: 1, grain_direction: 'AUTO' as const, cutouts: [{ id: 'n', x: 0, y: 0, width: 100, height: 100 }] },
      'A1-03 • Kitchen wall • X:1200 Y:0',
      'UNCUT FULL SHEET [1/2]',
      'Grain locked | L-Notch',
      true,
    ],
  ])('%s', (_name, over, mountLine, cutLine, captions, emphasised) => {
    expect(stickerTexts(sampleLabel(over), { unit_system: 'MM' }, en)).toEqual({ mountLine, size: '1200 × 600 mm', cutLine, captions, emphasised });
  });

  it('an uncut full sheet prints its own cut line, heavier, and the short tag on Letter', () => {
    const label = sampleLabel({ is_uncut_full_sheet: true });
    const d = drawn('THERMAL100X70', {}, label);
    expect(textCall(d.texts, 'UNCUT FULL SHEET')!.font.startsWith('800 ')).toBe(true);
    const letter = drawn('US_LETTER_AVERY5160', {}, label);
    expect(textCall(letter.texts, 'FULL SHEET')).toMatchObject({ textAlign: 'right', args: ['FULL SHEET', letter.E, letter.top + 9, 56] });
    expect(textCall(drawn('US_LETTER_AVERY5160').texts, 'T-2 #4')).toBeTruthy();
  });
});

describe('drawPartSketch', () => {
  it.each([
    ['wide part in a tall box', 2000, 1000, [0, 0, 40, 44], { scale: 0.018, x: 2, y: 13, width: 36, height: 18 }],
    ['tall part in a tall box', 500, 2000, [10, 20, 52, 68], { scale: 0.032, x: 28, y: 22, width: 16, height: 64 }],
    ['zero size counts as one millimetre', 0, 0, [0, 0, 26, 32], { scale: 22, x: 2, y: 5, width: 22, height: 22 }],
  ])('%s is scaled by the tighter side and centred', (_name, width, height, box, expected) => {
    const f = partSketchFrame({ width, height }, box[0], box[1], box[2], box[3]);
    for (const [key, value] of Object.entries(expected)) expect(f[key as keyof typeof f]).toBeCloseTo(value, 9);
  });

  it('an uncut full sheet gets a heavy outline and an inner frame; grain is a dashed middle line', () => {
    const { ctx, calls } = recordingContext();
    drawPartSketch(ctx, sampleLabel({ is_uncut_full_sheet: true, grain_direction: 'VERTICAL', width: 2000, height: 1000 }), 0, 0, 40, 44);
    expect(callsOf(calls, 'stroke')[0].lineWidth).toBe(1.8);
    const frame = callsOf(calls, 'strokeRect')[0];
    expect(frame.lineWidth).toBe(0.6);
    close(frame.args, [4.2, 15.2, 31.6, 13.6]);
    expect(callsOf(calls, 'setLineDash').at(-1)!.args).toEqual([[2.5, 2]]);
    close(callsOf(calls, 'moveTo').at(-1)!.args, [20, 15]);
    close(callsOf(calls, 'lineTo').at(-1)!.args, [20, 29]);
  });

  it('a notched part is drawn along its outline, an inner hole as its own ring, with the thin stroke', () => {
    const { ctx, calls } = recordingContext();
    drawPartSketch(
      ctx,
      sampleLabel({ width: 1000, height: 1000, cutouts: [{ id: 'n', x: 500, y: 0, width: 500, height: 500 }, { id: 'h', x: 200, y: 600, width: 100, height: 100 }] }),
      0,
      0,
      44,
      44,
    );
    // An L: six corners, the hole one rectangle, no inner frame.
    expect(callsOf(calls, 'moveTo')).toHaveLength(1);
    expect(callsOf(calls, 'lineTo')).toHaveLength(5);
    close(callsOf(calls, 'rect')[0].args, [10, 26, 4, 4]);
    expect(callsOf(calls, 'fill')[0].args).toEqual(['evenodd']);
    expect(callsOf(calls, 'stroke')[0].lineWidth).toBe(1.05);
    expect(callsOf(calls, 'strokeRect')).toHaveLength(0);
  });
});

describe('logo preparation', () => {
  it.each([
    [255, 255, 255, 255],
    [247, 247, 247, 255],
    [246, 246, 246, 255],
    [200, 200, 200, 217],
    [128, 128, 128, 120],
    [0, 0, 0, 0],
    [255, 0, 0, 50],
  ])('rgb(%i, %i, %i) prints as grey %i', (r, g, b, grey) => {
    expect(logoGrey(r, g, b)).toBe(grey);
  });

  it.each([
    [480, 120, 240, 60],
    [100, 300, 80, 240],
    [100, 50, 100, 50],
  ])('%i×%i is drawn at %i×%i', (w, h, cw, ch) => {
    expect(logoCanvasSize(w, h)).toEqual({ width: cw, height: ch });
  });
});

describe('renderLabelPages', () => {
  // A drawing surface that records each page's calls and hands back a real JPEG.
  function recordingEnv() {
    const { ctx, calls } = recordingContext(4);
    const sizes: number[][] = [];
    const onProcessor: (boolean | undefined)[] = [];
    const pageEnds: number[] = [];
    const env: DrawingEnv = {
      createSurface: (w, h, processor) => {
        sizes.push([w, h]);
        onProcessor.push(processor);
        return { ctx, toJpeg: async () => (pageEnds.push(calls.length), { dataUrl: 'data:image/jpeg;base64,', bytes: greyJpeg(8, 8) }) };
      },
      loadImage: async () => null,
      fontsReady: async () => undefined,
    };
    return { env, calls, sizes, onProcessor, pageEnds };
  }

  it('31 labels on Letter make two 300 dpi pages, the second with one label in the top-left cell', async () => {
    const r = recordingEnv();
    const labels = Array.from({ length: 31 }, (_, i) => sampleLabel({ serial_code: `A1.${i + 1}-01` }));
    const told: [number, number][] = [];
    const out = await renderLabelPages(labels, options('US_LETTER_AVERY5160'), en, r.env, (done, total) => told.push([done, total]));
    expect(told).toEqual([[1, 2], [2, 2]]);
    expect(r.sizes).toEqual([[2550, 3300]]);
    expect(r.onProcessor).toEqual([true]);
    expect(out.pages).toHaveLength(2);
    expect(out.pages[0]).toMatchObject({ widthPt: 612, heightPt: 792, fitMode: 'true_scale' });
    expect(out.pages[0].widthMm).toBeCloseTo(215.9, 6);
    const second = r.calls.slice(r.pageEnds[0], r.pageEnds[1]);
    expect(callsOf(second, 'rect').map((c) => c.args)).toEqual([[13.5, 36, 189, 72]]);
    expect(textCall(callsOf(second, 'fillText'), 'A1.31-01')).toBeTruthy();
    const pdf = new TextDecoder('latin1').decode(out.pdfBytes());
    expect(pdf).toContain('/Count 2');
    expect(pdf).toContain('/MediaBox [0 0 612.00 792.00]');
    expect(pdf).toContain('/Width 2550 /Height 3300');
  });

  it('no labels give one page that says so, centred; no surface fails with the message', async () => {
    const r = recordingEnv();
    const out = await renderLabelPages([], options('THERMAL100X50'), ar, r.env);
    expect(out.pages).toHaveLength(1);
    expect(r.sizes).toEqual([[1181, 591]]);
    const note = callsOf(r.calls, 'fillText')[0];
    expect(note).toMatchObject({ textAlign: 'center', direction: 'rtl' });
    expect(note.args[0]).toBe(ar.messages['labelsModal.noneFound']);
    const none: DrawingEnv = { ...r.env, createSurface: () => null };
    await expect(renderLabelPages([], options('THERMAL100X50'), en, none)).rejects.toThrow(NO_CANVAS_CONTEXT);
  });
});
