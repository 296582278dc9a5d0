// How every screen reads a result: the offcut rule, kept offcuts, waste figures, piece outlines
// and panel colours.

import type {
  CuttingTemplate,
  GuillotineNode,
  OffcutSheet,
  OptimizationResult,
  PieceShape,
  StockSheet,
  VoidRect,
} from '../ipc/engineRecords.ts';

export interface OffcutRule {
  useMinShortSide: boolean;
  minShortSideMm: number;
  useMinLongSide: boolean;
  minLongSideMm: number;
  useMinArea: boolean;
  minAreaM2: number;
  combinator: 'ALL' | 'ANY';
}

interface OffcutEvaluation {
  usable: boolean;
  shortSideMm: number;
  longSideMm: number;
  areaM2: number;
  shortSideOk: boolean | null;
  longSideOk: boolean | null;
  areaOk: boolean | null;
}

export type KeepOverrides = Record<string, number>;

export interface OffcutStats {
  totalCandidateCount: number;
  totalCandidateAreaMm2: number;
  ruleDefaultCount: number;
  ruleDefaultAreaMm2: number;
  keptCount: number;
  keptAreaMm2: number;
  hasManualOverrides: boolean;
  effectiveOffcutAreaMm2?: number;
}

export interface WasteStats {
  scrapPercent: number;
  cuttingPercent: number;
  offcutPercent: number;
  grossPercent: number;
  scrapAreaMm2: number;
  cuttingAreaMm2: number;
  offcutAreaMm2: number;
  grossAreaMm2: number;
  sheetAreaMm2: number;
}

// Nearest integer, halves upward (also for negative values, unlike a sign-symmetric round).
const round = (v: number) => Math.floor(v + 0.5);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const num = (v: unknown) => (isNum(v) ? v : 0);
const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export function defaultOffcutRule(shortSide: unknown = 60): OffcutRule {
  const n = typeof shortSide === 'number' ? shortSide : Number(shortSide);
  const side = Number.isFinite(n) && n !== 0 ? clamp(round(n), 0, 10000) : 60;
  return {
    useMinShortSide: true,
    minShortSideMm: side,
    useMinLongSide: false,
    minLongSideMm: 300,
    useMinArea: false,
    minAreaM2: 0.1,
    combinator: 'ALL',
  };
}

export function normalizeOffcutRule(value: unknown, fallbackShortSide: unknown = 60): OffcutRule {
  const rule = defaultOffcutRule(fallbackShortSide);
  if (!isObj(value)) return rule;
  const side = (v: unknown, d: number) => (isNum(v) ? clamp(round(v), 0, 20000) : d);
  return {
    useMinShortSide: typeof value.useMinShortSide === 'boolean' ? value.useMinShortSide : rule.useMinShortSide,
    minShortSideMm: side(value.minShortSideMm, rule.minShortSideMm),
    useMinLongSide: typeof value.useMinLongSide === 'boolean' ? value.useMinLongSide : rule.useMinLongSide,
    minLongSideMm: side(value.minLongSideMm, rule.minLongSideMm),
    useMinArea: typeof value.useMinArea === 'boolean' ? value.useMinArea : rule.useMinArea,
    minAreaM2: isNum(value.minAreaM2) ? clamp(round(value.minAreaM2 * 10000) / 10000, 0, 50) : rule.minAreaM2,
    combinator: value.combinator === 'ANY' ? 'ANY' : 'ALL',
  };
}

export function offcutRulesEqual(a: OffcutRule, b: OffcutRule): boolean {
  return (
    a.useMinShortSide === b.useMinShortSide &&
    a.minShortSideMm === b.minShortSideMm &&
    a.useMinLongSide === b.useMinLongSide &&
    a.minLongSideMm === b.minLongSideMm &&
    a.useMinArea === b.useMinArea &&
    Math.abs(a.minAreaM2 - b.minAreaM2) < 0.000001 &&
    a.combinator === b.combinator
  );
}
// The settings' and the offcut editor's name for the same comparison.
export const sameOffcutRule = offcutRulesEqual;

export function evaluateOffcut(width: number, height: number, rule?: OffcutRule | null): OffcutEvaluation {
  const shortSideMm = Math.min(width, height);
  const longSideMm = Math.max(width, height);
  if (!(width > 0) || !(height > 0)) {
    return { usable: false, shortSideMm, longSideMm, areaM2: 0, shortSideOk: false, longSideOk: false, areaOk: false };
  }
  const areaM2 = (width * height) / 1_000_000;
  const r = rule ?? defaultOffcutRule();
  const shortSideOk = r.useMinShortSide ? shortSideMm >= r.minShortSideMm : null;
  const longSideOk = r.useMinLongSide ? longSideMm >= r.minLongSideMm : null;
  const areaOk = r.useMinArea ? areaM2 + 0.000000001 >= r.minAreaM2 : null;
  const results = [shortSideOk, longSideOk, areaOk].filter((v): v is boolean => v !== null);
  const usable = results.length === 0 || (r.combinator === 'ANY' ? results.some(Boolean) : results.every(Boolean));
  return { usable, shortSideMm, longSideMm, areaM2, shortSideOk, longSideOk, areaOk };
}

export function isUsableOffcut(width: number, height: number, rule?: OffcutRule | null): boolean {
  return evaluateOffcut(width, height, rule).usable;
}

// The engine reports leftovers from this size upward; the rule sorts them afterwards.
export function minUsableOffcutForRule(rule?: OffcutRule | null): number {
  if (!rule) return 15;
  if (rule.useMinShortSide && rule.combinator === 'ALL') return clamp(rule.minShortSideMm, 5, 15);
  return 10;
}
// The request builder's name for the same size.
export const engineMinUsableOffcut = minUsableOffcutForRule;

export function ruleKeepQuantity(offcut: OffcutSheet, rule?: OffcutRule | null): number {
  return isUsableOffcut(offcut.width, offcut.height, rule) ? offcut.quantity : 0;
}

function ownEntry(overrides: KeepOverrides | null | undefined, id: string): number | undefined {
  if (!overrides || !Object.prototype.hasOwnProperty.call(overrides, id)) return undefined;
  return overrides[id];
}

export function keptOffcutQuantity(
  offcut: OffcutSheet,
  rule?: OffcutRule | null,
  overrides?: KeepOverrides | null,
): number {
  const own = ownEntry(overrides, offcut.id);
  if (own !== undefined) return clamp(num(own), 0, offcut.quantity);
  return ruleKeepQuantity(offcut, rule);
}

function usableWasteArea(node: GuillotineNode | null | undefined, rule?: OffcutRule | null): number {
  if (!node) return 0;
  if ('Split' in node) return usableWasteArea(node.Split.first, rule) + usableWasteArea(node.Split.second, rule);
  if ('Waste' in node) {
    const w = node.Waste;
    return isUsableOffcut(w.width, w.height, rule) ? w.width * w.height : 0;
  }
  return 0;
}

export function templateUsableOffcutArea(t: CuttingTemplate, rule?: OffcutRule | null): number {
  if (t.is_uncut_full_sheet || !t.placements || t.placements.length === 0) return 0;
  if (!rule) return num(t.usable_offcut_area_mm2);
  if (t.bsp_tree) return usableWasteArea(t.bsp_tree, rule);
  if (t.generated_offcuts && t.generated_offcuts.length > 0) {
    return t.generated_offcuts
      .filter((o) => isUsableOffcut(o.width, o.height, rule))
      .reduce((sum, o) => sum + o.width * o.height * o.quantity, 0);
  }
  return num(t.usable_offcut_area_mm2);
}

export function offcutStats(
  result: OptimizationResult,
  rule?: OffcutRule | null,
  overrides?: KeepOverrides | null,
): OffcutStats {
  const r = rule ?? defaultOffcutRule();
  const stats: OffcutStats = {
    totalCandidateCount: 0,
    totalCandidateAreaMm2: 0,
    ruleDefaultCount: 0,
    ruleDefaultAreaMm2: 0,
    keptCount: 0,
    keptAreaMm2: 0,
    hasManualOverrides: false,
  };
  const generated = result.generated_offcuts ?? [];
  const templates = result.templates ?? [];
  if (generated.length > 0) {
    for (const o of generated) {
      const a = o.width * o.height;
      stats.totalCandidateCount += o.quantity;
      stats.totalCandidateAreaMm2 += a * o.quantity;
      const d = ruleKeepQuantity(o, r);
      stats.ruleDefaultCount += d;
      stats.ruleDefaultAreaMm2 += a * d;
      const k = keptOffcutQuantity(o, r, overrides);
      stats.keptCount += k;
      stats.keptAreaMm2 += a * k;
      if (k !== d) stats.hasManualOverrides = true;
    }
    stats.effectiveOffcutAreaMm2 = stats.keptAreaMm2;
  } else if (templates.some((t) => t.bsp_tree)) {
    const area = templates.reduce((sum, t) => sum + templateUsableOffcutArea(t, r) * t.repeat_count, 0);
    stats.totalCandidateAreaMm2 = area;
    stats.ruleDefaultAreaMm2 = area;
    stats.keptAreaMm2 = area;
    stats.effectiveOffcutAreaMm2 = area;
  }
  return stats;
}

export function treeKerfArea(node: GuillotineNode | null | undefined): number {
  if (!node || !('Split' in node)) return 0;
  const s = node.Split;
  const own = s.axis === 'HORIZONTAL' ? s.width * s.kerf : s.axis === 'VERTICAL' ? s.height * s.kerf : 0;
  return own + treeKerfArea(s.first) + treeKerfArea(s.second);
}

const zeroStats = (sheetAreaMm2: number): WasteStats => ({
  scrapPercent: 0,
  cuttingPercent: 0,
  offcutPercent: 0,
  grossPercent: 0,
  scrapAreaMm2: 0,
  cuttingAreaMm2: 0,
  offcutAreaMm2: 0,
  grossAreaMm2: 0,
  sheetAreaMm2,
});

export function sheetWasteStats(
  t: CuttingTemplate,
  sheet?: StockSheet | null,
  rule?: OffcutRule | null,
): WasteStats {
  const W = num(t.sheet_width) || num(sheet?.width);
  const H = num(t.sheet_height) || num(sheet?.height);
  const S = W * H;
  if (S <= 0) return zeroStats(0);
  if (t.is_uncut_full_sheet || !t.placements || t.placements.length === 0) return zeroStats(S);
  const P = t.placements.reduce((sum, p) => sum + pieceNetArea(p.width, p.height, p.cutout, p.cutouts), 0);
  const G = Math.max(0, S - P);
  const candidate = rule ? templateUsableOffcutArea(t, rule) : num(t.usable_offcut_area_mm2);
  const O = Math.min(G, candidate);
  const R = Math.max(0, G - O);
  const e = t.is_offcut ? 0 : isNum(t.edge_trim) ? t.edge_trim : num(sheet?.edge_trim);
  const F = Math.max(0, S - Math.max(0, W - 2 * e) * Math.max(0, H - 2 * e));
  let K = 0;
  if (t.bsp_tree) {
    K = treeKerfArea(t.bsp_tree);
  } else if (num(sheet?.kerf) > 0) {
    const c = e > 0 && !t.is_offcut ? 2 * (W + H) : 0;
    K = Math.max(0, num(t.cut_length_mm) - c) * num(sheet?.kerf);
  }
  const C = Math.min(R, F + K);
  const X = Math.max(0, R - C);
  const pct = (a: number) => (a / S) * 100;
  return {
    scrapPercent: pct(X),
    cuttingPercent: pct(C),
    offcutPercent: pct(O),
    grossPercent: pct(G),
    scrapAreaMm2: X,
    cuttingAreaMm2: C,
    offcutAreaMm2: O,
    grossAreaMm2: G,
    sheetAreaMm2: S,
  };
}

export function planWasteStats(
  result: OptimizationResult,
  sheet?: StockSheet | null,
  kept?: number | null,
  rule?: OffcutRule | null,
): WasteStats {
  const r: number | undefined = isNum(kept) ? kept : rule ? offcutStats(result, rule).effectiveOffcutAreaMm2 : undefined;
  const templates = result.templates ?? [];
  let S = 0;
  let Csum = 0;
  let E = 0;
  for (const t of templates) {
    const one = sheetWasteStats(t, sheet, rule);
    S += one.sheetAreaMm2 * t.repeat_count;
    Csum += one.cuttingAreaMm2 * t.repeat_count;
    E += num(t.usable_offcut_area_mm2) * t.repeat_count;
  }
  const P = (result.panels ?? []).reduce(
    (sum, p) => sum + pieceNetArea(p.width, p.height, p.cutout, p.cutouts) * p.quantity,
    0,
  );
  const total = num(result.total_waste_percent);
  if (S <= 0) return { ...zeroStats(0), grossPercent: total };
  const G = Math.max(0, S - P);
  const O = r !== undefined ? clamp(r, 0, G) : Math.min(G, E);
  const R = Math.max(0, G - O);
  const pct = (a: number) => (a / S) * 100;
  if (r === undefined && isNum(result.cutting_waste_percent) && isNum(result.true_scrap_percent)) {
    const C = isNum(result.cutting_waste_area_mm2)
      ? result.cutting_waste_area_mm2
      : round((result.cutting_waste_percent / 100) * S);
    return {
      scrapPercent: result.true_scrap_percent,
      cuttingPercent: result.cutting_waste_percent,
      offcutPercent: pct(O),
      grossPercent: total,
      scrapAreaMm2: Math.max(0, R - C),
      cuttingAreaMm2: C,
      offcutAreaMm2: O,
      grossAreaMm2: G,
      sheetAreaMm2: S,
    };
  }
  const m = isNum(result.cutting_waste_area_mm2)
    ? result.cutting_waste_area_mm2
    : isNum(result.cutting_waste_percent)
      ? round((result.cutting_waste_percent / 100) * S)
      : Csum;
  const C = Math.min(R, m);
  const X = Math.max(0, R - C);
  return {
    scrapPercent: pct(X),
    cuttingPercent: pct(C),
    offcutPercent: pct(O),
    grossPercent: isNum(result.total_waste_percent) ? result.total_waste_percent : pct(G),
    scrapAreaMm2: X,
    cuttingAreaMm2: C,
    offcutAreaMm2: O,
    grossAreaMm2: G,
    sheetAreaMm2: S,
  };
}

// ---- Piece outlines and panel colours ----

interface PanelColorSet {
  fill: string;
  stroke: string;
  text: string;
  badge: string;
}

const set = (fill: string, stroke: string, text: string, badge: string): PanelColorSet => ({ fill, stroke, text, badge });

export const darkPanelPalette: readonly PanelColorSet[] = [
  set('#23364E', '#86B8EE', '#F5F8FC', '#324A68'),
  set('#3B3121', '#F2C75C', '#F5F8FC', '#4F422C'),
  set('#1F3B36', '#6DD1B3', '#F5F8FC', '#2C5049'),
  set('#352A44', '#BF9FE4', '#F5F8FC', '#483A5C'),
  set('#412A25', '#E89380', '#F5F8FC', '#563832'),
  set('#233943', '#7CC2D8', '#F5F8FC', '#314D59'),
  set('#343923', '#C4CC70', '#F5F8FC', '#474D2F'),
  set('#2A3147', '#98A7E8', '#F5F8FC', '#39425F'),
  set('#3E2E35', '#DC92A5', '#F5F8FC', '#513D46'),
  set('#223929', '#7EC990', '#F5F8FC', '#2F4E37'),
  set('#3F3328', '#E3AC72', '#F5F8FC', '#544535'),
  set('#283442', '#94B3D1', '#F5F8FC', '#354658'),
];

export const lightPanelPalette: readonly PanelColorSet[] = [
  set('#DBE6F3', '#2B4C73', '#0B121E', '#E6EEF8'),
  set('#F3E8C8', '#7A5809', '#1F1505', '#F8F0DA'),
  set('#D4ECE2', '#185A44', '#081C15', '#E3F3EC'),
  set('#E8DDF2', '#553A72', '#180F24', '#F1EAF8'),
  set('#F2DCD6', '#7D3322', '#230B06', '#F8E8E4'),
  set('#D4E8F0', '#235769', '#09181F', '#E4F1F6'),
  set('#EAEBD0', '#565B1C', '#161806', '#F2F3E0'),
  set('#E0E3F2', '#384475', '#0D1122', '#ECEEF8'),
  set('#F0DCE2', '#733648', '#210B12', '#F7E9ED'),
  set('#D6EAD9', '#245C32', '#091C0E', '#E5F3E7'),
  set('#EFE2D4', '#754B22', '#211307', '#F7EDE3'),
  set('#DCE3EC', '#374D63', '#0C131A', '#E9EEF4'),
];

export function panelColorIndex(key: string): number {
  // FNV-1a over UTF-16 code units, read as a signed 32-bit value after each step.
  let h = 2166136261;
  for (let i = 0; i < key.length; i += 1) {
    h = (h ^ key.charCodeAt(i)) | 0;
    h = Math.imul(h, 16777619);
  }
  return Math.abs(h) % 12;
}

export function panelColor(key: string, theme: string = 'dark'): PanelColorSet {
  const i = panelColorIndex(key);
  return (theme === 'light' ? lightPanelPalette : darkPanelPalette)[i];
}

interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

type Point = [number, number];

export function pieceCutouts(piece: PieceShape): VoidRect[] {
  if (piece.cutouts && piece.cutouts.length > 0) return [...piece.cutouts];
  const c = piece.cutout;
  if (c && c.width > 0 && c.height > 0) return [c];
  return [];
}

interface Grid {
  w: number;
  h: number;
  cols: number[];
  rows: number[];
  solid: boolean[][];
  holes: number;
}

function buildGrid(width: number, height: number, cutout?: VoidRect | null, cutouts?: VoidRect[]): Grid {
  const w = Math.max(0, round(width));
  const h = Math.max(0, round(height));
  const holes: { x0: number; x1: number; y0: number; y1: number }[] = [];
  for (const c of pieceCutouts({ width, height, cutout, cutouts })) {
    const x0 = clamp(round(c.x), 0, w);
    const x1 = clamp(round(c.x + c.width), 0, w);
    const y0 = clamp(round(c.y), 0, h);
    const y1 = clamp(round(c.y + c.height), 0, h);
    if (x0 < x1 && y0 < y1) holes.push({ x0, x1, y0, y1 });
  }
  const lines = (vals: number[]) => [...new Set(vals)].sort((a, b) => a - b);
  const cols = lines([0, w, ...holes.flatMap((o) => [o.x0, o.x1])]);
  const rows = lines([0, h, ...holes.flatMap((o) => [o.y0, o.y1])]);
  const solid: boolean[][] = [];
  for (let r = 0; r + 1 < rows.length; r += 1) {
    const line: boolean[] = [];
    for (let c = 0; c + 1 < cols.length; c += 1) {
      const covered = holes.some(
        (o) => o.x0 <= cols[c] && cols[c + 1] <= o.x1 && o.y0 <= rows[r] && rows[r + 1] <= o.y1,
      );
      line.push(!covered);
    }
    solid.push(line);
  }
  return { w, h, cols, rows, solid, holes: holes.length };
}

export function solidRects(width: number, height: number, cutout?: VoidRect | null, cutouts?: VoidRect[]): Rect[] {
  const g = buildGrid(width, height, cutout, cutouts);
  if (g.w === 0 || g.h === 0) return [];
  if (g.holes === 0) return [{ x: 0, y: 0, width: g.w, height: g.h }];
  const nr = g.solid.length;
  const nc = g.cols.length - 1;
  const used = g.solid.map((line) => line.map(() => false));
  const free = (r: number, c: number) => g.solid[r][c] && !used[r][c];
  const out: Rect[] = [];
  for (let r = 0; r < nr; r += 1) {
    for (let c = 0; c < nc; c += 1) {
      if (!free(r, c)) continue;
      let c1 = c;
      while (c1 + 1 < nc && free(r, c1 + 1)) c1 += 1;
      let r1 = r;
      const rowFree = (rr: number) => {
        for (let cc = c; cc <= c1; cc += 1) if (!free(rr, cc)) return false;
        return true;
      };
      while (r1 + 1 < nr && rowFree(r1 + 1)) r1 += 1;
      for (let rr = r; rr <= r1; rr += 1) for (let cc = c; cc <= c1; cc += 1) used[rr][cc] = true;
      out.push({ x: g.cols[c], y: g.rows[r], width: g.cols[c1 + 1] - g.cols[c], height: g.rows[r1 + 1] - g.rows[r] });
    }
  }
  return out;
}

export function pieceOutline(
  x: number,
  y: number,
  width: number,
  height: number,
  cutout?: VoidRect | null,
  cutouts?: VoidRect[],
): Point[] {
  const fallback: Point[] = [
    [x, y],
    [x + width, y],
    [x + width, y + height],
    [x, y + height],
  ];
  const g = buildGrid(width, height, cutout, cutouts);
  if (g.w === 0 || g.h === 0 || g.holes === 0) return fallback;
  const nr = g.solid.length;
  const nc = g.cols.length - 1;
  const isSolid = (r: number, c: number) => r >= 0 && r < nr && c >= 0 && c < nc && g.solid[r][c];
  interface Edge {
    from: Point;
    to: Point;
    dir: number;
    used: boolean;
  }
  const edges: Edge[] = [];
  for (let r = 0; r < nr; r += 1) {
    for (let c = 0; c < nc; c += 1) {
      if (!g.solid[r][c]) continue;
      if (!isSolid(r - 1, c)) edges.push({ from: [c, r], to: [c + 1, r], dir: 0, used: false });
      if (!isSolid(r, c + 1)) edges.push({ from: [c + 1, r], to: [c + 1, r + 1], dir: 1, used: false });
      if (!isSolid(r + 1, c)) edges.push({ from: [c + 1, r + 1], to: [c, r + 1], dir: 2, used: false });
      if (!isSolid(r, c - 1)) edges.push({ from: [c, r + 1], to: [c, r], dir: 3, used: false });
    }
  }
  if (edges.length === 0) return fallback;
  let first = edges[0];
  for (const e of edges) {
    const [fc, fr] = first.from;
    const [ec, er] = e.from;
    if (er < fr || (er === fr && (ec < fc || (ec === fc && e.dir < first.dir)))) first = e;
  }
  first.used = true;
  const start = first.from;
  const same = (a: Point, b: Point) => a[0] === b[0] && a[1] === b[1];
  let current = first.to;
  let dir = first.dir;
  const points: Point[] = [start];
  for (let step = 0; step <= edges.length && !same(current, start); step += 1) {
    points.push(current);
    let next: Edge | undefined;
    for (const turn of [1, 0, 3, 2]) {
      const want = (dir + turn) % 4;
      next = edges.find((e) => !e.used && e.dir === want && same(e.from, current));
      if (next) break;
    }
    if (!next) break;
    next.used = true;
    current = next.to;
    dir = next.dir;
  }
  if (points.length < 4) return fallback;
  const n = points.length;
  const kept = points.filter((p, i) => {
    const prev = points[(i - 1 + n) % n];
    const nxt = points[(i + 1) % n];
    return !((prev[0] === p[0] && nxt[0] === p[0]) || (prev[1] === p[1] && nxt[1] === p[1]));
  });
  if (kept.length < 4) return fallback;
  return kept.map(([c, r]) => [g.cols[c] + x, g.rows[r] + y]);
}

export function pieceOutlinePoints(
  x: number,
  y: number,
  width: number,
  height: number,
  cutout?: VoidRect | null,
  cutouts?: VoidRect[],
): number[] {
  return pieceOutline(x, y, width, height, cutout, cutouts).flat();
}

export function labelRect(
  x: number,
  y: number,
  width: number,
  height: number,
  cutout?: VoidRect | null,
  cutouts?: VoidRect[],
  minHeight = 0,
): Rect {
  const rects = solidRects(width, height, cutout, cutouts);
  if (rects.length === 0) return { x, y, width, height };
  const tall = rects.filter((r) => r.height >= minHeight);
  const pool = tall.length > 0 ? tall : rects;
  let best = pool[0];
  for (const r of pool) {
    const a = r.width * r.height;
    const b = best.width * best.height;
    if (a > b || (a === b && r.y < best.y)) best = r;
  }
  return { x: best.x + x, y: best.y + y, width: best.width, height: best.height };
}

export function pieceNetArea(width: number, height: number, cutout?: VoidRect | null, cutouts?: VoidRect[]): number {
  if (pieceCutouts({ width, height, cutout, cutouts }).length === 0) return Math.max(0, width * height);
  return solidRects(width, height, cutout, cutouts).reduce((sum, r) => sum + r.width * r.height, 0);
}

export function voidCoverageArea(rects: readonly { x: number; y: number; width: number; height: number }[], W: number, H: number): number {
  if (rects.length === 0) return 0;
  const fw = Math.max(1, round(W));
  const fh = Math.max(1, round(H));
  const placed = rects.map((r) => {
    const width = clamp(round(r.width), 1, fw);
    const height = clamp(round(r.height), 1, fh);
    return { x: clamp(round(r.x), 0, fw - width), y: clamp(round(r.y), 0, fh - height), width, height };
  });
  if (placed.length === 1) return placed[0].width * placed[0].height;
  const xs = [...new Set(placed.flatMap((r) => [r.x, r.x + r.width]))].sort((a, b) => a - b);
  const ys = [...new Set(placed.flatMap((r) => [r.y, r.y + r.height]))].sort((a, b) => a - b);
  let area = 0;
  for (let i = 0; i + 1 < xs.length; i += 1) {
    for (let j = 0; j + 1 < ys.length; j += 1) {
      const covered = placed.some((r) => r.x <= xs[i] && xs[i + 1] <= r.x + r.width && r.y <= ys[j] && ys[j + 1] <= r.y + r.height);
      if (covered) area += (xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
    }
  }
  return area;
}
// The net-area readers' names for the same union of voids.
export const unionArea = voidCoverageArea;
export const voidUnionArea = voidCoverageArea;

interface CanvasGrid {
  minorVert: number[];
  minorHoriz: number[];
  majorVert: number[];
  majorHoriz: number[];
  bounds: { minX: number; minY: number; maxX: number; maxY: number };
}

export function canvasGrid(width: number, height: number): CanvasGrid {
  const a = Math.max(width, height, 1000);
  const s = a > 12000 ? 500 : a > 6000 ? 250 : 100;
  const major = 5 * s;
  const minX = -3 * s;
  const minY = -3 * s;
  const maxX = Math.ceil((width + 3 * s) / s) * s;
  const maxY = Math.ceil((height + 3 * s) / s) * s;
  const lines = (lo: number, hi: number) => {
    const minor: number[] = [];
    const majorList: number[] = [];
    for (let v = Math.floor(lo / s) * s; v <= hi; v += s) (v % major === 0 ? majorList : minor).push(v === 0 ? 0 : v);
    return [minor, majorList];
  };
  const [minorVert, majorVert] = lines(minX, maxX);
  const [minorHoriz, majorHoriz] = lines(minY, maxY);
  return { minorVert, minorHoriz, majorVert, majorHoriz, bounds: { minX, minY, maxX, maxY } };
}
