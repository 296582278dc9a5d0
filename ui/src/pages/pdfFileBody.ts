// The worker's side of a PDF file written off the page's thread: the pictures handed over ahead
// of their call, then the call's request, the file put together from them.
import { fileRequestBody } from '../ipc/jsonText.ts';
import { buildJpegPdf, type PdfPage } from './jpegPdf.ts';

export interface PdfFileMessage {
  directory: string;
  fileName: string;
  // Names the pictures sent ahead of the call.
  file: number;
  pages: Omit<PdfPage, 'jpegBytes'>[];
}

// Pictures of file `file` in page order, a few megabytes handed over in one task.
export interface PdfPictures {
  file: number;
  jpegs: Uint8Array[];
}

export function pdfFileRequests() {
  // The pictures of the files not yet asked for; a call takes its own and drops any older file's
  // (one whose call was never made).
  const pictures = new Map<number, Uint8Array[]>();
  return {
    ahead(part: unknown): void {
      const { file, jpegs } = part as PdfPictures;
      const list = pictures.get(file) ?? [];
      list.push(...jpegs);
      pictures.set(file, list);
    },
    body({ directory, fileName, file, pages }: PdfFileMessage): Uint8Array<ArrayBuffer> {
      const jpegs = pictures.get(file) ?? [];
      for (const held of [...pictures.keys()]) if (held <= file) pictures.delete(held);
      if (jpegs.length !== pages.length) throw new Error(`the PDF has ${pages.length} pages but ${jpegs.length} pictures came`);
      const bytes = buildJpegPdf(pages.map((page, i) => ({ ...page, jpegBytes: jpegs[i] })));
      return fileRequestBody('save_export_file', { directory, fileName }, 'bytesBase64', bytes);
    },
  };
}
