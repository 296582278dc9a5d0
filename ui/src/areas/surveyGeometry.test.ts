import { describe, expect, it } from 'vitest';
import {
  alignSurveyOutline,
  checkLevel,
  intersectCircles,
  parseLength,
  segmentCrossesRect,
  solveLRoom,
  solveQuadRoom,
  type SolvedRoom,
} from './surveyGeometry.ts';

const square = { AB: 4000, BC: 3000, CD: 4000, DA: 3000, AC: 5000 };
const solved = (r: ReturnType<typeof solveQuadRoom>): SolvedRoom => {
  if (!r.ok) throw new Error(`not solved: ${r.errorCode}`);
  return r;
};

describe('four-wall room', () => {
  it('rebuilds a square room with right angles and its area', () => {
    const room = solved(solveQuadRoom(square));
    const corners = room.vertices.map((p) => [Math.round(p.x) + 0, Math.round(p.y) + 0]);
    expect(corners).toEqual([
      [0, 0],
      [4000, 0],
      [4000, 3000],
      [0, 3000],
    ]);
    expect(room.anglesDeg.map((a) => a.toFixed(1))).toEqual(['90.0', '90.0', '90.0', '90.0']);
    expect(room.areaMm2 / 1e6).toBeCloseTo(12, 6);
    expect(room.measuredCheckDiagMm).toBeNull();
    expect(room.theoreticalCheckDiagMm).toBe(5000);
  });

  it('encloses it with the allowance on every side', () => {
    const env = alignSurveyOutline(solved(solveQuadRoom(square)), 0, 10, 'RECT');
    expect([env.boundingWidth, env.boundingHeight]).toEqual([4020, 3020]);
    expect(env.alignedOutline[0]).toEqual({ x: 10, y: 10 });
    expect(env.voids).toEqual([]);
    expect(env.referenceWallName).toBe('AB');
  });

  it('reports the check diagonal and balances both diagonals', () => {
    const room = solved(solveQuadRoom({ ...square, BD: 5010 }));
    expect(room.discrepancyMm).toBe(10);
    expect(room.measuredCheckDiagMm).toBe(5010);
    expect(checkLevel(room.discrepancyMm)).toBe('minor');
    // The refined AC sits between both readings: the solved BD moves towards 5010.
    expect(room.theoreticalCheckDiagMm).toBeGreaterThan(5000);
    expect(room.theoreticalCheckDiagMm).toBeLessThan(5010);
  });

  it.each([
    ['a diagonal longer than two walls', { ...square, AC: 8000 }, { step: 'ABC', r1: 8000, r2: 3000, dist: 4000 }],
  ])('fails at its triangle for %s', (_name, input, details) => {
    const r = solveQuadRoom(input);
    expect(r.ok).toBe(false);
    if (r.ok) return;
    expect(r.errorCode).toBe('TRIANGLE_FAILED');
    expect(r.step).toBe('ABC');
    expect(r.details).toEqual(details);
  });

  it.each([0, Number.NaN, -5])('refuses a wall of %s', (bad) => {
    expect(solveQuadRoom({ ...square, CD: bad })).toEqual({ ok: false, errorCode: 'INVALID_DIMENSIONS' });
  });

  it('turns a skewed room so the reference wall stands straight', () => {
    const room = solved(solveQuadRoom({ AB: 4000, BC: 3000, CD: 4050, DA: 3020, AC: 5030 }));
    const env = alignSurveyOutline(room, 1, 0, 'RECT');
    const [b, c] = [env.alignedOutline[1], env.alignedOutline[2]];
    expect(Math.abs(b.x - c.x)).toBeLessThan(0.11);
    expect(env.referenceWallName).toBe('BC');
  });
});

describe('six-wall room', () => {
  // An L of 5000 × 4000 with a 2000 × 1500 recess at the bottom right.
  const L = { AB: 5000, BC: 2500, CD: 2000, DE: 1500, EF: 3000, FA: 4000 };
  const diag = { AC: Math.hypot(5000, 2500), AD: Math.hypot(3000, 2500), AE: Math.hypot(3000, 4000) };

  it('keeps the missing corner as a void', () => {
    const room = solved(solveLRoom({ ...L, ...diag }, 'BR'));
    expect(room.vertices.map((p) => [Math.round(p.x) + 0, Math.round(p.y) + 0])).toEqual([
      [0, 0], [5000, 0], [5000, 2500], [3000, 2500], [3000, 4000], [0, 4000],
    ]);
    expect(room.anglesDeg[3]).toBeCloseTo(270, 6);
    const env = alignSurveyOutline(room, 0, 10, 'L_AUTO', 1000);
    expect(env.voids).toEqual([{ id: 'void-l-survey-rs', x: 3020, y: 2520, width: 2000, height: 1500 }]);
    expect(env.voidSkippedDueToSkew).toBe(false);
  });

  it('drops a void narrower than 80 mm and says so', () => {
    const narrow = { ...L, CD: 70, EF: 4930, DE: 1500 };
    const d = { AC: diag.AC, AD: Math.hypot(4930, 2500), AE: Math.hypot(4930, 4000) };
    const env = alignSurveyOutline(solved(solveLRoom({ ...narrow, ...d }, 'BR')), 0, 10, 'L_AUTO');
    expect(env.voids).toEqual([]);
    expect(env.voidSkippedDueToSkew).toBe(true);
  });
});

describe('helpers', () => {
  it('intersects circles on the clockwise side', () => {
    const hit = intersectCircles({ x: 0, y: 0 }, 5000, { x: 4000, y: 0 }, 3000, 1, 'ABC');
    expect(hit.ok && [Math.round(hit.point.x), Math.round(hit.point.y)]).toEqual([4000, 3000]);
  });

  it.each([
    [{ x: -10, y: 50 }, { x: 110, y: 50 }, true],
    [{ x: -10, y: 0 }, { x: 110, y: 0 }, false],
    [{ x: 50, y: 50 }, { x: 60, y: 60 }, true],
    [{ x: 200, y: 0 }, { x: 300, y: 100 }, false],
  ])('segment %o–%o crosses the open square: %s', (p, q, want) => {
    expect(segmentCrossesRect(p, q, 0, 0, 100, 100)).toBe(want);
  });

  it.each([
    ['2500,5', 2500.5],
    [' 3000 ', 3000],
    ['0', null],
    ['', null],
    ['abc', null],
  ])('reads the tape value %s', (text, want) => {
    expect(parseLength(text)).toBe(want);
  });

  it.each([
    [null, 'none'],
    [5, 'ok'],
    [15, 'minor'],
    [16, 'high'],
  ] as const)('grades a discrepancy of %s as %s', (d, want) => {
    expect(checkLevel(d)).toBe(want);
  });
});
