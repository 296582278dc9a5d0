// The cutting-pattern drawing of one template: cut lines from its cut tree, waste zones, grid,
// pieces with labels, as shape records for the canvas. Pure.

import type { CanvasPalette } from '../theme/theme.ts';
import { effectiveGrainDirection } from './grain';
import type { CuttingTemplate, GuillotineNode, PlacedPiece, ResolvedGrain, StockSheet } from '../ipc/engineRecords.ts';
import {
  defaultOffcutRule,
  isUsableOffcut,
  labelRect,
  panelColor,
  pieceCutouts,
  pieceOutlinePoints,
  type OffcutRule,
} from './resultModel.ts';
import type { Shape } from './canvasShapes.ts';


export const SHEET_ZOOM_MIN = 0.35;
export const SHEET_ZOOM_MAX = 24;
export const MAX_GRAIN_LINES = 24;

interface CutLine {
  order: number;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

interface WasteZone {
  x: number;
  y: number;
  width: number;
  height: number;
  usable: boolean;
}

// Pre-order walk: each split's cut is numbered before the cuts inside its two parts.
export function walkCutTree(root: GuillotineNode | null | undefined, rule: OffcutRule): { cuts: CutLine[]; zones: WasteZone[] } {
  const cuts: CutLine[] = [];
  const zones: WasteZone[] = [];
  const stack: GuillotineNode[] = root ? [root] : [];
  while (stack.length > 0) {
    const node = stack.pop()!;
    if ('Split' in node) {
      const s = node.Split;
      const order = cuts.length + 1;
      if (s.axis === 'HORIZONTAL') cuts.push({ order, x1: s.x, y1: s.cut_pos, x2: s.x + s.width, y2: s.cut_pos });
      else cuts.push({ order, x1: s.cut_pos, y1: s.y, x2: s.cut_pos, y2: s.y + s.height });
      stack.push(s.second, s.first);
    } else if ('Waste' in node) {
      const w = node.Waste;
      if (w.width > 0 && w.height > 0) {
        zones.push({ x: w.x, y: w.y, width: w.width, height: w.height, usable: isUsableOffcut(w.width, w.height, rule) });
      }
    }
  }
  return { cuts, zones };
}

interface GridLines {
  minor: { vertical: number[]; horizontal: number[] };
  major: { vertical: number[]; horizontal: number[] };
  bounds: { minX: number; minY: number; maxX: number; maxY: number };
}

export function sheetGrid(w: number, h: number): GridLines {
  const a = Math.max(w, h, 1000);
  const s = a > 10000 ? 500 : a > 5000 ? 250 : 100;
  const m = 3 * s;
  const lines = (side: number) => {
    const minor: number[] = [];
    const major: number[] = [];
    const hi = Math.ceil((side + m) / s) * s;
    for (let v = Math.floor(-m / s) * s; v <= hi; v += s) ((v / s) % 5 === 0 ? major : minor).push(v + 0);
    return { minor, major, lo: Math.floor(-m / s) * s, hi };
  };
  const v = lines(w);
  const hz = lines(h);
  return {
    minor: { vertical: v.minor, horizontal: hz.minor },
    major: { vertical: v.major, horizontal: hz.major },
    bounds: { minX: v.lo, minY: hz.lo, maxX: v.hi, maxY: hz.hi },
  };
}

export function grainLinePositions(length: number): number[] {
  if (length < 140) return [];
  const k = Math.min(MAX_GRAIN_LINES, Math.floor(length / 140));
  return Array.from({ length: k }, (_, i) => ((i + 1) * length) / (k + 1));
}

interface SheetGeometry {
  width: number;
  height: number;
  drawnWidth: number;
  drawnHeight: number;
  trim: number;
  grain: ResolvedGrain;
  shownGrain: ResolvedGrain;
  rule: OffcutRule;
}

export function sheetGeometry(
  sheet: StockSheet | null | undefined,
  template: CuttingTemplate | null | undefined,
  rule: OffcutRule | null | undefined,
  turned: boolean,
): SheetGeometry {
  const width = (template?.sheet_width ?? 0) > 0 ? template!.sheet_width! : sheet?.width ?? 0;
  const height = (template?.sheet_height ?? 0) > 0 ? template!.sheet_height! : sheet?.height ?? 0;
  const trim = template?.is_offcut ? 0 : template?.edge_trim ?? sheet?.edge_trim ?? 0;
  const grain = sheet ? effectiveGrainDirection(sheet.has_grain, sheet.grain_direction, width, height) : 'NONE';
  const shownGrain: ResolvedGrain =
    grain === 'NONE' || !turned ? grain : grain === 'HORIZONTAL' ? 'VERTICAL' : 'HORIZONTAL';
  return {
    width,
    height,
    drawnWidth: turned ? height : width,
    drawnHeight: turned ? width : height,
    trim,
    grain,
    shownGrain,
    rule: rule ?? defaultOffcutRule(sheet?.min_usable_offcut ?? 60),
  };
}

// Plank sheets much taller than wide open turned, so they fill a landscape screen.
export function opensTurned(width: number, height: number): boolean {
  return height > 1.5 * width;
}

export function placementCodes(
  p: PlacedPiece & { assigned_codes?: string[] },
  templateId: string,
  codesByTemplatePiece?: Readonly<Record<string, readonly string[]>> | null,
): string[] {
  if (p.assigned_codes && p.assigned_codes.length > 0) return p.assigned_codes;
  return [...(codesByTemplatePiece?.[`${templateId}::${p.cut_order ?? 0}`] ?? [])];
}

export function codesSuffix(codes: readonly string[]): string {
  if (codes.length === 0) return '';
  return codes.length === 1 ? ` [${codes[0]}]` : ` [${codes[0]} +${codes.length - 1}]`;
}

export function sortedPlacements(template: CuttingTemplate | null | undefined): PlacedPiece[] {
  return [...(template?.placements ?? [])].sort((a, b) => (a.cut_order ?? 0) - (b.cut_order ?? 0));
}

interface SheetSceneInput {
  geometry: SheetGeometry;
  template: CuttingTemplate;
  palette: CanvasPalette;
  theme: string;
  fontScale: number;
  scale: number;
  turned: boolean;
  showCuts: boolean;
  showWaste: boolean;
  step: number;
  selectedPanelId: string | null;
  codesByTemplatePiece?: Readonly<Record<string, readonly string[]>> | null;
}

interface SheetScene {
  grid: Shape[];
  sheet: Shape[];
  waste: Shape[];
  pieces: Shape[];
  labels: Shape[];
  cuts: Shape[];
}

const tx = <T extends { x: number; y: number; width: number; height: number }>(r: T, turned: boolean): T =>
  turned ? { ...r, x: r.y, y: r.x, width: r.height, height: r.width } : r;

export function buildSheetScene(input: SheetSceneInput): SheetScene {
  const { geometry: g, template, palette, fontScale: f, scale, turned } = input;
  const px = (v: number) => v / scale;
  const W = g.drawnWidth;
  const H = g.drawnHeight;
  const grid = sheetGrid(W, H);
  const gridShapes: Shape[] = [];
  const b = grid.bounds;
  const gridLine = (kind: 'minor' | 'major', axis: 'v' | 'h', v: number): Shape => ({
    kind: 'line',
    key: `g${kind}${axis}${v}`,
    points: axis === 'v' ? [v, b.minY, v, b.maxY] : [b.minX, v, b.maxX, v],
    stroke: kind === 'minor' ? palette.gridMinor : palette.gridMajor,
    strokeWidth: px(kind === 'minor' ? 0.75 : 1),
  });
  for (const kind of ['minor', 'major'] as const) {
    for (const v of grid[kind].vertical) gridShapes.push(gridLine(kind, 'v', v));
    for (const v of grid[kind].horizontal) gridShapes.push(gridLine(kind, 'h', v));
  }

  const sheet: Shape[] = [
    {
      kind: 'rect',
      key: 'sheet',
      x: 0,
      y: 0,
      width: W,
      height: H,
      fill: palette.sheetFill,
      stroke: template.is_offcut ? palette.offcutStroke : palette.sheetStroke,
      strokeWidth: px(1.75),
    },
  ];
  if (g.shownGrain !== 'NONE') {
    const along = g.shownGrain === 'HORIZONTAL';
    for (const [i, v] of grainLinePositions(along ? H : W).entries()) {
      sheet.push({
        kind: 'line',
        key: `grain${i}`,
        points: along ? [0, v, W, v] : [v, 0, v, H],
        stroke: palette.grainStroke,
        strokeWidth: px(1),
        opacity: 0.18,
        dash: [px(14), px(10)],
      });
    }
  }
  if (g.trim > 0 && W - 2 * g.trim > 0 && H - 2 * g.trim > 0) {
    sheet.push({
      kind: 'rect',
      key: 'trim',
      x: g.trim,
      y: g.trim,
      width: W - 2 * g.trim,
      height: H - 2 * g.trim,
      stroke: palette.trimStroke,
      strokeWidth: px(1.25),
      dash: [px(12), px(8)],
    });
  }

  const { cuts, zones } = walkCutTree(template.bsp_tree, g.rule);
  const waste: Shape[] = [];
  if (input.showWaste) {
    zones.forEach((zone, i) => {
      const z = tx(zone, turned);
      const sw = z.width * scale;
      const sh = z.height * scale;
      if (zone.usable) {
        waste.push({
          kind: 'rect',
          key: `off${i}`,
          x: z.x,
          y: z.y,
          width: z.width,
          height: z.height,
          fill: palette.offcutFill,
          stroke: palette.offcutStroke,
          strokeWidth: px(1.25),
          dash: [px(10), px(6)],
        });
        if (sw >= 48 && sh >= 26) {
          waste.push({
            kind: 'text',
            key: `offt${i}`,
            x: z.x + px(6),
            y: z.y + px(6),
            text: `${Math.round(zone.width)}×${Math.round(zone.height)}`,
            fontSize: px(Math.min(15, Math.max(11, 0.11 * Math.min(sw, sh))) * f),
            fill: palette.offcutText,
          });
        }
      } else {
        waste.push({
          kind: 'rect',
          key: `scrap${i}`,
          x: z.x,
          y: z.y,
          width: z.width,
          height: z.height,
          fill: palette.scrapFill,
          stroke: palette.scrapStroke,
          strokeWidth: px(0.75),
        });
        if (sw >= 10 && sh >= 10) {
          const t = Math.max(Math.max(24, px(18)), (z.width + z.height) / 48);
          const hatch: Shape[] = [];
          for (let d = t; d < z.width + z.height; d += t) {
            hatch.push({
              kind: 'line',
              key: `h${d}`,
              points: [z.x + d, z.y, z.x, z.y + d],
              stroke: palette.scrapHatch,
              strokeWidth: px(0.85),
            });
          }
          waste.push({ kind: 'clip', key: `hatch${i}`, clip: { x: z.x, y: z.y, width: z.width, height: z.height }, children: hatch });
        }
      }
    });
  }

  const placements = sortedPlacements(template);
  const n = placements.length;
  const pieces: Shape[] = [];
  const labels: Shape[] = [];
  placements.forEach((p, index) => {
    const order = p.cut_order ?? index + 1;
    const ghost = order > input.step;
    const current = !ghost && input.step < n && order === input.step;
    const selected = !ghost && input.selectedPanelId !== null && p.panel_id === input.selectedPanelId;
    const colors = panelColor(p.panel_id, input.theme);
    const r = tx({ x: p.x, y: p.y, width: p.width, height: p.height }, turned);
    const cutouts = pieceCutouts(p).map((c) => tx(c, turned));
    const hit = ghost ? undefined : { panelId: p.panel_id, index };
    const fillOpacity = ghost ? 0.18 : selected || current ? 0.98 : 0.92;
    const stroke = ghost ? palette.ghostStroke : current ? palette.currentStepStroke : selected ? palette.selectedStroke : colors.stroke;
    const strokeWidth = px(ghost ? 1 : current || selected ? 2.5 : 1.5);
    const dash = ghost ? [px(10), px(6)] : undefined;
    if (cutouts.length > 0) {
      pieces.push({
        kind: 'line',
        key: `p${index}`,
        points: pieceOutlinePoints(r.x, r.y, r.width, r.height, null, cutouts),
        closed: true,
        fill: colors.fill,
        stroke,
        strokeWidth,
        dash,
        opacity: fillOpacity,
        hit,
      });
    } else {
      pieces.push({ kind: 'rect', key: `p${index}`, ...r, fill: colors.fill, stroke, strokeWidth, dash, opacity: fillOpacity, hit });
    }
    const sw = r.width * scale;
    const sh = r.height * scale;
    if (sw < 34 || sh < 22) return;
    const compact = sw < 105 * f;
    const fontPx = Math.min(17, Math.max(10.5, Math.min(sw, sh) * (compact ? 0.16 : 0.11))) * f;
    const box = cutouts.length > 0 ? labelRect(r.x, r.y, r.width, r.height, null, cutouts, px(fontPx * 1.35)) : r;
    if (box.width * scale < 34 || box.height * scale < 20) return;
    const codes = codesSuffix(placementCodes(p, template.template_id, input.codesByTemplatePiece));
    const first = compact ? `#${order}${codes}` : `#${order} ${p.panel_id}${codes}`;
    const second = `${p.width}×${p.height}${p.rotated ? ' ↻' : ''}`;
    const inset = Math.max(8, px(8));
    labels.push({
      kind: 'text',
      key: `l${index}`,
      x: box.x + inset,
      y: box.y + inset,
      width: Math.max(px(10), box.width - inset - px(6)),
      text: `${first}\n${second}`,
      fontSize: px(fontPx),
      lineHeight: 1.25,
      fill: colors.text,
      opacity: ghost ? 0.35 : 1,
    });
  });

  const cutShapes: Shape[] = [];
  if (input.showCuts) {
    const s = px(12 * f);
    for (const c of cuts) {
      const pts = turned ? [c.y1, c.x1, c.y2, c.x2] : [c.x1, c.y1, c.x2, c.y2];
      cutShapes.push({ kind: 'line', key: `c${c.order}`, points: pts, stroke: palette.cutLine, strokeWidth: px(1.75), dash: [px(14), px(8)] });
      const tag = `K${c.order}`;
      const w = Math.max(2.2 * s, (tag.length + 0.9) * s * 0.66);
      const h = 1.42 * s;
      const mx = (pts[0] + pts[2]) / 2;
      const my = (pts[1] + pts[3]) / 2;
      cutShapes.push({
        kind: 'rect',
        key: `ct${c.order}`,
        x: mx - w / 2,
        y: my - h / 2,
        width: w,
        height: h,
        fill: palette.cutTagBg,
        stroke: palette.cutLine,
        strokeWidth: px(1),
        cornerRadius: px(3),
      });
      cutShapes.push({
        kind: 'text',
        key: `ctt${c.order}`,
        x: mx - w / 2,
        y: my - h / 2,
        width: w,
        height: h,
        text: tag,
        fontSize: s,
        fill: palette.cutTag,
        align: 'center',
        verticalAlign: 'middle',
      });
    }
  }
  return { grid: gridShapes, sheet, waste, pieces, labels, cuts: cutShapes };
}
