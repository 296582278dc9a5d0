import { describe, expect, it } from 'vitest';
import { countdownText, entryLock, lockRemainingMs } from './pinThrottle.ts';

describe('lock-out countdown', () => {
  it.each([
    [30_000, '0:30'],
    [29_001, '0:30'],
    [1, '0:01'],
    [0, '0:00'],
    [900_000, '15:00'],
  ])('countdown of %i ms reads %s', (ms, text) => {
    expect(countdownText(ms)).toBe(text);
  });

  it.each([
    ['the selected user, 10 s on', entryLock('ayla', 30_000, 1000), 'ayla', 11_000, 20_000],
    ['past its end', entryLock('ayla', 30_000, 1000), 'ayla', 40_000, 0],
    ['another user\'s lock', entryLock('ayla', 30_000, 1000), 'bora', 2000, 0],
    ['an open entry', entryLock('ayla', 0, 1000), 'ayla', 1000, 0],
    ['nothing asked yet', null, 'ayla', 1000, 0],
  ])('time left of %s', (_name, lock, userId, nowMs, left) => {
    expect(lockRemainingMs(lock, userId, nowMs)).toBe(left);
  });
});
