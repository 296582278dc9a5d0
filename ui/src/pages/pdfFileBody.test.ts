import { describe, expect, it } from 'vitest';
import { base64ToBytes } from '../ipc/bytes';
import { buildJpegPdf, type PdfPage } from './jpegPdf';
import { pdfFileRequests } from './pdfFileBody';

const page = (n: number): PdfPage => ({ widthPt: 283.46, heightPt: 141.73, imgW: 1181, imgH: 591, jpegBytes: new Uint8Array([0xff, 0xd8, n, n, 0xff, 0xd9]) });
const sentBytes = (body: Uint8Array) => base64ToBytes(JSON.parse(new TextDecoder().decode(body)).args.bytesBase64);

describe('a PDF put together by the worker that writes it', () => {
  it('is the file the page would have put together, from the pictures handed over ahead of it', () => {
    const requests = pdfFileRequests();
    const pages = [page(1), page(2), page(3)];
    requests.ahead({ file: 4, jpegs: [pages[0].jpegBytes] });
    requests.ahead({ file: 4, jpegs: [pages[1].jpegBytes, pages[2].jpegBytes] });
    const body = requests.body({ directory: '/out', fileName: 'a.pdf', file: 4, pages: pages.map(({ jpegBytes: _j, ...shape }) => shape) });
    expect(JSON.parse(new TextDecoder().decode(body))).toMatchObject({ cmd: 'save_export_file', args: { directory: '/out', fileName: 'a.pdf' } });
    expect(sentBytes(body)).toEqual(buildJpegPdf(pages));
  });

  it("takes only its own pictures, drops those of a file whose call never came, and refuses a count that does not match", () => {
    const requests = pdfFileRequests();
    requests.ahead({ file: 1, jpegs: [page(9).jpegBytes] });
    requests.ahead({ file: 2, jpegs: [page(1).jpegBytes] });
    const shape = ({ jpegBytes: _j, ...rest }: PdfPage) => rest;
    expect(sentBytes(requests.body({ directory: '/out', fileName: 'b.pdf', file: 2, pages: [shape(page(1))] }))).toEqual(buildJpegPdf([page(1)]));
    // The pictures of file 1 went with file 2's call.
    expect(() => requests.body({ directory: '/out', fileName: 'c.pdf', file: 1, pages: [shape(page(9))] })).toThrow('1 pages but 0 pictures');
    requests.ahead({ file: 3, jpegs: [page(1).jpegBytes] });
    expect(() => requests.body({ directory: '/out', fileName: 'd.pdf', file: 3, pages: [shape(page(1)), shape(page(2))] })).toThrow('2 pages but 1 pictures');
  });
});

describe("a PDF's pictures handed to its writer", () => {
  it('go a few megabytes per hand-over, in page order, a picture larger than that alone', async () => {
    const { pictureParts } = await import('./pdfFile');
    const sized = (mb: number) => ({ ...page(0), jpegBytes: new Uint8Array(mb * (1 << 20)) });
    const parts = pictureParts(7, [sized(0.5), sized(0.5), sized(0.5), sized(0.5), sized(3), sized(1)]);
    expect(parts.map((p) => [p.file, p.jpegs.map((j) => j.length / (1 << 20))])).toEqual([
      [7, [0.5, 0.5, 0.5, 0.5]],
      [7, [3]],
      [7, [1]],
    ]);
    expect(pictureParts(7, [])).toEqual([]);
  });
});
