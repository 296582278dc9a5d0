// The wrong-PIN lock-out is the station's: the back end counts each user's wrong PINs and keeps
// the end of a lock in its data folder, so every window of the station, whatever its storage,
// counts down to one end time. A window asks for the selected user's entry as it opens it and
// then every second, and holds the end by its own clock from the time left it was told.

export const LOCKOUT_POLL_MS = 1000;

// The end of the selected user's lock by this window's clock; 0 when the entry is open.
export interface EntryLock {
  userId: string;
  endMs: number;
}

export const entryLock = (userId: string, lockedMs: number, nowMs: number): EntryLock => ({
  userId,
  endMs: lockedMs > 0 ? nowMs + lockedMs : 0,
});

export const lockRemainingMs = (lock: EntryLock | null, userId: string | undefined, nowMs: number) =>
  lock && userId !== undefined && lock.userId === userId ? Math.max(0, lock.endMs - nowMs) : 0;

// "m:ss" of the time left, rounded up so the last second still shows 0:01.
export function countdownText(remainingMs: number): string {
  const total = Math.ceil(Math.max(0, remainingMs) / 1000);
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`;
}
