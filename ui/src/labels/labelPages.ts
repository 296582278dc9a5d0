// Label pages drawn by workers in parallel where the engine can, else on the page's thread; the
// pages are the same either way.
import { appendUiLogEntry } from '../ipc/diagnosticLogStore';
import type { LanguagePack } from '../i18n/types.ts';
import { drawPagesInWorkers, keptWorkers, pageWorkerCount, pageWorkersFailed, workersCanDraw, type PageWorker } from '../pages/pagePool';
import type { LabelRecord } from './labelData.ts';
import type { LabelOptions } from '../ipc/engineRecords.ts';
import { labelPagesOf, renderLabelPages, type LabelPages } from './labelSheets';

export interface LabelJob {
  labels: readonly LabelRecord[];
  options: LabelOptions;
  pack: LanguagePack | null | undefined;
}

const labelWorkers = keptWorkers(() => new Worker(new URL('./labelPages.worker.ts', import.meta.url), { type: 'module' }) as unknown as PageWorker);

export async function drawLabelPages(
  labels: readonly LabelRecord[],
  options: LabelOptions,
  pack: LanguagePack | null | undefined,
  onPage?: (done: number, total: number) => void,
): Promise<LabelPages> {
  if (workersCanDraw(options.company_logo_data_url)) {
    try {
      const job: LabelJob = { labels, options, pack };
      return labelPagesOf(options.preset, await drawPagesInWorkers(job, pageWorkerCount(navigator.hardwareConcurrency), labelWorkers, onPage));
    } catch (error) {
      pageWorkersFailed();
      appendUiLogEntry('WARN', 'UI', 'Label pages are drawn on the page: the page workers failed', String(error));
    }
  }
  return renderLabelPages(labels, options, pack, undefined, onPage);
}
