import { describe, expect, it } from 'vitest';
import {
  FIRST_LOCK_MS,
  LONGEST_LOCK_MS,
  THROTTLE_STORAGE_KEY,
  countdownText,
  isLocked,
  loadThrottle,
  lockMsAfter,
  lockRemainingMs,
  mergeThrottle,
  readThrottle,
  recordRightPin,
  recordWrongPin,
  storeThrottle,
  type ThrottleState,
} from './pinThrottle.ts';

describe('lock-out timing', () => {
  it.each([
    [4, 0],
    [5, 30_000],
    [6, 60_000],
    [7, 120_000],
    [10, 900_000],
    [40, LONGEST_LOCK_MS],
    [1000, LONGEST_LOCK_MS],
  ])('after %i wrong PINs the lock is %i ms', (failures, ms) => {
    expect(lockMsAfter(failures)).toBe(ms);
  });

  it('locks the fifth wrong PIN for 30 s, that user only, and a right PIN clears it', () => {
    let state: ThrottleState = {};
    for (let i = 0; i < 4; i += 1) state = recordWrongPin(state, 'ayla', 1000);
    expect(isLocked(state, 'ayla', 1000)).toBe(false);
    state = recordWrongPin(state, 'ayla', 1000);
    expect(lockRemainingMs(state, 'ayla', 1000)).toBe(FIRST_LOCK_MS);
    expect(isLocked(state, 'bora', 1000)).toBe(false);
    expect(isLocked(state, 'ayla', 1000 + FIRST_LOCK_MS)).toBe(false);
    state = recordWrongPin(state, 'ayla', 40_000);
    expect(lockRemainingMs(state, 'ayla', 40_000)).toBe(2 * FIRST_LOCK_MS);
    state = recordRightPin(state, 'ayla');
    expect(state).toEqual({});
  });

  it.each([
    [30_000, '0:30'],
    [29_001, '0:30'],
    [1, '0:01'],
    [0, '0:00'],
    [900_000, '15:00'],
  ])('countdown of %i ms reads %s', (ms, text) => {
    expect(countdownText(ms)).toBe(text);
  });
});

describe('stored copy', () => {
  it.each([
    ['nothing', null, {}],
    ['not JSON', '{', {}],
    ['an array', '[1]', {}],
    ['damaged fields', '{"a":{"failures":"x","lockedUntilMs":5},"b":7,"":{"failures":3}}', { a: { failures: 0, lockedUntilMs: 5 } }],
    ['fractions', '{"a":{"failures":5.7,"lockedUntilMs":-3}}', { a: { failures: 5, lockedUntilMs: 0 } }],
  ])('reads %s field by field', (_, text, expected) => {
    expect(readThrottle(text)).toEqual(expected);
  });

  it('round-trips through storage and removes the key when nothing is left', () => {
    const store = new Map<string, string>();
    const storage = {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
      removeItem: (k: string) => void store.delete(k),
    };
    const state = recordWrongPin({}, 'ayla', 5);
    storeThrottle(state, storage);
    expect(loadThrottle(storage)).toEqual(state);
    storeThrottle({}, storage);
    expect(store.has(THROTTLE_STORAGE_KEY)).toBe(false);
  });
});

describe('counts of two windows', () => {
  const locked = { failures: 5, lockedUntilMs: 40_000 };
  const two = { failures: 2, lockedUntilMs: 0 };
  it.each<[string, ThrottleState, ThrottleState, ThrottleState]>([
    ['a lock-out counted in the other window holds here', { ayla: two }, { ayla: locked }, { ayla: locked }],
    ['this window\'s lock-out is not lost to an older stored copy', { ayla: locked }, { ayla: two }, { ayla: locked }],
    ['users counted in either window are both kept', { ayla: two }, { bora: locked }, { ayla: two, bora: locked }],
    ['the same count keeps the later lock', { ayla: { failures: 6, lockedUntilMs: 1 } }, { ayla: { failures: 6, lockedUntilMs: 9 } }, { ayla: { failures: 6, lockedUntilMs: 9 } }],
  ])('%s', (_name, ours, stored, merged) => {
    expect(mergeThrottle(ours, stored)).toEqual(merged);
  });

  it('is kept in local storage, where every window of the station reads it', () => {
    storeThrottle(recordWrongPin({}, 'ayla', 5));
    expect(window.localStorage.getItem(THROTTLE_STORAGE_KEY)).not.toBeNull();
    expect(window.sessionStorage.getItem(THROTTLE_STORAGE_KEY)).toBeNull();
    expect(loadThrottle()).toEqual(recordWrongPin({}, 'ayla', 5));
    storeThrottle({});
  });
});
