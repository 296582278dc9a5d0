import { afterEach, describe, expect, it, vi } from 'vitest';
import { onceAFrame } from './onceAFrame';

afterEach(() => vi.useRealTimers());

describe('a call made once a frame', () => {
  it('makes the latest of the calls of one frame, once, and a cancelled one not at all', () => {
    vi.useFakeTimers();
    const made: number[][] = [];
    const later = onceAFrame((page: number, total: number) => made.push([page, total]));
    for (let page = 1; page <= 5; page += 1) later(page, 9);
    expect(made).toEqual([]);
    vi.advanceTimersByTime(20);
    expect(made).toEqual([[5, 9]]);
    later(6, 9);
    later.cancel();
    vi.advanceTimersByTime(20);
    expect(made).toEqual([[5, 9]]);
  });
});
