import { describe, expect, it } from 'vitest';
import { BUILT_IN_PACKS } from '../i18n/builtInPacks';
import { callsOf, recordingContext } from '../labels/recordingContext.ts';
import type { CuttingTemplate, GuillotineNode } from '../ipc/engineRecords.ts';
import { A4_WIDTH_PT, drawCutTree, drawReportFooter, drawReportHeader, hatchRect, sheetSummaryRows } from './reportDrawing.ts';

const en = BUILT_IN_PACKS.find((p) => p.code === 'en')!;
const ar = BUILT_IN_PACKS.find((p) => p.code === 'ar')!;

const tpl = (id: string, repeat: number, over: Partial<CuttingTemplate> = {}): CuttingTemplate => ({
  template_id: id,
  repeat_count: repeat,
  cut_count: 5,
  placements: [{ panel_id: 'P', x: 0, y: 0, width: 600, height: 400 }],
  ...over,
});

describe('sheetSummaryRows', () => {
  it('folds cut and uncut copies of one sheet size into one row', () => {
    const rows = sheetSummaryRows(
      {
        templates: [
          tpl('T1', 3, { sheet_width: 2800, sheet_height: 2070 }),
          tpl('T2', 2, { sheet_width: 2800, sheet_height: 2070, cut_count: 0, placements: [{ panel_id: 'F', x: 0, y: 0, width: 2800, height: 2070 }] }),
        ],
      },
      { id: 'MDF18', width: 2800, height: 2070 },
      '  ',
    );
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ materialName: 'MDF18', width: 2800, height: 2070, totalCount: 5, cutCount: 3, uncutCount: 2 });
    expect(rows[0].totalAreaM2).toBeCloseTo(28.98, 9);
  });

  it('orders rows by longer side, shorter side, then count; repeat 0 counts once', () => {
    const rows = sheetSummaryRows(
      {
        templates: [
          tpl('a', 1, { sheet_width: 1000, sheet_height: 500 }),
          tpl('b', 0, { sheet_width: 2440, sheet_height: 1220 }),
          tpl('c', 2, { sheet_width: 1220, sheet_height: 2440 }),
          tpl('d', 1),
        ],
      },
      { id: 'S', width: 2440, height: 1830 },
      ' Birch ',
    );
    expect(rows.map((r) => [r.width, r.height, r.totalCount, r.materialName])).toEqual([
      [2440, 1830, 1, 'Birch'],
      [1220, 2440, 2, 'Birch'],
      [2440, 1220, 1, 'Birch'],
      [1000, 500, 1, 'Birch'],
    ]);
    expect(sheetSummaryRows(null, null, null)).toEqual([]);
    expect(sheetSummaryRows({ templates: [tpl('x', 1)] }, null, '')[0].materialName).toBe('-');
  });
});

describe('report header', () => {
  const logo = { width: 200, height: 100 } as unknown as CanvasImageSource & { width: number; height: number };

  it.each([
    ['en', en, 32, 32 + 44 + 8, 'left', A4_WIDTH_PT - 32, 'right'],
    ['ar', ar, A4_WIDTH_PT - 76, A4_WIDTH_PT - 84, 'right', 32, 'left'],
  ] as const)('%s: logo, title and page number sides', (_code, pack, logoX, textX, textAlign, pageX, pageAlign) => {
    const { ctx, calls } = recordingContext();
    drawReportHeader(ctx, A4_WIDTH_PT, 'Report', 'Kitchen', 2, 5, pack, logo, 'Acme');
    const image = callsOf(calls, 'drawImage')[0];
    expect(image.args.slice(1)).toEqual([logoX, 21 + (26 - 22) / 2, 44, 22]);
    const texts = callsOf(calls, 'fillText');
    expect(texts.map((c) => [c.args[0], c.args[1], c.args[2], c.textAlign])).toEqual([
      ['Report', textX, 31, textAlign],
      ['Acme  •  Kitchen', textX, 45, textAlign],
      [pack === en ? 'Page 2 / 5' : texts[2].args[0], pageX, 34, pageAlign],
    ]);
    expect(texts[0].args[3]).toBe(A4_WIDTH_PT - 64 - 115);
    expect(texts[0].direction).toBe(pack.dir);
  });

  it('without a logo starts the text at the margin and skips an empty subtitle', () => {
    const { ctx, calls } = recordingContext();
    drawReportHeader(ctx, A4_WIDTH_PT, 'Report', '', 1, 1, en, null, null);
    const texts = callsOf(calls, 'fillText');
    expect(texts.map((c) => [c.args[0], c.args[1]])).toEqual([
      ['Report', 32],
      ['Page 1 / 1', A4_WIDTH_PT - 32],
    ]);
  });

  it('footer warning starts at the margin, or ends there in Arabic', () => {
    for (const [pack, x] of [[en, 32], [ar, A4_WIDTH_PT - 32]] as const) {
      const { ctx, calls } = recordingContext();
      drawReportFooter(ctx, A4_WIDTH_PT, 841.89, pack);
      const [text] = callsOf(calls, 'fillText');
      expect(text.args.slice(1)).toEqual([x, 841.89 - 10, A4_WIDTH_PT - 64]);
      expect(String(text.args[0]).length).toBeGreaterThan(20);
    }
  });
});

describe('hatchRect', () => {
  it('draws nothing for an empty rectangle', () => {
    for (const [w, h] of [[10, 0], [0, 10], [-5, 10]]) {
      const { ctx, calls } = recordingContext();
      hatchRect(ctx, 0, 0, w, h, '#000', 1, 4);
      expect(calls).toEqual([]);
    }
  });

  it('covers the rectangle with diagonals, clipped to it', () => {
    const { ctx, calls } = recordingContext();
    hatchRect(ctx, 10, 20, 8, 4, '#999', 0.5, 4);
    expect(callsOf(calls, 'rect')[0].args).toEqual([10, 20, 8, 4]);
    expect(callsOf(calls, 'clip')).toHaveLength(1);
    // Offsets -4, 0, 4, 8, 12.
    expect(callsOf(calls, 'moveTo').map((c) => c.args)).toEqual([[6, 20], [10, 20], [14, 20], [18, 20], [22, 20]]);
    expect(callsOf(calls, 'lineTo')[0].args).toEqual([2, 24]);
  });
});

describe('drawCutTree', () => {
  const waste: GuillotineNode = { Waste: { x: 0, y: 0, width: 1, height: 1 } };
  const tree: GuillotineNode = {
    Split: {
      x: 0, y: 0, width: 100, height: 50, axis: 'VERTICAL', cut_pos: 60, kerf: 3,
      first: { Split: { x: 0, y: 0, width: 60, height: 50, axis: 'HORIZONTAL', cut_pos: 20, kerf: 3, first: waste, second: waste } },
      second: { Piece: { x: 63, y: 0, width: 37, height: 50, panel_id: 'P', rotated: false } },
    },
  };

  it('draws each split parent first, scaled and moved by the origin', () => {
    const { ctx, calls } = recordingContext();
    drawCutTree(ctx, tree, 10, 5, 2);
    expect(callsOf(calls, 'setLineDash')[0].args[0]).toEqual([3.5, 2.5]);
    expect(callsOf(calls, 'moveTo').map((c) => c.args)).toEqual([[130, 5], [10, 45]]);
    expect(callsOf(calls, 'lineTo').map((c) => c.args)).toEqual([[130, 105], [130, 45]]);
    expect(callsOf(calls, 'stroke')[0].lineWidth).toBe(0.85);
  });
});
