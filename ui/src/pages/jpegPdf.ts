// The interface's PDF: pages that each carry one JPEG picture drawn over the whole page, with
// optional content operators drawn over it. Label sheets, reports and slips are drawn on a
// canvas so every script prints; this wraps their pictures.

export interface PdfPage {
  widthPt: number;
  heightPt: number;
  jpegBytes: Uint8Array;
  imgW: number;
  imgH: number;
  overlayOps?: string;
}

import { timeStage } from '../ipc/stageTimes';

// A PDF kept as its pages until it is written: its writer puts the file together off the page's
// thread, so the page never holds a copy of the whole file.
export interface JpegPdfFile {
  pdfPages: readonly PdfPage[];
}

// What an export writes: its bytes, or a PDF still in its pages.
export type ExportBytes = Uint8Array | JpegPdfFile;

export const isJpegPdfFile = (bytes: ExportBytes): bytes is JpegPdfFile => !(bytes instanceof Uint8Array);
export const exportBytes = (bytes: ExportBytes): Uint8Array => (isJpegPdfFile(bytes) ? buildJpegPdf(bytes.pdfPages) : bytes);

const pt = (v: number) => v.toFixed(2);

export function buildJpegPdf(pages: readonly PdfPage[]): Uint8Array {
  const start = performance.now();
  const encoder = new TextEncoder();
  const chunks: Uint8Array[] = [];
  const offsets: number[] = [];
  let length = 0;
  const push = (part: string | Uint8Array) => {
    const bytes = typeof part === 'string' ? encoder.encode(part) : part;
    chunks.push(bytes);
    length += bytes.length;
  };
  const object = (id: number, body: (string | Uint8Array)[]) => {
    offsets[id] = length;
    push(`${id} 0 obj\n`);
    for (const part of body) push(part);
    push('\nendobj\n');
  };

  // 1 catalog, 2 page tree, then per page i: page 3 + 3i, picture 4 + 3i, content 5 + 3i.
  const pageId = (i: number) => 3 + 3 * i;
  push(new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x2d, 0x31, 0x2e, 0x34, 0x0a, 0x25, 0xe2, 0xe3, 0xcf, 0xd3, 0x0a]));
  object(1, ['<< /Type /Catalog /Pages 2 0 R >>']);
  object(2, [`<< /Type /Pages /Kids [${pages.map((_, i) => `${pageId(i)} 0 R`).join(' ')}] /Count ${pages.length} >>`]);
  pages.forEach((page, i) => {
    const id = pageId(i);
    const w = pt(page.widthPt);
    const h = pt(page.heightPt);
    object(id, [`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${w} ${h}] /Resources << /XObject << /Im0 ${id + 1} 0 R >> >> /Contents ${id + 2} 0 R >>`]);
    object(id + 1, [
      `<< /Type /XObject /Subtype /Image /Width ${page.imgW} /Height ${page.imgH} /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length ${page.jpegBytes.length} >>\nstream\n`,
      page.jpegBytes,
      '\nendstream',
    ]);
    const content = encoder.encode(`q ${w} 0 0 ${h} 0 0 cm /Im0 Do Q${page.overlayOps ? `\n${page.overlayOps}` : ''}`);
    object(id + 2, [`<< /Length ${content.length} >>\nstream\n`, content, '\nendstream']);
  });
  const size = 3 + 3 * pages.length;
  const xref = length;
  let table = `xref\n0 ${size}\n0000000000 65535 f \n`;
  for (let id = 1; id < size; id += 1) table += `${String(offsets[id]).padStart(10, '0')} 00000 n \n`;
  push(table);
  push(`trailer\n<< /Size ${size} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF`);

  const out = new Uint8Array(length);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  timeStage('assemble', start, { bytes: out.length });
  return out;
}
