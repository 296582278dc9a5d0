// The disclaimer gate's own state: which two clauses are highlighted, which of them drives the
// first pledge, the two ticks and the reading countdown. Pure, with the random source passed in.

import {
  DISCLAIMER_CLAUSES,
  pickSpotlights,
  randomIndex,
  type DisclaimerEvaluation,
  type RandomIndex,
} from './disclaimerPolicy.ts';

export type GateMode = 'gate' | 'voluntary';

export interface GateState {
  spotlights: [number, number];
  drivingIndex: 0 | 1;
  firstPledge: boolean;
  generalPledge: boolean;
  countdown: number;
}

const GATE_COUNTDOWN_S: Record<GateMode, number> = { gate: 3, voluntary: 1 };
export const COUNTDOWN_TICK_MS = 1000;

const drivingIndexOf = (index: RandomIndex): 0 | 1 => (index(2) === 0 ? 0 : 1);

// Each opening avoids the pair the user accepted last, so a returning user reads something new.
export function openGate(mode: GateMode, evaluation: DisclaimerEvaluation | null, index: RandomIndex = randomIndex): GateState {
  return {
    spotlights: pickSpotlights(evaluation?.lastRecord?.spotlights ?? [], index),
    drivingIndex: drivingIndexOf(index),
    firstPledge: false,
    generalPledge: false,
    countdown: GATE_COUNTDOWN_S[mode],
  };
}

export function shuffleGate(state: GateState, index: RandomIndex = randomIndex): GateState {
  return { ...state, spotlights: pickSpotlights(state.spotlights, index), drivingIndex: drivingIndexOf(index), firstPledge: false };
}

export const tickGate = (state: GateState): GateState =>
  state.countdown > 0 ? { ...state, countdown: state.countdown - 1 } : state;

export const canAccept = (state: GateState) => state.countdown === 0 && state.firstPledge && state.generalPledge;

export const drivingClause = (state: GateState) =>
  DISCLAIMER_CLAUSES.find((c) => c.id === state.spotlights[state.drivingIndex]) ?? DISCLAIMER_CLAUSES[0];

const REMINDER_REASONS = new Set(['PERIODIC_DAYS', 'PRODUCTION_COUNT', 'EPOCH_RESET', 'VERSION_CHANGED']);

export function gateTitleKey(mode: GateMode, evaluation: DisclaimerEvaluation | null): string {
  if (mode === 'voluntary' && !evaluation?.required) return 'disclaimer.modalTitleView';
  if (evaluation && REMINDER_REASONS.has(evaluation.reason)) return 'disclaimer.modalTitleReminder';
  return 'disclaimer.modalTitleInitial';
}

export function gateSubtitle(evaluation: DisclaimerEvaluation | null): { key: string; params?: Record<string, number> } {
  switch (evaluation?.reason) {
    case 'PERIODIC_DAYS':
      return { key: 'disclaimer.subtitleReminderDays', params: { days: Math.max(1, evaluation.daysElapsed) } };
    case 'PRODUCTION_COUNT':
      return { key: 'disclaimer.subtitleReminderActions', params: { count: Math.max(1, evaluation.actionsElapsed) } };
    case 'EPOCH_RESET':
    case 'VERSION_CHANGED':
      return { key: 'disclaimer.subtitleReminderReset' };
    default:
      return { key: 'disclaimer.subtitleInitial' };
  }
}

// The date of the last acceptance in the pack's locale, else the ISO text cut to the minute.
export function formatAcceptedAt(acceptedAtMs: number, acceptedAtIso: string, bcp47?: string | null): string {
  try {
    const text = new Intl.DateTimeFormat(bcp47 || undefined, {
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
    }).format(new Date(acceptedAtMs));
    if (text && !text.includes('Invalid')) return text;
  } catch {
    // Falls through to the stored text.
  }
  return acceptedAtIso.slice(0, 16).replace('T', ' ');
}

export const joinSpotlights = (ids: readonly number[]) => ids.join(', #');
