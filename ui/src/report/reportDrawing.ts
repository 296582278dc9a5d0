// Drawing helpers of the report pages and image pages: sheet summary, header band, footers,
// hatching and the cut lines of a cutting tree.

import { canvasFont, drawImageFit, type Ctx2D, type SizedImage } from '../pages/canvasText';
import { isUncutFullSheet, templateSheetSize } from '../labels/labelFormat.ts';
import type { GuillotineNode, OptimizationResult, StockSheet } from '../ipc/engineRecords.ts';
import { translate } from '../i18n/translate.ts';
import type { LanguagePack } from '../i18n/types.ts';

export const A4_WIDTH_PT = 595.28;
export const A4_HEIGHT_PT = 841.89;
const MARGIN = 32;

interface SheetSummaryRow {
  materialName: string;
  width: number;
  height: number;
  totalCount: number;
  cutCount: number;
  uncutCount: number;
  totalAreaM2: number;
}

export function sheetSummaryRows(
  result: Pick<OptimizationResult, 'templates'> | null | undefined,
  sheet: Pick<StockSheet, 'id' | 'width' | 'height'> | null | undefined,
  materialName: string | null | undefined,
): SheetSummaryRow[] {
  const name = materialName?.trim() || sheet?.id || '-';
  const rows = new Map<string, SheetSummaryRow>();
  for (const t of result?.templates ?? []) {
    const { width, height } = templateSheetSize(t, sheet);
    const key = `${width}x${height}`;
    const row = rows.get(key) ?? { materialName: name, width, height, totalCount: 0, cutCount: 0, uncutCount: 0, totalAreaM2: 0 };
    const copies = Math.max(1, t.repeat_count ?? 0);
    row.totalCount += copies;
    if (isUncutFullSheet(t, sheet)) row.uncutCount += copies;
    else row.cutCount += copies;
    row.totalAreaM2 += (width * height * copies) / 1_000_000;
    rows.set(key, row);
  }
  const long = (r: SheetSummaryRow) => Math.max(r.width, r.height);
  const short = (r: SheetSummaryRow) => Math.min(r.width, r.height);
  return [...rows.values()].sort((a, b) => long(b) - long(a) || short(b) - short(a) || b.totalCount - a.totalCount);
}

const isRtl = (pack: LanguagePack | null | undefined) => pack?.dir === 'rtl';

export function drawReportHeader(
  ctx: Ctx2D,
  pageWidth: number,
  title: string,
  subtitle: string,
  page: number,
  pageCount: number,
  pack: LanguagePack | null | undefined,
  logo: SizedImage | null | undefined,
  firstSubtitlePart?: string | null,
): void {
  const rtl = isRtl(pack);
  const textWidth = pageWidth - 2 * MARGIN - 115;
  ctx.save();
  ctx.direction = rtl ? 'rtl' : 'ltr';
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(MARGIN, 16, pageWidth - 2 * MARGIN, 40);

  let start = rtl ? pageWidth - MARGIN : MARGIN;
  if (logo) {
    const logoX = rtl ? pageWidth - 76 : MARGIN;
    const drawn = drawImageFit(ctx, logo, logoX, 21, 44, 26);
    start = rtl ? logoX - 8 : logoX + drawn + 8;
  }
  ctx.textAlign = rtl ? 'right' : 'left';
  ctx.textBaseline = 'alphabetic';
  ctx.fillStyle = '#000000';
  ctx.font = canvasFont(800, 11.5);
  ctx.fillText(title, start, 31, textWidth);
  const line = [firstSubtitlePart, subtitle].filter((s) => !!s).join('  •  ');
  if (line) {
    ctx.fillStyle = '#111827';
    ctx.font = canvasFont(600, 8.2);
    ctx.fillText(line, start, 45, textWidth);
  }

  ctx.fillStyle = '#000000';
  ctx.font = canvasFont(700, 9);
  ctx.textAlign = rtl ? 'left' : 'right';
  ctx.fillText(translate(pack, 'pdf.pageOf', { page, total: pageCount }), rtl ? MARGIN : pageWidth - MARGIN, 34);

  ctx.strokeStyle = '#000000';
  ctx.lineWidth = 1.4;
  ctx.beginPath();
  ctx.moveTo(MARGIN, 54);
  ctx.lineTo(pageWidth - MARGIN, 54);
  ctx.stroke();
  ctx.restore();
}

function footerText(ctx: Ctx2D, pack: LanguagePack | null | undefined, font: string, colour: string, ltrX: number, rtlX: number, y: number, maxWidth: number) {
  const rtl = isRtl(pack);
  ctx.direction = rtl ? 'rtl' : 'ltr';
  ctx.textAlign = rtl ? 'right' : 'left';
  ctx.textBaseline = 'alphabetic';
  ctx.font = font;
  ctx.fillStyle = colour;
  ctx.fillText(translate(pack, 'disclaimer.reportFooterWarning'), rtl ? rtlX : ltrX, y, maxWidth);
}

export function drawReportFooter(ctx: Ctx2D, pageWidth: number, pageHeight: number, pack: LanguagePack | null | undefined): void {
  ctx.save();
  ctx.strokeStyle = '#94a3b8';
  ctx.lineWidth = 0.7;
  ctx.beginPath();
  ctx.moveTo(MARGIN, pageHeight - 21);
  ctx.lineTo(pageWidth - MARGIN, pageHeight - 21);
  ctx.stroke();
  footerText(ctx, pack, canvasFont(600, 6.7), '#334155', MARGIN, pageWidth - MARGIN, pageHeight - 10, pageWidth - 2 * MARGIN);
  ctx.restore();
}

export function drawPreviewFooter(ctx: Ctx2D, pageWidth: number, pageHeight: number, pack: LanguagePack | null | undefined): void {
  ctx.save();
  footerText(ctx, pack, canvasFont(600, 13), '#475569', 36, pageWidth - 32, pageHeight - 11, pageWidth - 68);
  ctx.restore();
}

// Diagonal hatching of waste and void areas, clipped to the rectangle.
export function hatchRect(ctx: Ctx2D, x: number, y: number, width: number, height: number, colour: string, lineWidth: number, step: number): void {
  if (!(width > 0 && height > 0 && step > 0)) return;
  ctx.save();
  ctx.beginPath();
  ctx.rect(x, y, width, height);
  ctx.clip();
  ctx.strokeStyle = colour;
  ctx.lineWidth = lineWidth;
  ctx.beginPath();
  for (let o = -height; o <= width + height; o += step) {
    ctx.moveTo(x + o, y);
    ctx.lineTo(x + o - height, y + height);
  }
  ctx.stroke();
  ctx.restore();
}

// Dashed cut lines of every split, parent before its subtrees.
export function drawCutTree(ctx: Ctx2D, root: GuillotineNode | null | undefined, originX: number, originY: number, scale: number): void {
  if (!root) return;
  ctx.save();
  ctx.setLineDash([3.5, 2.5]);
  ctx.strokeStyle = '#111827';
  ctx.lineWidth = 0.85;
  const stack: GuillotineNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (!('Split' in node)) continue;
    const s = node.Split;
    const [x1, y1, x2, y2] =
      s.axis === 'HORIZONTAL' ? [s.x, s.cut_pos, s.x + s.width, s.cut_pos] : [s.cut_pos, s.y, s.cut_pos, s.y + s.height];
    ctx.beginPath();
    ctx.moveTo(originX + x1 * scale, originY + y1 * scale);
    ctx.lineTo(originX + x2 * scale, originY + y2 * scale);
    ctx.stroke();
    stack.push(s.second, s.first);
  }
  ctx.restore();
}
