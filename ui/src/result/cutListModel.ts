// What the cut list and the result's offcut panel show: panel geometry, the templates behind each
// panel and offcut, the offcut rows and their quick filters. Pure.

import type { CuttingTemplate, OffcutSheet, OptimizationResult, PanelSpec } from '../ipc/engineRecords.ts';
import { keptOffcutQuantity, pieceCutouts, type KeepOverrides, type OffcutRule } from './resultModel.ts';
import { normalizeKeepOverrides } from './offcutRules.ts';
import type { Translate } from '../i18n/translate.ts';


export function panelGeometryText(panel: PanelSpec, t: Translate): { text: string; shaped: boolean } {
  const cutouts = pieceCutouts(panel);
  if (cutouts.length >= 2) return { text: `${cutouts.length}× ${t('sticker.lNotch')}`, shaped: true };
  if (cutouts.length === 1) return { text: t('panelTable.shapeL', { w: cutouts[0].width, h: cutouts[0].height }), shaped: true };
  return { text: t('panelTable.shapeRect'), shaped: false };
}

const shortSide = (o: OffcutSheet) => Math.min(o.width, o.height);
const longSide = (o: OffcutSheet) => Math.max(o.width, o.height);

export function offcutRows(result: OptimizationResult | null | undefined): OffcutSheet[] {
  return [...(result?.generated_offcuts ?? [])].sort(
    (a, b) => shortSide(b) - shortSide(a) || longSide(b) - longSide(a) || b.quantity - a.quantity,
  );
}

// The templates whose leftovers include an offcut of this size (turned too when neither has grain).
export function producingTemplates(offcut: OffcutSheet, templates: readonly CuttingTemplate[]): { index: number; id: string }[] {
  const out: { index: number; id: string }[] = [];
  templates.forEach((t, index) => {
    const match = (t.generated_offcuts ?? []).some(
      (o) =>
        (o.width === offcut.width && o.height === offcut.height) ||
        (!o.has_grain && !offcut.has_grain && o.width === offcut.height && o.height === offcut.width),
    );
    if (match) out.push({ index, id: t.template_id });
  });
  return out;
}

export type KeepFilter = { kind: 'rule' } | { kind: 'all' } | { kind: 'none' } | { kind: 'minMm'; mm: number };

export function keepMapFor(filter: KeepFilter, rows: readonly OffcutSheet[], rule: OffcutRule | null | undefined): KeepOverrides {
  if (filter.kind === 'rule') return {};
  const map: KeepOverrides = {};
  for (const o of rows) {
    map[o.id] = filter.kind === 'all' ? o.quantity : filter.kind === 'none' ? 0 : shortSide(o) >= filter.mm ? o.quantity : 0;
  }
  return normalizeKeepOverrides(map, rows, rule);
}

export function keepMapWith(
  rows: readonly OffcutSheet[],
  rule: OffcutRule | null | undefined,
  keep: KeepOverrides | null | undefined,
  id: string,
  value: number,
): KeepOverrides {
  const map: KeepOverrides = {};
  for (const o of rows) map[o.id] = o.id === id ? value : keptOffcutQuantity(o, rule, keep);
  return normalizeKeepOverrides(map, rows, rule);
}

// Whether a quick filter is the one in force, for marking its button.
export function filterActive(
  filter: KeepFilter,
  rows: readonly OffcutSheet[],
  rule: OffcutRule | null | undefined,
  keep: KeepOverrides | null | undefined,
  overrides: boolean,
  kept: number,
  total: number,
): boolean {
  if (filter.kind === 'rule') return !overrides;
  if (!overrides) return false;
  if (filter.kind === 'all') return kept === total && total > 0;
  if (filter.kind === 'none') return kept === 0 && total > 0;
  return total > 0 && rows.every((o) => keptOffcutQuantity(o, rule, keep) === (shortSide(o) >= filter.mm ? o.quantity : 0));
}

export function consumedOffcutCount(result: OptimizationResult): number {
  if (typeof result.used_offcuts_count === 'number') return result.used_offcuts_count;
  return (result.templates ?? []).filter((t) => t.is_offcut).reduce((sum, t) => sum + t.repeat_count, 0);
}
