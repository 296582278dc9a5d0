// Survey geometry: rebuilds a measured room from its walls and diagonals by trilateration, checks
// it against an extra diagonal and encloses it in a straight cutting envelope. Pure; failures are
// values, never exceptions. Millimetres, y grows downwards, walls listed clockwise on screen.

import type { VoidRect } from '../ipc/engineRecords.ts';

export interface Point {
  x: number;
  y: number;
}

export type RecessCorner = 'BR' | 'BL' | 'TR' | 'TL';
export type EnvelopeMode = 'RECT' | 'L_AUTO';

interface QuadInput {
  AB: number;
  BC: number;
  CD: number;
  DA: number;
  AC: number;
  BD?: number | null;
}

interface LInput {
  AB: number;
  BC: number;
  CD: number;
  DE: number;
  EF: number;
  FA: number;
  AC: number;
  AD: number;
  AE: number;
  DF?: number | null;
}

export interface SolvedRoom {
  ok: true;
  vertices: Point[];
  vertexLabels: string[];
  wallNames: string[];
  anglesDeg: number[];
  theoreticalCheckDiagMm: number;
  measuredCheckDiagMm: number | null;
  discrepancyMm: number | null;
  areaMm2: number;
  recessCorner?: RecessCorner;
  reflexVertexIdx?: number;
}

interface SurveyFailure {
  ok: false;
  errorCode: 'INVALID_DIMENSIONS' | 'TRIANGLE_FAILED';
  step?: string;
  details?: { step: string; r1: number; r2: number; dist: number };
}

export type SurveyResult = SolvedRoom | SurveyFailure;

type CircleHit =
  | { ok: true; point: Point }
  | { ok: false; step: string; r1: number; r2: number; dist: number };

interface AlignedEnvelope {
  alignedOutline: Point[];
  boundingWidth: number;
  boundingHeight: number;
  voids: VoidRect[];
  referenceWallName: string;
  allowanceMm: number;
  voidSkippedDueToSkew: boolean;
}

const QUAD_LABELS = ['A', 'B', 'C', 'D'];
const QUAD_WALLS = ['AB', 'BC', 'CD', 'DA'];
const L_LABELS = ['A', 'B', 'C', 'D', 'E', 'F'];
const L_WALLS = ['AB', 'BC', 'CD', 'DE', 'EF', 'FA'];
const MIN_L_VOID_MM = 80;
const GOLDEN = (Math.sqrt(5) - 1) / 2;
const GOLDEN_STEPS = 32;

const positive = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

function distance(p: Point, q: Point): number {
  return Math.hypot(q.x - p.x, q.y - p.y);
}

export function intersectCircles(p1: Point, r1: number, p2: Point, r2: number, side: number, step: string): CircleHit {
  const c = distance(p1, p2);
  const fail = (): CircleHit => ({ ok: false, step, r1, r2, dist: Number.isFinite(c) ? Math.round(c) : 0 });
  if (!Number.isFinite(c) || !Number.isFinite(r1) || !Number.isFinite(r2) || c < 1 || r1 <= 0 || r2 <= 0) return fail();
  // Half a millimetre of tolerance for tape readings that just close.
  if (r1 + r2 < c - 0.5 || Math.abs(r1 - r2) > c + 0.5) return fail();
  const h = (r1 * r1 - r2 * r2 + c * c) / (2 * c);
  const y = Math.sqrt(Math.max(0, r1 * r1 - h * h));
  const ux = (p2.x - p1.x) / c;
  const uy = (p2.y - p1.y) / c;
  const nx = -(p2.y - p1.y) / c;
  const ny = (p2.x - p1.x) / c;
  return { ok: true, point: { x: p1.x + h * ux + side * y * nx, y: p1.y + h * uy + side * y * ny } };
}

function signedShoelace(points: Point[]): number {
  let s = 0;
  for (let i = 0; i < points.length; i += 1) {
    const p = points[i];
    const q = points[(i + 1) % points.length];
    s += p.x * q.y - q.x * p.y;
  }
  return s;
}

function polygonArea(points: Point[]): number {
  if (points.length < 3) return 0;
  return Math.abs(signedShoelace(points)) / 2;
}

function interiorAngles(points: Point[]): number[] {
  const n = points.length;
  const s = signedShoelace(points) >= 0 ? 1 : -1;
  return points.map((r, i) => {
    const p = points[(i - 1 + n) % n];
    const q = points[(i + 1) % n];
    const ax = p.x - r.x;
    const ay = p.y - r.y;
    const bx = q.x - r.x;
    const by = q.y - r.y;
    const la = Math.hypot(ax, ay);
    const lb = Math.hypot(bx, by);
    if (la < 1e-6 || lb < 1e-6) return 0;
    const cos = Math.min(1, Math.max(-1, (ax * bx + ay * by) / (la * lb)));
    const angle = (Math.acos(cos) * 180) / Math.PI;
    const cross = (r.x - p.x) * (q.y - r.y) - (r.y - p.y) * (q.x - r.x);
    return cross * s < 0 ? 360 - angle : angle;
  });
}

interface QuadBuild {
  corners: Point[];
  bd: number;
}

function buildQuad(input: QuadInput, ac: number): QuadBuild | CircleHit {
  const A = { x: 0, y: 0 };
  const B = { x: input.AB, y: 0 };
  const c = intersectCircles(A, ac, B, input.BC, 1, 'ABC');
  if (!c.ok) return c;
  const d = intersectCircles(A, input.DA, c.point, input.CD, 1, 'ACD');
  if (!d.ok) return d;
  return { corners: [A, B, c.point, d.point], bd: distance(B, d.point) };
}

const isBuild = (v: QuadBuild | CircleHit): v is QuadBuild => 'corners' in v;

function triangleFailure(hit: CircleHit): SurveyFailure {
  if (hit.ok) return { ok: false, errorCode: 'TRIANGLE_FAILED' };
  return {
    ok: false,
    errorCode: 'TRIANGLE_FAILED',
    step: hit.step,
    details: { step: hit.step, r1: hit.r1, r2: hit.r2, dist: hit.dist },
  };
}

export function solveQuadRoom(input: QuadInput): SurveyResult {
  const { AB, BC, CD, DA, AC } = input;
  if (![AB, BC, CD, DA, AC].every(positive)) return { ok: false, errorCode: 'INVALID_DIMENSIONS' };
  const first = buildQuad(input, AC);
  if (!isBuild(first)) return triangleFailure(first);
  let final = first;
  let measured: number | null = null;
  let discrepancy: number | null = null;
  const BD = input.BD;
  if (positive(BD)) {
    measured = Math.round(BD);
    discrepancy = Math.round(Math.abs(BD - first.bd));
    const lo = Math.max(Math.abs(AB - BC) + 1, Math.abs(DA - CD) + 1);
    const hi = Math.min(AB + BC - 1, DA + CD - 1);
    if (hi > lo) {
      // Spread the disagreement over both diagonals: the AC closest to its reading that also
      // makes BD close to its own.
      const window = Math.max(20, discrepancy + 15);
      const cost = (ac: number) => {
        const b = buildQuad(input, ac);
        return isBuild(b) ? (ac - AC) ** 2 + (b.bd - BD) ** 2 : Infinity;
      };
      let a = Math.max(lo, AC - window);
      let b = Math.min(hi, AC + window);
      for (let i = 0; i < GOLDEN_STEPS; i += 1) {
        const x1 = b - GOLDEN * (b - a);
        const x2 = a + GOLDEN * (b - a);
        if (cost(x1) < cost(x2)) b = x2;
        else a = x1;
      }
      const refined = buildQuad(input, (a + b) / 2);
      if (isBuild(refined)) final = refined;
    }
  }
  return {
    ok: true,
    vertices: final.corners,
    vertexLabels: QUAD_LABELS,
    wallNames: QUAD_WALLS,
    anglesDeg: interiorAngles(final.corners),
    theoreticalCheckDiagMm: Math.round(final.bd),
    measuredCheckDiagMm: measured,
    discrepancyMm: discrepancy,
    areaMm2: polygonArea(final.corners),
  };
}

const TURNS: Record<RecessCorner, (p: Point) => Point> = {
  BR: (p) => p,
  BL: (p) => ({ x: -p.y, y: p.x }),
  TL: (p) => ({ x: -p.x, y: -p.y }),
  TR: (p) => ({ x: p.y, y: -p.x }),
};

export function solveLRoom(input: LInput, recess: RecessCorner = 'BR'): SurveyResult {
  const { AB, BC, CD, DE, EF, FA, AC, AD, AE } = input;
  if (![AB, BC, CD, DE, EF, FA, AC, AD, AE].every(positive)) return { ok: false, errorCode: 'INVALID_DIMENSIONS' };
  const A = { x: 0, y: 0 };
  const B = { x: AB, y: 0 };
  const C = intersectCircles(A, AC, B, BC, 1, 'ABC');
  if (!C.ok) return triangleFailure(C);
  const D = intersectCircles(A, AD, C.point, CD, 1, 'ACD');
  if (!D.ok) return triangleFailure(D);
  const E = intersectCircles(A, AE, D.point, DE, 1, 'ADE');
  if (!E.ok) return triangleFailure(E);
  const F = intersectCircles(A, FA, E.point, EF, 1, 'AEF');
  if (!F.ok) return triangleFailure(F);
  const turn = TURNS[recess] ?? TURNS.BR;
  const turned = [A, B, C.point, D.point, E.point, F.point].map(turn);
  const origin = turned[0];
  const vertices = turned.map((p) => ({ x: p.x - origin.x + 0, y: p.y - origin.y + 0 }));
  const theoretical = Math.round(distance(vertices[3], vertices[5]));
  const DF = input.DF;
  const measured = positive(DF) ? Math.round(DF) : null;
  return {
    ok: true,
    vertices,
    vertexLabels: L_LABELS,
    wallNames: L_WALLS,
    anglesDeg: interiorAngles(vertices),
    theoreticalCheckDiagMm: theoretical,
    measuredCheckDiagMm: measured,
    discrepancyMm: measured === null ? null : Math.abs(measured - theoretical),
    areaMm2: polygonArea(vertices),
    recessCorner: recess,
    reflexVertexIdx: 3,
  };
}

export function segmentCrossesRect(p: Point, q: Point, x: number, y: number, w: number, h: number): boolean {
  const minX = Math.min(p.x, q.x);
  const maxX = Math.max(p.x, q.x);
  const minY = Math.min(p.y, q.y);
  const maxY = Math.max(p.y, q.y);
  if (maxX <= x || minX >= x + w || maxY <= y || minY >= y + h) return false;
  const inside = (r: Point) => r.x > x && r.x < x + w && r.y > y && r.y < y + h;
  if (inside(p) || inside(q)) return true;
  const dx = q.x - p.x;
  const dy = q.y - p.y;
  let t0 = 0;
  let t1 = 1;
  const sides: [number, number][] = [
    [-dx, p.x - x],
    [dx, x + w - p.x],
    [-dy, p.y - y],
    [dy, y + h - p.y],
  ];
  for (const [pp, qq] of sides) {
    if (pp === 0) {
      if (qq <= 0) return false;
      continue;
    }
    const t = qq / pp;
    if (pp < 0) t0 = Math.max(t0, t);
    else t1 = Math.min(t1, t);
  }
  return t0 < t1;
}

const tenth = (v: number) => Math.round(v * 10) / 10 + 0;
// Trilateration leaves float noise (5000.000000001): it must not add a whole millimetre.
const NOISE = 1e-6;
const ceilMm = (v: number) => Math.ceil(v - NOISE);
const floorMm = (v: number) => Math.floor(v + NOISE);

export function alignSurveyOutline(
  room: SolvedRoom,
  wallIndex: number,
  allowance: number,
  mode: EnvelopeMode,
  nowMs: number = Date.now(),
): AlignedEnvelope {
  const r = Math.max(0, Math.round(Number.isFinite(allowance) ? allowance : 0));
  const n = room.vertices.length;
  const d = ((Math.trunc(wallIndex) % n) + n) % n;
  const from = room.vertices[d];
  const to = room.vertices[(d + 1) % n];
  const heading = Math.atan2(to.y - from.y, to.x - from.x);
  const quarter = Math.PI / 2;
  const angle = Math.round(heading / quarter) * quarter - heading;
  const cos = Math.cos(angle);
  const sin = Math.sin(angle);
  const turned = room.vertices.map((p) => ({ x: p.x * cos - p.y * sin, y: p.x * sin + p.y * cos }));
  const minX = Math.min(...turned.map((p) => p.x));
  const minY = Math.min(...turned.map((p) => p.y));
  const maxX = Math.max(...turned.map((p) => p.x));
  const maxY = Math.max(...turned.map((p) => p.y));
  const outline = turned.map((p) => ({ x: tenth(p.x - minX + r), y: tenth(p.y - minY + r) }));
  const boundingWidth = Math.max(100, ceilMm(maxX - minX + 2 * r));
  const boundingHeight = Math.max(100, ceilMm(maxY - minY + 2 * r));
  const voids: VoidRect[] = [];
  let voidSkippedDueToSkew = false;
  if (mode === 'L_AUTO' && n === 6) {
    const k = 3;
    const K = outline[k];
    const prev = outline[k - 1];
    const next = outline[k + 1];
    const re = Math.abs(next.x - K.x) > Math.abs(prev.x - K.x) ? next : prev;
    const Y = re === prev ? next : prev;
    const I = re.x > K.x;
    const G = Y.y > K.y;
    const vx = I ? ceilMm(Math.max(K.x, Y.x) + r) : 0;
    const vw = I ? boundingWidth - vx : floorMm(Math.min(K.x, Y.x) - r);
    const vy = G ? ceilMm(Math.max(K.y, re.y) + r) : 0;
    const vh = G ? boundingHeight - vy : floorMm(Math.min(K.y, re.y) - r);
    const crosses = outline.some((p, i) => segmentCrossesRect(p, outline[(i + 1) % n], vx, vy, vw, vh));
    if (vw >= MIN_L_VOID_MM && vh >= MIN_L_VOID_MM && vx >= 0 && vy >= 0 && !crosses) {
      voids.push({ id: `void-l-survey-${nowMs.toString(36)}`, x: vx, y: vy, width: vw, height: vh });
    } else {
      voidSkippedDueToSkew = true;
    }
  }
  return {
    alignedOutline: outline,
    boundingWidth,
    boundingHeight,
    voids,
    referenceWallName: room.wallNames[d] ?? 'AB',
    allowanceMm: r,
    voidSkippedDueToSkew,
  };
}

// The check card's verdict on the measured diagonal.
type CheckLevel = 'ok' | 'minor' | 'high' | 'none';

export function checkLevel(discrepancyMm: number | null): CheckLevel {
  if (discrepancyMm === null) return 'none';
  if (discrepancyMm <= 5) return 'ok';
  if (discrepancyMm <= 15) return 'minor';
  return 'high';
}

// A tape reading: a decimal comma is read as a point; what is not a finite positive number is missing.
export function parseLength(text: string): number | null {
  const v = Number(String(text).trim().replace(',', '.'));
  return String(text).trim() !== '' && Number.isFinite(v) && v > 0 ? v : null;
}
