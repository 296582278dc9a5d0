import { describe, expect, it } from 'vitest';
import { darkCanvasPalette } from '../theme/theme.ts';
import type { CuttingTemplate, GuillotineNode, StockSheet } from '../ipc/engineRecords.ts';
import { clampZoom, fitView, zoomAbout } from './canvasShapes.ts';
import { defaultOffcutRule } from './resultModel.ts';
import { buildSheetScene, codesSuffix, grainLinePositions, MAX_GRAIN_LINES, opensTurned, SHEET_ZOOM_MAX, SHEET_ZOOM_MIN, sheetGeometry, sheetGrid, walkCutTree } from './sheetScene.ts';

const sheet: StockSheet = {
  id: 's', width: 2440, height: 1220, kerf: 4, edge_trim: 10, has_grain: false, cost: 1, min_usable_offcut: 15,
};
const split = (axis: 'HORIZONTAL' | 'VERTICAL', cut_pos: number, first: GuillotineNode, second: GuillotineNode): GuillotineNode => ({
  Split: { x: 0, y: 0, width: 2440, height: 1220, axis, cut_pos, kerf: 4, first, second },
});
const piece = (panel_id: string, x: number, y: number, width: number, height: number): GuillotineNode => ({
  Piece: { panel_id, x, y, width, height, rotated: false },
});
const waste = (x: number, y: number, width: number, height: number): GuillotineNode => ({ Waste: { x, y, width, height } });

const tree = split('VERTICAL', 1200, split('HORIZONTAL', 600, piece('P1', 0, 0, 1200, 600), waste(0, 604, 1200, 40)), waste(1204, 0, 60, 2000));

const template: CuttingTemplate = {
  template_id: 'T-G-1',
  repeat_count: 2,
  bsp_tree: tree,
  placements: Array.from({ length: 10 }, (_, i) => ({ panel_id: `P${i + 1}`, x: i * 100, y: 0, width: 90, height: 600, cut_order: i + 1 })),
};

const scene = (change: Partial<Parameters<typeof buildSheetScene>[0]> = {}) => {
  const geometry = sheetGeometry(sheet, template, defaultOffcutRule(60), false);
  return buildSheetScene({
    geometry, template, palette: darkCanvasPalette, theme: 'dark', fontScale: 1, scale: 0.4, turned: false,
    showCuts: true, showWaste: true, step: 10, selectedPanelId: null, ...change,
  });
};

describe('cut tree', () => {
  it('numbers cuts in pre-order and sorts waste into offcut and scrap', () => {
    const { cuts, zones } = walkCutTree(tree, defaultOffcutRule(60));
    expect(cuts).toEqual([
      { order: 1, x1: 1200, y1: 0, x2: 1200, y2: 1220 },
      { order: 2, x1: 0, y1: 600, x2: 2440, y2: 600 },
    ]);
    expect(zones.map((z) => [z.width, z.height, z.usable])).toEqual([[1200, 40, false], [60, 2000, true]]);
  });

  it('draws nothing of a free-cut template but pieces and trim', () => {
    const s = scene();
    const free = buildSheetScene({ ...sceneInput(), template: { ...template, bsp_tree: null } });
    expect(s.cuts.length).toBeGreaterThan(0);
    expect(free.cuts).toEqual([]);
    expect(free.waste).toEqual([]);
    expect(free.sheet.some((x) => x.key === 'trim')).toBe(true);
    expect(free.pieces).toHaveLength(10);
  });
});

function sceneInput() {
  return {
    geometry: sheetGeometry(sheet, template, null, false), template, palette: darkCanvasPalette, theme: 'dark', fontScale: 1,
    scale: 0.4, turned: false, showCuts: true, showWaste: true, step: 10, selectedPanelId: null,
  };
}

describe('scene layers', () => {
  it('ghosts the pieces after the step and marks the current one', () => {
    const s = scene({ step: 3 });
    const ghosts = s.pieces.filter((p) => p.hit === undefined).map((p) => p.key);
    expect(ghosts).toEqual(['p3', 'p4', 'p5', 'p6', 'p7', 'p8', 'p9']);
    expect(s.pieces[2]).toMatchObject({ stroke: darkCanvasPalette.currentStepStroke, opacity: 0.98 });
    expect(scene({ step: 10 }).pieces.some((p) => 'stroke' in p && p.stroke === darkCanvasPalette.currentStepStroke)).toBe(false);
  });

  it('hatches scrap and writes the size of a usable offcut only when it is large enough', () => {
    expect(scene({ scale: 0.4 }).waste.map((w) => w.kind)).toEqual(['rect', 'clip', 'rect']);
    const near = scene({ scale: 1 });
    expect(near.waste.map((w) => w.kind)).toEqual(['rect', 'clip', 'rect', 'text']);
    expect(near.waste[3]).toMatchObject({ text: '60×2000' });
  });

  it('labels a piece only from 34 × 22 screen pixels', () => {
    expect(scene({ scale: 0.3 }).labels).toHaveLength(0);
    expect(scene({ scale: 0.4 }).labels[0]).toMatchObject({ text: '#1\n90×600' });
  });

  it('keeps strokes the same on screen at every zoom', () => {
    expect(scene({ scale: 2 }).sheet[0]).toMatchObject({ strokeWidth: 1.75 / 2 });
  });
});

describe('view', () => {
  it('fits the sheet and centres it', () => {
    expect(fitView(1000, 800, 2440, 1220)).toEqual({ zoom: 1, offsetX: 24, offsetY: 400 - (1220 * (952 / 2440)) / 2 });
  });

  it('keeps the wheel zoom between 35 % and 2400 %', () => {
    expect(clampZoom(0.1, SHEET_ZOOM_MIN, SHEET_ZOOM_MAX)).toBe(SHEET_ZOOM_MIN);
    expect(clampZoom(30, SHEET_ZOOM_MIN, SHEET_ZOOM_MAX)).toBe(SHEET_ZOOM_MAX);
  });

  it('zooms about the pointer', () => {
    const v = zoomAbout({ zoom: 1, offsetX: 0, offsetY: 0 }, 1, 2, 100, 50);
    expect(v).toEqual({ zoom: 2, offsetX: -100, offsetY: -50 });
  });

  it('opens a plank turned and swaps its grain', () => {
    expect(opensTurned(300, 3000)).toBe(true);
    expect(opensTurned(1000, 1000)).toBe(false);
    const g = sheetGeometry({ ...sheet, width: 300, height: 3000, has_grain: true, grain_direction: 'AUTO' }, null, null, true);
    expect([g.grain, g.shownGrain, g.drawnWidth, g.drawnHeight]).toEqual(['VERTICAL', 'HORIZONTAL', 3000, 300]);
  });

  it.each([
    [200, 1],
    [100, 0],
    [100000, MAX_GRAIN_LINES],
  ])('a side of %s mm gets %s grain lines', (len, count) => {
    expect(grainLinePositions(len)).toHaveLength(count);
    if (count === 1) expect(grainLinePositions(len)[0]).toBe(100);
  });

  it.each([
    [2440, 1220, 100],
    [6000, 300, 250],
    [12000, 300, 500],
  ])('grid of %s × %s steps %s mm', (w, h, step) => {
    const g = sheetGrid(w, h);
    expect(g.bounds.minX).toBe(-3 * step);
    expect(g.major.vertical).toContain(5 * step);
    expect(g.minor.vertical).toContain(step);
  });

  it.each([
    [[], ''],
    [['A1'], ' [A1]'],
    [['A1', 'A2', 'A3'], ' [A1 +2]'],
  ])('codes %o show as "%s"', (codes, want) => {
    expect(codesSuffix(codes)).toBe(want);
  });
});
