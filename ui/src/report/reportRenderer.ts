// What the export actions and the report preview call: the A4 report of a plan as page images
// and a PDF, and the JPEG images of its cutting patterns and assembly maps.

import type { LanguagePack } from '../i18n/types.ts';
import type { ExportFile } from '../ipc/ipcClient.ts';
import type { SizedImage } from '../pages/canvasText';
import { buildLabelData } from '../labels/labelData.ts';
import { LABEL_LANGUAGES, type OptimizationResult, type StockSheet, type TargetArea } from '../ipc/engineRecords.ts';
import type { OffcutRule } from '../result/resultModel.ts';
import type { ReportKind } from './exportNames.ts';
import { assemblyImages, cutSheetImages, IMAGE_H, IMAGE_JPEG_QUALITY, IMAGE_W, type CutSheetImage } from './imageSheets.ts';
import { buildJpegPdf, type JpegPdfFile, type PdfPage } from '../pages/jpegPdf';
import { documentDrawingEnv, type DrawingEnv } from '../pages/pageCanvas';
import type { PrintPage } from '../pages/printPages';
import {
  defaultReportRule,
  layoutReport,
  paintReportPage,
  PAGE_H,
  PAGE_W,
  planTexts,
  REPORT_CANVAS_H,
  REPORT_CANVAS_W,
  REPORT_SCALE,
  type ReportArea,
  type ReportCompany,
} from './reportPages.ts';


export const REPORT_KINDS: readonly ReportKind[] = ['SUMMARY', 'CUTTING', 'ASSEMBLY', 'FULL'];
const REPORT_JPEG_QUALITY = 0.91;
export const NO_CANVAS_REPORT = '2D canvas context unavailable for Unicode PDF report.';
export const NO_CANVAS_JPG = '2D canvas context unavailable for JPG rendering.';
export const NO_CANVAS_ASSEMBLY_JPG = '2D canvas context unavailable for Assembly JPG rendering.';

const MM_PER_PT = 25.4 / 72;

export function normalizeReportLanguage(code: string | null | undefined): string {
  const upper = (code ?? '').trim().toUpperCase();
  return LABEL_LANGUAGES.find((known) => known === upper) ?? 'EN';
}

interface PlanOptions {
  projectName?: string | null;
  materialName?: string | null;
  company?: ReportCompany | null;
  areas?: readonly ReportArea[] | readonly TargetArea[] | null;
  // Where the drawing happens; the browser's canvas unless a test hands in its own.
  env?: DrawingEnv;
}

export interface ReportOptions extends PlanOptions {
  kind?: ReportKind;
  customerName?: string | null;
  offcutRule?: OffcutRule | null;
}

interface ReportPreviewPage extends PrintPage {
  dataUrl: string;
  fitMode: 'contain';
  // The page's JPEG, which the preview shows from a blob instead of parsing the data URL; the
  // blob a worker made of it, where one did.
  jpegBytes: Uint8Array;
  jpegBlob?: Blob;
}

export interface RenderedReport {
  pages: ReportPreviewPage[];
  toPdfBytes: () => Uint8Array;
  // The same PDF still in its pages, for a writer that puts it together off the page's thread.
  pdfFile: JpegPdfFile;
}

async function companyLogo(env: DrawingEnv, company: ReportCompany | null | undefined): Promise<SizedImage | null> {
  const url = company?.logoDataUrl;
  if (!url) return null;
  try {
    return await env.loadImage(url);
  } catch {
    return null;
  }
}

// The report's pages: how many there are and how each is drawn, one at a time on one surface.
// Workers and the page's thread draw through this alike. The file's pages are drawn at 220 dpi;
// a preview asks for its own `scale` (canvas pixels per point).
export async function reportPageDrawer(
  result: OptimizationResult,
  sheet: StockSheet | null | undefined,
  pack: LanguagePack | null | undefined,
  options: ReportOptions,
  env: DrawingEnv,
  scale = REPORT_SCALE,
) {
  const [width, height] = scale === REPORT_SCALE ? [REPORT_CANVAS_W, REPORT_CANVAS_H] : [Math.round(PAGE_W * scale), Math.round(PAGE_H * scale)];
  // Drawn on the processor, the file's pages as the preview's: a page is then the same on every
  // station, where through the GL it would depend on the graphics driver, and where the GL is
  // software (no GPU driver, a virtual display) it is drawn and read back several times faster.
  const surface = env.createSurface(width, height, true);
  if (!surface) throw new Error(NO_CANVAS_REPORT);
  const texts = planTexts(options, sheet);
  const layout = layoutReport({
    result,
    sheet,
    pack,
    kind: options.kind ?? 'FULL',
    texts,
    areas: (options.areas ?? []) as ReportArea[],
    rule: options.offcutRule ?? defaultReportRule(),
  });
  const [logo] = await Promise.all([companyLogo(env, options.company), env.fontsReady()]);
  const { ctx } = surface;
  return {
    total: layout.pages.length,
    draw(i: number) {
      // The whole canvas white first, in its own pixels: the page's edge falls inside its last
      // pixel column, which would otherwise keep what the page drawn before on this canvas left
      // there, and so differ with the number of workers that drew the report.
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.fillStyle = '#ffffff';
      ctx.fillRect(0, 0, width, height);
      ctx.setTransform(scale, 0, 0, scale, 0, 0);
      paintReportPage(ctx, layout, i, pack, logo, texts.companyName);
      return surface.toJpeg(REPORT_JPEG_QUALITY);
    },
  };
}

// Drawn pages put together as the preview's pages and the PDF.
export function reportOf(pictures: readonly { dataUrl: string; bytes: Uint8Array; blob?: Blob }[]): RenderedReport {
  const pages: ReportPreviewPage[] = pictures.map((jpeg) => ({
    // Made only when read (a print through the web view's pages): made here, it would write
    // every page of the file again in Base64 in one task of the page's thread.
    get dataUrl() {
      return jpeg.dataUrl;
    },
    jpegBytes: jpeg.bytes,
    ...(jpeg.blob ? { jpegBlob: jpeg.blob } : {}),
    widthPt: PAGE_W,
    heightPt: PAGE_H,
    widthMm: PAGE_W * MM_PER_PT,
    heightMm: PAGE_H * MM_PER_PT,
    fitMode: 'contain',
  }));
  const pdfPages: PdfPage[] = pictures.map((jpeg) => ({ widthPt: PAGE_W, heightPt: PAGE_H, jpegBytes: jpeg.bytes, imgW: REPORT_CANVAS_W, imgH: REPORT_CANVAS_H }));
  return { pages, toPdfBytes: () => buildJpegPdf(pdfPages), pdfFile: { pdfPages } };
}

export async function renderReport(
  result: OptimizationResult,
  sheet: StockSheet | null | undefined,
  pack: LanguagePack | null | undefined,
  options: ReportOptions = {},
  // Told after each page is drawn, with the pages done and the pages in all.
  onPage?: (done: number, total: number) => void,
): Promise<RenderedReport> {
  const drawer = await reportPageDrawer(result, sheet, pack, options, options.env ?? documentDrawingEnv);
  const pictures = [];
  for (let i = 0; i < drawer.total; i += 1) {
    pictures.push(await drawer.draw(i));
    onPage?.(pictures.length, drawer.total);
  }
  return reportOf(pictures);
}

export async function reportPdfBytes(
  result: OptimizationResult,
  sheet: StockSheet | null | undefined,
  pack: LanguagePack | null | undefined,
  options: ReportOptions = {},
): Promise<Uint8Array> {
  return (await renderReport(result, sheet, pack, options)).toPdfBytes();
}

async function paintImages(env: DrawingEnv, images: CutSheetImage[], company: ReportCompany | null | undefined, noCanvas: string): Promise<ExportFile[]> {
  if (images.length === 0) return [];
  const surface = env.createSurface(IMAGE_W, IMAGE_H, true);
  if (!surface) throw new Error(noCanvas);
  const [logo] = await Promise.all([companyLogo(env, company), env.fontsReady()]);
  const files: ExportFile[] = [];
  for (const image of images) {
    surface.ctx.setTransform(1, 0, 0, 1, 0, 0);
    image.paint(surface.ctx, logo);
    const jpeg = await surface.toJpeg(IMAGE_JPEG_QUALITY);
    files.push({ fileName: image.fileName, bytes: jpeg.bytes });
  }
  return files;
}

export async function renderCutSheetJpgs(
  result: OptimizationResult,
  sheet: StockSheet | null | undefined,
  pack: LanguagePack | null | undefined,
  options: PlanOptions & { offcutRule?: OffcutRule | null } = {},
): Promise<ExportFile[]> {
  const areas = (options.areas ?? []) as ReportArea[];
  const images = cutSheetImages({
    result,
    sheet,
    pack,
    texts: planTexts(options, sheet),
    rule: options.offcutRule ?? defaultReportRule(),
    labels: buildLabelData(result, areas as TargetArea[], sheet),
  });
  return paintImages(options.env ?? documentDrawingEnv, images, options.company, NO_CANVAS_JPG);
}

export async function renderAssemblyJpgs(
  result: OptimizationResult,
  sheet: StockSheet | null | undefined,
  pack: LanguagePack | null | undefined,
  options: PlanOptions = {},
): Promise<ExportFile[]> {
  const areas = (options.areas ?? []) as ReportArea[];
  const images = assemblyImages({
    result,
    sheet,
    pack,
    texts: planTexts(options, sheet),
    rule: defaultReportRule(),
    labels: buildLabelData(result, areas as TargetArea[], sheet),
    areas,
  });
  return paintImages(options.env ?? documentDrawingEnv, images, options.company, NO_CANVAS_ASSEMBLY_JPG);
}
