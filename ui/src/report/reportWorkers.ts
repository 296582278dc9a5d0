// The report drawn by workers in parallel where the engine can, else on the page's thread; the
// pages are the same either way.
import { appendUiLogEntry } from '../ipc/diagnosticLogStore';
import type { LanguagePack } from '../i18n/types.ts';
import { drawPagesInWorkers, keptWorkers, pageWorkerCount, pageWorkersFailed, workersCanDraw, type PageWorker } from '../pages/pagePool';
import type { OptimizationResult, StockSheet } from '../ipc/engineRecords.ts';
import { renderReport, reportOf, type RenderedReport, type ReportOptions } from './reportRenderer';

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
