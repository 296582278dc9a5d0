import { describe, expect, it } from 'vitest';
import type { CuttingTemplate, OptimizationResult, StockSheet } from '../ipc/engineRecords.ts';
import { defaultOffcutRule } from '../result/resultModel.ts';
import { kpiFigures } from './kpiFigures.ts';

const SHEET: StockSheet = { id: 'PLY', width: 2440, height: 1220, kerf: 4, edge_trim: 0, has_grain: false, cost: 100, min_usable_offcut: 60 };

const template = (over: Partial<CuttingTemplate>): CuttingTemplate => ({
  template_id: 'T',
  repeat_count: 1,
  placements: [{ panel_id: 'P', x: 0, y: 0, width: 1000, height: 1220 } as CuttingTemplate['placements'][number]],
  sheet_width: 2440,
  sheet_height: 1220,
  ...over,
});

const plan = (over: Partial<OptimizationResult>): OptimizationResult => ({
  total_sheets: 3,
  panels: [{ id: 'P', width: 1000, height: 1220, quantity: 4, rotatable: true }],
  templates: [template({ repeat_count: 2, sheet_cost: 100, cut_count: 3 }), template({ template_id: 'O', is_offcut: true, sheet_width: 1200, sheet_height: 500 })],
  ...over,
});

describe('kpiFigures', () => {
  it.each<[string, Partial<OptimizationResult>, number]>([
    ['the sheet usage rows price the plan', { sheet_usage: [{ width: 2440, height: 1220, count: 2, unit_cost: 80 }, { width: 1, height: 1, count: 0, unit_cost: 999 }] }, 160],
    ['without usage rows the fresh templates do, offcut sheets free', {}, 200],
    ['a plan of no sheets costs nothing', { total_sheets: 0 }, 0],
  ])('cost: %s', (_name, over, cost) => {
    expect(kpiFigures(plan(over), SHEET, null, null, null).cost).toBe(cost);
  });

  it('counts cuts and parts from the plan, or from its templates and panels when it gives none', () => {
    expect(kpiFigures(plan({ total_cuts: 11, total_installed_panels: 9 }), SHEET, null, null, null)).toMatchObject({ cuts: 11, installedParts: 9 });
    // 3 cuts twice, plus the offcut sheet's one placement once; four pieces of P.
    expect(kpiFigures(plan({}), SHEET, null, null, null)).toMatchObject({ cuts: 7, installedParts: 4 });
  });

  it('takes the offcut sheets used as their area, and tells kept offcuts from new ones', () => {
    const figures = kpiFigures(plan({ used_offcuts_count: 1 }), SHEET, null, null, 5);
    expect(figures.offcutSheetsAreaM2).toBeCloseTo(0.6, 9);
    expect(figures.keptWithoutNew).toBe(4);
    expect(figures.showOffcutGain).toBe(true);
    expect(kpiFigures(plan({}), SHEET, null, null, null)).toMatchObject({ keptWithoutNew: 0, showOffcutGain: false });
  });

  it('follows the keep choices and the rule for the offcuts a plan leaves', () => {
    const leftover = { id: 'g1', width: 1400, height: 1220, quantity: 2, has_grain: false };
    const result = plan({ generated_offcuts: [leftover] });
    const byRule = kpiFigures(result, SHEET, defaultOffcutRule(60), null, null);
    expect(byRule.offcuts).toMatchObject({ totalCandidateCount: 2, keptCount: 2 });
    expect(byRule.partlyKept).toBe(false);
    const oneKept = kpiFigures(result, SHEET, defaultOffcutRule(60), { g1: 1 }, null);
    expect(oneKept.offcuts.keptCount).toBe(1);
    expect(oneKept.partlyKept).toBe(true);
    expect(oneKept.offcuts.keptAreaMm2).toBe(1400 * 1220);
  });
});
