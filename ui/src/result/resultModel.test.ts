import { describe, expect, it } from 'vitest';
import type { CuttingTemplate, GuillotineNode, OptimizationResult } from '../ipc/engineRecords.ts';
import {
  canvasGrid,
  defaultOffcutRule,
  minUsableOffcutForRule,
  evaluateOffcut,
  keptOffcutQuantity,
  labelRect,
  normalizeOffcutRule,
  offcutStats,
  panelColor,
  panelColorIndex,
  darkPanelPalette,
  lightPanelPalette,
  pieceNetArea,
  pieceOutline,
  planWasteStats,
  offcutRulesEqual,
  sheetWasteStats,
  solidRects,
  treeKerfArea,
  voidCoverageArea,
} from './resultModel.ts';

const rule = (over = {}) => ({ ...defaultOffcutRule(), ...over });

describe('offcut rule', () => {
  it.each([
    [0, 60],
    ['x', 60],
    [12000, 10000],
    [59.6, 60],
    [-5, 0],
  ])('defaultOffcutRule(%j) has short side %s', (v, side) => expect(defaultOffcutRule(v).minShortSideMm).toBe(side));

  it('normalizes stored values within their limits', () => {
    const r = normalizeOffcutRule({ minShortSideMm: 15000, minAreaM2: 0.123456, combinator: 'any', useMinArea: 'yes', minLongSideMm: '500' });
    expect(r).toEqual({ ...defaultOffcutRule(), minShortSideMm: 15000, minAreaM2: 0.1235 });
    expect(normalizeOffcutRule({ minAreaM2: 80, minLongSideMm: 25000, combinator: 'ANY' })).toMatchObject({ minAreaM2: 50, minLongSideMm: 20000, combinator: 'ANY' });
    expect(normalizeOffcutRule(null, 80).minShortSideMm).toBe(80);
  });

  it('compares areas with a tolerance', () => {
    expect(offcutRulesEqual(rule({ minAreaM2: 0.1 }), rule({ minAreaM2: 0.1000001 }))).toBe(true);
    expect(offcutRulesEqual(rule(), rule({ combinator: 'ANY' }))).toBe(false);
  });

  it.each([
    ['45 × 1200 under the default rule', 45, 1200, undefined, false],
    ['a zero side', 0, 500, rule({ useMinShortSide: false }), false],
    ['all tests off', 5, 5, rule({ useMinShortSide: false }), true],
    ['exactly 0.1 m²', 250, 400, rule({ useMinShortSide: false, useMinArea: true, minAreaM2: 0.1 }), true],
    ['ANY: long side passes', 45, 1200, rule({ useMinLongSide: true, combinator: 'ANY' }), true],
    ['ALL: short side fails', 45, 1200, rule({ useMinLongSide: true }), false],
  ])('evaluateOffcut: %s', (_name, w, h, r, usable) => expect(evaluateOffcut(w, h, r).usable).toBe(usable));

  it('reports each test, null when off', () => {
    expect(evaluateOffcut(45, 1200)).toEqual({ usable: false, shortSideMm: 45, longSideMm: 1200, areaM2: 0.054, shortSideOk: false, longSideOk: null, areaOk: null });
  });

  it.each([
    [null, 15],
    [rule(), 15],
    [rule({ minShortSideMm: 8 }), 8],
    [rule({ minShortSideMm: 3 }), 5],
    [rule({ combinator: 'ANY' }), 10],
    [rule({ useMinShortSide: false }), 10],
  ])('minUsableOffcutForRule(%j) = %s', (r, v) => expect(minUsableOffcutForRule(r as never)).toBe(v));

  it.each([
    [5, 3],
    [-1, 0],
    [undefined, 3],
  ])('keeps an override of %s of 3 pieces as %s', (override, keptQty) => {
    const o = { id: 'o', width: 500, height: 500, quantity: 3, has_grain: false };
    expect(keptOffcutQuantity(o, rule(), override === undefined ? {} : { o: override })).toBe(keptQty);
  });
});

const leaf = (width: number, height: number): GuillotineNode => ({ Waste: { x: 0, y: 0, width, height } });
const split = (axis: 'HORIZONTAL' | 'VERTICAL', width: number, height: number, kerf: number, first: GuillotineNode, second: GuillotineNode): GuillotineNode => ({
  Split: { x: 0, y: 0, width, height, axis, cut_pos: 0, kerf, first, second },
});

describe('offcut and waste figures', () => {
  it('measures the kerf of a tree', () => {
    expect(treeKerfArea(split('HORIZONTAL', 1000, 500, 4, leaf(1, 1), leaf(1, 1)))).toBe(4000);
    expect(treeKerfArea(split('VERTICAL', 1000, 500, 4, leaf(1, 1), split('HORIZONTAL', 10, 10, 2, leaf(1, 1), leaf(1, 1))))).toBe(2020);
    expect(treeKerfArea(null)).toBe(0);
  });

  it('counts kept offcuts with overrides', () => {
    const result = {
      total_sheets: 1,
      panels: [],
      templates: [],
      generated_offcuts: [
        { id: 'a', width: 500, height: 500, quantity: 2, has_grain: false },
        { id: 'b', width: 40, height: 500, quantity: 1, has_grain: false },
      ],
    } as OptimizationResult;
    expect(offcutStats(result, rule(), { a: 2 })).toMatchObject({ ruleDefaultCount: 2, keptCount: 2, hasManualOverrides: false, effectiveOffcutAreaMm2: 500000 });
    expect(offcutStats(result, rule(), { b: 1 })).toMatchObject({ totalCandidateCount: 3, keptCount: 3, hasManualOverrides: true, keptAreaMm2: 520000 });
    const none = offcutStats({ total_sheets: 1, panels: [], templates: [{ template_id: 't', repeat_count: 1, placements: [] }] });
    expect(none.effectiveOffcutAreaMm2).toBeUndefined();
  });

  const sheet = { id: 's', width: 2000, height: 1000, kerf: 4, edge_trim: 10, has_grain: false, cost: 1, min_usable_offcut: 10 };
  const placed = (width: number, height: number) => ({ panel_id: 'p', x: 0, y: 0, width, height });

  it('splits the waste of a sheet without a tree into trim, kerf, offcut and scrap', () => {
    const t: CuttingTemplate = { template_id: 't', repeat_count: 1, placements: [placed(1000, 1000)], cut_length_mm: 9000, usable_offcut_area_mm2: 500000 };
    const s = sheetWasteStats(t, sheet, null);
    // Trim frame 2000×1000 − 1980×980 = 59600; kerf (9000 − 6000) × 4 = 12000.
    expect(s).toMatchObject({ sheetAreaMm2: 2000000, grossAreaMm2: 1000000, offcutAreaMm2: 500000, cuttingAreaMm2: 71600, scrapAreaMm2: 428400 });
    expect(s.grossPercent).toBe(50);
  });

  it('gives an uncut full sheet no waste but keeps its area in the plan', () => {
    const full: CuttingTemplate = { template_id: 'f', repeat_count: 2, placements: [placed(2000, 1000)], is_uncut_full_sheet: true };
    expect(sheetWasteStats(full, sheet)).toMatchObject({ grossPercent: 0, scrapPercent: 0, sheetAreaMm2: 2000000 });
    const plan = planWasteStats({ total_sheets: 2, total_waste_percent: 0, panels: [], templates: [full] }, sheet);
    expect(plan.sheetAreaMm2).toBe(4000000);
  });

  it('uses the engine figures when no kept area is known', () => {
    const t: CuttingTemplate = { template_id: 't', repeat_count: 1, placements: [placed(1000, 1000)], usable_offcut_area_mm2: 200000 };
    const result = {
      total_sheets: 1,
      total_waste_percent: 50,
      true_scrap_percent: 30,
      cutting_waste_percent: 5,
      panels: [{ id: 'p', width: 1000, height: 1000, quantity: 1 }],
      templates: [t],
    } as OptimizationResult;
    const plan = planWasteStats(result, sheet);
    expect(plan).toMatchObject({ scrapPercent: 30, cuttingPercent: 5, grossPercent: 50, cuttingAreaMm2: 100000, offcutAreaMm2: 200000, offcutPercent: 10, scrapAreaMm2: 700000 });
    const kept = planWasteStats(result, sheet, 300000);
    expect(kept).toMatchObject({ offcutAreaMm2: 300000, cuttingAreaMm2: 100000, scrapAreaMm2: 600000, grossPercent: 50 });
  });

  it('falls back on the result percentage for a plan without sheet area', () => {
    expect(planWasteStats({ total_sheets: 0, total_waste_percent: 12, panels: [], templates: [] }, null).grossPercent).toBe(12);
  });
});

describe('panel colours', () => {
  it.each([
    ['A', 4],
    ['P1', 10],
    ['abc', 11],
    ['', 1],
  ])('panelColor(%j) is set %s in both themes', (key, i) => {
    expect(panelColorIndex(key)).toBe(i);
    expect(panelColor(key)).toBe(darkPanelPalette[i]);
    expect(panelColor(key, 'light')).toBe(lightPanelPalette[i]);
  });

  it('takes the dark palette for any other theme word', () => {
    expect(panelColor('A', 'Light')).toBe(darkPanelPalette[4]);
  });
});

describe('piece outlines', () => {
  const notch = { id: 'n', x: 0, y: 0, width: 200, height: 100 };

  it('splits a notched piece, outlines it and measures it', () => {
    expect(solidRects(600, 400, null, [notch])).toEqual([
      { x: 200, y: 0, width: 400, height: 400 },
      { x: 0, y: 100, width: 200, height: 300 },
    ]);
    expect(pieceOutline(10, 20, 600, 400, notch, [])).toEqual([
      [210, 20],
      [610, 20],
      [610, 420],
      [10, 420],
      [10, 120],
      [210, 120],
    ]);
    expect(pieceNetArea(600, 400, notch)).toBe(220000);
  });

  it('keeps the plain outline for a hole in the middle, but not its area', () => {
    const hole = { id: 'h', x: 100, y: 100, width: 100, height: 100 };
    expect(pieceOutline(0, 0, 600, 400, null, [hole])).toEqual([
      [0, 0],
      [600, 0],
      [600, 400],
      [0, 400],
    ]);
    expect(pieceNetArea(600, 400, null, [hole])).toBe(230000);
  });

  it('handles a cut-out covering the whole piece and a zero-width one', () => {
    const all = { id: 'a', x: -5, y: -5, width: 700, height: 500 };
    expect(solidRects(600, 400, all)).toEqual([]);
    expect(pieceNetArea(600, 400, all)).toBe(0);
    expect(pieceOutline(1, 2, 600, 400, all)).toEqual([
      [1, 2],
      [601, 2],
      [601, 402],
      [1, 402],
    ]);
    expect(pieceNetArea(600, 400, { ...notch, width: 0 }, [])).toBe(240000);
  });

  it('writes the label into the largest solid rectangle tall enough', () => {
    expect(labelRect(0, 0, 600, 400, notch)).toEqual({ x: 200, y: 0, width: 400, height: 400 });
    expect(labelRect(5, 5, 100, 50)).toEqual({ x: 5, y: 5, width: 100, height: 50 });
  });

  it('counts overlapping voids once and moves a void into the frame', () => {
    const v = { x: 100, y: 100, width: 200, height: 200 };
    expect(voidCoverageArea([v, v], 1000, 1000)).toBe(40000);
    expect(voidCoverageArea([{ x: 900, y: 0, width: 500, height: 100 }, { x: 500, y: 0, width: 500, height: 100 }], 1000, 1000)).toBe(50000);
    expect(voidCoverageArea([], 1, 1)).toBe(0);
  });

  it('lays the canvas grid', () => {
    const g = canvasGrid(3000, 2500);
    expect(g.bounds).toEqual({ minX: -300, minY: -300, maxX: 3300, maxY: 2800 });
    expect(g.majorVert).toEqual([0, 500, 1000, 1500, 2000, 2500, 3000]);
    expect(g.minorVert[0]).toBe(-300);
    expect(canvasGrid(13000, 100).majorVert[1]).toBe(2500);
  });
});
