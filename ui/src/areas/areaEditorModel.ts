// Rules of the target-area editor: parsing of typed sizes, lay direction against the joists,
// keeping voids inside their area, placing copies and the quick-add form. Pure.

import type { CutAxis, LayDirection, TargetArea, VoidRect } from '../ipc/engineRecords.ts';
import { voidCoverageArea } from '../result/resultModel.ts';
import { makeId } from '../ipc/ids.ts';
import type { Point } from './surveyGeometry.ts';

// What the editor edits: the engine's fields plus what the survey wizard carries along.
export interface EditorArea extends TargetArea {
  joist_spacing: number | null;
  joist_axis: CutAxis;
  lay_direction: LayDirection;
  voids: VoidRect[];
  survey_outline?: Point[];
  survey_reference_wall?: string;
  survey_allowance_mm?: number;
}

export const DEFAULT_JOIST_SPACING = 500;
const DEFAULT_MIN_PIECE = 200;

const INT = /^\s*[+-]?\d+\s*$/;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function positiveInt(text: unknown, fallback: number): number {
  const s = String(text ?? '');
  if (!INT.test(s)) return fallback;
  const n = Number.parseInt(s, 10);
  return n > 0 ? n : fallback;
}

// The strict form used where a bad entry must be refused rather than replaced.
function strictPositiveInt(text: unknown): number | null {
  const n = positiveInt(text, -1);
  return n > 0 ? n : null;
}

function areaId(nowMs: number = Date.now()): string {
  return makeId('area-', 4, nowMs);
}

function voidId(nowMs: number = Date.now()): string {
  return makeId('void-', 4, nowMs);
}

// Panels are laid across their supports: a lay running along the joists turns to the other one.
export function resolveLayDirection(
  lay: LayDirection | null | undefined,
  spacing: number | null | undefined,
  axis: CutAxis | null | undefined,
): LayDirection {
  const l = lay ?? 'AUTO';
  if (spacing === null || spacing === undefined) return l;
  const a = axis ?? 'VERTICAL';
  if (l === 'HORIZONTAL' && a === 'HORIZONTAL') return 'VERTICAL';
  if (l === 'VERTICAL' && a === 'VERTICAL') return 'HORIZONTAL';
  return l;
}

// The lay direction that runs along the joists, disabled in every list while a spacing is set.
export function lockedLayDirection(spacing: number | null | undefined, axis: CutAxis | null | undefined): LayDirection | null {
  if (spacing === null || spacing === undefined) return null;
  return (axis ?? 'VERTICAL') === 'HORIZONTAL' ? 'HORIZONTAL' : 'VERTICAL';
}

export function clampVoid(v: VoidRect, W: number, H: number): VoidRect {
  const fw = Math.max(1, Math.round(W));
  const fh = Math.max(1, Math.round(H));
  const width = clamp(Math.round(v.width), 1, fw);
  const height = clamp(Math.round(v.height), 1, fh);
  const x = clamp(Math.round(v.x), 0, fw - width);
  const y = clamp(Math.round(v.y), 0, fh - height);
  if (x === v.x && y === v.y && width === v.width && height === v.height) return v;
  return { ...v, x, y, width, height };
}

export function clampAreaVoids<A extends TargetArea>(area: A): A {
  const voids = area.voids ?? [];
  const next = voids.map((v) => clampVoid(v, area.width, area.height));
  return next.some((v, i) => v !== voids[i]) ? { ...area, voids: next } : area;
}

// Voids that had to be made to fit their area, for the person to be told what changed.
interface VoidFit {
  areaName: string;
  index: number;
  area: { width: number; height: number };
  before: VoidRect;
  after: VoidRect;
}

export function fittedVoids(before: readonly TargetArea[], after: readonly TargetArea[]): VoidFit[] {
  const out: VoidFit[] = [];
  before.forEach((a, i) => {
    const next = after[i];
    if (!next || next === a) return;
    (a.voids ?? []).forEach((v, j) => {
      const w = next.voids?.[j];
      if (w && w !== v) out.push({ areaName: a.name, index: j + 1, area: { width: a.width, height: a.height }, before: v, after: w });
    });
  });
  return out;
}

const rectText = (v: VoidRect) => `${v.width}×${v.height} mm @ ${v.x},${v.y}`;

// One line per fitted void: the area by its name, the void by its number, what it was and is now.
export function voidFitText(fits: readonly VoidFit[], t: (key: string, params?: Record<string, unknown>) => string): string | null {
  if (fits.length === 0) return null;
  return fits
    .map((f) => t('areas.voidFitted', { name: f.areaName, index: f.index, w: f.area.width, h: f.area.height, from: rectText(f.before), to: rectText(f.after) }))
    .join(' ');
}

export function clampAllVoids<A extends TargetArea>(areas: readonly A[]): { areas: A[]; changed: boolean } {
  const next = areas.map(clampAreaVoids);
  return { areas: next, changed: next.some((a, i) => a !== areas[i]) };
}

const overlaps = (a: VoidRect, b: { x: number; y: number; width: number; height: number }) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

export function findDuplicatePosition(
  source: VoidRect,
  voids: readonly VoidRect[],
  W: number,
  H: number,
): { x: number; y: number } {
  const v = clampVoid(source, W, H);
  const { x, y } = v;
  const u = v.width;
  const c = v.height;
  const maxX = Math.max(0, W - u);
  const maxY = Math.max(0, H - c);
  if (maxX === 0 && maxY === 0) return { x: 0, y: 0 };
  const placed = voids.map((o) => clampVoid(o, W, H));
  const free = (px: number, py: number) =>
    px >= 0 && px <= maxX && py >= 0 && py <= maxY &&
    !placed.some((o) => overlaps(o, { x: px, y: py, width: u, height: c }));
  const g = clamp(Math.round(Math.min(W, H) * 0.05), 50, 200);
  const dx = u + g;
  const dy = c + g;
  const candidates: [number, number][] = [];
  const onLeft = x === 0;
  const onRight = x >= maxX;
  const onTop = y === 0;
  const onBottom = y >= maxY;
  const vertical = onLeft || onRight;
  const horizontal = onTop || onBottom;
  // Steps away from the wall the void touches: rightwards from the left wall, leftwards from the right.
  const sx = onLeft ? 1 : -1;
  const sy = onTop ? 1 : -1;
  if (vertical && horizontal) {
    candidates.push([maxX - x, y], [x, maxY - y], [maxX - x, maxY - y]);
    for (let k = 1; k <= 6; k += 1) candidates.push([x + sx * k * dx, y]);
    for (let k = 1; k <= 6; k += 1) candidates.push([x, y + sy * k * dy]);
  } else if (horizontal) {
    for (let k = 1; k <= 6; k += 1) candidates.push([x + k * dx, y], [x - k * dx, y]);
    candidates.push([x, maxY - y]);
    for (let k = 1; k <= 6; k += 1) candidates.push([x, y + sy * k * dy]);
  } else if (vertical) {
    for (let k = 1; k <= 6; k += 1) candidates.push([x, y + k * dy], [x, y - k * dy]);
    candidates.push([maxX - x, y]);
    for (let k = 1; k <= 6; k += 1) candidates.push([x + sx * k * dx, y]);
  } else {
    for (let k = 1; k <= 6; k += 1) candidates.push([x + k * dx, y], [x - k * dx, y]);
    for (let k = 1; k <= 6; k += 1) candidates.push([x, y + k * dy], [x, y - k * dy]);
  }
  for (let i = -2; i <= 2; i += 1) {
    for (let j = -2; j <= 2; j += 1) if (i !== 0 || j !== 0) candidates.push([x + j * dx, y + i * dy]);
  }
  for (const [px, py] of candidates) if (free(px, py)) return { x: px, y: py };
  const stepX = clamp(Math.round(u * 0.2), 20, 150);
  const stepY = clamp(Math.round(c * 0.2), 20, 150);
  const isCorner = (px: number, py: number) => placed.some((o) => o.x === px && o.y === py);
  const shift = (k: number) => ({
    x: x + k * stepX <= maxX ? x + k * stepX : Math.max(0, x - k * stepX),
    y: y + k * stepY <= maxY ? y + k * stepY : Math.max(0, y - k * stepY),
  });
  for (let k = 1; k <= voids.length + 1; k += 1) {
    const p = shift(k);
    if (!isCorner(p.x, p.y)) return p;
  }
  return shift(1);
}

export function duplicateVoidIn(area: EditorArea, index: number, nowMs: number = Date.now()): EditorArea {
  const source = area.voids[index];
  if (!source) return area;
  const pos = findDuplicatePosition(source, area.voids, area.width, area.height);
  const copy = clampVoid({ ...source, id: voidId(nowMs), ...pos }, area.width, area.height);
  const voids = [...area.voids];
  voids.splice(index + 1, 0, copy);
  return { ...area, voids };
}

export function duplicateArea(areas: readonly EditorArea[], index: number, copySuffix: string, nowMs: number = Date.now()): EditorArea[] {
  const a = areas[index];
  if (!a) return [...areas];
  const copy: EditorArea = {
    ...a,
    id: areaId(nowMs),
    name: `${a.name} ${copySuffix}`,
    voids: a.voids.map((v) => clampVoid({ ...v, id: voidId(nowMs) }, a.width, a.height)),
  };
  const next = [...areas];
  next.splice(index + 1, 0, copy);
  return next;
}

export type VoidPlacement = 'center' | 'TL' | 'TR' | 'BL' | 'BR';

export function newVoid(area: TargetArea, where: VoidPlacement, nowMs: number = Date.now()): VoidRect {
  const W = area.width;
  const H = area.height;
  const w = clamp(Math.floor(W / 3), 100, 800);
  const h = clamp(Math.floor(H / 3), 100, 800);
  const x = where === 'center' ? Math.floor((W - w) / 2) : where === 'TL' || where === 'BL' ? 0 : W - w;
  const y = where === 'center' ? Math.floor((H - h) / 2) : where === 'TL' || where === 'TR' ? 0 : H - h;
  return clampVoid({ id: voidId(nowMs), x, y, width: w, height: h }, W, H);
}

// Typing a width keeps a void that touches the right wall against it; likewise heights and the floor.
export function setVoidWidth(v: VoidRect, value: number, W: number): VoidRect {
  const w = clamp(Math.round(value), 1, Math.max(1, W));
  const x = v.x > 0 && v.x + v.width >= W ? W - w : Math.min(v.x, W - w);
  return { ...v, width: w, x: Math.max(0, x) };
}

export function setVoidHeight(v: VoidRect, value: number, H: number): VoidRect {
  const h = clamp(Math.round(value), 1, Math.max(1, H));
  const y = v.y > 0 && v.y + v.height >= H ? H - h : Math.min(v.y, H - h);
  return { ...v, height: h, y: Math.max(0, y) };
}

export type WallSide = 'left' | 'right' | 'top' | 'bottom';

export function wallGap(v: VoidRect, side: WallSide, W: number, H: number): number {
  if (side === 'left') return v.x;
  if (side === 'right') return W - v.x - v.width;
  if (side === 'top') return v.y;
  return H - v.y - v.height;
}

// A typed distance to a wall; what is not a number keeps the current gap.
export function setWallGap(v: VoidRect, side: WallSide, text: string, W: number, H: number): VoidRect {
  const raw = String(text).trim();
  const value = raw === '' ? 0 : Number(raw);
  const gap = Number.isFinite(value) ? Math.max(0, Math.round(value)) : wallGap(v, side, W, H);
  const freeX = Math.max(0, W - v.width);
  const freeY = Math.max(0, H - v.height);
  if (side === 'left') return { ...v, x: Math.min(freeX, gap) };
  if (side === 'right') return { ...v, x: freeX - Math.min(freeX, gap) };
  if (side === 'top') return { ...v, y: Math.min(freeY, gap) };
  return { ...v, y: freeY - Math.min(freeY, gap) };
}

function snapDistance(W: number, H: number): number {
  return clamp(Math.round(Math.max(W, H) * 0.015), 10, 200);
}

// A dragged void: kept inside, and pulled onto a wall when near it unless Alt is held.
export function dragVoidTo(v: VoidRect, px: number, py: number, W: number, H: number, free: boolean): VoidRect {
  const maxX = Math.max(0, W - v.width);
  const maxY = Math.max(0, H - v.height);
  let x = clamp(Math.round(px), 0, maxX);
  let y = clamp(Math.round(py), 0, maxY);
  if (!free) {
    const s = snapDistance(W, H);
    if (x <= s) x = 0;
    else if (maxX - x <= s) x = maxX;
    if (y <= s) y = 0;
    else if (maxY - y <= s) y = maxY;
  }
  return x === v.x && y === v.y ? v : { ...v, x, y };
}

function areaNetMm2(area: TargetArea): number {
  const voids = area.voids ?? [];
  return Math.max(0, area.width * area.height - voidCoverageArea(voids, area.width, area.height));
}

export function totalNetAreaM2(areas: readonly TargetArea[]): number {
  return areas.reduce((sum, a) => sum + areaNetMm2(a) * a.quantity, 0) / 1_000_000;
}

export interface QuickAddFields {
  name: string;
  quantity: string;
  width: string;
  height: string;
  minPiece: string;
  joistSpacing: string;
  joistAxis: CutAxis;
  layDirection: LayDirection;
  allowL: boolean;
}

type QuickAddOutcome =
  | { ok: true; area: EditorArea }
  | { ok: false; errorKey: 'areas.errInvalidSize' | 'stock.errInvalidQty' };

export function quickAddArea(
  fields: QuickAddFields,
  existing: number,
  defaultName: (index: number) => string,
  nowMs: number = Date.now(),
): QuickAddOutcome {
  const width = strictPositiveInt(fields.width);
  const height = strictPositiveInt(fields.height);
  if (width === null || height === null) return { ok: false, errorKey: 'areas.errInvalidSize' };
  const quantity = strictPositiveInt(fields.quantity);
  if (quantity === null) return { ok: false, errorKey: 'stock.errInvalidQty' };
  const spacing = fields.joistSpacing.trim() === '' ? null : positiveInt(fields.joistSpacing, DEFAULT_JOIST_SPACING);
  return {
    ok: true,
    area: {
      id: areaId(nowMs),
      name: fields.name.trim() || defaultName(existing + 1),
      quantity,
      width,
      height,
      min_piece_width: positiveInt(fields.minPiece, DEFAULT_MIN_PIECE),
      allow_l_shapes: fields.allowL,
      joist_spacing: spacing,
      joist_axis: fields.joistAxis,
      lay_direction: resolveLayDirection(fields.layDirection, spacing, fields.joistAxis),
      voids: [],
    },
  };
}

// Areas from anywhere (stored drafts, a loaded job) completed to what the editor edits.
export function toEditorArea(a: TargetArea): EditorArea {
  return {
    ...a,
    joist_spacing: a.joist_spacing ?? null,
    joist_axis: a.joist_axis ?? 'VERTICAL',
    lay_direction: a.lay_direction ?? 'AUTO',
    voids: a.voids ?? [],
  };
}

// The lay directions the parameters drawer cycles through for an area.
function layDirectionCycle(area: TargetArea): LayDirection[] {
  if (area.joist_spacing !== null && area.joist_spacing !== undefined) {
    return area.joist_axis === 'HORIZONTAL' ? ['AUTO', 'VERTICAL'] : ['AUTO', 'HORIZONTAL'];
  }
  return ['AUTO', 'HORIZONTAL', 'VERTICAL'];
}

export function nextLayDirection(area: TargetArea): LayDirection {
  const list = layDirectionCycle(area);
  const i = list.indexOf(area.lay_direction ?? ('' as LayDirection));
  return i < 0 ? list[0] : list[(i + 1) % list.length];
}

// The joist lines of an area preview: every spacing, strictly inside the side they cross.
export function joistPositions(side: number, spacing: number | null | undefined): number[] {
  if (!spacing || spacing <= 0 || side <= 1) return [];
  const count = Math.floor((side - 1) / spacing);
  return Array.from({ length: Math.min(count, 2000) }, (_, i) => (i + 1) * spacing);
}
