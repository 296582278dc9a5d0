// The large landscape images for the workshop floor: one per cutting pattern (the sheet, its
// pieces, offcuts, cut lines and a checklist) and one per assembly map (the area, its mounted
// pieces, voids, supports and a checklist). Sizes are canvas pixels.

import type { AssemblyMap } from '../areas/assemblyScene.ts';
import { mountCodeOf } from '../areas/assemblyScene.ts';
import { joistPositions } from '../areas/areaEditorModel.ts';
import { fixedNumber, percentText } from '../i18n/percentText.ts';
import { translate } from '../i18n/translate.ts';
import type { LanguagePack, TranslateParams } from '../i18n/types.ts';
import { canvasFont, drawImageFit, type Ctx2D, type SizedImage } from '../pages/canvasText';
import type { LabelData } from '../labels/labelData.ts';
import { isUncutFullSheet } from '../labels/labelFormat.ts';
import type { CuttingTemplate, OptimizationResult, StockSheet } from '../ipc/engineRecords.ts';
import { panelColor, sheetWasteStats, type OffcutRule } from '../result/resultModel.ts';
import { codesSuffix, placementCodes, sheetGeometry, sortedPlacements } from '../result/sheetScene.ts';
import { assemblyJpgName, cutSheetJpgName } from './exportNames.ts';
import { drawCutTree, drawPreviewFooter, hatchRect } from './reportDrawing.ts';
import {
  collectWasteLeaves,
  drawnPiece,
  drawnRect,
  fillPieceOutline,
  joinParts,
  leafSizeText,
  ltrRun,
  num,
  sizeParams,
  sizeText,
  strokeOutline,
  strokeTrimFrame,
  type PlanTexts,
  type ReportArea,
} from './reportPages.ts';

export const IMAGE_W = 1920;
export const IMAGE_H = 1358;
export const IMAGE_JPEG_QUALITY = 0.92;
const CUT_CHECKLIST_ROWS = Math.floor((1200 - 110) / 34);

interface Pen {
  rtl: boolean;
  t: (key: string, params?: TranslateParams) => string;
}

const penFor = (pack: LanguagePack | null | undefined): Pen => ({ rtl: pack?.dir === 'rtl', t: (key, params) => translate(pack, key, params) });

interface Style {
  weight: number;
  size: number;
  color?: string;
  max?: number;
  align?: CanvasTextAlign;
  baseline?: CanvasTextBaseline;
  ltr?: boolean;
  rtl?: boolean;
}

function put(ctx: Ctx2D, s: string, x: number, y: number, style: Style): void {
  ctx.save();
  ctx.direction = style.rtl && !style.ltr ? 'rtl' : 'ltr';
  ctx.font = canvasFont(style.weight, style.size);
  ctx.fillStyle = style.color ?? '#0f172a';
  ctx.textAlign = style.align ?? 'left';
  ctx.textBaseline = style.baseline ?? 'alphabetic';
  if (style.max !== undefined) ctx.fillText(s, x, y, Math.max(1, style.max));
  else ctx.fillText(s, x, y);
  ctx.restore();
}

// Text at `offset` from the start edge of a panel in the writing direction.
function putIn(ctx: Ctx2D, pen: Pen, s: string, left: number, width: number, offset: number, y: number, style: Style): void {
  put(ctx, s, pen.rtl ? left + width - offset : left + offset, y, { ...style, align: pen.rtl ? 'right' : 'left', rtl: pen.rtl });
}

function box(ctx: Ctx2D, x: number, y: number, w: number, h: number, fill: string | null, stroke: string | null, lineWidth: number): void {
  ctx.save();
  if (fill) {
    ctx.fillStyle = fill;
    ctx.fillRect(x, y, w, h);
  }
  if (stroke && lineWidth > 0) {
    ctx.strokeStyle = stroke;
    ctx.lineWidth = lineWidth;
    ctx.strokeRect(x, y, w, h);
  }
  ctx.restore();
}


// Text centred on a point along a piece, turned a quarter left when asked; `dy` moves it across.
function centred(ctx: Ctx2D, s: string, cx: number, cy: number, dy: number, turned: boolean, style: Style): void {
  ctx.save();
  ctx.translate(cx, cy);
  if (turned) ctx.rotate(-Math.PI / 2);
  put(ctx, s, 0, dy, { ltr: !style.rtl, ...style, align: 'center' });
  ctx.restore();
}

interface ImageFrame {
  title: string;
  titleReserve: number;
  subParts: string[];
  note: string;
}

// The dark band with logo, title, sub-line and note, and the foot note.
function drawImageFrame(ctx: Ctx2D, pack: LanguagePack | null | undefined, logo: SizedImage | null, frame: ImageFrame): void {
  const rtl = pack?.dir === 'rtl';
  ctx.save();
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, IMAGE_W, IMAGE_H);
  ctx.fillStyle = '#0f172a';
  ctx.fillRect(0, 0, IMAGE_W, 92);
  let start = 32;
  if (logo) {
    const bx = rtl ? IMAGE_W - 28 - 110 : 28;
    box(ctx, bx, 16, 110, 60, '#ffffff', null, 0);
    drawImageFit(ctx, logo, bx + 6, 20, 98, 52);
    start = 156;
  }
  const x = rtl ? IMAGE_W - start : start;
  const align: CanvasTextAlign = rtl ? 'right' : 'left';
  const titleMax = IMAGE_W - start - frame.titleReserve;
  put(ctx, frame.title, x, 42, { weight: 800, size: 28, color: '#ffffff', max: titleMax, align, rtl });
  ctx.font = canvasFont(800, 28);
  const titleWidth = Math.min(titleMax, ctx.measureText(frame.title).width);
  const sub = joinParts(rtl, frame.subParts.filter((p) => p.trim() !== ''), '   |   ');
  if (sub) put(ctx, sub, x, 72, { weight: 500, size: 18, color: '#cbd5e1', max: IMAGE_W - start - 32, align, rtl });
  put(ctx, frame.note, rtl ? 32 : IMAGE_W - 32, 54, { weight: 700, size: 22, color: '#facc15', max: Math.max(frame.titleReserve - 24, IMAGE_W - 32 - start - titleWidth - 48), align: rtl ? 'left' : 'right', rtl });
  drawPreviewFooter(ctx, IMAGE_W, IMAGE_H, pack);
  ctx.restore();
}

function drawSizes(ctx: Ctx2D, W: number, H: number, ox: number, oy: number, s: number, above: number, before: number): void {
  const style: Style = { weight: 700, size: 18, color: '#334155' };
  centred(ctx, `${num(W)} mm`, ox + (W * s) / 2, oy - above, 0, false, style);
  centred(ctx, `${num(H)} mm`, ox - before, oy + (H * s) / 2, 0, true, style);
}

// Cut lines drawn at twice the stroke of a report page, so they read on the large image.
function drawImageCuts(ctx: Ctx2D, tpl: CuttingTemplate, ox: number, oy: number, s: number): void {
  ctx.save();
  ctx.scale(2, 2);
  drawCutTree(ctx, tpl.bsp_tree, ox / 2, oy / 2, s / 2);
  ctx.restore();
}

interface SheetImageInput {
  result: OptimizationResult;
  sheet: StockSheet | null | undefined;
  pack: LanguagePack | null | undefined;
  texts: PlanTexts;
  rule: OffcutRule;
  labels: LabelData;
}

export interface CutSheetImage {
  fileName: string;
  paint: (ctx: Ctx2D, logo: SizedImage | null) => void;
}

const fill = (text: string, n: number) => text.replace('{n}', String(n));

export function cutSheetImages(input: SheetImageInput): CutSheetImage[] {
  const pen = penFor(input.pack);
  const { t } = pen;
  const templates = (input.result.templates ?? []).filter((tpl) => !isUncutFullSheet(tpl, input.sheet));
  return templates.map((tpl, i) => {
    const g = sheetGeometry(input.sheet, tpl, input.rule, false);
    const W = g.width;
    const H = g.height;
    const stats = sheetWasteStats(tpl, input.sheet, input.rule);
    const pc = (value: number) => percentText(input.pack?.code ?? 'en', fixedNumber(input.pack?.bcp47 ?? 'en-US', value, 1));
    const note = `${t('kpi.bladeStrokes', { count: tpl.cut_count ?? 0 })}   •   ${t('kpi.shortNetScrap')}: ${pc(stats.scrapPercent)} · ${t('kpi.shortCuttingWaste')}: ${pc(stats.cuttingPercent)} · ${t('kpi.shortGrossWaste')}: ${pc(stats.grossPercent)}`;
    const frame: ImageFrame = {
      title: `${tpl.template_id}  •  ${ltrRun(pen.rtl, `${sizeText(W, H)} mm`)}  (× ${tpl.repeat_count} ${t('common.pcs')})`,
      titleReserve: 420,
      subParts: [
        input.texts.companyName,
        `${t('pdf.projectLabel')}: ${input.texts.project}`,
        `${t('pdf.materialLabel')}: ${input.texts.material}`,
        `Kerf: ${num(input.sheet?.kerf ?? 0)} mm`,
      ],
      note,
    };
    const pieces = sortedPlacements(tpl);
    const codes = pieces.map((p) => placementCodes(p, tpl.template_id, input.labels.codesByTemplatePiece));
    const leaves = collectWasteLeaves(tpl.bsp_tree, input.rule);
    const paint = (ctx: Ctx2D, logo: SizedImage | null) => {
      drawImageFrame(ctx, input.pack, logo, frame);
      const s = Math.min(1320 / Math.max(1, W), 1200 / Math.max(1, H));
      const ox = 36 + (1320 - W * s) / 2;
      const oy = 122 + (1200 - H * s) / 2;
      box(ctx, ox, oy, W * s, H * s, '#f8fafc', '#334155', 3);
      drawSizes(ctx, W, H, ox, oy, s, 8 + 9, 10 + 9);
      strokeTrimFrame(ctx, W, H, g.trim, ox, oy, s, [10, 6], '#d97706', 2);
      for (const leaf of leaves) {
        const r = drawnRect(leaf, ox, oy, s);
        box(ctx, r.x, r.y, r.w, r.h, leaf.usable ? '#dcfce7' : '#f1f5f9', leaf.usable ? '#16a34a' : '#cbd5e1', 1.5);
        if (leaf.usable && r.w >= 72 && r.h >= 34) {
          centred(ctx, leafSizeText(leaf), r.x + r.w / 2, r.y + r.h / 2, 0, false, { weight: 700, size: 15, color: '#166534', baseline: 'middle', max: r.w - 6 });
        }
      }
      pieces.forEach((p, k) => {
        fillPieceOutline(ctx, p, ox, oy, s, '#dbeafe', panelColor(p.panel_id, 'light').stroke, 2.2);
        const { dw, dh, cx, cy } = drawnPiece(p, ox, oy, s, 0);
        if (dw < 44 || dh < 20) return;
        const size = Math.min(20, Math.max(11, 0.22 * Math.min(dw, dh)));
        const main = `#${p.cut_order ?? k + 1} ${sizeText(p.width, p.height, '×')}`;
        if (dh >= 44) {
          centred(ctx, main, cx, cy, -4, false, { weight: 800, size, max: dw - 6 });
          const suffix = codesSuffix(codes[k]).trim();
          if (suffix) centred(ctx, suffix, cx, cy, 16, false, { weight: 700, size: 13, color: '#1d4ed8', max: dw - 6 });
        } else {
          centred(ctx, main, cx, cy, 5, false, { weight: 800, size, max: dw - 6 });
        }
      });
      drawImageCuts(ctx, tpl, ox, oy, s);

      // Checklist of the pieces in cutting order.
      const px = 1388;
      const py = 122;
      box(ctx, px, py, 504, 1200, '#f8fafc', '#cbd5e1', 2);
      putIn(ctx, pen, t('pdf.jpgChecklistTitle'), px, 504, 16, py + 34, { weight: 800, size: 20 });
      box(ctx, px + 10, py + 48, 484, 34, '#e2e8f0', null, 0);
      const head: Style = { weight: 700, size: 15 };
      putIn(ctx, pen, '#', px, 504, 20, py + 70, head);
      putIn(ctx, pen, t('pdf.colSizeMm'), px, 504, 68, py + 70, { ...head, max: 170 });
      putIn(ctx, pen, t('pdf.jpgDestCol'), px, 504, 245, py + 70, { ...head, max: 240 });
      const shown = pieces.slice(0, CUT_CHECKLIST_ROWS);
      shown.forEach((p, k) => {
        const y = py + 108 + k * 34;
        if (k % 2 === 1) box(ctx, px + 10, y - 23, 484, 34, '#f1f5f9', null, 0);
        putIn(ctx, pen, String(p.cut_order ?? k + 1), px, 504, 20, y, { weight: 700, size: 15, ltr: true, max: 44 });
        putIn(ctx, pen, sizeText(p.width, p.height, '×'), px, 504, 68, y, { weight: 700, size: 15, ltr: true, max: 170 });
        const dest = codes[k].length > 0 ? codes[k].join(', ') : p.panel_id;
        putIn(ctx, pen, dest, px, 504, 245, y, { weight: 500, size: 14, color: '#1d4ed8', ltr: true, max: 245 });
      });
      if (pieces.length > shown.length) {
        putIn(ctx, pen, `+${pieces.length - shown.length} ...`, px, 504, 20, py + 108 + shown.length * 34, { weight: 600, size: 14, color: '#64748b', ltr: true });
      }
    };
    return { fileName: cutSheetJpgName(i + 1, tpl.template_id, W, H, tpl.repeat_count), paint };
  });
}

interface AssemblyImageInput extends SheetImageInput {
  areas: readonly ReportArea[];
}

interface Source {
  text: string;
  uncut: boolean;
}

// The first pattern a panel or code is cut on names where its piece comes from.
function pieceSources(input: AssemblyImageInput): Map<string, Source> {
  const sources = new Map<string, Source>();
  for (const tpl of input.result.templates ?? []) {
    const uncut = isUncutFullSheet(tpl, input.sheet);
    const src = { text: uncut ? translate(input.pack, 'sticker.uncutShort') : tpl.template_id, uncut };
    for (const p of tpl.placements) {
      if (!sources.has(p.panel_id)) sources.set(p.panel_id, src);
      for (const c of placementCodes(p, tpl.template_id, input.labels.codesByTemplatePiece)) if (!sources.has(c)) sources.set(c, src);
    }
  }
  return sources;
}

const assemblyRowHeight = (pieces: number) => (pieces > 28 ? 25 : 33);

export function assemblyImages(input: AssemblyImageInput): CutSheetImage[] {
  const pen = penFor(input.pack);
  const { t } = pen;
  const maps = (Array.isArray(input.result.assembly_maps) ? input.result.assembly_maps : []) as AssemblyMap[];
  const sources = pieceSources(input);
  return maps.map((map, i) => {
    const code = `A${i + 1}`;
    const area = input.areas.find((a) => a.id === map.area_id);
    const q = Math.max(1, area?.quantity ?? map.quantity ?? 1);
    const spacing = area?.joist_spacing ?? 0;
    const horizontal = area?.joist_axis === 'HORIZONTAL';
    const joist =
      spacing && spacing > 0 ? t('areaCanvas.joistBadge', { axis: t(horizontal ? 'areas.joistAxisHoriz' : 'areas.joistAxisVert'), spacing }) : '';
    const frame: ImageFrame = {
      title: `${code} • ${map.area_name}  —  ${ltrRun(pen.rtl, `${sizeText(map.width, map.height)} mm`)}  (× ${q} ${t('common.pcs')})`,
      titleReserve: 360,
      subParts: [input.texts.companyName, `${t('pdf.projectLabel')}: ${input.texts.project}`, `${t('pdf.materialLabel')}: ${input.texts.material}`, joist],
      note: t('areaCanvas.totalPieces', { count: map.placements.length }),
    };
    const pieces = map.placements.map((p, k) => {
      const mount = mountCodeOf(map, k, input.labels.mountByAreaPlacement) ?? p.panel_id;
      const source = sources.get(mount) ?? sources.get(p.panel_id) ?? { text: '-', uncut: false };
      return { p, mount, source };
    });
    const paint = (ctx: Ctx2D, logo: SizedImage | null) => {
      drawImageFrame(ctx, input.pack, logo, frame);
      const W = map.width;
      const H = map.height;
      const s = Math.min(1290 / Math.max(1, W), 1196 / Math.max(1, H));
      const ox = 36 + (1290 - W * s) / 2;
      const oy = 126 + (1196 - H * s) / 2;
      box(ctx, ox, oy, W * s, H * s, '#f8fafc', '#334155', 3);
      drawSizes(ctx, W, H, ox, oy, s, 10 + 9, 12 + 9);
      for (const { p, source } of pieces) {
        fillPieceOutline(ctx, p, ox, oy, s, source.uncut ? '#dcfce7' : '#dbeafe', panelColor(p.panel_id, 'light').stroke, 2.2);
      }
      // Over the pieces, so the fixing lines show where each piece is screwed down.
      if (spacing && spacing > 0) {
        ctx.save();
        ctx.setLineDash([10, 8]);
        ctx.strokeStyle = '#94a3b8';
        ctx.lineWidth = 1.6;
        ctx.beginPath();
        for (const v of joistPositions(horizontal ? H : W, spacing)) {
          if (horizontal) {
            ctx.moveTo(ox, oy + v * s);
            ctx.lineTo(ox + W * s, oy + v * s);
          } else {
            ctx.moveTo(ox + v * s, oy);
            ctx.lineTo(ox + v * s, oy + H * s);
          }
        }
        ctx.stroke();
        ctx.restore();
      }
      for (const { p, mount, source } of pieces) {
        const { dw, dh, turned, length, thickness, cx, cy } = drawnPiece(p, ox, oy, s, 92);
        if (dw < 32 || dh < 18) continue;
        const L = length - 8;
        const T = thickness - 4;
        const f = Math.min(20, Math.max(11, 0.23 * Math.min(L, T)));
        const size = sizeText(p.width, p.height, '×');
        const tag = `[${mount}]`;
        if (T >= 52) {
          centred(ctx, tag, cx, cy, -10, turned, { weight: 800, size: f, max: L });
          centred(ctx, size, cx, cy, 8 + 2, turned, { weight: 700, size: Math.max(10, f - 3), max: L });
          centred(ctx, source.text, cx, cy, 24 + 4, turned, { weight: 600, size: 12, color: source.uncut ? '#15803d' : '#1d4ed8', max: L });
        } else if (T >= 32) {
          centred(ctx, tag, cx, cy, -4 + 2, turned, { weight: 800, size: f, max: L });
          centred(ctx, size, cx, cy, 14, turned, { weight: 600, size: 12, color: '#1e293b', max: L });
        } else {
          centred(ctx, `${tag} ${size}`, cx, cy, f * 0.35, turned, { weight: 800, size: f, max: L });
        }
      }
      for (const v of map.voids ?? []) {
        const { x: vx, y: vy, w: vw, h: vh } = drawnRect(v, ox, oy, s);
        box(ctx, vx, vy, vw, vh, '#fee2e2', null, 0);
        hatchRect(ctx, vx, vy, vw, vh, '#dc2626', 1.3, 14);
        box(ctx, vx, vy, vw, vh, null, '#dc2626', 2.4);
        const bw = Math.min(vw - 8, 175);
        if (bw >= 54 && vh >= 26) {
          box(ctx, vx + (vw - bw) / 2, vy + vh / 2 - 12, bw, 24, '#ffffff', '#dc2626', 1.5);
          centred(ctx, t('pdf.asmVoid', sizeParams(pen.rtl, v.width, v.height)), vx + vw / 2, vy + vh / 2, 0, false, {
            rtl: pen.rtl,
            weight: 700,
            size: 13,
            color: '#b91c1c',
            baseline: 'middle',
            max: bw - 8,
          });
        }
      }
      const outline = area?.survey_outline ?? [];
      if (outline.length >= 3) strokeOutline(ctx, outline.map((pt) => [pt.x, pt.y] as const), ox, oy, s, [12, 7], '#0369a1', 3.2);

      // Mounting checklist, top to bottom, left to right.
      const px = 1356;
      const py = 122;
      const pw = 536;
      box(ctx, px, py, pw, 1200, '#f8fafc', '#cbd5e1', 2);
      putIn(ctx, pen, t('pdf.jpgAsmChecklistTitle'), px, pw, 16, py + 34, { weight: 800, size: 20 });
      box(ctx, px + 10, py + 48, pw - 20, 34, '#e2e8f0', null, 0);
      const head: Style = { weight: 700, size: 14 };
      putIn(ctx, pen, t('pdf.colMountCode'), px, pw, 16, py + 70, { ...head, max: 100 });
      putIn(ctx, pen, t('pdf.colSizeMm'), px, pw, 120, py + 70, { ...head, max: 140 });
      putIn(ctx, pen, t('pdf.colPosXY'), px, pw, 266, py + 70, { ...head, max: 140 });
      putIn(ctx, pen, t('pdf.jpgSourceCol'), px, pw, 412, py + 70, { ...head, max: 114 });
      const rowH = assemblyRowHeight(pieces.length);
      const maxRows = Math.floor(1090 / rowH);
      const ordered = [...pieces].sort((a, b) => a.p.y - b.p.y || a.p.x - b.p.x);
      const shown = ordered.slice(0, maxRows);
      shown.forEach(({ p, mount, source }, k) => {
        const y = py + 106 + k * rowH;
        if (k % 2 === 1) box(ctx, px + 10, y - rowH + 10, pw - 20, rowH, '#f1f5f9', null, 0);
        putIn(ctx, pen, mount, px, pw, 16, y, { weight: 700, size: 14, ltr: true, max: 100 });
        putIn(ctx, pen, sizeText(p.width, p.height, '×'), px, pw, 120, y, { weight: 600, size: 14, ltr: true, max: 140 });
        putIn(ctx, pen, `X:${num(p.x)} Y:${num(p.y)}`, px, pw, 266, y, { weight: 500, size: 13, color: '#334155', ltr: true, max: 140 });
        putIn(ctx, pen, source.text, px, pw, 412, y, { weight: 700, size: 13, color: source.uncut ? '#15803d' : '#1d4ed8', max: 114 });
      });
      if (ordered.length > shown.length) {
        putIn(ctx, pen, fill('+{n} ...', ordered.length - shown.length), px, pw, 16, py + 106 + shown.length * rowH, { weight: 600, size: 14, color: '#64748b', ltr: true });
      }
    };
    return { fileName: assemblyJpgName(i + 1, code, map.area_name, map.width, map.height), paint };
  });
}
