// Label sheets drawn by the interface: every label on a 300 dpi canvas in black on white, in the
// label language and its writing direction, each page a JPEG picture and all pages one PDF.
// Serial codes, sizes and barcode captions are always drawn left to right.

import { translate } from '../i18n/translate.ts';
import type { LanguagePack } from '../i18n/types.ts';
import { buildJpegPdf, type JpegPdfFile, type PdfPage } from '../pages/jpegPdf';
import { documentDrawingEnv, type DrawingEnv } from '../pages/pageCanvas';
import type { PrintPage } from '../pages/printPages';
import { pieceCutouts, pieceOutline } from '../result/resultModel.ts';
import { canvasFont, drawImageFit, fillTextUnderlined, type Ctx2D, type SizedImage } from '../pages/canvasText';
import { drawCode128 } from './code128.ts';
import type { LabelRecord } from './labelData.ts';
import type { LabelOptions } from '../ipc/engineRecords.ts';
import { formatLabelSize, labelCellOrigin, labelSheetGeometry, paginateLabels, PT_PER_MM } from './labelFormat.ts';

const LABEL_DPI = 300;
const JPEG_QUALITY = 0.92;
const LOGO_MAX_PX = 240;
export const NO_CANVAS_CONTEXT = '2D canvas context unavailable for Unicode PDF rendering.';

type SketchLabel = Pick<LabelRecord, 'width' | 'height' | 'cutout' | 'cutouts' | 'grain_direction' | 'is_uncut_full_sheet'>;

const isRtlPack = (pack: LanguagePack | null | undefined) => pack?.dir === 'rtl';

// " [2/3]" for the second of three copies of a sheet, else nothing.
export const sheetCopyPart = (label: Pick<LabelRecord, 'sheet_copy' | 'sheet_repeat_count'>): string =>
  label.sheet_repeat_count > 1 ? ` [${label.sheet_copy}/${label.sheet_repeat_count}]` : '';

export function mountLineText(label: LabelRecord, pack: LanguagePack | null | undefined): string {
  const copy =
    label.area_total_copies > 1 ? ` ${translate(pack, 'sticker.copyTag', { copy: label.area_copy, total: label.area_total_copies })}` : '';
  return translate(pack, 'sticker.mountRoom', { code: label.mount_code, copy, name: label.area_name, x: label.area_x, y: label.area_y });
}

// The texts of one label, worded in the label language.
export function stickerTexts(label: LabelRecord, options: Pick<LabelOptions, 'unit_system'>, pack: LanguagePack | null | undefined) {
  const t = (key: string, params?: Record<string, unknown>) => translate(pack, key, params);
  const sheetPart = sheetCopyPart(label);
  const notched = pieceCutouts(label).length > 0;
  const grain =
    label.grain_direction === 'HORIZONTAL'
      ? t('sticker.grainHoriz')
      : label.grain_direction === 'VERTICAL'
        ? t('sticker.grainVert')
        : label.grain_direction === 'AUTO'
          ? t('sticker.grainLocked')
          : t('sticker.grainFree');
  const captions = [grain, label.rotated ? t('sticker.rot90') : '', notched ? t('sticker.lNotch') : ''].filter((s) => s !== '');
  return {
    mountLine: mountLineText(label, pack),
    size: formatLabelSize(label.width, label.height, options.unit_system),
    cutLine: label.is_uncut_full_sheet
      ? `${t('sticker.uncutFullSheet')}${sheetPart}`
      : `${t('sticker.cutPrefix')}: ${label.template_id}${sheetPart} | ${t('sticker.stepPrefix')} #${label.cut_order}`,
    captions: captions.join(' | '),
    emphasised: label.rotated || notched,
  };
}

// Sizes of the three formats with a band, a sketch box and a text column.
interface LargeLayout {
  padding: number;
  band: number;
  logoWidth: number;
  nameSize: number;
  subtitle: boolean;
  serialGap: number;
  serialSize: number;
  titleSize: number;
  ruleGap: number;
  boxWidth: number;
  boxHeight: number;
  mountSize: number;
  sizeSize: number;
  sizeAt: number;
  cutAt: number;
  cutUncutSize: number;
  cutSize: number;
  captionsAt: number;
  captionsSize: number;
  barcodeHeight: number;
  barcodeGap: number;
  barcodeCaptionSize: number;
  footerSize: number;
}

const LARGE: Record<'THERMAL100X70' | 'ISO_A4_AVERY_L7160' | 'THERMAL100X50', LargeLayout> = {
  THERMAL100X70: {
    padding: 10, band: 17, logoWidth: 42, nameSize: 8, subtitle: true, serialGap: 16, serialSize: 16.5, titleSize: 7.8, ruleGap: 5.5,
    boxWidth: 52, boxHeight: 68, mountSize: 9, sizeSize: 10, sizeAt: 26, cutAt: 39, cutUncutSize: 8.4, cutSize: 8.2, captionsAt: 52,
    captionsSize: 8, barcodeHeight: 28, barcodeGap: 9, barcodeCaptionSize: 6.6, footerSize: 7.6,
  },
  ISO_A4_AVERY_L7160: {
    padding: 6, band: 12, logoWidth: 28, nameSize: 6.8, subtitle: false, serialGap: 11, serialSize: 11.5, titleSize: 6.8, ruleGap: 4,
    boxWidth: 26, boxHeight: 32, mountSize: 7.2, sizeSize: 7.8, sizeAt: 21.5, cutAt: 30.5, cutUncutSize: 6.6, cutSize: 6.5, captionsAt: 39.5,
    captionsSize: 6.4, barcodeHeight: 15, barcodeGap: 7.5, barcodeCaptionSize: 5.6, footerSize: 6.8,
  },
  THERMAL100X50: {
    padding: 9, band: 17, logoWidth: 42, nameSize: 8, subtitle: true, serialGap: 13, serialSize: 14, titleSize: 7.8, ruleGap: 5.5,
    boxWidth: 40, boxHeight: 44, mountSize: 8.2, sizeSize: 8.8, sizeAt: 23.5, cutAt: 34.5, cutUncutSize: 7.6, cutSize: 7.4, captionsAt: 45,
    captionsSize: 7.2, barcodeHeight: 18, barcodeGap: 9, barcodeCaptionSize: 6.6, footerSize: 7.6,
  },
};

const LETTER_PADDING = 5;

const RTL_LETTER = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc]/u;
const LETTER = /\p{L}/u;

// A text the user typed reads in the direction of its first letter; one without letters (a phone
// number, a code) reads left to right, so "+90 555" keeps its plus sign in front.
export function ownTextDirection(value: string): 'ltr' | 'rtl' {
  const first = LETTER.exec(value);
  return first && RTL_LETTER.test(first[0]) ? 'rtl' : 'ltr';
}

interface TextStyle {
  weight: number;
  size: number;
  align: CanvasTextAlign;
  // 'ltr' whatever the label language; 'own' as the text itself reads; else the label language's.
  dir?: 'ltr' | 'own';
  underline?: number;
}

function text(ctx: Ctx2D, value: string, x: number, y: number, maxWidth: number, style: TextStyle, rtl: boolean): void {
  if (value === '') return;
  ctx.font = canvasFont(style.weight, style.size);
  ctx.textAlign = style.align;
  ctx.direction = style.dir === 'ltr' ? 'ltr' : style.dir === 'own' ? ownTextDirection(value) : rtl ? 'rtl' : 'ltr';
  if (style.underline !== undefined) fillTextUnderlined(ctx, value, x, y, maxWidth, style.underline);
  else ctx.fillText(value, x, y, maxWidth);
}

export function drawSticker(
  ctx: Ctx2D,
  label: LabelRecord,
  options: LabelOptions,
  pack: LanguagePack | null | undefined,
  cellX: number,
  cellY: number,
  cellWidth: number,
  cellHeight: number,
  logo: SizedImage | null | undefined,
): void {
  const rtl = isRtlPack(pack);
  const thermal = options.preset === 'THERMAL100X50' || options.preset === 'THERMAL100X70';
  const p = options.preset === 'US_LETTER_AVERY5160' ? LETTER_PADDING : LARGE[options.preset].padding;
  const S = cellX + p;
  const E = cellX + cellWidth - p;
  const top = cellY + p;
  const bottom = cellY + cellHeight - p;
  const texts = stickerTexts(label, options, pack);

  ctx.save();
  ctx.beginPath();
  ctx.rect(cellX, cellY, cellWidth, cellHeight);
  ctx.clip();
  ctx.fillStyle = '#000000';
  ctx.strokeStyle = '#000000';
  ctx.textBaseline = 'alphabetic';
  ctx.setLineDash([]);
  if (thermal) {
    ctx.lineWidth = 0.65;
    ctx.strokeRect(cellX + 4, cellY + 4, cellWidth - 8, cellHeight - 8);
  }

  const columnX = rtl ? E : S;
  const columnAlign: CanvasTextAlign = rtl ? 'right' : 'left';

  if (options.preset === 'US_LETTER_AVERY5160') {
    let start = S;
    if (logo) start = S + drawImageFit(ctx, logo, S, top, 22, 11) + 3;
    text(ctx, label.serial_code, start, top + 9.5, Math.max(40, E - start - 58), { weight: 900, size: 9.8, align: 'left', dir: 'ltr', underline: 1 }, rtl);
    if (label.is_uncut_full_sheet) {
      text(ctx, translate(pack, 'sticker.uncutShort'), E, top + 9, 56, { weight: 800, size: 6.8, align: 'right', underline: 0.8 }, rtl);
    } else {
      text(ctx, `${label.template_id} #${label.cut_order}`, E, top + 9, 56, { weight: 400, size: 6.8, align: 'right', dir: 'ltr' }, rtl);
    }
    const width = cellWidth - 2 * p;
    text(ctx, label.area_name, columnX, top + 20, width, { weight: 600, size: 7.4, align: columnAlign, dir: 'own' }, rtl);
    text(ctx, texts.size, columnX, top + 31, width, { weight: 800, size: 7.6, align: columnAlign, dir: 'ltr', underline: 0.75 }, rtl);
    if (options.include_barcode) {
      drawCode128(ctx, label.serial_code, S, bottom - 16, width, 16);
    } else {
      const footer = [options.company_name.trim(), options.project_title.trim() || label.panel_id].filter((s) => s !== '').join(' • ');
      text(ctx, footer, columnX, bottom - 4, width, { weight: 400, size: 6.8, align: columnAlign, dir: 'own' }, rtl);
    }
    ctx.restore();
    return;
  }

  const L = LARGE[options.preset];
  const a4 = options.preset === 'ISO_A4_AVERY_L7160';
  const companyName = options.company_name.trim();
  const subtitle = options.company_subtitle.trim();
  const band = logo || companyName ? L.band : 0;
  if (band > 0) {
    let start = S;
    if (logo) start = S + drawImageFit(ctx, logo, S, top, L.logoWidth, band - 2) + 5;
    text(ctx, companyName, start, top + band - 4, Math.max(30, E - start - 40), { weight: 700, size: L.nameSize, align: 'left', dir: 'own' }, rtl);
    if (L.subtitle) text(ctx, subtitle, E, top + band - 4, 0.48 * (E - S), { weight: 400, size: 6.8, align: 'right', dir: 'own' }, rtl);
  }

  const Y = top + band;
  const serialAt = Y + L.serialGap;
  text(ctx, label.serial_code, rtl ? E : S, serialAt, 0.45 * (E - S), { weight: 900, size: L.serialSize, align: rtl ? 'right' : 'left', dir: 'ltr', underline: 1.25 }, rtl);
  const title = options.project_title.trim() || label.template_id;
  text(ctx, title, rtl ? S : E, serialAt - 1, 0.53 * (E - S), { weight: 400, size: L.titleSize, align: rtl ? 'left' : 'right', dir: 'own' }, rtl);

  const J = serialAt + L.ruleGap;
  ctx.lineWidth = 1.05;
  ctx.beginPath();
  ctx.moveTo(S, J);
  ctx.lineTo(E, J);
  ctx.stroke();

  drawPartSketch(ctx, label, rtl ? S : E - L.boxWidth, J + 4, L.boxWidth, L.boxHeight);

  const columnWidth = cellWidth - 2 * p - L.boxWidth - 6;
  text(ctx, texts.mountLine, columnX, J + 12, columnWidth, { weight: 600, size: L.mountSize, align: columnAlign }, rtl);
  text(ctx, texts.size, columnX, J + L.sizeAt, columnWidth, { weight: 800, size: L.sizeSize, align: columnAlign, dir: 'ltr', underline: 0.85 }, rtl);
  text(
    ctx,
    texts.cutLine,
    columnX,
    J + L.cutAt,
    columnWidth,
    label.is_uncut_full_sheet
      ? { weight: 800, size: L.cutUncutSize, align: columnAlign, underline: 0.95 }
      : { weight: 400, size: L.cutSize, align: columnAlign },
    rtl,
  );
  text(
    ctx,
    texts.captions,
    columnX,
    J + L.captionsAt,
    columnWidth,
    texts.emphasised ? { weight: 700, size: L.captionsSize, align: columnAlign, underline: 0.7 } : { weight: 400, size: L.captionsSize, align: columnAlign },
    rtl,
  );

  if (options.include_barcode) {
    const B = L.barcodeHeight;
    drawCode128(ctx, label.serial_code, S, bottom - (a4 ? 7.5 : 9) - B, E - S, B);
    text(ctx, `${label.serial_code}  |  ${label.panel_id}`, (S + E) / 2, bottom - 1, E - S, { weight: 400, size: L.barcodeCaptionSize, align: 'center', dir: 'ltr' }, rtl);
  } else {
    const footer = a4 && subtitle ? `${label.panel_id} • ${subtitle}` : label.panel_id;
    text(ctx, footer, columnX, bottom - 3, E - S, { weight: 500, size: L.footerSize, align: columnAlign, dir: 'own' }, rtl);
  }
  ctx.restore();
}

// Where the part is drawn in its box: the scale and the top-left corner of the drawn part.
export function partSketchFrame(label: Pick<SketchLabel, 'width' | 'height'>, boxX: number, boxY: number, boxWidth: number, boxHeight: number) {
  const width = Math.max(1, label.width);
  const height = Math.max(1, label.height);
  const scale = Math.min((boxWidth - 4) / width, (boxHeight - 4) / height);
  const w = width * scale;
  const h = height * scale;
  return { scale, x: boxX + (boxWidth - w) / 2, y: boxY + (boxHeight - h) / 2, width: w, height: h };
}

export function drawPartSketch(ctx: Ctx2D, label: SketchLabel, boxX: number, boxY: number, boxWidth: number, boxHeight: number): void {
  const f = partSketchFrame(label, boxX, boxY, boxWidth, boxHeight);
  if (!(f.scale > 0)) return;
  const width = Math.max(1, label.width);
  const height = Math.max(1, label.height);
  const cutouts = pieceCutouts(label);
  const outline = pieceOutline(0, 0, width, height, label.cutout, label.cutouts);
  ctx.save();
  ctx.setLineDash([]);
  ctx.beginPath();
  outline.forEach(([px, py], i) => (i === 0 ? ctx.moveTo(f.x + px * f.scale, f.y + py * f.scale) : ctx.lineTo(f.x + px * f.scale, f.y + py * f.scale)));
  ctx.closePath();
  // Holes that do not reach an edge are not part of the outline: drawn as their own rings.
  for (const c of cutouts) {
    if (c.x > 0 && c.y > 0 && c.x + c.width < width && c.y + c.height < height) ctx.rect(f.x + c.x * f.scale, f.y + c.y * f.scale, c.width * f.scale, c.height * f.scale);
  }
  ctx.fillStyle = '#ffffff';
  ctx.fill('evenodd');
  ctx.strokeStyle = '#000000';
  ctx.lineWidth = label.is_uncut_full_sheet ? 1.8 : 1.05;
  ctx.stroke();
  if (label.is_uncut_full_sheet && cutouts.length === 0 && f.width > 8 && f.height > 8) {
    ctx.lineWidth = 0.6;
    ctx.strokeRect(f.x + 2.2, f.y + 2.2, f.width - 4.4, f.height - 4.4);
  }
  if (label.grain_direction === 'HORIZONTAL' || label.grain_direction === 'VERTICAL') {
    ctx.setLineDash([2.5, 2]);
    ctx.lineWidth = 0.85;
    ctx.beginPath();
    if (label.grain_direction === 'HORIZONTAL') {
      ctx.moveTo(f.x + 2, f.y + f.height / 2);
      ctx.lineTo(f.x + f.width - 2, f.y + f.height / 2);
    } else {
      ctx.moveTo(f.x + f.width / 2, f.y + 2);
      ctx.lineTo(f.x + f.width / 2, f.y + f.height - 2);
    }
    ctx.stroke();
  }
  ctx.restore();
}

// The grey value a logo pixel prints as: darkened contrast, near-white paper kept white.
export function logoGrey(r: number, g: number, b: number): number {
  const m = 0.299 * r + 0.587 * g + 0.114 * b;
  if (m > 246) return 255;
  return Math.min(255, Math.max(0, Math.round((m - 128) * 1.35 + 120)));
}

// RGBA pixels turned grey and fully opaque, in place.
function greyLogoPixels(data: Uint8ClampedArray): void {
  for (let i = 0; i + 3 < data.length; i += 4) {
    const v = logoGrey(data[i], data[i + 1], data[i + 2]);
    data[i] = v;
    data[i + 1] = v;
    data[i + 2] = v;
    data[i + 3] = 255;
  }
}

export const logoCanvasSize = (width: number, height: number) => {
  const scale = Math.min(1, LOGO_MAX_PX / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
};

function prepareLogo(image: SizedImage | null | undefined): SizedImage | null {
  if (!image || !(image.width > 0 && image.height > 0)) return null;
  const size = logoCanvasSize(image.width, image.height);
  let canvas: HTMLCanvasElement | OffscreenCanvas;
  if (typeof document !== 'undefined') {
    canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
  } else if (typeof OffscreenCanvas !== 'undefined') {
    // A page worker draws without a document.
    canvas = new OffscreenCanvas(size.width, size.height);
  } else return null;
  const ctx = canvas.getContext('2d') as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
  if (!ctx) return image;
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, size.width, size.height);
  ctx.drawImage(image, 0, 0, size.width, size.height);
  try {
    const pixels = ctx.getImageData(0, 0, size.width, size.height);
    greyLogoPixels(pixels.data);
    ctx.putImageData(pixels, 0, 0);
  } catch {
    return image;
  }
  return canvas;
}

export interface LabelPages {
  pages: PrintPage[];
  pdfBytes: () => Uint8Array;
  // The same PDF still in its pages, for a writer that puts it together off the page's thread.
  pdfFile: JpegPdfFile;
}

// The label pages of a run of labels: how many there are and how each is drawn, one at a time on
// one surface. Workers and the page's thread draw through this alike.
export async function labelPageDrawer(labels: readonly LabelRecord[], options: LabelOptions, pack: LanguagePack | null | undefined, env: DrawingEnv) {
  const g = labelSheetGeometry(options.preset);
  const scale = LABEL_DPI / 72;
  const width = Math.round(g.pageWidthPt * scale);
  const height = Math.round(g.pageHeightPt * scale);
  // On the processor, as every page of a file: the same on every station, whatever its GL.
  const surface = env.createSurface(width, height, true);
  if (!surface) throw new Error(NO_CANVAS_CONTEXT);
  const { ctx } = surface;

  const logoUrl = options.company_logo_data_url;
  const [, image] = await Promise.all([env.fontsReady(), logoUrl ? env.loadImage(logoUrl) : Promise.resolve(null)]);
  const logo = prepareLogo(image);

  const runs = paginateLabels(labels, g);
  const paint = (k: number) => {
    if (labels.length === 0) {
      ctx.fillStyle = '#000000';
      ctx.font = canvasFont(600, 10);
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.direction = isRtlPack(pack) ? 'rtl' : 'ltr';
      ctx.fillText(translate(pack, 'labelsModal.noneFound'), g.pageWidthPt / 2, g.pageHeightPt / 2, g.pageWidthPt - 12);
      ctx.textBaseline = 'alphabetic';
      return;
    }
    runs[k].forEach((label, i) => {
      const cell = labelCellOrigin(g, i);
      drawSticker(ctx, label, options, pack, cell.x, cell.y, g.cellWidthPt, g.cellHeightPt, logo);
    });
  };
  return {
    total: Math.max(1, runs.length),
    draw(k: number) {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.fillStyle = '#ffffff';
      ctx.fillRect(0, 0, width, height);
      ctx.setTransform(scale, 0, 0, scale, 0, 0);
      paint(k);
      return surface.toJpeg(JPEG_QUALITY);
    },
  };
}

// Drawn pages put together as the pages to print and the PDF.
export function labelPagesOf(preset: LabelOptions['preset'], pictures: readonly { dataUrl: string; bytes: Uint8Array }[]): LabelPages {
  const g = labelSheetGeometry(preset);
  const scale = LABEL_DPI / 72;
  const width = Math.round(g.pageWidthPt * scale);
  const height = Math.round(g.pageHeightPt * scale);
  const pages: PrintPage[] = pictures.map((jpeg) => ({
    // Made only when a print reads it, not in one task of the page's thread for every page.
    get dataUrl() {
      return jpeg.dataUrl;
    },
    widthPt: g.pageWidthPt,
    heightPt: g.pageHeightPt,
    widthMm: g.pageWidthPt / PT_PER_MM,
    heightMm: g.pageHeightPt / PT_PER_MM,
    fitMode: 'true_scale',
  }));
  const pdfPages: PdfPage[] = pictures.map((jpeg) => ({ widthPt: g.pageWidthPt, heightPt: g.pageHeightPt, jpegBytes: jpeg.bytes, imgW: width, imgH: height }));
  return { pages, pdfBytes: () => buildJpegPdf(pdfPages), pdfFile: { pdfPages } };
}

export async function renderLabelPages(
  labels: readonly LabelRecord[],
  options: LabelOptions,
  pack: LanguagePack | null | undefined,
  env: DrawingEnv = documentDrawingEnv,
  // Told after each page is drawn, with the pages done and the pages in all.
  onPage?: (done: number, total: number) => void,
): Promise<LabelPages> {
  const drawer = await labelPageDrawer(labels, options, pack, env);
  const pictures = [];
  for (let k = 0; k < drawer.total; k += 1) {
    pictures.push(await drawer.draw(k));
    onPage?.(pictures.length, drawer.total);
  }
  return labelPagesOf(options.preset, pictures);
}
