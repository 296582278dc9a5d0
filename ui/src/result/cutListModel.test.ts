import { describe, expect, it } from 'vitest';
import type { TranslateParams } from '../i18n/types.ts';
import type { OffcutSheet, OptimizationResult } from '../ipc/engineRecords.ts';
import { defaultOffcutRule, offcutStats, planWasteStats } from './resultModel.ts';
import { filterActive, keepMapFor, keepMapWith, offcutRows, panelGeometryText, producingTemplates } from './cutListModel.ts';
import { normalizeKeepOverrides, offcutRuleSummary } from './offcutRules.ts';

const t = (key: string, p?: TranslateParams) => (p ? `${key}${JSON.stringify(p)}` : key);
const off = (id: string, width: number, height: number, quantity: number, has_grain = false): OffcutSheet => ({ id, width, height, quantity, has_grain });

describe('cut list', () => {
  it.each([
    [[{ id: 'a', x: 0, y: 0, width: 10, height: 10 }, { id: 'b', x: 20, y: 20, width: 10, height: 10 }], 'panelTable.geometry 2× sticker.lNotch'],
    [[{ id: 'a', x: 0, y: 0, width: 200, height: 300 }], 'panelTable.shapeL{"w":200,"h":300}'],
    [[], 'panelTable.shapeRect'],
  ])('geometry of %o', (cutouts, want) => {
    const text = panelGeometryText({ id: 'P', width: 600, height: 600, quantity: 1, cutouts }, t).text;
    expect(text).toBe(want.replace('panelTable.geometry ', ''));
  });
});

describe('offcut panel', () => {
  const rule = defaultOffcutRule(60);
  const rows = [off('a', 150, 900, 2), off('b', 250, 400, 1)];

  it('keeps 0 and 1 with the 200 mm filter and reports what moves to scrap', () => {
    const keep = keepMapFor({ kind: 'minMm', mm: 200 }, rows, rule);
    expect(keep).toEqual({ a: 0, b: 1 });
    const result = { total_sheets: 1, panels: [], templates: [], generated_offcuts: rows } as OptimizationResult;
    const s = offcutStats(result, rule, keep);
    expect(s.totalCandidateCount - s.keptCount).toBe(2);
    expect(((s.totalCandidateAreaMm2 - s.keptAreaMm2) / 1e6).toFixed(2)).toBe('0.27');
    expect(filterActive({ kind: 'minMm', mm: 200 }, rows, rule, keep, s.hasManualOverrides, s.keptCount, s.totalCandidateCount)).toBe(true);
    expect(planWasteStats(result, null, s.effectiveOffcutAreaMm2, rule).grossPercent).toBe(0);
  });

  it('stores choices equal to the rule as no choice', () => {
    expect(keepMapWith(rows, rule, { a: 0 }, 'a', 2)).toEqual({});
    expect(normalizeKeepOverrides({ a: 7.6 }, rows, rule)).toEqual({});
    expect(normalizeKeepOverrides({ a: 0.4 }, rows, rule)).toEqual({ a: 0, b: 1 });
    expect(keepMapFor({ kind: 'all' }, rows, rule)).toEqual({});
  });

  it('sorts by shorter side, then longer side, then quantity', () => {
    const result = { total_sheets: 1, panels: [], templates: [], generated_offcuts: [off('x', 100, 300, 1), off('y', 900, 100, 1), off('z', 400, 200, 3)] } as OptimizationResult;
    expect(offcutRows(result).map((o) => o.id)).toEqual(['z', 'y', 'x']);
  });

  it.each([
    [off('q', 300, 600, 1), off('g', 600, 300, 1), true],
    [off('q', 300, 600, 1, true), off('g', 600, 300, 1), false],
    [off('q', 300, 600, 1), off('g', 600, 300, 1, true), false],
  ])('matches %o to a template producing %o: %s', (row, produced, want) => {
    const templates = [{ template_id: 'T1', repeat_count: 1, placements: [], generated_offcuts: [produced] }];
    expect(producingTemplates(row, templates).length > 0).toBe(want);
  });

  it('summarises a rule in one line', () => {
    expect(offcutRuleSummary(rule, t)).toBe('offcutRules.summaryShortChip{"mm":60}');
    const three = { ...rule, useMinLongSide: true, useMinArea: true, minAreaM2: 0.15, combinator: 'ANY' as const };
    expect(offcutRuleSummary(three, t)).toBe(
      'offcutRules.summaryShortChip{"mm":60} offcutRules.joinOr offcutRules.summaryLongChip{"mm":300} offcutRules.joinOr offcutRules.summaryAreaChip{"area":"0.15"}',
    );
  });
});
