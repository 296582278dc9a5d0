// Wrong-PIN throttling per user: five wrong PINs lock that user's entry for 30 s, and every
// further wrong PIN locks it again for twice as long, up to 15 min; a right PIN clears it. The
// counts live in local storage, which every window of the station shares: a second window or a
// reload starts locked as the first one is.

const FREE_ATTEMPTS = 5;
export const FIRST_LOCK_MS = 30_000;
export const LONGEST_LOCK_MS = 15 * 60_000;
export const THROTTLE_STORAGE_KEY = 'korva.pin_throttle.v1';

interface UserThrottle {
  failures: number;
  lockedUntilMs: number;
}

export type ThrottleState = Readonly<Record<string, UserThrottle>>;

export const lockMsAfter = (failures: number) =>
  failures < FREE_ATTEMPTS ? 0 : Math.min(LONGEST_LOCK_MS, FIRST_LOCK_MS * 2 ** Math.min(failures - FREE_ATTEMPTS, 30));

export const lockRemainingMs = (state: ThrottleState, userId: string, nowMs: number) =>
  Math.max(0, (state[userId]?.lockedUntilMs ?? 0) - nowMs);

export const isLocked = (state: ThrottleState, userId: string, nowMs: number) => lockRemainingMs(state, userId, nowMs) > 0;

export function recordWrongPin(state: ThrottleState, userId: string, nowMs: number): ThrottleState {
  const failures = (state[userId]?.failures ?? 0) + 1;
  const lockMs = lockMsAfter(failures);
  return { ...state, [userId]: { failures, lockedUntilMs: lockMs > 0 ? nowMs + lockMs : 0 } };
}

export function recordRightPin(state: ThrottleState, userId: string): ThrottleState {
  if (!state[userId]) return state;
  const next = { ...state };
  delete next[userId];
  return next;
}

// Two copies of the counts (this window's and the stored one another window may have written):
// per user the one with more failures, so no window forgets a lock-out.
export function mergeThrottle(a: ThrottleState, b: ThrottleState): ThrottleState {
  const out: Record<string, UserThrottle> = { ...a };
  for (const [id, theirs] of Object.entries(b)) {
    const ours = out[id];
    if (!ours || theirs.failures > ours.failures || (theirs.failures === ours.failures && theirs.lockedUntilMs > ours.lockedUntilMs)) out[id] = theirs;
  }
  return out;
}

// "m:ss" of the time left, rounded up so the last second still shows 0:01.
export function countdownText(remainingMs: number): string {
  const total = Math.ceil(Math.max(0, remainingMs) / 1000);
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`;
}

// A stored copy is taken field by field; anything damaged reads as no failures.
export function readThrottle(text: string | null): ThrottleState {
  if (!text) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return {};
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return {};
  const out: Record<string, UserThrottle> = {};
  for (const [id, value] of Object.entries(parsed as Record<string, unknown>)) {
    if (!id || typeof value !== 'object' || value === null) continue;
    const { failures, lockedUntilMs } = value as Record<string, unknown>;
    const f = typeof failures === 'number' && Number.isFinite(failures) ? Math.max(0, Math.floor(failures)) : 0;
    const l = typeof lockedUntilMs === 'number' && Number.isFinite(lockedUntilMs) ? Math.max(0, lockedUntilMs) : 0;
    if (f > 0 || l > 0) out[id] = { failures: f, lockedUntilMs: l };
  }
  return out;
}

export function loadThrottle(storage: Pick<Storage, 'getItem'> | null = localStorageOrNull()): ThrottleState {
  try {
    return readThrottle(storage?.getItem(THROTTLE_STORAGE_KEY) ?? null);
  } catch {
    return {};
  }
}

export function storeThrottle(state: ThrottleState, storage: Pick<Storage, 'setItem' | 'removeItem'> | null = localStorageOrNull()): void {
  try {
    if (Object.keys(state).length === 0) storage?.removeItem(THROTTLE_STORAGE_KEY);
    else storage?.setItem(THROTTLE_STORAGE_KEY, JSON.stringify(state));
  } catch {
    // Storage that cannot be written keeps the counts in memory only.
  }
}

function localStorageOrNull(): Storage | null {
  try {
    return typeof window !== 'undefined' ? window.localStorage : null;
  } catch {
    return null;
  }
}
