import { describe, expect, it } from 'vitest';
import { liftLongTexts, putLongTexts } from './longTexts';

class Kept {
  constructor(readonly text: string) {}
}

describe('long strings of a message for a worker', () => {
  const long = 'abcdefghij'.repeat(3) + 'x'; // 31 characters: 3 slices of 12
  it.each([
    ['a string alone', long, 1, 3],
    ['in rows of a change', { rows: [{ id: 'j1', fields: [{ field: 'record_json', old: long, new: long + 'y' }] }, { id: 'j2', fields: [] }] }, 2, 6],
    ['in a row put whole', { rows: [{ put: { id: 'j', record_json: long, note: 'short' } }] }, 1, 3],
    ['only short ones', { rows: [{ id: 'short', n: 3 }] }, 0, 0],
    ['exactly at the limit', { text: 'abcdefghijkl' }, 0, 0],
  ])('%s: go in slices and come back as they were', (_, message, strings, slices) => {
    const before = structuredClone(message);
    const lifted = liftLongTexts(message, 12);
    expect(lifted.texts.length).toBe(strings);
    expect(lifted.slices.length).toBe(slices);
    expect(lifted.slices.every((s) => s.length <= 12)).toBe(true);
    // The page's own message is left as it was.
    expect(message).toEqual(before);
    if (strings === 0) expect(lifted.message).toBe(message);
    const received = structuredClone(lifted.message);
    const queue = [...lifted.slices];
    expect(putLongTexts(received, lifted.texts, () => queue.shift())).toEqual(before);
    expect(queue).toEqual([]);
  });

  it('leave what is not a plain object or list as it is, and say so when a slice is missing', () => {
    const kept = new Kept(long);
    const lifted = liftLongTexts({ kept, bytes: new Uint8Array(40) }, 12);
    expect(lifted.texts).toEqual([]);
    expect(lifted.message.kept).toBe(kept);

    const cut = liftLongTexts({ text: long }, 12);
    const queue = cut.slices.slice(0, 2);
    expect(() => putLongTexts(structuredClone(cut.message), cut.texts, () => queue.shift())).toThrow('did not come whole');
  });
});
