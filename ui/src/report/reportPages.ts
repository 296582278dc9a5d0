// The A4 report of a plan as the interface draws it: the layout walks a cursor down the page,
// each block asks for room and records its drawing steps on the page it landed on; the pages
// are painted afterwards, when their count is known. All sizes are in points.

import type { AssemblyMap } from '../areas/assemblyScene.ts';
import { mountCodeOf } from '../areas/assemblyScene.ts';
import type { Point as SurveyPoint } from '../areas/surveyGeometry.ts';
import { fixedNumber, percentText } from '../i18n/percentText.ts';
import { translate } from '../i18n/translate.ts';
import type { LanguagePack, TranslateParams } from '../i18n/types.ts';
import { canvasFont, type Ctx2D, type SizedImage } from '../pages/canvasText';
import { buildLabelData, type LabelData } from '../labels/labelData.ts';
import { isUncutFullSheet } from '../labels/labelFormat.ts';
import { defaultAppSettings } from '../settings/appSettings.ts';
import type { CuttingTemplate, GuillotineNode, OptimizationResult, PieceShape, PlacedPiece, StockSheet, TargetArea } from '../ipc/engineRecords.ts';
import {
  isUsableOffcut,
  pieceCutouts,
  pieceNetArea,
  pieceOutline,
  planWasteStats,
  sheetWasteStats,
  templateUsableOffcutArea,
  type OffcutRule,
} from '../result/resultModel.ts';
import { codesSuffix, placementCodes, sheetGeometry, sortedPlacements } from '../result/sheetScene.ts';
import type { ReportKind } from './exportNames.ts';
import { A4_HEIGHT_PT, A4_WIDTH_PT, drawCutTree, drawReportFooter, drawReportHeader, hatchRect, sheetSummaryRows } from './reportDrawing.ts';

export const PAGE_W = A4_WIDTH_PT;
export const PAGE_H = A4_HEIGHT_PT;
const MARGIN = 32;
const CONTENT_W = PAGE_W - 2 * MARGIN;
const CONTENT_TOP = 64;
const CONTENT_BOTTOM = PAGE_H - 30;
const REPORT_DPI = 220;
export const REPORT_SCALE = REPORT_DPI / 72;
export const REPORT_CANVAS_W = Math.round(PAGE_W * REPORT_SCALE);
export const REPORT_CANVAS_H = Math.round(PAGE_H * REPORT_SCALE);

export type ReportArea = Pick<TargetArea, 'id' | 'quantity'> & Partial<TargetArea> & { survey_outline?: readonly SurveyPoint[] | null };

export interface ReportCompany {
  companyName?: string | null;
  logoDataUrl?: string | null;
}

// What every page and image of a plan names: project, material, customer and company.
export interface PlanTexts {
  project: string;
  material: string;
  customer: string;
  companyName: string;
}

// A header line holds a name of this length; a longer one (a pasted address, a note) ends in "…".
export const PROJECT_NAME_CHARS = 120;
export const CUSTOMER_NAME_CHARS = 80;
const clipName = (text: string, max: number) => ([...text].length > max ? `${[...text].slice(0, max - 1).join('')}…` : text);

export function planTexts(
  options: { projectName?: string | null; materialName?: string | null; customerName?: string | null; company?: ReportCompany | null },
  sheet: Pick<StockSheet, 'id'> | null | undefined,
): PlanTexts {
  return {
    project: clipName(options.projectName?.trim() || '-', PROJECT_NAME_CHARS),
    material: options.materialName?.trim() || sheet?.id || '-',
    customer: clipName(options.customerName?.trim() ?? '', CUSTOMER_NAME_CHARS),
    companyName: options.company?.companyName?.trim() ?? '',
  };
}

interface WasteLeaf {
  x: number;
  y: number;
  width: number;
  height: number;
  usable: boolean;
}

// Depth first, the first part of a split before the second.
export function collectWasteLeaves(tree: GuillotineNode | null | undefined, rule: OffcutRule | null | undefined): WasteLeaf[] {
  const out: WasteLeaf[] = [];
  const stack: GuillotineNode[] = tree ? [tree] : [];
  while (stack.length > 0) {
    const node = stack.pop()!;
    if ('Split' in node) stack.push(node.Split.second, node.Split.first);
    else if ('Waste' in node) {
      const w = node.Waste;
      if (w.width > 0 && w.height > 0) out.push({ x: w.x, y: w.y, width: w.width, height: w.height, usable: isUsableOffcut(w.width, w.height, rule) });
    }
  }
  return out;
}

export const sizeText = (w: number, h: number, sep = ' × ') => `${num(w)}${sep}${num(h)}`;

// In a right-to-left line a size such as "900×2100" would be shown backwards; the two size
// parameters of a message open and close one left-to-right run around it.
const LRI = '\u2066';
const PDI = '\u2069';
export const sizeParams = (rtl: boolean, w: number, h: number) => (rtl ? { w: `${LRI}${num(w)}`, h: `${num(h)}${PDI}` } : { w: num(w), h: num(h) });
export const ltrRun = (rtl: boolean, s: string) => (rtl ? `${LRI}${s}${PDI}` : s);
// Parts of a line joined by separators: in a right-to-left line each part is isolated, so a
// part ending in Latin text does not run into the next one.
export const joinParts = (rtl: boolean, parts: readonly string[], separator: string) =>
  parts.map((p) => (rtl ? `\u2068${p}${PDI}` : p)).join(separator);
export function num(v: number): string {
  if (!Number.isFinite(v)) return '0';
  return Number.isInteger(v) ? String(v) : String(Math.round(v * 10) / 10);
}

interface ReportInput {
  result: OptimizationResult;
  sheet: StockSheet | null | undefined;
  pack: LanguagePack | null | undefined;
  kind: ReportKind;
  texts: PlanTexts;
  areas: readonly ReportArea[];
  rule: OffcutRule;
}

type Step = (ctx: Ctx2D) => void;

interface ReportLayout {
  pages: Step[][];
  title: string;
  subtitle: string;
}

class Flow {
  pages: Step[][] = [[]];
  y = CONTENT_TOP;

  // A block that does not fit an empty page is still drawn there.
  room(h: number): void {
    if (this.y > CONTENT_TOP + 4 && this.y + h > CONTENT_BOTTOM) this.newPage();
  }

  newPage(): void {
    this.pages.push([]);
    this.y = CONTENT_TOP;
  }

  draw(step: Step): void {
    this.pages[this.pages.length - 1].push(step);
  }
}

interface Pen {
  rtl: boolean;
  t: (key: string, params?: TranslateParams) => string;
  // A figure with fixed decimals as the report's language writes it.
  dec: (value: number, digits: number) => string;
}

interface TextStyle {
  weight: number;
  size: number;
  color?: string;
  max?: number;
  // Codes, sizes and numbers read left to right in every language.
  ltr?: boolean;
}

// Text at `offset` from the start margin of the writing direction, or from the end margin.
function text(ctx: Ctx2D, pen: Pen, s: string, offset: number, y: number, style: TextStyle, atEnd = false): void {
  const fromRight = pen.rtl !== atEnd;
  ctx.save();
  ctx.direction = pen.rtl && !style.ltr ? 'rtl' : 'ltr';
  ctx.font = canvasFont(style.weight, style.size);
  ctx.fillStyle = style.color ?? '#000000';
  ctx.textBaseline = 'alphabetic';
  ctx.textAlign = fromRight ? 'right' : 'left';
  const x = fromRight ? PAGE_W - MARGIN - offset : MARGIN + offset;
  ctx.fillText(s, x, y, Math.max(1, style.max ?? CONTENT_W));
  ctx.restore();
}

// Drawing labels: centred on a point, optionally turned a quarter left.
function centredText(ctx: Ctx2D, s: string, x: number, y: number, style: TextStyle & { turned?: boolean; rtl?: boolean }): void {
  ctx.save();
  ctx.direction = style.rtl ? 'rtl' : 'ltr';
  ctx.font = canvasFont(style.weight, style.size);
  ctx.fillStyle = style.color ?? '#000000';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.translate(x, y);
  if (style.turned) ctx.rotate(-Math.PI / 2);
  if (style.max !== undefined) ctx.fillText(s, 0, 0, Math.max(1, style.max));
  else ctx.fillText(s, 0, 0);
  ctx.restore();
}

function frameBox(ctx: Ctx2D, x: number, y: number, w: number, h: number, lineWidth: number, fill = '#ffffff', stroke = '#000000'): void {
  ctx.save();
  ctx.fillStyle = fill;
  ctx.fillRect(x, y, w, h);
  ctx.strokeStyle = stroke;
  ctx.lineWidth = lineWidth;
  ctx.strokeRect(x, y, w, h);
  ctx.restore();
}

function rule(ctx: Ctx2D, y: number, colour: string, width: number): void {
  ctx.save();
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.beginPath();
  ctx.moveTo(MARGIN, y);
  ctx.lineTo(PAGE_W - MARGIN, y);
  ctx.stroke();
  ctx.restore();
}


type Outline = readonly (readonly [number, number])[];

function polygon(ctx: Ctx2D, points: Outline, ox: number, oy: number, s: number): void {
  ctx.beginPath();
  points.forEach(([px, py], i) => (i === 0 ? ctx.moveTo(ox + px * s, oy + py * s) : ctx.lineTo(ox + px * s, oy + py * s)));
  ctx.closePath();
}

// A piece's outline (with its cut-outs) filled and stroked on a drawing at (ox, oy), scale s.
export function fillPieceOutline(ctx: Ctx2D, p: PieceShape & { x: number; y: number }, ox: number, oy: number, s: number, fill: string, stroke: string, lineWidth: number): void {
  ctx.save();
  polygon(ctx, pieceOutline(p.x, p.y, p.width, p.height, p.cutout, p.cutouts), ox, oy, s);
  ctx.fillStyle = fill;
  ctx.fill();
  ctx.strokeStyle = stroke;
  ctx.lineWidth = lineWidth;
  ctx.stroke();
  ctx.restore();
}

export function strokeOutline(ctx: Ctx2D, points: Outline, ox: number, oy: number, s: number, dash: number[], colour: string, lineWidth: number): void {
  ctx.save();
  ctx.setLineDash(dash);
  ctx.strokeStyle = colour;
  ctx.lineWidth = lineWidth;
  polygon(ctx, points, ox, oy, s);
  ctx.stroke();
  ctx.restore();
}

// The drawn extent of a piece and whether its label turns: labels run along the longer side
// of a tall narrow piece.
export function drawnPiece(p: { x: number; y: number; width: number; height: number }, ox: number, oy: number, s: number, turnBelow: number) {
  const dw = p.width * s;
  const dh = p.height * s;
  const turned = dh > 1.7 * dw && dw < turnBelow;
  return { dw, dh, turned, length: turned ? dh : dw, thickness: turned ? dw : dh, cx: ox + (p.x + p.width / 2) * s, cy: oy + (p.y + p.height / 2) * s };
}

// The dashed edge-trim frame, when the trim leaves something of both sides.
export function strokeTrimFrame(ctx: Ctx2D, W: number, H: number, trim: number, ox: number, oy: number, s: number, dash: number[], colour: string, lineWidth: number): void {
  if (!(trim > 0 && W > 2 * trim && H > 2 * trim)) return;
  ctx.save();
  ctx.setLineDash(dash);
  ctx.strokeStyle = colour;
  ctx.lineWidth = lineWidth;
  ctx.strokeRect(ox + trim * s, oy + trim * s, (W - 2 * trim) * s, (H - 2 * trim) * s);
  ctx.restore();
}

export const drawnRect = (r: { x: number; y: number; width: number; height: number }, ox: number, oy: number, s: number) => ({
  x: ox + r.x * s,
  y: oy + r.y * s,
  w: r.width * s,
  h: r.height * s,
});

export const leafSizeText = (leaf: { width: number; height: number }) => `${num(Math.min(leaf.width, leaf.height))}×${num(Math.max(leaf.width, leaf.height))}`;

// ---- tables ----

interface Column {
  offset: number;
  width: number;
  bold?: boolean;
  ltr?: boolean;
}

interface TableForm {
  band: number;
  headSize: number;
  headAt: number;
  headAdvance: number;
  headRule: number;
  rowH: number;
  rowSize: number;
  rowAt: number;
  ruleAt: number;
  ruleWidth: number;
  ruleColour: string;
  firstRoom: number;
  repeatRoom: number;
  titleSize: number;
  titleWeight: number;
  titleAt: number;
  titleAdvance: number;
  // Room pieces repeat the title line with the header on a new page.
  repeatTitle?: boolean;
  after: number;
}

const PLATE_FORM: TableForm = {
  band: 20,
  headSize: 8.6,
  headAt: 13.5,
  headAdvance: 22,
  headRule: 1,
  rowH: 18,
  rowSize: 8.6,
  rowAt: 12.5,
  ruleAt: 17.5,
  ruleWidth: 0.5,
  ruleColour: '#9ca3af',
  firstRoom: 54,
  repeatRoom: 40,
  titleSize: 10,
  titleWeight: 800,
  titleAt: 10,
  titleAdvance: 16,
  after: 12,
};

const PANEL_FORM: TableForm = { ...PLATE_FORM, band: 19, headSize: 8.4, headAt: 13, headAdvance: 21, rowH: 16, rowSize: 8.4, rowAt: 11.5, ruleAt: 15.5, ruleWidth: 0.45, firstRoom: 52, repeatRoom: 38 };

const ROOM_FORM: TableForm = {
  band: 18,
  headSize: 8,
  headAt: 12,
  headAdvance: 19,
  headRule: 0.9,
  rowH: 15,
  rowSize: 8,
  rowAt: 11,
  ruleAt: 14.5,
  ruleWidth: 0.45,
  ruleColour: '#d1d5db',
  firstRoom: 42,
  repeatRoom: 42,
  titleSize: 8.8,
  titleWeight: 700,
  titleAt: 9,
  titleAdvance: 14,
  repeatTitle: true,
  after: 14,
};

function table(flow: Flow, pen: Pen, form: TableForm, title: string, heads: string[], columns: Column[], rows: string[][]): void {
  const titleLine = () => {
    const y = flow.y;
    flow.draw((ctx) => text(ctx, pen, title, 0, y + form.titleAt, { weight: form.titleWeight, size: form.titleSize, max: CONTENT_W }));
    flow.y += form.titleAdvance;
  };
  const header = () => {
    const y = flow.y;
    flow.draw((ctx) => {
      ctx.save();
      ctx.fillStyle = '#ffffff';
      ctx.fillRect(MARGIN, y, CONTENT_W, form.band);
      ctx.restore();
      rule(ctx, y, '#000000', form.headRule);
      rule(ctx, y + form.band, '#000000', form.headRule);
      heads.forEach((h, i) => text(ctx, pen, h, columns[i].offset, y + form.headAt, { weight: 800, size: form.headSize, max: columns[i].width }));
    });
    flow.y += form.headAdvance;
  };
  flow.room(form.firstRoom);
  titleLine();
  header();
  for (const row of rows) {
    if (flow.y + form.rowH > CONTENT_BOTTOM) {
      flow.newPage();
      if (form.repeatTitle) titleLine();
      header();
    }
    const y = flow.y;
    flow.draw((ctx) => {
      row.forEach((cell, i) => {
        const c = columns[i];
        text(ctx, pen, cell, c.offset, y + form.rowAt, { weight: c.bold ? 700 : 500, size: form.rowSize, max: c.width, ltr: c.ltr });
      });
      rule(ctx, y + form.ruleAt, form.ruleColour, form.ruleWidth);
    });
    flow.y += form.rowH;
  }
  flow.y += form.after;
}

// ---- the plan's figures ----

interface PlanFacts {
  result: OptimizationResult;
  sheet: StockSheet | null | undefined;
  maps: AssemblyMap[];
  cutTemplates: CuttingTemplate[];
  uncutTemplates: CuttingTemplate[];
  uncutCodes: Set<string>;
  uncutPanels: Set<string>;
  labels: LabelData;
}

function planFacts(result: OptimizationResult, sheet: StockSheet | null | undefined, areas: readonly ReportArea[]): PlanFacts {
  const templates = result.templates ?? [];
  const cutTemplates = templates.filter((t) => !isUncutFullSheet(t, sheet));
  const uncutTemplates = templates.filter((t) => isUncutFullSheet(t, sheet));
  const labels = buildLabelData(result, areas as TargetArea[], sheet);
  const uncutCodes = new Set<string>();
  const uncutPanels = new Set<string>();
  for (const t of uncutTemplates) {
    for (const p of t.placements) {
      uncutPanels.add(p.panel_id);
      for (const c of placementCodes(p, t.template_id, labels.codesByTemplatePiece)) uncutCodes.add(c);
    }
  }
  const maps = (Array.isArray(result.assembly_maps) ? result.assembly_maps : []) as AssemblyMap[];
  return { result, sheet, maps, cutTemplates, uncutTemplates, uncutCodes, uncutPanels, labels };
}

const mapQuantity = (map: AssemblyMap, areas: readonly ReportArea[]) => Math.max(1, areas.find((a) => a.id === map.area_id)?.quantity ?? map.quantity ?? 1);

// ---- sections ----

function summaryBox(flow: Flow, pen: Pen, input: ReportInput, facts: PlanFacts): void {
  const { t } = pen;
  const rows = sheetSummaryRows(input.result, input.sheet, input.texts.material);
  const total = rows.reduce((s, r) => s + r.totalCount, 0);
  const cut = rows.reduce((s, r) => s + r.cutCount, 0);
  const uncut = rows.reduce((s, r) => s + r.uncutCount, 0);
  const m2 = rows.reduce((s, r) => s + r.totalAreaM2, 0);
  const stats = planWasteStats(input.result, input.sheet, null, input.rule);
  const cuts = Number(input.result.total_cuts ?? 0) || 0;
  const meters = Number(input.result.total_cut_length_m ?? 0) || 0;
  const grain = t(input.sheet?.has_grain ? 'pdf.grainLocked' : 'pdf.grainFree');
  const line1 = joinParts(
    pen.rtl,
    [`${t('pdf.projectLabel')}: ${input.texts.project}`, `${t('pdf.materialLabel')}: ${input.texts.material}`, `Kerf: ${num(input.sheet?.kerf ?? 0)} mm`, `${t('pdf.grainWord')}: ${grain}`],
    '   |   ',
  );
  const line2 = t('pdf.prepSummaryLine', { total, cut, uncut, m2: pen.dec(m2, 2) });
  const line3 = t('pdf.workSummaryLine', {
    panels: (facts.result.panels ?? []).length,
    cuts,
    meters: pen.dec(meters, 1),
    scrap: pen.dec(stats.scrapPercent, 2),
    cutting: pen.dec(stats.cuttingPercent, 2),
    gross: pen.dec(stats.grossPercent, 2),
  });
  flow.room(80);
  const y = flow.y;
  flow.draw((ctx) => {
    frameBox(ctx, MARGIN, y, CONTENT_W, 70, 1.1);
    const max = CONTENT_W - 20;
    text(ctx, pen, t('pdf.summaryTitle'), 10, y + 15, { weight: 800, size: 10, max });
    text(ctx, pen, line1, 10, y + 31, { weight: 500, size: 8.5, max });
    text(ctx, pen, line2, 10, y + 46, { weight: 700, size: 8.8, max });
    text(ctx, pen, line3, 10, y + 61, { weight: 500, size: 8.5, max });
  });
  flow.y += 82;
}

function plateTable(flow: Flow, pen: Pen, input: ReportInput): void {
  const { t } = pen;
  const cutting = input.kind === 'CUTTING';
  const rows = sheetSummaryRows(input.result, input.sheet, input.texts.material).filter((r) => !cutting || r.cutCount > 0);
  if (rows.length === 0) return;
  const cells = rows.map((r) => {
    const usage = [r.cutCount > 0 ? t('pdf.usageCut', { count: r.cutCount }) : '', !cutting && r.uncutCount > 0 ? t('pdf.usageUncut', { count: r.uncutCount }) : '']
      .filter(Boolean)
      .join(' + ');
    const area = cutting ? (r.width * r.height * r.cutCount) / 1_000_000 : r.totalAreaM2;
    return [r.materialName, sizeText(r.width, r.height), String(cutting ? r.cutCount : r.totalCount), usage || '-', pen.dec(area, 3)];
  });
  table(
    flow,
    pen,
    PLATE_FORM,
    t('pdf.plateReqTitle'),
    ['pdf.colMaterial', 'pdf.colPlateSize', 'pdf.colPrepareQty', 'pdf.colUsageDetail', 'pdf.colAreaM2'].map((k) => t(k)),
    [
      { offset: 4, width: 156 },
      { offset: 165, width: 104, bold: true, ltr: true },
      { offset: 275, width: 64, bold: true, ltr: true },
      { offset: 345, width: 124 },
      { offset: 475, width: 52, ltr: true },
    ],
    cells,
  );
}

function areasTable(flow: Flow, pen: Pen, input: ReportInput, facts: PlanFacts): void {
  if (facts.maps.length === 0) return;
  const { t } = pen;
  const cells = facts.maps.map((m, i) => {
    const q = mapQuantity(m, input.areas);
    const voids = (m.voids ?? []).reduce((s, v) => s + v.width * v.height, 0);
    return [`A${i + 1}`, m.area_name, sizeText(m.width, m.height), String(q), String(m.placements.length * q), pen.dec(((m.width * m.height - voids) * q) / 1_000_000, 2)];
  });
  table(
    flow,
    pen,
    PLATE_FORM,
    t('pdf.areasSummaryTitle'),
    ['pdf.colAreaCode', 'pdf.colAreaName', 'pdf.colSizeMm', 'pdf.colQty', 'pdf.colPiecesCount', 'pdf.colAreaM2'].map((k) => t(k)),
    [
      { offset: 4, width: 46, bold: true, ltr: true },
      { offset: 54, width: 185 },
      { offset: 245, width: 104, bold: true, ltr: true },
      { offset: 355, width: 48, ltr: true },
      { offset: 410, width: 58, ltr: true },
      { offset: 475, width: 52, ltr: true },
    ],
    cells,
  );
}

function panelList(flow: Flow, pen: Pen, input: ReportInput): void {
  const { t } = pen;
  const panels = input.result.panels ?? [];
  const cells = panels.map((p) => [
    p.id,
    t(pieceCutouts(p).length > 0 ? 'pdf.typeLShape' : 'pdf.typeRect'),
    sizeText(p.width, p.height),
    String(p.quantity),
    pen.dec((pieceNetArea(p.width, p.height, p.cutout, p.cutouts) * p.quantity) / 1_000_000, 3),
    t(p.rotatable ? 'pdf.rotFree' : 'pdf.rotFixed'),
  ]);
  table(
    flow,
    pen,
    PANEL_FORM,
    t('panelTable.title', { count: panels.length }),
    ['pdf.colPanelId', 'pdf.colType', 'pdf.colSizeMm', 'pdf.colQty', 'pdf.colAreaM2', 'pdf.colGrain'].map((k) => t(k)),
    [
      { offset: 4, width: 106, bold: true, ltr: true },
      { offset: 115, width: 84 },
      { offset: 205, width: 124, bold: true, ltr: true },
      { offset: 335, width: 54, ltr: true },
      { offset: 395, width: 64, ltr: true },
      { offset: 465, width: 62 },
    ],
    cells,
  );
}

function uncutList(flow: Flow, pen: Pen, input: ReportInput, facts: PlanFacts): void {
  if (facts.uncutTemplates.length === 0) return;
  flow.room(38);
  const y0 = flow.y;
  flow.draw((ctx) => text(ctx, pen, pen.t('pdf.uncutMountTitle'), 0, y0 + 10, { weight: 800, size: 9.5, max: CONTENT_W }));
  flow.y += 17;
  for (const tpl of facts.uncutTemplates) {
    if (flow.y + 16 > CONTENT_BOTTOM) flow.newPage();
    const geometry = sheetGeometry(input.sheet, tpl, input.rule, false);
    const first = tpl.placements[0];
    const codes = first ? placementCodes(first, tpl.template_id, facts.labels.codesByTemplatePiece) : [];
    const line = `• ${tpl.repeat_count} × (${sizeText(geometry.width, geometry.height)} mm)  →  ${codes.length > 0 ? codes.join(', ') : '-'}`;
    const y = flow.y;
    flow.draw((ctx) => text(ctx, pen, line, 4, y + 11, { weight: 500, size: 8.6, max: CONTENT_W - 4, ltr: true }));
    flow.y += 16;
  }
  flow.y += 10;
}

const DRAW_X = MARGIN + 18;
const DRAW_W = CONTENT_W - 26;

// The sheet or area centred in its drawing box, with its sizes above and to the left.
function fitDrawing(top: number, height: number, W: number, H: number) {
  const s = Math.min(DRAW_W / Math.max(1, W), height / Math.max(1, H));
  return { s, ox: DRAW_X + (DRAW_W - W * s) / 2, oy: top + (height - H * s) / 2 };
}

function drawSizes(ctx: Ctx2D, W: number, H: number, ox: number, oy: number, s: number, size: number): void {
  centredText(ctx, `${num(W)} mm`, ox + (W * s) / 2, oy - 4 - size / 2, { weight: 700, size });
  centredText(ctx, `${num(H)} mm`, ox - 5 - size / 2, oy + (H * s) / 2, { weight: 700, size, turned: true });
}

// Label size: a share of the drawn piece's smaller extent, within bounds.
const labelSize = (lo: number, hi: number, share: number, length: number, thickness: number, dl: number, dt: number) =>
  Math.min(hi, Math.max(lo, share * Math.min(length - dl, thickness - dt)));

function templateDrawings(flow: Flow, pen: Pen, input: ReportInput, facts: PlanFacts): void {
  const { t } = pen;
  if (facts.cutTemplates.length === 0) {
    flow.room(32);
    const y = flow.y;
    flow.draw((ctx) => text(ctx, pen, t('pdf.noCutTemplatesNote'), 0, y + 14, { weight: 600, size: 9.5, max: CONTENT_W }));
    flow.y += 26;
    return;
  }
  for (const tpl of facts.cutTemplates) {
    const g = sheetGeometry(input.sheet, tpl, input.rule, false);
    const W = g.width;
    const H = g.height;
    const pieces = sortedPlacements(tpl);
    const many = pieces.length > 18;
    const cols = many ? 3 : 2;
    const limit = many ? 240 : 105;
    const drawH = many ? 390 : 226;
    const perCol = Math.floor(limit / 11);
    const rowsUsed = Math.min(perCol, Math.ceil(pieces.length / cols));
    const listH = Math.min(limit, rowsUsed * 11 + 6);
    const block = 22 + 6 + drawH + 8 + listH + 10;
    const stats = sheetWasteStats(tpl, input.sheet, input.rule);
    const pc = (value: number) => percentText(input.pack?.code ?? 'en', pen.dec(value, 2));
    const waste = `${pc(stats.scrapPercent)} (${t('kpi.shortCuttingWaste')}: ${pc(stats.cuttingPercent)} / ${t('kpi.shortGrossWaste')}: ${pc(stats.grossPercent)})`;
    const title = t('pdf.tplTitle', {
      prefix: '',
      id: tpl.template_id,
      ...sizeParams(pen.rtl, W, H),
      repeat: tpl.repeat_count,
      waste,
      offcutM2: pen.dec(templateUsableOffcutArea(tpl, input.rule) / 1_000_000, 3),
    }).trim();
    const strokes = t('kpi.bladeStrokes', { count: tpl.cut_count ?? 0 });
    const leaves = collectWasteLeaves(tpl.bsp_tree, input.rule);
    const codes = pieces.map((p) => placementCodes(p, tpl.template_id, facts.labels.codesByTemplatePiece));

    flow.room(block);
    const y = flow.y;
    flow.draw((ctx) => {
      frameBox(ctx, MARGIN, y, CONTENT_W, 22, 1.1);
      text(ctx, pen, title, 8, y + 14.5, { weight: 800, size: 9.2, max: CONTENT_W - 110 });
      text(ctx, pen, strokes, 8, y + 14.5, { weight: 700, size: 8.5, max: 96 }, true);

      const top = y + 22 + 14;
      const { s, ox, oy } = fitDrawing(top, drawH - 12, W, H);
      frameBox(ctx, ox, oy, W * s, H * s, 1.3);
      drawSizes(ctx, W, H, ox, oy, s, 7.8);
      strokeTrimFrame(ctx, W, H, g.trim, ox, oy, s, [3, 2], '#374151', 0.7);
      for (const leaf of leaves) {
        const r = drawnRect(leaf, ox, oy, s);
        if (leaf.usable) {
          ctx.save();
          ctx.setLineDash([3, 2]);
          ctx.strokeStyle = '#374151';
          ctx.lineWidth = 0.8;
          ctx.strokeRect(r.x, r.y, r.w, r.h);
          ctx.restore();
          if (r.w >= 28 && r.h >= 14) centredText(ctx, leafSizeText(leaf), r.x + r.w / 2, r.y + r.h / 2, { weight: 700, size: 6.8, color: '#111827', max: r.w - 4 });
        } else {
          hatchRect(ctx, r.x, r.y, r.w, r.h, '#9ca3af', 0.5, 6);
        }
      }
      pieces.forEach((p, i) => drawReportPiece(ctx, p, codes[i], ox, oy, s));
      drawCutTree(ctx, tpl.bsp_tree, ox, oy, s);

      // The piece list, column by column, under the drawing.
      const listTop = top + drawH - 12 + 6;
      const colW = CONTENT_W / cols;
      const shown = pieces.slice(0, perCol * cols);
      shown.forEach((p, i) => {
        const col = Math.floor(i / rowsUsed);
        const row = i % rowsUsed;
        const ly = listTop + 9 + row * 11;
        const off = col * colW;
        const c = codes[i];
        const list = c.length > 0 ? `${c.slice(0, 3).join(', ')}${c.length > 3 ? ` +${c.length - 3}` : ''}` : p.panel_id;
        text(ctx, pen, `#${p.cut_order ?? i + 1}  ${sizeText(p.width, p.height, '×')}`, off, ly, { weight: 700, size: 7.6, max: 84, ltr: true });
        text(ctx, pen, `${pen.rtl ? '←' : '→'} ${list}`, off + 88, ly, { weight: 500, size: 7.3, color: '#1f2937', max: colW - 92, ltr: true });
      });
    });
    flow.y += block;
  }
}

function drawReportPiece(ctx: Ctx2D, p: PlacedPiece, codes: string[], ox: number, oy: number, s: number): void {
  fillPieceOutline(ctx, p, ox, oy, s, '#ffffff', '#000000', 1.05);
  const { dw, dh, turned, length, thickness, cx, cy } = drawnPiece(p, ox, oy, s, 44);
  if (dw < 12 || dh < 10) return;
  const size = labelSize(6.2, 9.5, 0.24, length, thickness, 4, 2);
  const main = `#${p.cut_order ?? 0} ${sizeText(p.width, p.height, '×')}`;
  const suffix = codesSuffix(codes);
  const max = length - 4;
  if (suffix && thickness - 2 >= 20) {
    const gap = (size + 6.6) / 2 + 1;
    const [dx, dy] = turned ? [-gap / 2, 0] : [0, -gap / 2];
    const [ex, ey] = turned ? [gap / 2, 0] : [0, gap / 2];
    centredText(ctx, main, cx + dx, cy + dy, { weight: 800, size, max, turned });
    centredText(ctx, suffix.trim(), cx + ex, cy + ey, { weight: 600, size: 6.6, max, turned });
  } else {
    centredText(ctx, main + suffix, cx, cy, { weight: 800, size, max, turned });
  }
}

function assemblyMaps(flow: Flow, pen: Pen, input: ReportInput, facts: PlanFacts): void {
  const { t } = pen;
  const drawH = facts.maps.length > 2 ? 175 : 210;
  const block = 26 + drawH + 14;
  facts.maps.forEach((map, i) => {
    const q = mapQuantity(map, input.areas);
    const area = input.areas.find((a) => a.id === map.area_id);
    const name = `A${i + 1}: ${map.area_name} (×${q})`;
    const voids = (map.voids ?? []).length;
    const title = t(voids === 1 ? 'pdf.asmTitleOneVoid' : 'pdf.asmTitle', { name, ...sizeParams(pen.rtl, map.width, map.height), pieces: map.placements.length, voids });
    const mounts = map.placements.map((_, k) => mountCodeOf(map, k, facts.labels.mountByAreaPlacement));
    const outline = area?.survey_outline ?? [];

    flow.room(block + 56);
    const y = flow.y;
    flow.draw((ctx) => {
      frameBox(ctx, MARGIN, y, CONTENT_W, 21, 1.1);
      text(ctx, pen, title, 8, y + 14, { weight: 800, size: 9.4, max: CONTENT_W - 16 });
      // Far enough below the box that the width label clears it.
      const top = y + 36;
      const { s, ox, oy } = fitDrawing(top, drawH - 16, map.width, map.height);
      frameBox(ctx, ox, oy, map.width * s, map.height * s, 1.3);
      drawSizes(ctx, map.width, map.height, ox, oy, s, 7.6);
      map.placements.forEach((p, k) => {
        fillPieceOutline(ctx, p, ox, oy, s, '#ffffff', '#000000', 0.95);
        const { dw, dh, turned, length, thickness, cx, cy } = drawnPiece(p, ox, oy, s, 40);
        if (dw < 14 || dh < 10) return;
        const size = labelSize(5.8, 8.5, 0.25, length, thickness, 4, 2);
        const first = mounts[k] ? `[${mounts[k]}]` : p.panel_id;
        const second = sizeText(p.width, p.height, '×');
        const max = length - 4;
        if (thickness - 2 >= 18) {
          const gap = (size + 6.2) / 2 + 1;
          centredText(ctx, first, cx - (turned ? gap / 2 : 0), cy - (turned ? 0 : gap / 2), { weight: 700, size, max, turned });
          centredText(ctx, second, cx + (turned ? gap / 2 : 0), cy + (turned ? 0 : gap / 2), { weight: 500, size: 6.2, max, turned });
        } else {
          centredText(ctx, `${first} ${second}`, cx, cy, { weight: 700, size, max, turned });
        }
      });
      for (const v of map.voids ?? []) {
        const { x: vx, y: vy, w: vw, h: vh } = drawnRect(v, ox, oy, s);
        frameBox(ctx, vx, vy, vw, vh, 0, '#ffffff', '#ffffff');
        hatchRect(ctx, vx, vy, vw, vh, '#000000', 0.65, 6);
        ctx.save();
        ctx.strokeStyle = '#000000';
        ctx.lineWidth = 1.05;
        ctx.strokeRect(vx, vy, vw, vh);
        ctx.restore();
        const stripW = Math.min(vw - 4, 86);
        if (stripW >= 24 && vh >= 12) {
          ctx.save();
          ctx.fillStyle = '#ffffff';
          ctx.fillRect(vx + (vw - stripW) / 2, vy + vh / 2 - 5.5, stripW, 11);
          ctx.restore();
          centredText(ctx, t('pdf.asmVoid', sizeParams(pen.rtl, v.width, v.height)), vx + vw / 2, vy + vh / 2, { weight: 700, size: 7, max: stripW - 2, rtl: pen.rtl });
        }
      }
      if (outline.length >= 3) strokeOutline(ctx, outline.map((pt) => [pt.x, pt.y] as const), ox, oy, s, [4.5, 3], '#111827', 1.25);
    });
    flow.y += block - 4;

    const order = map.placements.map((p, k) => ({ p, k })).sort((a, b) => a.p.y - b.p.y || a.p.x - b.p.x);
    const rows = order.map(({ p, k }) => {
      const code = mounts[k];
      const uncut = (code !== null && facts.uncutCodes.has(code)) || facts.uncutPanels.has(p.panel_id);
      const status = t(uncut ? 'pdf.statusUncutSheet' : 'pdf.statusCutPiece') + (pieceCutouts(p).length > 0 ? ` • ${t('pdf.typeLShape')}` : '');
      return [code ?? '-', p.panel_id, sizeText(p.width, p.height), `X:${num(p.x)} Y:${num(p.y)}`, status];
    });
    table(
      flow,
      pen,
      ROOM_FORM,
      `${t('pdf.roomPiecesTitle')} — ${map.area_name}`,
      ['pdf.colMountCode', 'pdf.colPanelId', 'pdf.colSizeMm', 'pdf.colPosXY', 'pdf.colPieceStatus'].map((k) => t(k)),
      [
        { offset: 4, width: 82, bold: true, ltr: true },
        { offset: 92, width: 88, ltr: true },
        { offset: 185, width: 104, bold: true, ltr: true },
        { offset: 295, width: 104, ltr: true },
        { offset: 405, width: 120 },
      ],
      rows,
    );
  });
}

const TITLE_KEY: Record<ReportKind, string> = {
  SUMMARY: 'pdf.summaryReportTitle',
  CUTTING: 'pdf.cuttingReportHeadline',
  ASSEMBLY: 'pdf.assemblyReportHeadline',
  FULL: 'pdf.reportTitle',
};

export function layoutReport(input: ReportInput): ReportLayout {
  const pen: Pen = {
    rtl: input.pack?.dir === 'rtl',
    t: (key, params) => translate(input.pack, key, params),
    dec: (value, digits) => fixedNumber(input.pack?.bcp47 ?? 'en-US', value, digits),
  };
  const { t } = pen;
  const facts = planFacts(input.result, input.sheet, input.areas);
  const flow = new Flow();
  const sections: Record<ReportKind, ((f: Flow, p: Pen, i: ReportInput, x: PlanFacts) => void)[]> = {
    SUMMARY: [summaryBox, plateTable, areasTable, uncutList],
    CUTTING: [summaryBox, plateTable, panelList, templateDrawings],
    ASSEMBLY: [summaryBox, areasTable, uncutList, assemblyMaps],
    FULL: [summaryBox, plateTable, areasTable, uncutList, panelList, templateDrawings, assemblyMaps],
  };
  for (const section of sections[input.kind]) section(flow, pen, input, facts);
  const parts = [`${t('pdf.projectLabel')}: ${input.texts.project}`];
  if (input.texts.customer) parts.push(`${t('projects.customerLabel')}: ${input.texts.customer}`);
  parts.push(`${t('pdf.materialLabel')}: ${input.texts.material}`);
  return { pages: flow.pages, title: t(TITLE_KEY[input.kind]), subtitle: joinParts(pen.rtl, parts, '  •  ') };
}

// One page, drawn in points on a context already scaled to the canvas.
export function paintReportPage(
  ctx: Ctx2D,
  layout: ReportLayout,
  index: number,
  pack: LanguagePack | null | undefined,
  logo: SizedImage | null,
  companyName: string,
): void {
  ctx.save();
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, PAGE_W, PAGE_H);
  const company = companyName ? joinParts(pack?.dir === 'rtl', [companyName], '') : null;
  drawReportHeader(ctx, PAGE_W, layout.title, layout.subtitle, index + 1, layout.pages.length, pack, logo, company);
  for (const step of layout.pages[index]) step(ctx);
  drawReportFooter(ctx, PAGE_W, PAGE_H, pack);
  ctx.restore();
}

// A caller that hands in no rule gets the application settings' own default, never one made up from
// the sheet: the preview, the PDF and the JPEG sheets must count the same leftovers as offcuts.
export const defaultReportRule = (): OffcutRule => defaultAppSettings().offcutRule;
