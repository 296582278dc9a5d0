import { describe, expect, it } from 'vitest';
import { BUILT_IN_PACKS } from '../i18n/builtInPacks';
import { fixedNumber, percentText } from '../i18n/percentText';
import { translate } from '../i18n/translate';
import { recordingContext, type RecordedCall } from '../labels/recordingContext.ts';
import type { CuttingTemplate, GuillotineNode, OptimizationResult, PanelSpec, PlacedPiece, StockSheet } from '../ipc/engineRecords.ts';
import { defaultOffcutRule } from '../result/resultModel.ts';
import { previewPdfFileName } from './exportNames.ts';
import type { DrawingEnv } from '../pages/pageCanvas';
import type { ReportKind } from './exportNames.ts';
import { collectWasteLeaves } from './reportPages.ts';
import { NO_CANVAS_ASSEMBLY_JPG, NO_CANVAS_JPG, NO_CANVAS_REPORT, normalizeReportLanguage, renderAssemblyJpgs, renderCutSheetJpgs, renderReport, reportOf, reportPageDrawer, reportPdfBytes } from './reportRenderer.ts';
import { labelPagesOf } from '../labels/labelSheets.ts';
import { exportCutSheetsJpg, exportReportPdf, type ExportDeps, type ExportJob } from './exportActions.ts';
import { defaultAppSettings } from '../settings/appSettings.ts';
import { greyJpeg } from '../testSupport/testJpeg';

const en = BUILT_IN_PACKS.find((p) => p.code === 'en')!;
const ar = BUILT_IN_PACKS.find((p) => p.code === 'ar')!;

const SHEET: StockSheet = { id: 'PLY18', width: 2440, height: 1220, kerf: 4, edge_trim: 10, has_grain: false, cost: 1000, min_usable_offcut: 60 };

// Every page or image drawn: its calls, and the sizes of the surfaces asked for.
function recordingEnv() {
  const pages: RecordedCall[][] = [];
  const sizes: [number, number][] = [];
  const env: DrawingEnv = {
    createSurface: (w, h) => {
      sizes.push([w, h]);
      const { ctx, calls } = recordingContext();
      return {
        ctx,
        toJpeg: async () => {
          pages.push(calls.splice(0));
          return { dataUrl: 'data:image/jpeg;base64,', bytes: greyJpeg(16, 16) };
        },
      };
    },
    loadImage: async () => null,
    fontsReady: async () => undefined,
  };
  return { env, pages, sizes };
}

const noCanvas: DrawingEnv = { createSurface: () => null, loadImage: async () => null, fontsReady: async () => undefined };

const texts = (calls: RecordedCall[]) => calls.filter((c) => c.op === 'fillText').map((c) => String(c.args[0]));
const textCall = (calls: RecordedCall[], s: string) => calls.find((c) => c.op === 'fillText' && String(c.args[0]) === s);

function piece(panel: string, x: number, y: number, w: number, h: number, order: number, codes: string[] = []): PlacedPiece {
  return { panel_id: panel, x, y, width: w, height: h, cut_order: order, assigned_codes: codes } as PlacedPiece;
}

function template(id: string, pieces: PlacedPiece[], over: Partial<CuttingTemplate> = {}): CuttingTemplate {
  return { template_id: id, repeat_count: 1, placements: pieces, cut_count: pieces.length, sheet_width: 2440, sheet_height: 1220, ...over };
}

const uncutTemplate = (id: string, panel: string, code: string) =>
  template(id, [piece(panel, 0, 0, 2440, 1220, 1, [code])], { cut_count: 0, is_uncut_full_sheet: true, repeat_count: 2 });

// A row of n pieces 100 wide, one per panel.
function rowOfPieces(n: number, prefix = 'P'): PlacedPiece[] {
  return Array.from({ length: n }, (_, i) => piece(`${prefix}${i + 1}`, (i % 20) * 110, Math.floor(i / 20) * 300, 100, 280, i + 1, [`A1-${String(i + 1).padStart(2, '0')}`]));
}

function plan(templates: CuttingTemplate[], over: Partial<OptimizationResult> = {}): OptimizationResult {
  const panels: PanelSpec[] = [];
  for (const t of templates) for (const p of t.placements) if (!panels.some((q) => q.id === p.panel_id)) panels.push({ id: p.panel_id, width: p.width, height: p.height, quantity: 1, rotatable: true });
  const placements = templates.flatMap((t) => t.placements).map((p) => ({ panel_id: p.panel_id, x: p.x, y: p.y, width: p.width, height: p.height, mount_code: (p as { assigned_codes?: string[] }).assigned_codes?.[0] }));
  return {
    total_sheets: templates.length,
    panels,
    templates,
    assembly_maps: [{ area_id: 'a1', area_name: 'Salon (Kat 2)', width: 4000, height: 2600, quantity: 1, placements, voids: [{ id: 'v', x: 100, y: 100, width: 800, height: 900 }] }],
    total_cuts: 12,
    total_cut_length_m: 18.25,
    ...over,
  };
}

async function report(result: OptimizationResult, kind: ReportKind, pack = en, extra: Record<string, unknown> = {}) {
  const rec = recordingEnv();
  const rendered = await renderReport(result, SHEET, pack, { kind, projectName: 'Kat 3', env: rec.env, ...extra });
  return { ...rec, rendered };
}

describe('report pages', () => {
  it('are A4 page records drawn on a 220 dpi canvas and wrapped into a PDF', async () => {
    const { rendered, sizes, pages } = await report(plan([template('T-1', rowOfPieces(4))]), 'FULL');
    expect(sizes).toEqual([[1819, 2572]]);
    expect(rendered.pages.length).toBe(pages.length);
    expect(rendered.pages[0]).toMatchObject({ widthPt: 595.28, heightPt: 841.89, fitMode: 'contain' });
    expect(rendered.pages[0].widthMm).toBeCloseTo(210, 1);
    expect(rendered.pages[0].heightMm).toBeCloseTo(297, 1);
    // Each page starts on a canvas filled white to its last pixel, whatever was drawn on it before.
    for (const calls of pages) {
      expect(calls.slice(0, 2).map((c) => [c.op, c.args])).toEqual([
        ['setTransform', [1, 0, 0, 1, 0, 0]],
        ['fillRect', [0, 0, 1819, 2572]],
      ]);
      expect(calls[1].fillStyle).toBe('#ffffff');
    }
    const scale = pages[0].find((c) => c.op === 'setTransform' && c.args[0] !== 1);
    expect(scale?.args[0]).toBeCloseTo(220 / 72, 9);
    const pdf = new TextDecoder('latin1').decode(rendered.toPdfBytes());
    expect(pdf.startsWith('%PDF-1.4')).toBe(true);
    expect(pdf).toContain(`/Count ${pages.length}`);
    expect(pdf).toContain('/Width 1819 /Height 2572');
  });

  it('are drawn on the processor, for the preview, the file and the image sheets', async () => {
    const rec = recordingEnv();
    const asked: [number, boolean | undefined][] = [];
    const env: DrawingEnv = { ...rec.env, createSurface: (w, h, onProcessor) => (asked.push([w, onProcessor]), rec.env.createSurface(w, h)) };
    const result = plan([template('T-1', rowOfPieces(4))]);
    await reportPageDrawer(result, SHEET, en, { kind: 'FULL' }, env, 1.5);
    await reportPageDrawer(result, SHEET, en, { kind: 'FULL' }, env);
    await renderCutSheetJpgs(result, SHEET, en, { env });
    expect(asked).toEqual([
      [893, true],
      [1819, true],
      [expect.any(Number), true],
    ]);
  });

  it('say so without a canvas', async () => {
    await expect(renderReport(plan([]), SHEET, en, { env: noCanvas })).rejects.toThrow(NO_CANVAS_REPORT);
    await expect(renderCutSheetJpgs(plan([template('T-1', rowOfPieces(2))]), SHEET, en, { env: noCanvas })).rejects.toThrow(NO_CANVAS_JPG);
    await expect(renderAssemblyJpgs(plan([template('T-1', rowOfPieces(2))]), SHEET, en, { env: noCanvas })).rejects.toThrow(NO_CANVAS_ASSEMBLY_JPG);
  });

  it.each([
    ['SUMMARY', ['pdf.summaryTitle', 'pdf.plateReqTitle', 'pdf.areasSummaryTitle'], ['pdf.noCutTemplatesNote', 'pdf.roomPiecesTitle']],
    ['CUTTING', ['pdf.summaryTitle', 'pdf.plateReqTitle'], ['pdf.areasSummaryTitle', 'pdf.roomPiecesTitle']],
    ['ASSEMBLY', ['pdf.summaryTitle', 'pdf.areasSummaryTitle', 'pdf.roomPiecesTitle'], ['pdf.plateReqTitle']],
    ['FULL', ['pdf.summaryTitle', 'pdf.plateReqTitle', 'pdf.areasSummaryTitle', 'pdf.roomPiecesTitle'], []],
  ] as const)('of kind %s carry their sections', async (kind, present, absent) => {
    const { pages } = await report(plan([template('T-1', rowOfPieces(4))]), kind);
    const all = pages.flatMap(texts).join('\n');
    for (const key of present) expect(all).toContain(translate(en, key).slice(0, 12));
    for (const key of absent) expect(all).not.toContain(translate(en, key).slice(0, 12));
  });

  it.each([
    [1, '4 pieces  •  1 void'],
    [2, '4 pieces  •  2 voids'],
  ])('head an assembly map with %i voids as "%s"', async (count, tail) => {
    const result = plan([template('T-1', rowOfPieces(4))]);
    const map = (result.assembly_maps as { voids: unknown[] }[])[0];
    map.voids = Array.from({ length: count }, (_, i) => ({ id: `v${i}`, x: 100 + i * 1000, y: 100, width: 800, height: 900 }));
    const all = (await report(result, 'ASSEMBLY')).pages.flatMap(texts);
    expect(all.find((s) => s.startsWith('A1: Salon (Kat 2)'))).toContain(tail);
  });

  it('draw the note instead of patterns, and no plate table in CUTTING, when every sheet is uncut', async () => {
    const result = plan([uncutTemplate('T-1', 'F1', 'A1-01'), uncutTemplate('T-2', 'F2', 'A1-02')]);
    const note = translate(en, 'pdf.noCutTemplatesNote');
    const cutting = (await report(result, 'CUTTING')).pages.flatMap(texts);
    expect(cutting).toContain(note);
    expect(cutting).not.toContain(translate(en, 'pdf.plateReqTitle'));
    const full = (await report(result, 'FULL')).pages.flatMap(texts);
    expect(full).toContain(note);
    expect(full).toContain(translate(en, 'pdf.plateReqTitle'));
    expect(full).toContain('• 2 × (2440 × 1220 mm)  →  A1-01');
  });

  it.each([
    [18, 2],
    [19, 3],
  ])('list %i pieces of a pattern in %i columns', async (n, columns) => {
    const { pages } = await report(plan([template('T-1', rowOfPieces(n))]), 'CUTTING');
    const entries = pages.flatMap((p) => p.filter((c) => c.op === 'fillText' && /^#\d+ {2}100×280$/.test(String(c.args[0]))));
    expect(entries).toHaveLength(n);
    expect(new Set(entries.map((c) => c.args[1])).size).toBe(columns);
  });

  it('continue a long table on the next page with its header but not its title', async () => {
    const result = plan([template('T-1', rowOfPieces(70))]);
    const { pages } = await report(result, 'CUTTING');
    const title = translate(en, 'panelTable.title', { count: 70 });
    const head = translate(en, 'pdf.colPanelId');
    const onPage = (i: number) => texts(pages[i]);
    expect(onPage(0)).toContain(title);
    const second = pages.findIndex((p, i) => i > 0 && texts(p).includes('P70'));
    expect(second).toBeGreaterThan(0);
    expect(onPage(second)).toContain(head);
    expect(onPage(second)).not.toContain(title);
    // No row is drawn below the foot of the content area.
    for (const p of pages) for (const c of p) if (c.op === 'fillText' && /^P\d+$/.test(String(c.args[0]))) expect(Number(c.args[2])).toBeLessThanOrEqual(811.89);
  });

  it('name the customer in the subtitle only when there is one', async () => {
    const result = plan([template('T-1', rowOfPieces(2))]);
    const without = (await report(result, 'SUMMARY')).pages[0];
    const withCustomer = (await report(result, 'SUMMARY', en, { customerName: ' Acme ' })).pages[0];
    expect(texts(without)).toContain('Project: Kat 3  •  Material: PLY18');
    expect(texts(withCustomer)).toContain('Project: Kat 3  •  Customer: Acme  •  Material: PLY18');
  });

  it('run from the right margin in Arabic with mirrored columns; sizes stay left to right', async () => {
    const { pages } = await report(plan([template('T-1', rowOfPieces(3))]), 'FULL', ar);
    const title = textCall(pages[0], translate(ar, 'pdf.summaryTitle'))!;
    expect(title.args[1]).toBeCloseTo(595.28 - 32 - 10, 6);
    expect(title.textAlign).toBe('right');
    expect(title.direction).toBe('rtl');
    const size = textCall(pages[0], '2440 × 1220')!;
    expect(size.args[1]).toBeCloseTo(595.28 - 32 - 165, 6);
    expect(size.direction).toBe('ltr');
    expect(size.textAlign).toBe('right');
  });
});

describe('drawn pages', () => {
  // A picture that counts the readings of its data URL, which is a Base64 copy of its JPEG.
  const picture = (bytes: number[]) => {
    const read = { count: 0 };
    return { read, jpeg: { bytes: new Uint8Array(bytes), get dataUrl() { read.count += 1; return `data:image/jpeg;base64,${btoa(String.fromCharCode(...bytes))}`; } } };
  };
  it.each([
    ['the report', (p: ReturnType<typeof picture>['jpeg'][]) => reportOf(p).pages],
    ['the labels', (p: ReturnType<typeof picture>['jpeg'][]) => labelPagesOf('THERMAL100X50', p).pages],
  ])('of %s make their data URLs only when read', (_, pagesOf) => {
    const pictures = [picture([0xff, 0xd8, 1]), picture([0xff, 0xd8, 2])];
    const pages = pagesOf(pictures.map((p) => p.jpeg));
    expect(pictures.map((p) => p.read.count)).toEqual([0, 0]);
    expect(pages[1].dataUrl).toBe('data:image/jpeg;base64,/9gC');
    expect(pictures.map((p) => p.read.count)).toEqual([0, 1]);
  });
});

describe('collectWasteLeaves', () => {
  const waste = (x: number, y: number, width: number, height: number): GuillotineNode => ({ Waste: { x, y, width, height } });
  const split = (first: GuillotineNode, second: GuillotineNode): GuillotineNode => ({
    Split: { x: 0, y: 0, width: 1000, height: 1000, axis: 'VERTICAL', cut_pos: 500, kerf: 4, first, second },
  });
  it('walks depth first, first part before second, and drops empty leaves', () => {
    const tree = split(split(waste(0, 0, 400, 50), waste(0, 50, 0, 30)), split({ Piece: { x: 0, y: 0, width: 1, height: 1, panel_id: 'P', rotated: false } }, waste(600, 0, 40, 900)));
    expect(collectWasteLeaves(tree, defaultOffcutRule(60))).toEqual([
      { x: 0, y: 0, width: 400, height: 50, usable: false },
      { x: 600, y: 0, width: 40, height: 900, usable: false },
    ]);
    expect(collectWasteLeaves(tree, defaultOffcutRule(40)).map((l) => l.usable)).toEqual([true, true]);
    expect(collectWasteLeaves(null, null)).toEqual([]);
  });
});

describe('normalizeReportLanguage', () => {
  it.each([
    ['ar', 'AR'],
    ['Tr', 'TR'],
    [' de ', 'DE'],
    ['es', 'EN'],
    ['', 'EN'],
    [null, 'EN'],
  ])('%s → %s', (code, want) => expect(normalizeReportLanguage(code)).toBe(want));
});

describe('report file name', () => {
  it('of a FULL report of Kat 3 / Blok-A', () => expect(previewPdfFileName('Kat 3 / Blok-A', 'FULL', 'ar')).toBe('Kat_3_Blok-A_tam_rapor_ar.pdf'));
});

describe('JPEG cutting sheets', () => {
  it('leave out uncut sheets and number the cut ones from 01', async () => {
    const rec = recordingEnv();
    const result = plan([uncutTemplate('T-1', 'F1', 'A1-01'), template('T-2', rowOfPieces(3), { repeat_count: 4 }), template('T-3', rowOfPieces(2))]);
    const files = await renderCutSheetJpgs(result, SHEET, en, { env: rec.env });
    expect(files.map((f) => f.fileName)).toEqual(['01_T-2_2440x1220_x4.jpg', '02_T-3_2440x1220_x1.jpg']);
    expect(rec.sizes).toEqual([[1920, 1358]]);
    expect(files[0].bytes[0]).toBe(0xff);
    expect(await renderCutSheetJpgs(plan([uncutTemplate('T-1', 'F1', 'A1-01')]), SHEET, en, { env: rec.env })).toEqual([]);
  });

  it('list 32 of 40 pieces and say how many more', async () => {
    const rec = recordingEnv();
    await renderCutSheetJpgs(plan([template('T-1', rowOfPieces(40))]), SHEET, en, { env: rec.env });
    const drawn = texts(rec.pages[0]);
    expect(drawn.filter((s) => /^A1-\d\d$/.test(s))).toHaveLength(32);
    expect(drawn).toContain('+8 ...');
    expect(drawn).toContain('T-1  •  2440 × 1220 mm  (× 1 pcs)');
  });
});

describe('JPEG assembly maps', () => {
  it('name files after the area, fall back to the code, and use 25 px rows from 29 pieces', async () => {
    const rec = recordingEnv();
    const result = plan([template('T-1', rowOfPieces(30))]);
    const maps = result.assembly_maps as { area_name: string }[];
    maps.push({ ...(maps[0] as object), area_id: 'a2', area_name: 'صالة' } as never);
    const files = await renderAssemblyJpgs(result, SHEET, en, { env: rec.env, areas: [{ id: 'a1', quantity: 2, joist_spacing: 600, joist_axis: 'VERTICAL' }] });
    expect(files.map((f) => f.fileName)).toEqual(['01_A1_Salon_Kat_2_4000x2600.jpg', '02_A2_A2_4000x2600.jpg']);
    const first = rec.pages[0];
    expect(texts(first)).toContain('A1 • Salon (Kat 2)  —  4000 × 2600 mm  (× 2 pcs)');
    expect(texts(first).some((s) => s.includes('Joists Vertical @ 600 mm'))).toBe(true);
    const rows = first.filter((c) => c.op === 'fillText' && /^X:\d+ Y:\d+$/.test(String(c.args[0]))).map((c) => Number(c.args[2]));
    expect(rows[1] - rows[0]).toBe(25);
  });

  it('give a placement that no pattern holds the source "-"', async () => {
    const rec = recordingEnv();
    const result = plan([template('T-1', [piece('P1', 0, 0, 1200, 1000, 1)])]);
    (result.assembly_maps as { placements: { panel_id: string }[] }[])[0].placements = [
      { panel_id: 'LOOSE', x: 1500, y: 0, width: 1200, height: 1000 } as never,
    ];
    await renderAssemblyJpgs(result, SHEET, en, { env: rec.env });
    const drawn = texts(rec.pages[0]);
    expect(drawn).toContain('[A1-01]');
    expect(drawn).toContain('-');
    expect(drawn).not.toContain('T-1');
  });
});

describe('one offcut rule for preview, PDF and JPEG', () => {
  // A sheet as a workshop enters it: its own smallest offcut is 15 mm, while the application
  // settings keep leftovers from 60 mm on.
  const shopSheet: StockSheet = { ...SHEET, edge_trim: 0, min_usable_offcut: 15 };
  const settingsRule = defaultAppSettings().offcutRule;
  // One piece leaving a 40 mm strip: an offcut by the sheet's 15 mm, scrap by the settings' 60 mm.
  const strip = template('T-1', [piece('P1', 0, 0, 2400, 1220, 1)], {
    bsp_tree: { Split: { first: { Piece: { x: 0, y: 0, width: 2400, height: 1220, panel_id: 'P1', rotated: false } }, second: { Waste: { x: 2400, y: 0, width: 40, height: 1220 } } } } as unknown as GuillotineNode,
  });
  const result = plan([strip]);
  const job: ExportJob = {
    recordId: 'run-1', projectName: 'Kat 3', materialName: 'MDF', customerName: null, areas: [], result, sheet: shopSheet,
    company: defaultAppSettings().company, offcutRule: settingsRule, pack: en,
  };
  function exportDeps(): ExportDeps {
    return {
      writers: { saveFile: async () => undefined, saveBatch: async () => undefined },
      exportTemplateDxf: async () => '',
      audit: () => undefined,
      notice: () => undefined,
      t: (key) => key,
      nowMs: () => 0,
    };
  }
  const titleOf = (calls: RecordedCall[]) => texts(calls).find((s) => s.startsWith('Template T-1'));

  it('the exported report writes the figures the preview shows', async () => {
    const preview = recordingEnv();
    await renderReport(result, shopSheet, en, { kind: 'FULL', projectName: 'Kat 3', env: preview.env, offcutRule: settingsRule });
    const shown = preview.pages.map(titleOf).find(Boolean);
    expect(shown).toContain('Usable offcut 0.000 m²');

    const exported = recordingEnv();
    await exportReportPdf(exportDeps(), job, (r, s, p, o) => reportPdfBytes(r, s, p, { ...o, env: exported.env }));
    expect(exported.pages.map(titleOf).find(Boolean)).toBe(shown);
  });

  it.each(['en', 'tr', 'de', 'ru', 'ar'])('report pages and JPEG sheets write the percent sign and decimals as %s does', async (code) => {
    const pack = BUILT_IN_PACKS.find((p) => p.code === code)!;
    const pc = (value: number, digits: number) => percentText(code, fixedNumber(pack.bcp47, value, digits));
    expect(pc(1.64, 2)).toBe({ en: '1.64%', tr: '%1,64', de: '1,64\u00a0%', ru: '1,64%', ar: '1.64%' }[code]);
    const page = recordingEnv();
    await renderReport(result, shopSheet, pack, { kind: 'CUTTING', env: page.env, offcutRule: settingsRule });
    const title = page.pages.flatMap(texts).find((s) => s.includes('T-1') && s.includes(fixedNumber(pack.bcp47, 1.64, 2)))!;
    expect(title).toContain(`${pc(1.64, 2)} (`);
    expect(title).toContain(pc(0, 2));
    const image = recordingEnv();
    await renderCutSheetJpgs(result, shopSheet, pack, { env: image.env, offcutRule: settingsRule });
    const note = texts(image.pages[0]).find((s) => s.includes(fixedNumber(pack.bcp47, 1.6, 1)))!;
    expect(note).toContain(pc(1.6, 1));
    expect(note).toContain(pc(0, 1));
    for (const written of [title, note]) expect(written.match(/%/g)).toHaveLength(3);
  });

  it('the JPEG sheets and a report given no rule follow the settings, not the sheet', async () => {
    const images = recordingEnv();
    await exportCutSheetsJpg(exportDeps(), job, (r, s, p, o) => renderCutSheetJpgs(r, s, p, { ...o, env: images.env }));
    const scrapOf = (calls: RecordedCall[]) => texts(calls).find((s) => s.includes('Net scrap'));
    const byRule = scrapOf(images.pages[0]);

    const unruled = recordingEnv();
    await renderCutSheetJpgs(result, shopSheet, en, { env: unruled.env });
    expect(scrapOf(unruled.pages[0])).toBe(byRule);

    const report = recordingEnv();
    await renderReport(result, shopSheet, en, { kind: 'CUTTING', env: report.env });
    expect(report.pages.map(titleOf).find(Boolean)).toContain('Usable offcut 0.000 m²');
  });
});
