// From a job tab to the engine's `run_optimization` request, and the machine figures and
// progress rules of a run. Pure.

import type { OffcutSheet, OptimizationConfig, StockSheet, TargetArea } from '../ipc/engineRecords.ts';
import type { OptimizationProgress } from '../ipc/contract.ts';
import { effectiveGrainDirection } from '../result/grain.ts';
import type { MaterialNode } from '../workspace/workspaceModel.ts';
import { clampAllVoids } from '../areas/areaEditorModel.ts';
import { clampTimeBudget } from '../settings/appSettings.ts';
import { parseSeedInput, PHASES, profileWeights, randomNineDigitSeed, type SolverParams } from './solverParams.ts';

interface RunRequest {
  sheet: StockSheet;
  areas: TargetArea[];
  config: OptimizationConfig;
  preRunOffcutCount: number;
  areasChanged: boolean;
}

interface MachineFigures {
  threads: number;
  recommendedTimeMs: number;
  parallelWaves: number;
}

export function machineFigures(cpuThreads: number | null | undefined, hardwareConcurrency?: number | null): MachineFigures {
  const threads = cpuThreads && cpuThreads > 0 ? cpuThreads : hardwareConcurrency && hardwareConcurrency > 0 ? hardwareConcurrency : 8;
  return {
    threads,
    recommendedTimeMs: threads >= 8 ? 45_000 : 30_000,
    parallelWaves: Math.min(32, Math.max(16, threads * 2)),
  };
}

function materialOffcutsForRun(material: MaterialNode | null | undefined): OffcutSheet[] {
  if (!material) return [];
  return material.offcuts
    .filter((o) => o.width > 0 && o.height > 0 && o.quantity > 0)
    .map((o) => {
      const grain = effectiveGrainDirection(o.has_grain, o.grain_direction, o.width, o.height);
      return {
        id: o.id,
        width: o.width,
        height: o.height,
        quantity: o.quantity,
        has_grain: o.has_grain,
        note: o.note ?? null,
        grain_direction: grain,
      };
    });
}

interface RunInputs {
  params: SolverParams;
  sheets: readonly StockSheet[];
  areas: readonly TargetArea[];
  material: MaterialNode | null | undefined;
  machine: MachineFigures;
  random?: () => number;
}

export function buildRunRequest({ params, sheets, areas, material, machine, random }: RunInputs): RunRequest | null {
  const sheet = sheets[0];
  if (!sheet || areas.length === 0) return null;
  const fitted = clampAllVoids(areas);
  const seed = params.autoTuneSolver
    ? randomNineDigitSeed(random)
    : parseSeedInput(params.seedInput) ?? randomNineDigitSeed(random);
  const offcuts = params.useOffcuts ? materialOffcutsForRun(material) : [];
  return {
    sheet,
    areas: fitted.areas,
    areasChanged: fitted.changed,
    preRunOffcutCount: offcuts.reduce((sum, o) => sum + o.quantity, 0),
    config: {
      cutting_mode: params.cuttingMode,
      max_time_ms: params.autoTuneSolver ? machine.recommendedTimeMs : clampTimeBudget(params.maxTimeMs),
      seed,
      weights: profileWeights(params.strategyProfile),
      available_offcuts: offcuts,
      extra_sheets: sheets.slice(1),
      apply_edge_trim: params.applyEdgeTrim,
      allow_notched_panels: params.cuttingMode === 'FREE_CUT' ? params.allowNotchedPanels : false,
      stock_usage_order: params.stockUsageOrder,
      course_alignment: params.courseAlignment,
    },
  };
}

export function placeholderProgress(): OptimizationProgress {
  return {
    phase: 'panelizing',
    completed_units: 0,
    total_units: 5,
    best_sheets: null,
    best_waste_percent: null,
    unique_templates: null,
  };
}

const phaseIndex = (phase: string) => (PHASES as readonly string[]).indexOf(phase);

// The parallel search reports its completed counts out of order; an event that would move the
// shown progress backwards (an earlier phase, or fewer units of the same phase) is dropped.
export function mergeProgress(prev: OptimizationProgress | null, next: OptimizationProgress): OptimizationProgress {
  if (!prev) return next;
  const a = phaseIndex(prev.phase);
  const b = phaseIndex(next.phase);
  if (a >= 0 && b >= 0 && b < a) return prev;
  if (prev.phase === next.phase && next.total_units === prev.total_units && next.completed_units < prev.completed_units) {
    return prev;
  }
  return next;
}

export function progressPercent(progress: OptimizationProgress | null): number {
  if (!progress || !(progress.total_units > 0)) return 0;
  return Math.min(100, Math.round((progress.completed_units / progress.total_units) * 100));
}

export function readProgress(payload: unknown): OptimizationProgress | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const p = payload as Record<string, unknown>;
  const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
  if (typeof p.phase !== 'string') return null;
  return {
    phase: p.phase,
    completed_units: num(p.completed_units) ?? 0,
    total_units: num(p.total_units) ?? 0,
    best_sheets: num(p.best_sheets),
    best_waste_percent: num(p.best_waste_percent),
    unique_templates: num(p.unique_templates),
  };
}
