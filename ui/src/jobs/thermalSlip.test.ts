import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { BUILT_IN_PACKS } from '../i18n/builtInPacks';
import { buildJpegPdf } from '../pages/jpegPdf.ts';
import { job, result, template } from '../testSupport/testRecords';
import { groupSheetsToPull, slipFileName, slipLayout, slipPageSize, wrapTitle, type SlipInputs } from './thermalSlip';

const en = BUILT_IN_PACKS.find((p) => p.code === 'en')!;
const ar = BUILT_IN_PACKS.find((p) => p.code === 'ar')!;
// Every character 20 px wide: 29 characters fit the 584 px line.
const measure = (s: string) => s.length * 20;

const inputs = (over: Partial<SlipInputs> = {}): SlipInputs => ({
  record: job(),
  materialName: 'Birch 18',
  pack: en,
  showCustomer: false,
  operatorName: 'Ayla',
  stationLabel: 'Saw-PC',
  companyName: '',
  nowMs: Date.parse('2026-03-01T08:00:00Z'),
  ...over,
});

describe('sheets to pull', () => {
  it('joins both orientations of a plate, takes the main sheet size when a template has none and skips sizeless ones', () => {
    const r = result([
      template('plate-a', 2, false, 2440, 1220),
      template('plate-a', 3, false, 1220, 2440),
      { ...template('plate-x', 0), sheet_width: undefined, sheet_height: undefined },
      template('off-1', 1, true, 800, 600),
    ]);
    expect(groupSheetsToPull({ result: r, sheet: { width: 2500, height: 1250 } as never })).toEqual({
      plates: [
        { width: 1220, height: 2440, count: 5 },
        { width: 1250, height: 2500, count: 1 },
      ],
      offcuts: [{ width: 600, height: 800, count: 1 }],
    });
    const sizeless = result([{ ...template('p', 4), sheet_width: undefined, sheet_height: undefined }]);
    expect(groupSheetsToPull({ result: sizeless, sheet: null })).toEqual({ plates: [], offcuts: [] });
  });
});

describe('title wrapping', () => {
  it.each([
    ['a short title is one line', 'Kitchen cabinet', ['Kitchen cabinet']],
    ['words past two lines are dropped without dots', 'aaaaa bbbbb ccccc ddddd eeeee fffff ggggg hhhhh iiiii jjjjj kkkkk', ['aaaaa bbbbb ccccc ddddd eeeee', 'fffff ggggg hhhhh iiiii jjjjj']],
    ['a single word too wide for the second line is cut with dots', `short ${'x'.repeat(40)} tail`, ['short', `${'x'.repeat(26)}...`]],
    ['a one-line title is never cut', 'y'.repeat(40), ['y'.repeat(40)]],
    ['blank gives a dash', '   ', ['-']],
  ])('%s', (_name, text, lines) => {
    expect(wrapTitle(text, measure)).toEqual(lines);
  });
});

describe('slip layout', () => {
  it('one plate group, nothing to return, no company or customer: 586 px, an 80 mm page', () => {
    const layout = slipLayout(inputs(), measure);
    expect(layout.height).toBe(586);
    expect(slipPageSize(layout.height)).toMatchObject({ widthMm: 80, heightMm: 80 });
    expect(slipPageSize(1000).heightMm).toBe(125);
    const texts = layout.ops.flatMap((op) => (op.kind === 'text' ? [op.text] : []));
    expect(texts).toContain('[ ] 2 x 1220×2440 mm');
    expect(texts).toContain('Total outgoing: 2 pcs');
    expect(texts).toContain('No offcuts to return');
  });

  it('Arabic sets texts right-aligned at 612 and the item lines left to right at 28', () => {
    const layout = slipLayout(inputs({ pack: ar }), measure);
    const texts = layout.ops.filter((op) => op.kind === 'text');
    const title = texts.find((op) => op.text === 'Kitchen')!;
    expect(title).toMatchObject({ x: 612, align: 'right', dir: 'rtl' });
    const itemLine = texts.find((op) => op.text.startsWith('[ ] 2 x'))!;
    expect(itemLine).toMatchObject({ x: 28, align: 'left', dir: 'ltr' });
  });

  it.each([
    ['Kitchen / Cabinet #2', 'Kitchen_Cabinet_2_2026-03-01_80mm_adisyon.pdf'],
    ['Çöğ ış', 'depo_fisi_2026-03-01_80mm_adisyon.pdf'],
    ['', 'depo_fisi_2026-03-01_80mm_adisyon.pdf'],
  ])('file name of %j', (name, file) => {
    expect(slipFileName(name, Date.parse('2026-03-01T08:00:00Z'))).toBe(file);
  });
});

describe('image PDF', () => {
  it('is one page of the slip size for an independent reader', () => {
    // Bytes standing for the image: only the file's structure is read here; the browser test
    // checks a slip whose image a canvas made.
    const jpeg = new Uint8Array([0xff, 0xd8, 0xff, 0xd9]);
    const size = slipPageSize(586);
    const bytes = buildJpegPdf([{ widthPt: size.widthPt, heightPt: size.heightPt, jpegBytes: jpeg, imgW: 1, imgH: 1 }]);
    const dir = mkdtempSync(join(tmpdir(), 'korva-slip-'));
    const file = join(dir, 'slip.pdf');
    writeFileSync(file, bytes);
    const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
    expect(info).toMatch(/Pages:\s+1\n/);
    expect(info).toMatch(/Page size:\s+226\.77\d* x 226\.77\d* pts/);
  });
});
