// The optimisation parameters of a job tab: their vocabulary, bounds and the score weights of the
// strategy profiles. Pure.

import { clampTimeBudget, MIN_TIME_MS } from '../settings/appSettings.ts';
import type { Translate } from '../i18n/translate.ts';
import type { CourseAlignmentMode, CuttingMode, ScoreWeights, StockUsageOrder } from '../ipc/engineRecords.ts';
import type { StrategyProfile } from '../workspace/workspaceModel.ts';


export const MAX_SEED = 9_007_199_254_740_991;
const MAX_SEED_TEXT = String(MAX_SEED);


interface StrategyProfileDef {
  id: StrategyProfile;
  balance: number;
  weights: ScoreWeights;
}

const weights = (
  sheet_count: number,
  waste_ratio: number,
  unique_panel_count: number,
  unique_template_count: number,
  usable_offcut_area: number,
  cut_count: number,
  uncut_sheet_bonus: number,
): ScoreWeights => ({
  sheet_count,
  waste_ratio,
  unique_panel_count,
  unique_template_count,
  usable_offcut_area,
  cut_count,
  uncut_sheet_bonus,
});

export const STRATEGY_PROFILE_DEFS: readonly StrategyProfileDef[] = [
  { id: 'min_waste', balance: 0, weights: weights(1000, 500, 0.5, 1, 0.002, 0.5, 5) },
  { id: 'min_cuts', balance: 25, weights: weights(1000, 220, 2, 4, 0.002, 8, 25) },
  { id: 'balanced', balance: 55, weights: weights(1000, 160, 6, 14, 0.0015, 4, 15) },
  { id: 'workshop_std', balance: 100, weights: weights(1000, 100, 18, 55, 0.001, 5, 18) },
];

export const STRATEGY_BALANCE = Object.fromEntries(STRATEGY_PROFILE_DEFS.map((p) => [p.id, p.balance])) as Record<StrategyProfile, number>;

export const TIME_PRESETS: readonly { ms: number; key: string }[] = [
  { ms: 10_000, key: 'sidebar.presetFast10' },
  { ms: 45_000, key: 'sidebar.presetMax45' },
  { ms: 60_000, key: 'sidebar.presetUltra60' },
];

export const PHASES = ['panelizing', 'coupling', 'searching', 'cascading', 'polishing', 'completed'] as const;

function profileDef(id: StrategyProfile | string | null | undefined): StrategyProfileDef {
  return STRATEGY_PROFILE_DEFS.find((p) => p.id === id) ?? STRATEGY_PROFILE_DEFS[1];
}

export function profileWeights(id: StrategyProfile | string | null | undefined): ScoreWeights {
  return { ...profileDef(id).weights };
}

export function sanitizeSeedInput(text: string): string {
  const digits = String(text ?? '').replace(/[^0-9]/g, '');
  if (digits === '') return '';
  const trimmed = digits.replace(/^0+/, '') || '0';
  // Compare as text: beyond 2^53 a number would already have lost digits.
  if (trimmed.length > MAX_SEED_TEXT.length || (trimmed.length === MAX_SEED_TEXT.length && trimmed > MAX_SEED_TEXT)) {
    return MAX_SEED_TEXT;
  }
  return trimmed;
}

export function parseSeedInput(text: string): number | null {
  const clean = sanitizeSeedInput(text);
  return clean === '' ? null : Math.min(MAX_SEED, Number(clean));
}

export function randomNineDigitSeed(random: () => number = Math.random): number {
  return 100_000_000 + Math.floor(random() * 900_000_000);
}

export function profileFromBalance(balance: number): StrategyProfile {
  if (balance < 15) return 'min_waste';
  if (balance < 40) return 'min_cuts';
  if (balance < 80) return 'balanced';
  return 'workshop_std';
}

export function strategyLabels(id: StrategyProfile, t: Translate) {
  return {
    title: t(`strategy.${id}.title`),
    subtitle: t(`strategy.${id}.subtitle`),
    description: t(`strategy.${id}.desc`),
  };
}

export function usageOrderLabels(order: StockUsageOrder, t: Translate) {
  return { title: t(`usageOrder.${order}.title`), subtitle: t(`usageOrder.${order}.subtitle`) };
}

export function phaseLabel(phase: string, t: Translate): string {
  return (PHASES as readonly string[]).includes(phase) ? t(`phase.${phase}`) : phase;
}

// The time field's text: an unreadable entry counts as the minimum.
export function timeBudgetFromText(text: string): number {
  const n = Number.parseInt(String(text), 10);
  return Number.isFinite(n) ? clampTimeBudget(n) : MIN_TIME_MS;
}

// The solver parameters a job tab carries.
export interface SolverParams {
  cuttingMode: CuttingMode;
  strategyProfile: StrategyProfile;
  allowNotchedPanels: boolean;
  stockUsageOrder: StockUsageOrder;
  courseAlignment: CourseAlignmentMode;
  applyEdgeTrim: boolean;
  useOffcuts: boolean;
  autoTuneSolver: boolean;
  maxTimeMs: number;
  seedInput: string;
}
