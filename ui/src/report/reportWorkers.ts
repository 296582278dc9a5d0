// The report drawn by workers in parallel where the engine can, else on the page's thread; the
// pages are the same either way.
import { appendUiLogEntry } from '../ipc/diagnosticLogStore';
import type { LanguagePack } from '../i18n/types.ts';
import {
  drawerPageSession,
  drawPagesInWorkers,
  keptWorkers,
  pageWorkerCount,
  pageWorkersFailed,
  sessionOrElse,
  workerPageSession,
  workersCanDraw,
  type PageSession,
  type PageWorker,
} from '../pages/pagePool';
import { documentDrawingEnv } from '../pages/pageCanvas';
import type { OptimizationResult, StockSheet } from '../ipc/engineRecords.ts';
import { renderReport, reportOf, reportPageDrawer, type RenderedReport, type ReportOptions } from './reportRenderer';

export interface ReportJob {
  result: OptimizationResult;
  sheet: StockSheet | null | undefined;
  pack: LanguagePack | null | undefined;
  options: Omit<ReportOptions, 'env'>;
}

const reportWorkers = keptWorkers(() => new Worker(new URL('./reportPages.worker.ts', import.meta.url), { type: 'module' }) as unknown as PageWorker);

// A test's own drawing surface (`options.env`) is drawn on as before.
export async function drawReport(
  result: OptimizationResult,
  sheet: StockSheet | null | undefined,
  pack: LanguagePack | null | undefined,
  options: ReportOptions = {},
  onPage?: (done: number, total: number) => void,
): Promise<RenderedReport> {
  if (!options.env && workersCanDraw(options.company?.logoDataUrl)) {
    try {
      const job: ReportJob = { result, sheet, pack, options };
      return reportOf(await drawPagesInWorkers(job, pageWorkerCount(navigator.hardwareConcurrency), reportWorkers, onPage));
    } catch (error) {
      pageWorkersFailed();
      appendUiLogEntry('WARN', 'UI', 'Report pages are drawn on the page: the page workers failed', String(error));
    }
  }
  return renderReport(result, sheet, pack, options, onPage);
}

export async function drawReportPdfBytes(
  result: OptimizationResult,
  sheet: StockSheet | null | undefined,
  pack: LanguagePack | null | undefined,
  options: ReportOptions = {},
): Promise<Uint8Array> {
  return (await drawReport(result, sheet, pack, options)).toPdfBytes();
}

// The report's pages as a preview shows them: laid out once, drawn at `scale` one by one as they
// are asked for, in a worker where the engine can.
export function previewReport(
  result: OptimizationResult,
  sheet: StockSheet | null | undefined,
  pack: LanguagePack | null | undefined,
  options: ReportOptions,
  scale: number,
): PageSession {
  const onPage = () => drawerPageSession(reportPageDrawer(result, sheet, pack, options, options.env ?? documentDrawingEnv, scale));
  if (options.env || !workersCanDraw(options.company?.logoDataUrl)) return onPage();
  const job: ReportJob = { result, sheet, pack, options };
  return sessionOrElse(workerPageSession(job, reportWorkers, scale), (error) => {
    pageWorkersFailed();
    appendUiLogEntry('WARN', 'UI', 'Report pages are drawn on the page: the page workers failed', String(error));
    return onPage();
  });
}
