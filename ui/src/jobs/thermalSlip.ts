// The warehouse slip for an 80 mm receipt printer: what leaves the warehouse for one job and
// what comes back. The drawing is a list of operations built from the job, so tests read it
// without a canvas; a canvas then turns it into a JPEG page and a one-page PDF.

import { translate } from '../i18n/translate';
import type { LanguagePack } from '../i18n/types';
import type { JobRecord } from '../workspace/workspaceModel.ts';
import { safeFileStem, isoDateUtc } from '../report/exportNames.ts';
import { buildJpegPdf } from '../pages/jpegPdf';
import { dataUrlBytes } from '../pages/pageCanvas';

const SLIP_PAPER_MM = 80;
const SLIP_CANVAS_PX = 640;
const SLIP_MARGIN_PX = 28;
const SLIP_CONTENT_PX = 584;
const SLIP_MIN_CANVAS_PX = 520;
const SLIP_MIN_PAGE_MM = 80;
const SLIP_JPEG_QUALITY = 0.94;
const PT_PER_MM = 72 / 25.4;
const SANS = '"IBM Plex Sans", "IBM Plex Sans Arabic", -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';
const MONO = '"IBM Plex Mono", "IBM Plex Sans", ui-monospace, SFMono-Regular, monospace';
const NO_CANVAS_CONTEXT = '2D canvas context unavailable for thermal slip';

export interface SheetGroup {
  width: number;
  height: number;
  count: number;
}

export function groupSheetsToPull(job: Pick<JobRecord, 'result' | 'sheet'>): { plates: SheetGroup[]; offcuts: SheetGroup[] } {
  const plates = new Map<string, SheetGroup>();
  const offcuts = new Map<string, SheetGroup>();
  for (const t of job.result?.templates ?? []) {
    const w = t.sheet_width ?? job.sheet?.width ?? 0;
    const h = t.sheet_height ?? job.sheet?.height ?? 0;
    if (!(w > 0 && h > 0)) continue;
    const group = { width: Math.min(w, h), height: Math.max(w, h) };
    const into = t.is_offcut ? offcuts : plates;
    const key = `${group.width}x${group.height}`;
    const have = into.get(key) ?? { ...group, count: 0 };
    have.count += Math.max(1, t.repeat_count ?? 0);
    into.set(key, have);
  }
  return { plates: [...plates.values()], offcuts: [...offcuts.values()] };
}

// At most `maxLines` lines; words past them are dropped, and only a single word too wide for
// the last line is cut with "...".
export function wrapTitle(text: string, measure: (s: string) => number, width = SLIP_CONTENT_PX, maxLines = 2): string[] {
  const words = text.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return ['-'];
  const lines: string[] = [];
  let line = '';
  for (const word of words) {
    const candidate = line ? `${line} ${word}` : word;
    if (measure(candidate) <= width) {
      line = candidate;
      continue;
    }
    if (line) {
      lines.push(line);
      if (lines.length === maxLines) {
        line = '';
        break;
      }
    }
    line = word;
  }
  if (line && lines.length < maxLines) lines.push(line);
  if (lines.length === maxLines) {
    let last = lines[maxLines - 1];
    if (measure(last) > width) {
      while (last.length > 3 && measure(`${last}...`) > width) last = last.slice(0, -1);
      lines[maxLines - 1] = `${last}...`;
    }
  }
  return lines;
}

export function slipFileName(jobName: string, nowMs = Date.now()): string {
  return `${safeFileStem(jobName, 'depo_fisi')}_${isoDateUtc(nowMs)}_80mm_adisyon.pdf`;
}

export interface SlipInputs {
  record: Pick<JobRecord, 'name' | 'status' | 'customerName' | 'sheet' | 'result'>;
  materialName: string;
  pack: LanguagePack;
  showCustomer: boolean;
  operatorName: string;
  stationLabel: string;
  companyName: string;
  nowMs?: number;
}

type SlipOp =
  | { kind: 'text'; text: string; x: number; y: number; font: string; align: 'left' | 'right' | 'center'; dir: 'ltr' | 'rtl'; color: string; maxWidth: number }
  | { kind: 'rule'; y: number }
  | { kind: 'bar'; y: number; filled: boolean };

interface SlipLayout {
  ops: SlipOp[];
  height: number;
}

const font = (family: string, weight: number, px: number) => `${weight} ${px}px ${family}`;

export function slipLayout(inputs: SlipInputs, measure: ((text: string, font: string) => number) | null): SlipLayout {
  const { pack, record } = inputs;
  const t = (key: string, params?: Record<string, unknown>) => translate(pack, key, params);
  const rtl = pack.dir === 'rtl';
  const dir = rtl ? 'rtl' : 'ltr';
  const startX = rtl ? SLIP_CANVAS_PX - SLIP_MARGIN_PX : SLIP_MARGIN_PX;
  const startAlign = rtl ? 'right' : 'left';
  const titleFont = font(SANS, 800, 28);
  const name = record.name?.trim() ? record.name : t('tabs.untitledProject');
  const titleLines = measure ? wrapTitle(name, (s) => measure(s, titleFont)) : [name];
  const company = inputs.companyName.trim();
  const customer = (record.customerName ?? '').trim();
  const showCustomer = inputs.showCustomer && customer !== '';
  const groups = groupSheetsToPull(record);
  const generated = record.result?.generated_offcuts ?? [];
  const groupCount = groups.plates.length + groups.offcuts.length;

  const height = Math.max(
    SLIP_MIN_CANVAS_PX,
    98 + (company ? 36 : 0) + 34 * titleLines.length + 64 + (showCustomer ? 30 : 0) + 26 + 42 + 36 * Math.max(1, groupCount) + 36 + 26 + 42 + 36 * Math.max(1, generated.length) + 28 + 118,
  );

  const ops: SlipOp[] = [];
  let y = 32;
  const text = (s: string, f: string, at: 'start' | 'center' | 'mono', maxWidth = SLIP_CONTENT_PX, color = '#000') => {
    if (at === 'center') ops.push({ kind: 'text', text: s, x: SLIP_CANVAS_PX / 2, y, font: f, align: 'center', dir, color, maxWidth });
    else if (at === 'mono') ops.push({ kind: 'text', text: s, x: SLIP_MARGIN_PX, y, font: f, align: 'left', dir: 'ltr', color, maxWidth });
    else ops.push({ kind: 'text', text: s, x: startX, y, font: f, align: startAlign, dir, color, maxWidth });
  };
  const rule = () => ops.push({ kind: 'rule', y });
  const header = (key: string, filled: boolean) => {
    ops.push({ kind: 'bar', y, filled });
    ops.push({
      kind: 'text',
      text: t(key),
      x: rtl ? SLIP_CANVAS_PX - 36 : 36,
      y,
      font: font(SANS, 800, 20),
      align: startAlign,
      dir,
      color: filled ? '#fff' : '#000',
      maxWidth: 568,
    });
    y += 36;
  };

  if (company) {
    text(company, font(SANS, 700, 20), 'center');
    y += 30;
  }
  text(t('warehouse.slipTitle'), font(SANS, 800, 26), 'center');
  y += 30;
  const when = new Intl.DateTimeFormat(pack.bcp47 || 'en-US', { dateStyle: 'short', timeStyle: 'short' }).format(new Date(inputs.nowMs ?? Date.now()));
  text(`${when} · ${inputs.stationLabel} · ${inputs.operatorName}`, font(MONO, 500, 18), 'center');
  y += 22;
  rule();
  y += 32;

  for (const line of titleLines) {
    text(line, titleFont, 'start');
    y += 34;
  }
  text(inputs.materialName, font(SANS, 600, 20), 'start');
  y += 28;
  text(`[ ${t(`status.${record.status ?? 'READY_FOR_CUT'}`)} ]`, font(SANS, 700, 18), 'start');
  y += 28;
  if (showCustomer) {
    text(`• ${customer}`, font(SANS, 700, 19), 'start');
    y += 28;
  }
  y += 4;
  rule();
  y += 32;

  header('warehouse.slipOutgoingHeader', true);
  if (groupCount === 0) {
    text('—', font(SANS, 500, 20), 'start');
    y += 34;
  }
  const item = font(MONO, 700, 22);
  for (const g of groups.plates) {
    text(`[ ] ${g.count} x ${g.width}×${g.height} mm`, item, 'mono');
    y += 34;
  }
  for (const g of groups.offcuts) {
    text(`[ ] ${g.count} x ${g.width}×${g.height} mm (${t('warehouse.slipOffcutTag')})`, item, 'mono');
    y += 34;
  }
  const total = [...groups.plates, ...groups.offcuts].reduce((s, g) => s + g.count, 0);
  text(t('warehouse.slipTotalOut', { count: total }), font(SANS, 700, 19), 'start');
  y += 26;
  rule();
  y += 32;

  header('warehouse.slipReturnsHeader', false);
  if (generated.length === 0) {
    text(t('warehouse.slipNoOffcuts'), font(SANS, 500, 19), 'start');
    y += 34;
  }
  for (const o of generated) {
    text(`[ ] ${o.quantity} x ${o.width}×${o.height} mm`, item, 'mono');
    y += 34;
  }
  y += 6;
  rule();
  y += 32;
  const blank = '_'.repeat(20);
  text(`${t('warehouse.slipGivenBy')}: ${blank}`, font(SANS, 600, 18), 'start');
  y += 34;
  text(`${t('warehouse.slipReceivedBy')}: ${blank}`, font(SANS, 600, 18), 'start');
  y += 34;
  text('Korva by Velmar', font(MONO, 500, 15), 'center');
  return { ops, height };
}

export function slipPageSize(canvasHeight: number) {
  const heightMm = Math.max(SLIP_MIN_PAGE_MM, Math.round((canvasHeight / SLIP_CANVAS_PX) * SLIP_PAPER_MM * 10) / 10);
  return { widthMm: SLIP_PAPER_MM, heightMm, widthPt: SLIP_PAPER_MM * PT_PER_MM, heightPt: heightMm * PT_PER_MM };
}

function drawSlip(ctx: CanvasRenderingContext2D, layout: SlipLayout): void {
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, SLIP_CANVAS_PX, layout.height);
  for (const op of layout.ops) {
    if (op.kind === 'rule') {
      ctx.save();
      ctx.strokeStyle = '#000';
      ctx.lineWidth = 2;
      ctx.setLineDash([8, 6]);
      ctx.beginPath();
      ctx.moveTo(SLIP_MARGIN_PX, op.y);
      ctx.lineTo(SLIP_CANVAS_PX - SLIP_MARGIN_PX, op.y);
      ctx.stroke();
      ctx.restore();
    } else if (op.kind === 'bar') {
      if (op.filled) {
        ctx.fillStyle = '#000';
        ctx.fillRect(SLIP_MARGIN_PX, op.y - 22, SLIP_CONTENT_PX, 32);
      } else {
        ctx.strokeStyle = '#000';
        ctx.lineWidth = 3;
        ctx.setLineDash([]);
        ctx.strokeRect(SLIP_MARGIN_PX, op.y - 22, SLIP_CONTENT_PX, 32);
      }
    } else {
      ctx.fillStyle = op.color;
      ctx.font = op.font;
      ctx.textAlign = op.align;
      ctx.direction = op.dir;
      ctx.fillText(op.text, op.x, op.y, op.maxWidth);
    }
  }
}

interface ThermalSlip {
  page: { dataUrl: string; widthPt: number; heightPt: number; widthMm: number; heightMm: number; fitMode: 'true_scale' };
  pdfBytes: Uint8Array;
  fileName: string;
}

export async function buildThermalSlip(inputs: SlipInputs): Promise<ThermalSlip> {
  if (typeof document !== 'undefined' && document.fonts?.ready) await document.fonts.ready;
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error(NO_CANVAS_CONTEXT);
  const measure = (s: string, f: string) => {
    ctx.font = f;
    return ctx.measureText(s).width;
  };
  const layout = slipLayout(inputs, measure);
  canvas.width = SLIP_CANVAS_PX;
  canvas.height = layout.height;
  drawSlip(ctx, layout);
  const dataUrl = canvas.toDataURL('image/jpeg', SLIP_JPEG_QUALITY);
  const size = slipPageSize(layout.height);
  const pdfBytes = buildJpegPdf([
    { widthPt: size.widthPt, heightPt: size.heightPt, jpegBytes: dataUrlBytes(dataUrl), imgW: SLIP_CANVAS_PX, imgH: layout.height },
  ]);
  return {
    page: { dataUrl, ...size, fitMode: 'true_scale' },
    pdfBytes,
    fileName: slipFileName(inputs.record.name ?? '', inputs.nowMs),
  };
}
