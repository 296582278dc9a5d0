import { describe, expect, it } from 'vitest';
import { dropReorder, scrollButtons, wheelScrollDelta } from './moduleTabBarLogic';

describe('scroll buttons', () => {
  it.each([
    [0, 500, 500, false, false],
    [0, 502, 500, false, false],
    [0, 503, 500, false, true],
    [3, 800, 500, true, true],
    [297, 800, 500, true, true],
    [298, 800, 500, true, false],
    [2, 800, 500, false, true],
  ])('offset %d of %d in %d', (offset, content, visible, start, end) => {
    expect(scrollButtons(offset, content, visible)).toEqual({ start, end });
  });
});

describe('wheel', () => {
  it.each([
    [0, 40, 900, 500, 40],
    [-60, 40, 900, 500, -60],
    [30, -30, 900, 500, -30],
    [0, 0, 900, 500, null],
    [0, 40, 501, 500, null],
    [0, 40, 502, 500, 40],
  ])('dx %d dy %d over %d in %d', (dx, dy, content, visible, delta) => {
    expect(wheelScrollDelta(dx, dy, content, visible)).toBe(delta);
  });
});

describe('reordering', () => {
  it.each([
    ['a remembered drag', 'a', '', { id: 'c' }, true, ['a', 'c']],
    ['drag data only', null, 'b', { id: 'c' }, true, ['b', 'c']],
    ['onto itself', 'c', '', { id: 'c' }, true, null],
    ['onto a pinned tab', 'a', '', { id: 'home', pinned: true }, true, null],
    ['without reordering', 'a', '', { id: 'c' }, false, null],
    ['nothing dragged', null, '', { id: 'c' }, true, null],
  ])('drop: %s', (_, dragged, data, target, reorderable, expected) => {
    const pair = dropReorder(dragged, data, { label: '', ...target }, reorderable);
    expect(pair ? [...pair] : null).toEqual(expected);
  });
});
