// The key figures of a finished plan as the progress and KPI panel shows them. Pure.

import type { OptimizationResult, StockSheet } from '../ipc/engineRecords.ts';
import {
  offcutStats,
  planWasteStats,
  type KeepOverrides,
  type OffcutRule,
  type OffcutStats,
  type WasteStats,
} from '../result/resultModel.ts';

interface SheetUsageRow {
  sheet_id?: string;
  width: number;
  height: number;
  count: number;
  unit_cost: number;
}

interface KpiFigures {
  offcuts: OffcutStats;
  waste: WasteStats;
  offcutSheetsAreaM2: number;
  showOffcutGain: boolean;
  partlyKept: boolean;
  cost: number;
  costRows: { count: number; unitCost: number }[];
  cuts: number;
  installedParts: number;
  keptWithoutNew: number;
  usageRows: SheetUsageRow[];
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

function usageRows(result: OptimizationResult): SheetUsageRow[] {
  const rows = Array.isArray(result.sheet_usage) ? (result.sheet_usage as SheetUsageRow[]) : [];
  return rows.filter((r) => num(r.count) > 0);
}

export function kpiFigures(
  result: OptimizationResult,
  primary: StockSheet | null | undefined,
  rule: OffcutRule | null | undefined,
  keep: KeepOverrides | null | undefined,
  preRunOffcutCount: number | null | undefined,
): KpiFigures {
  const offcuts = offcutStats(result, rule ?? null, keep ?? null);
  const waste = planWasteStats(result, primary ?? null, offcuts.effectiveOffcutAreaMm2 ?? null, rule ?? null);
  const templates = result.templates ?? [];
  const offcutSheetsAreaM2 =
    templates
      .filter((t) => t.is_offcut)
      .reduce((sum, t) => {
        const w = num(t.sheet_width) || num(primary?.width);
        const h = num(t.sheet_height) || num(primary?.height);
        return sum + w * h * t.repeat_count;
      }, 0) / 1_000_000;
  const rows = usageRows(result);
  let cost = 0;
  if (result.total_sheets > 0) {
    cost =
      rows.length > 0
        ? rows.reduce((sum, r) => sum + num(r.unit_cost) * r.count, 0)
        : templates.filter((t) => !t.is_offcut).reduce((sum, t) => sum + num(t.sheet_cost) * t.repeat_count, 0);
  }
  const cuts =
    typeof result.total_cuts === 'number'
      ? result.total_cuts
      : templates.reduce((sum, t) => {
          const own = typeof t.cut_count === 'number' ? t.cut_count : t.is_uncut_full_sheet ? 0 : t.placements.length;
          return sum + own * t.repeat_count;
        }, 0);
  const installedParts =
    typeof result.total_installed_panels === 'number'
      ? result.total_installed_panels
      : (result.panels ?? []).reduce((sum, p) => sum + p.quantity, 0);
  const usedOffcuts = num(result.used_offcuts_count);
  return {
    offcuts,
    waste,
    offcutSheetsAreaM2,
    showOffcutGain: offcuts.totalCandidateCount > 0 || usedOffcuts > 0,
    partlyKept: offcuts.keptCount !== offcuts.totalCandidateCount,
    cost,
    costRows: rows.map((r) => ({ count: r.count, unitCost: num(r.unit_cost) })),
    cuts,
    installedParts,
    keptWithoutNew: typeof preRunOffcutCount === 'number' ? Math.max(0, preRunOffcutCount - usedOffcuts) : 0,
    usageRows: rows,
  };
}
