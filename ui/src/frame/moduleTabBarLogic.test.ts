import { describe, expect, it } from 'vitest';
import { dropReorder, scrollButtons, wheelScrollDelta, wholeTabsWidth } from './moduleTabBarLogic';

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

describe('whole tabs', () => {
  // Tabs of 100, 120, 120, 120 px with 4 px between them: 100, 224, 348, 472 px end to end.
  const widths = [100, 120, 120, 120];
  it.each([
    ['all fit', 0, 480, null],
    ['all fit exactly', 0, 472, null],
    ['the fourth would be cut', 0, 400, 348],
    ['only the first fits', 0, 223, 100],
    ['scrolled past the first, the rest fit', 104, 368, 368],
    ['scrolled past the first, but every tab fits', 104, 480, null],
    ['scrolled past the first, the last would be cut', 104, 300, 244],
    ['a tab wider than the room keeps its own width', 0, 60, 100],
  ])('%s', (_, offset, room, width) => {
    expect(wholeTabsWidth(widths, 4, offset, room)).toBe(width);
  });
});
