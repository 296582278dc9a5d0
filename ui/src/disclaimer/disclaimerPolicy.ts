// The liability statement's clauses, the per-user acceptance records of this station, and the
// rules that decide when a user has to accept it again. Pure: every function returns new records.

export const DISCLAIMER_VERSION = '1.0';

interface DisclaimerClause {
  id: number;
  titleKey: string;
  bodyKey: string;
  focusKey: string;
  pledgeKey: string;
}

export const DISCLAIMER_CLAUSES: readonly DisclaimerClause[] = [1, 2, 3, 4, 5, 6, 7].map((id) => ({
  id,
  titleKey: `disclaimer.clause${id}Title`,
  bodyKey: `disclaimer.clause${id}Body`,
  focusKey: `disclaimer.clause${id}Focus`,
  pledgeKey: `disclaimer.clause${id}Pledge`,
}));

const CLAUSE_IDS = DISCLAIMER_CLAUSES.map((clause) => clause.id);
const DEFAULT_SPOTLIGHTS = [1, 5];
const DAY_MS = 86_400_000;

export type ReminderDays = 7 | 14 | 30;
export const REMINDER_DAY_CHOICES: readonly ReminderDays[] = [7, 14, 30];

export interface DisclaimerAcceptance {
  version: string;
  acceptedAtIso: string;
  acceptedAtMs: number;
  userName: string;
  spotlights: number[];
  epoch: number;
  actionsSinceAccept: number;
}

export interface DisclaimerSettings {
  reminderDays: ReminderDays;
  reminderEpoch: number;
  acceptancesByUser: Record<string, DisclaimerAcceptance>;
}

type DisclaimerReason =
  | 'OK'
  | 'INITIAL'
  | 'VERSION_CHANGED'
  | 'EPOCH_RESET'
  | 'PERIODIC_DAYS'
  | 'PRODUCTION_COUNT';

export interface DisclaimerEvaluation {
  required: boolean;
  reason: DisclaimerReason;
  daysElapsed: number;
  actionsElapsed: number;
  actionThreshold: number;
  lastRecord: DisclaimerAcceptance | null;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export function defaultDisclaimerSettings(): DisclaimerSettings {
  return { reminderDays: 14, reminderEpoch: 1, acceptancesByUser: {} };
}

export function normalizeReminderDays(value: unknown): ReminderDays {
  return REMINDER_DAY_CHOICES.includes(value as ReminderDays) ? (value as ReminderDays) : 14;
}

function normalizeSpotlights(value: unknown): number[] {
  const ids = Array.isArray(value)
    ? value.filter((id): id is number => Number.isInteger(id) && id >= 1 && id <= 7).slice(0, 3)
    : [];
  return ids.length > 0 ? ids : [...DEFAULT_SPOTLIGHTS];
}

function normalizeAcceptance(value: unknown): DisclaimerAcceptance | null {
  if (!isObject(value)) return null;
  const { version, acceptedAtIso, acceptedAtMs } = value;
  if (typeof version !== 'string' || typeof acceptedAtIso !== 'string' || !isFiniteNumber(acceptedAtMs)) return null;
  const { epoch, actionsSinceAccept } = value;
  return {
    version,
    acceptedAtIso,
    acceptedAtMs,
    userName: typeof value.userName === 'string' ? value.userName : '',
    spotlights: normalizeSpotlights(value.spotlights),
    epoch: isFiniteNumber(epoch) ? Math.floor(epoch) : 1,
    actionsSinceAccept: isFiniteNumber(actionsSinceAccept) && actionsSinceAccept >= 0 ? Math.floor(actionsSinceAccept) : 0,
  };
}

export function normalizeDisclaimerSettings(value: unknown): DisclaimerSettings {
  if (!isObject(value)) return defaultDisclaimerSettings();
  const { reminderEpoch } = value;
  const acceptancesByUser: Record<string, DisclaimerAcceptance> = {};
  if (isObject(value.acceptancesByUser)) {
    for (const [userId, stored] of Object.entries(value.acceptancesByUser)) {
      const record = userId === '' ? null : normalizeAcceptance(stored);
      if (record) acceptancesByUser[userId] = record;
    }
  }
  return {
    reminderDays: normalizeReminderDays(value.reminderDays),
    reminderEpoch: isFiniteNumber(reminderEpoch) && reminderEpoch >= 1 ? Math.floor(reminderEpoch) : 1,
    acceptancesByUser,
  };
}

function actionThresholdForDays(days: number): number {
  if (days === 7) return 15;
  if (days === 30) return 40;
  return 25;
}

const recordOf = (settings: DisclaimerSettings, userId: string) =>
  Object.hasOwn(settings.acceptancesByUser, userId) ? settings.acceptancesByUser[userId] : undefined;

export function evaluateDisclaimer(
  settings: DisclaimerSettings,
  userId: string | null | undefined,
  nowMs: number = Date.now(),
): DisclaimerEvaluation {
  const actionThreshold = actionThresholdForDays(settings.reminderDays);
  const quiet = { daysElapsed: 0, actionsElapsed: 0, actionThreshold, lastRecord: null };
  if (!userId) return { required: false, reason: 'OK', ...quiet };
  const record = recordOf(settings, userId);
  if (!record) return { required: true, reason: 'INITIAL', ...quiet };
  const daysElapsed = Math.floor(Math.max(0, nowMs - record.acceptedAtMs) / DAY_MS);
  const actionsElapsed = record.actionsSinceAccept;
  const answer = (required: boolean, reason: DisclaimerReason): DisclaimerEvaluation => ({
    required,
    reason,
    daysElapsed,
    actionsElapsed,
    actionThreshold,
    lastRecord: record,
  });
  if (record.version !== DISCLAIMER_VERSION) return answer(true, 'VERSION_CHANGED');
  if (record.epoch < settings.reminderEpoch) return answer(true, 'EPOCH_RESET');
  if (daysElapsed >= settings.reminderDays) return answer(true, 'PERIODIC_DAYS');
  if (actionsElapsed >= actionThreshold) return answer(true, 'PRODUCTION_COUNT');
  return answer(false, 'OK');
}

export function randomIndex(n: number): number {
  if (n <= 1) return 0;
  try {
    const value = new Uint32Array(1);
    globalThis.crypto.getRandomValues(value);
    return value[0] % n;
  } catch {
    return Math.floor(Math.random() * n);
  }
}

// An index in [0, n); tests pass a fixed sequence instead of the crypto generator.
export type RandomIndex = (n: number) => number;

export function pickSpotlights(avoid: readonly number[] = [], index: RandomIndex = randomIndex): [number, number] {
  let candidates = CLAUSE_IDS.filter((id) => !avoid.includes(id));
  if (candidates.length < 2) candidates = [...CLAUSE_IDS];
  const first = candidates.splice(index(candidates.length), 1)[0];
  const second = candidates[index(candidates.length)];
  return first < second ? [first, second] : [second, first];
}

export function recordDisclaimerAcceptance(
  settings: DisclaimerSettings,
  acceptance: { userId: string; userName: string; spotlights: readonly number[]; at?: Date },
): DisclaimerSettings {
  const at = acceptance.at ?? new Date();
  return {
    ...settings,
    acceptancesByUser: {
      ...settings.acceptancesByUser,
      [acceptance.userId]: {
        version: DISCLAIMER_VERSION,
        acceptedAtIso: at.toISOString(),
        acceptedAtMs: at.getTime(),
        userName: acceptance.userName,
        spotlights: [...acceptance.spotlights],
        epoch: settings.reminderEpoch,
        actionsSinceAccept: 0,
      },
    },
  };
}

export function countDisclaimerAction(settings: DisclaimerSettings, userId: string | null | undefined): DisclaimerSettings {
  const record = userId ? recordOf(settings, userId) : undefined;
  if (!userId || !record) return settings;
  return {
    ...settings,
    acceptancesByUser: {
      ...settings.acceptancesByUser,
      [userId]: { ...record, actionsSinceAccept: record.actionsSinceAccept + 1 },
    },
  };
}
