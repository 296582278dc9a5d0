// The assembly-map drawing of one area: grid, placed pieces with mount codes, voids, the surveyed
// outline and the framing lines, as shape records for the canvas. Pure.

import type { CutAxis, OptimizationResult, VoidRect } from '../ipc/engineRecords.ts';
import type { Shape } from '../result/canvasShapes.ts';
import { canvasGrid, labelRect, panelColor, pieceCutouts, pieceOutlinePoints } from '../result/resultModel.ts';
import type { CanvasPalette } from '../theme/theme.ts';
import { joistPositions } from './areaEditorModel.ts';
import type { Point } from './surveyGeometry.ts';

export const AREA_ZOOM_MIN = 0.35;
export const AREA_ZOOM_MAX = 8;

export interface AssemblyPlacement {
  panel_id: string;
  x: number;
  y: number;
  width: number;
  height: number;
  rotated?: boolean;
  cutout?: VoidRect | null;
  cutouts?: VoidRect[];
  mount_code?: string | null;
}

export interface AssemblyMap {
  area_id: string;
  area_name: string;
  width: number;
  height: number;
  quantity?: number;
  placements: AssemblyPlacement[];
  voids?: VoidRect[];
}

const MONO_EM_PER_CHAR = 0.62;
const MIN_LABEL_PX = 7.5;

export function mountCodeOf(
  map: AssemblyMap,
  index: number,
  mountCodeMap?: Readonly<Record<string, string>> | null,
): string | null {
  const own = map.placements[index]?.mount_code;
  if (own) return own;
  return mountCodeMap?.[`${map.area_id}::${index}`] ?? null;
}

interface AssemblySceneInput {
  map: AssemblyMap;
  palette: CanvasPalette;
  theme: string;
  fontScale: number;
  scale: number;
  selectedPanelId: string | null;
  joistSpacing: number | null | undefined;
  joistAxis: CutAxis | null | undefined;
  surveyOutline?: readonly Point[] | null;
  mountCodeMap?: Readonly<Record<string, string>> | null;
  voidText: (w: number, h: number) => string;
}

export function buildAssemblyScene(input: AssemblySceneInput): Shape[] {
  const { map, palette, scale, fontScale: f } = input;
  const px = (v: number) => v / scale;
  const out: Shape[] = [];
  const grid = canvasGrid(map.width, map.height);
  const b = grid.bounds;
  const lines = (vert: number[], horiz: number[], stroke: string, w: number, tag: string) => {
    for (const v of vert) out.push({ kind: 'line', key: `${tag}v${v}`, points: [v, b.minY, v, b.maxY], stroke, strokeWidth: px(w) });
    for (const v of horiz) out.push({ kind: 'line', key: `${tag}h${v}`, points: [b.minX, v, b.maxX, v], stroke, strokeWidth: px(w) });
  };
  lines(grid.minorVert, grid.minorHoriz, palette.gridMinor, 0.75, 'gm');
  lines(grid.majorVert, grid.majorHoriz, palette.gridMajor, 1, 'gM');
  out.push({
    kind: 'rect',
    key: 'area',
    x: 0,
    y: 0,
    width: map.width,
    height: map.height,
    fill: palette.sheetFill,
    stroke: palette.sheetStroke,
    strokeWidth: px(1.75),
  });

  // Pieces never overlap, so their labels can follow all of them and be drawn together.
  const labels: Shape[] = [];
  map.placements.forEach((p, index) => {
    const colors = panelColor(p.panel_id, input.theme);
    const selected = input.selectedPanelId !== null && p.panel_id === input.selectedPanelId;
    const cutouts = pieceCutouts(p);
    const hit = { panelId: p.panel_id, index };
    const stroke = selected ? palette.selectedStroke : colors.stroke;
    const strokeWidth = px(selected ? 2.5 : 1.5);
    const opacity = selected ? 0.98 : 0.92;
    if (cutouts.length > 0) {
      out.push({
        kind: 'line',
        key: `p${index}`,
        points: pieceOutlinePoints(p.x, p.y, p.width, p.height, null, cutouts),
        closed: true,
        fill: colors.fill,
        stroke,
        strokeWidth,
        opacity,
        hit,
      });
    } else {
      out.push({ kind: 'rect', key: `p${index}`, x: p.x, y: p.y, width: p.width, height: p.height, fill: colors.fill, stroke, strokeWidth, opacity, hit });
    }
    const sw = p.width * scale;
    const sh = p.height * scale;
    if (sw < 34 || sh < 22) return;
    const narrow = sw < 105 * f;
    const fontPx = Math.min(17, Math.max(10.5, Math.min(sw, sh) * (narrow ? 0.16 : 0.11))) * f;
    const box = cutouts.length > 0 ? labelRect(p.x, p.y, p.width, p.height, null, cutouts, px(fontPx * 1.35)) : { x: p.x, y: p.y, width: p.width, height: p.height };
    if (box.width * scale < 34 || box.height * scale < 20) return;
    const code = mountCodeOf(map, index, input.mountCodeMap);
    const insetX = Math.max(6, px(6));
    const insetY = Math.max(8, px(8));
    const width = Math.max(px(10), box.width - insetX - px(6));
    const second = `${p.width}×${p.height}`;
    // Bold monospace runs about 0.62 em a character: a line that would be cut drops the panel id,
    // and the font shrinks until the mount code fits, so "[A1-03]" shows whole, never "[A1-0…".
    const fitPx = (text: string) => (width * scale) / (Math.max(text.length, second.length) * MONO_EM_PER_CHAR);
    const short = code ? `[${code}]` : p.panel_id;
    const full = `${code ? `[${code}] ` : ''}${p.panel_id}`;
    const first = narrow || fitPx(full) < fontPx ? short : full;
    const shownPx = Math.max(MIN_LABEL_PX * f, Math.min(fontPx, fitPx(first)));
    labels.push({
      kind: 'text',
      key: `l${index}`,
      x: box.x + insetX,
      y: box.y + insetY,
      width,
      text: `${first}\n${second}`,
      fontSize: px(shownPx),
      lineHeight: 1.25,
      fill: colors.text,
    });
  });
  out.push(...labels);

  for (const [i, v] of (map.voids ?? []).entries()) {
    out.push({
      kind: 'rect',
      key: `v${i}`,
      x: v.x,
      y: v.y,
      width: v.width,
      height: v.height,
      fill: palette.voidFill,
      stroke: palette.voidStroke,
      strokeWidth: px(1.75),
      dash: [12, 6],
    });
    for (const [j, pts] of [
      [v.x, v.y, v.x + v.width, v.y + v.height],
      [v.x + v.width, v.y, v.x, v.y + v.height],
    ].entries()) {
      out.push({ kind: 'line', key: `vd${i}-${j}`, points: pts, stroke: palette.voidStroke, strokeWidth: px(1.25) });
    }
    out.push({
      kind: 'text',
      key: `vt${i}`,
      x: v.x + 8,
      y: v.y + Math.max(8, v.height / 2 - 16),
      width: Math.max(20, v.width - 16),
      text: input.voidText(v.width, v.height),
      fontSize: px(12 * f),
      fill: palette.voidText,
    });
  }

  const outline = input.surveyOutline ?? [];
  if (outline.length >= 3) {
    out.push({
      kind: 'line',
      key: 'survey',
      points: outline.flatMap((p) => [p.x, p.y]),
      closed: true,
      stroke: input.theme === 'dark' ? '#38bdf8' : '#0284c7',
      strokeWidth: px(2.5),
      dash: [px(18), px(9)],
    });
  }

  // The framing labels sit outside the area (above it beside vertical lines, left of it beside
  // horizontal ones), where no piece label can be: inside, a piece that starts on a joist has its
  // label exactly where the joist's would be.
  const horizontal = (input.joistAxis ?? 'VERTICAL') === 'HORIZONTAL';
  for (const pos of joistPositions(horizontal ? map.height : map.width, input.joistSpacing)) {
    out.push({
      kind: 'line',
      key: `j${pos}`,
      points: horizontal ? [0, pos, map.width, pos] : [pos, 0, pos, map.height],
      stroke: palette.joistStroke,
      strokeWidth: px(1.5),
      dash: [16, 10],
    });
    out.push({
      kind: 'text',
      key: `jt${pos}`,
      ...(horizontal
        ? { x: -px(JOIST_LABEL_ROOM_PX * f), y: pos - px(6 * f), width: px((JOIST_LABEL_ROOM_PX - 6) * f), align: 'right' as const }
        : { x: pos + px(4), y: -px(15 * f) }),
      text: `${pos} mm`,
      fontSize: px(12 * f),
      fill: palette.joistText,
    });
  }
  return out;
}

// Screen pixels left of the area that the labels of horizontal framing lines need.
const JOIST_LABEL_ROOM_PX = 72;

export function joistLabelRoom(joistSpacing: number | null | undefined, joistAxis: CutAxis | null | undefined, fontScale: number): number {
  return joistSpacing && joistSpacing > 0 && joistAxis === 'HORIZONTAL' ? JOIST_LABEL_ROOM_PX * fontScale : 0;
}

// The footer's piece: the hovered one, else the first placement of the selected panel.
export function describedPlacement(map: AssemblyMap | null | undefined, hovered: number | null, selectedPanelId: string | null): number | null {
  if (!map) return null;
  if (hovered !== null && map.placements[hovered]) return hovered;
  if (selectedPanelId === null) return null;
  const i = map.placements.findIndex((p) => p.panel_id === selectedPanelId);
  return i < 0 ? null : i;
}

// The result record leaves its maps untyped; these are the fields the screens read of them.
export const assemblyMapsOf = (result: OptimizationResult | null | undefined) => (result?.assembly_maps ?? []) as AssemblyMap[];
