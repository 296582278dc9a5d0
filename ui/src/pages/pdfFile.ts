// A PDF of page pictures written by a worker: the pictures are handed over a few megabytes per task, and the
// worker puts the file together, writes its request and posts it. Where no worker runs, the file
// is put together and saved on the page's thread.
import { backgroundCalls } from '../ipc/backgroundCalls';
import { ipcClient } from '../ipc/ipcClient';
import { timeStage } from '../ipc/stageTimes';
import { buildJpegPdf, type JpegPdfFile, type PdfPage } from './jpegPdf';
import type { PdfFileMessage, PdfPictures } from './pdfFileBody';

// What one hand-over copies: small enough for a short task on a busy station, large enough that
// a file of a hundred pages is not handed over in a hundred tasks (each waits for the next turn).
const PART_BYTES = 2 << 20;

export function pictureParts(file: number, pages: readonly PdfPage[]): PdfPictures[] {
  const parts: PdfPictures[] = [];
  let size = Infinity;
  for (const page of pages) {
    if (size + page.jpegBytes.length > PART_BYTES) {
      parts.push({ file, jpegs: [] });
      size = 0;
    }
    parts[parts.length - 1].jpegs.push(page.jpegBytes);
    size += page.jpegBytes.length;
  }
  return parts;
}

const fileCall = backgroundCalls<PdfFileMessage, string>('save_export_file', () => new Worker(new URL('./pdfFile.worker.ts', import.meta.url), { type: 'module' }));
let lastFile = 0;

export function savePdfFile(directory: string, fileName: string, pdf: JpegPdfFile): Promise<string> {
  const file = (lastFile += 1);
  const pages = pdf.pdfPages.map(({ jpegBytes: _bytes, ...shape }) => shape);
  const ahead = pictureParts(file, pdf.pdfPages);
  const start = performance.now();
  let posted = start;
  return fileCall({
    message: { directory, fileName, file, pages },
    ahead,
    onPage: () => ipcClient.saveExportFile(directory, fileName, buildJpegPdf(pdf.pdfPages)),
    handedOver: () => void ((posted = performance.now()), timeStage('post', start)),
  }).then((path) => (timeStage('write', posted), path));
}
