// A PDF of page pictures written by a worker: the pictures are handed over one per task, and the
// worker puts the file together, writes its request and posts it. Where no worker runs, the file
// is put together and saved on the page's thread.
import { backgroundCalls } from '../ipc/backgroundCalls';
import { ipcClient } from '../ipc/ipcClient';
import { timeStage } from '../ipc/stageTimes';
import { buildJpegPdf, type JpegPdfFile } from './jpegPdf';
import type { PdfFileMessage, PdfPicture } from './pdfFileBody';

const fileCall = backgroundCalls<PdfFileMessage, string>('save_export_file', () => new Worker(new URL('./pdfFile.worker.ts', import.meta.url), { type: 'module' }));
let lastFile = 0;

export function savePdfFile(directory: string, fileName: string, pdf: JpegPdfFile): Promise<string> {
  const file = (lastFile += 1);
  const pages = pdf.pdfPages.map(({ jpegBytes: _bytes, ...shape }) => shape);
  const ahead: PdfPicture[] = pdf.pdfPages.map((page) => ({ file, jpeg: page.jpegBytes }));
  const start = performance.now();
  let posted = start;
  return fileCall({
    message: { directory, fileName, file, pages },
    ahead,
    onPage: () => ipcClient.saveExportFile(directory, fileName, buildJpegPdf(pdf.pdfPages)),
    handedOver: () => void ((posted = performance.now()), timeStage('post', start)),
  }).then((path) => (timeStage('write', posted), path));
}
