import { describe, expect, it } from 'vitest';
import { base64ToBytes } from '../ipc/bytes';
import { buildJpegPdf, type PdfPage } from './jpegPdf';
import { pdfFileRequests } from './pdfFileBody';

const page = (n: number): PdfPage => ({ widthPt: 283.46, heightPt: 141.73, imgW: 1181, imgH: 591, jpegBytes: new Uint8Array([0xff, 0xd8, n, n, 0xff, 0xd9]) });
const sentBytes = (body: string) => base64ToBytes(JSON.parse(body).args.bytesBase64);

describe('a PDF put together by the worker that writes it', () => {
  it('is the file the page would have put together, from the pictures handed over ahead of it', () => {
    const requests = pdfFileRequests();
    const pages = [page(1), page(2), page(3)];
    for (const p of pages) requests.ahead({ file: 4, jpeg: p.jpegBytes });
    const body = requests.body({ directory: '/out', fileName: 'a.pdf', file: 4, pages: pages.map(({ jpegBytes: _j, ...shape }) => shape) });
    expect(JSON.parse(body)).toMatchObject({ cmd: 'save_export_file', args: { directory: '/out', fileName: 'a.pdf' } });
    expect(sentBytes(body)).toEqual(buildJpegPdf(pages));
  });

  it("takes only its own pictures, drops those of a file whose call never came, and refuses a count that does not match", () => {
    const requests = pdfFileRequests();
    requests.ahead({ file: 1, jpeg: page(9).jpegBytes });
    requests.ahead({ file: 2, jpeg: page(1).jpegBytes });
    const shape = ({ jpegBytes: _j, ...rest }: PdfPage) => rest;
    expect(sentBytes(requests.body({ directory: '/out', fileName: 'b.pdf', file: 2, pages: [shape(page(1))] }))).toEqual(buildJpegPdf([page(1)]));
    // The pictures of file 1 went with file 2's call.
    expect(() => requests.body({ directory: '/out', fileName: 'c.pdf', file: 1, pages: [shape(page(9))] })).toThrow('1 pages but 0 pictures');
    requests.ahead({ file: 3, jpeg: page(1).jpegBytes });
    expect(() => requests.body({ directory: '/out', fileName: 'd.pdf', file: 3, pages: [shape(page(1)), shape(page(2))] })).toThrow('2 pages but 1 pictures');
  });
});
