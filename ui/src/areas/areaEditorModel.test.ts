import { describe, expect, it } from 'vitest';
import {
  clampAllVoids,
  clampVoid,
  dragVoidTo,
  duplicateVoidIn,
  findDuplicatePosition,
  fittedVoids,
  joistPositions,
  newVoid,
  nextLayDirection,
  positiveInt,
  quickAddArea,
  resolveLayDirection,
  setVoidWidth,
  setWallGap,
  totalNetAreaM2,
  voidFitText,
  type EditorArea,
  type QuickAddFields,
} from './areaEditorModel.ts';

const v = (x: number, y: number, width: number, height: number, id = 'v') => ({ id, x, y, width, height });
const area = (width: number, height: number, voids = [] as ReturnType<typeof v>[]): EditorArea => ({
  id: 'a',
  name: 'Wall',
  quantity: 1,
  width,
  height,
  min_piece_width: 200,
  allow_l_shapes: false,
  joist_spacing: null,
  joist_axis: 'VERTICAL',
  lay_direction: 'AUTO',
  voids,
});

describe('resolveLayDirection', () => {
  it.each([
    ['HORIZONTAL', 600, 'HORIZONTAL', 'VERTICAL'],
    ['VERTICAL', 600, 'VERTICAL', 'HORIZONTAL'],
    ['VERTICAL', 600, 'HORIZONTAL', 'VERTICAL'],
    ['HORIZONTAL', null, 'HORIZONTAL', 'HORIZONTAL'],
    [undefined, 600, 'VERTICAL', 'AUTO'],
    ['AUTO', 600, 'HORIZONTAL', 'AUTO'],
  ] as const)('lay %s with joists %s %s → %s', (lay, spacing, axis, want) => {
    expect(resolveLayDirection(lay, spacing, axis)).toBe(want);
  });
});

describe('clampVoid', () => {
  it.each([
    ['inside stays the same object', v(100, 100, 400, 400), 3000, 2500, null],
    ['past the right wall moves in', v(2800, 0, 400, 400), 3000, 2500, v(2600, 0, 400, 400)],
    ['wider than the area shrinks', v(-50, 10, 5000, 300.4), 3000, 2500, v(0, 10, 3000, 300)],
    ['zero size grows to 1 mm', v(10, 10, 0, 0), 3000, 2500, v(10, 10, 1, 1)],
    ['area shrunk from 3000 to 2000', v(2500, 0, 400, 400), 2000, 2500, v(1600, 0, 400, 400)],
  ])('%s', (_name, input, W, H, want) => {
    const out = clampVoid(input, W, H);
    if (want === null) expect(out).toBe(input);
    else expect(out).toEqual(want);
  });

  it('reports whether any area changed', () => {
    const ok = area(3000, 2500, [v(0, 0, 100, 100)]);
    expect(clampAllVoids([ok]).changed).toBe(false);
    expect(clampAllVoids([ok, area(1000, 1000, [v(900, 0, 400, 100)])]).changed).toBe(true);
  });
});

describe('voids made to fit', () => {
  it('names the area and the void, and says what it was and is now; voids that fit are not mentioned', () => {
    const hall = { ...area(1000, 1000, [v(0, 0, 100, 100), v(900, 0, 400, 1200)]), name: 'Hall' };
    const fine = { ...area(3000, 2500, [v(0, 0, 100, 100)]), name: 'Kitchen' };
    const before = [fine, hall];
    const fits = fittedVoids(before, clampAllVoids(before).areas);
    expect(fits.map((f) => [f.areaName, f.index])).toEqual([['Hall', 2]]);
    const echo = (key: string, p?: Record<string, unknown>) => `${key} ${JSON.stringify(p)}`;
    expect(voidFitText(fits, echo)).toBe(
      'areas.voidFitted {"name":"Hall","index":2,"w":1000,"h":1000,"from":"400×1200 mm @ 900,0","to":"400×1000 mm @ 600,0"}',
    );
    expect(voidFitText(fittedVoids([fine], clampAllVoids([fine]).areas), echo)).toBeNull();
  });
});

describe('voids', () => {
  it.each([
    ['centre shaft of 3000 × 2500', 3000, 2500, 'center', v(1100, 850, 800, 800)],
    ['top right of 600 × 500', 600, 500, 'TR', v(400, 0, 200, 166)],
  ] as const)('adds a %s', (_name, W, H, where, want) => {
    const { id, ...rest } = newVoid(area(W, H), where);
    expect(id).toMatch(/^void-\d+-[0-9a-z]{4}$/);
    expect(rest).toEqual({ x: want.x, y: want.y, width: want.width, height: want.height });
  });

  it('keeps a void flush with the right wall when it widens', () => {
    expect(setVoidWidth(v(2600, 0, 400, 400), 600, 3000)).toMatchObject({ x: 2400, width: 600 });
  });

  it.each([
    ['left', '250', { x: 250 }],
    ['right', '100', { x: 2500 }],
    ['bottom', '', { y: 2100 }],
    ['top', 'x', { y: 300 }],
  ] as const)('sets the %s distance from "%s"', (side, text, want) => {
    expect(setWallGap(v(1000, 300, 400, 400), side, text, 3000, 2500)).toMatchObject(want);
  });

  it.each([
    [false, 0],
    [true, 12],
  ])('a drag to 12 mm from the wall with Alt=%s lands at x %s', (alt, x) => {
    expect(dragVoidTo(v(500, 500, 400, 400), 12, 500, 3000, 2500, alt).x).toBe(x);
  });

  it.each([
    ['corner void → mirrored corner', v(0, 0, 400, 400), [], 3000, 2500, { x: 2600, y: 0 }],
    ['void filling the area → origin', v(0, 0, 3000, 2500), [], 3000, 2500, { x: 0, y: 0 }],
    ['top wall void → next along the wall', v(1000, 0, 400, 400), [], 3000, 2500, { x: 1525, y: 0 }],
    ['free void → to its right', v(1000, 1000, 300, 300), [], 3000, 2500, { x: 1425, y: 1000 }],
  ])('places the copy of a %s', (_name, source, others, W, H, want) => {
    expect(findDuplicatePosition(source, [source, ...others], W, H)).toEqual(want);
  });

  it('inserts the copy right after its source', () => {
    const a = area(3000, 2500, [v(0, 0, 400, 400, 'one'), v(1000, 1000, 200, 200, 'two')]);
    const next = duplicateVoidIn(a, 0);
    expect(next.voids.map((x) => x.id.startsWith('void-') ? 'copy' : x.id)).toEqual(['one', 'copy', 'two']);
    expect(next.voids[1]).toMatchObject({ x: 2600, y: 0, width: 400, height: 400 });
  });
});

describe('quick add', () => {
  const fields: QuickAddFields = {
    name: '',
    quantity: '1',
    width: '3600',
    height: '2500',
    minPiece: '200',
    joistSpacing: '',
    joistAxis: 'VERTICAL',
    layDirection: 'AUTO',
    allowL: false,
  };
  const name = (i: number) => `Area ${i}`;

  it.each([
    ['width abc', { width: 'abc' }, 'areas.errInvalidSize'],
    ['height 0', { height: '0' }, 'areas.errInvalidSize'],
    ['quantity 0', { quantity: '0' }, 'stock.errInvalidQty'],
  ])('refuses %s', (_n, change, key) => {
    expect(quickAddArea({ ...fields, ...change }, 0, name)).toEqual({ ok: false, errorKey: key });
  });

  it.each([
    ['joist 0 falls back to 500', { joistSpacing: '0' }, { joist_spacing: 500 }],
    ['joist 600 turns a vertical lay', { joistSpacing: '600', layDirection: 'VERTICAL' as const }, { joist_spacing: 600, lay_direction: 'HORIZONTAL' }],
    ['no name gets the default', {}, { name: 'Area 3', joist_spacing: null, voids: [] }],
    ['min piece text falls back to 200', { minPiece: 'x' }, { min_piece_width: 200 }],
  ])('%s', (_n, change, want) => {
    const out = quickAddArea({ ...fields, ...change }, 2, name);
    expect(out.ok && out.area).toMatchObject(want);
  });
});

describe('figures', () => {
  it('counts the net area with overlapping voids once', () => {
    const a = { ...area(3000, 2000, [v(0, 0, 1000, 1000), v(500, 0, 1000, 1000)]), quantity: 2 };
    expect(totalNetAreaM2([a])).toBeCloseTo(((6_000_000 - 1_500_000) * 2) / 1e6, 9);
  });

  it.each([
    [3000, 600, [600, 1200, 1800, 2400]],
    [2500, 600, [600, 1200, 1800, 2400]],
    [600, 600, []],
  ])('joists in %s mm at %s', (side, spacing, want) => {
    expect(joistPositions(side, spacing)).toEqual(want);
  });

  it.each([
    [{ joist_spacing: 600, joist_axis: 'HORIZONTAL' as const, lay_direction: 'HORIZONTAL' as const }, 'AUTO'],
    [{ joist_spacing: null, lay_direction: 'HORIZONTAL' as const }, 'VERTICAL'],
    [{ joist_spacing: 600, joist_axis: 'VERTICAL' as const, lay_direction: 'AUTO' as const }, 'HORIZONTAL'],
  ])('cycles the lay direction of %o to %s', (change, want) => {
    expect(nextLayDirection({ ...area(1000, 1000), ...change })).toBe(want);
  });

  it.each([
    ['12', 5, 12],
    ['0', 5, 5],
    ['1.5', 5, 5],
    ['', 7, 7],
  ])('positiveInt(%s, %s) = %s', (text, fb, want) => {
    expect(positiveInt(text, fb)).toBe(want);
  });
});
