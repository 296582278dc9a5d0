import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { buildJpegPdf } from './jpegPdf';
import { greyJpeg } from '../testSupport/testJpeg';

const dir = mkdtempSync(join(tmpdir(), 'korva-jpegpdf-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const run = (cmd: string, args: string[]) => execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
const write = (name: string, bytes: Uint8Array) => {
  const file = join(dir, name);
  writeFileSync(file, bytes);
  return file;
};
const latin1 = (bytes: Uint8Array) => Buffer.from(bytes).toString('latin1');

// Grey value of a pixel of a rendered page, from pdftoppm's PGM.
function renderGrey(file: string, dpi: number): { width: number; height: number; at: (x: number, y: number) => number } {
  const prefix = join(dir, 'render');
  run('pdftoppm', ['-gray', '-r', String(dpi), '-singlefile', '-f', '1', '-l', '1', file, prefix]);
  const pgm = readFileSync(`${prefix}.pgm`);
  const header = pgm.toString('latin1', 0, 40).match(/^P5\s+(\d+)\s+(\d+)\s+255\s/)!;
  const width = Number(header[1]);
  const offset = header[0].length;
  return { width, height: Number(header[2]), at: (x, y) => pgm[offset + y * width + x] };
}

describe('buildJpegPdf', () => {
  const a4 = { widthPt: 595.28, heightPt: 841.89 };
  const label = { widthPt: (100 * 72) / 25.4, heightPt: (50 * 72) / 25.4 };

  it('lays out two pages as eight objects (catalog, tree, three per page) and ends at %%EOF', () => {
    const jpeg = greyJpeg(16, 8);
    const text = latin1(buildJpegPdf([
      { ...label, jpegBytes: jpeg, imgW: 16, imgH: 8 },
      { ...label, jpegBytes: jpeg, imgW: 16, imgH: 8 },
    ]));
    expect(text.startsWith('%PDF-1.4\n%\xe2\xe3\xcf\xd3\n')).toBe(true);
    expect(text).toContain('<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>');
    expect(text).toContain('3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 283.46 141.73] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>\nendobj\n');
    expect(text).toContain(`4 0 obj\n<< /Type /XObject /Subtype /Image /Width 16 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length ${jpeg.length} >>\nstream\n`);
    expect(text).toContain('5 0 obj\n<< /Length 36 >>\nstream\nq 283.46 0 0 141.73 0 0 cm /Im0 Do Q\nendstream\nendobj\n');
    expect(text).toMatch(/xref\n0 9\n0000000000 65535 f \n/);
    expect(text).toContain('trailer\n<< /Size 9 /Root 1 0 R >>\nstartxref\n');
    expect(text.endsWith('%%EOF')).toBe(true);
    // Every cross-reference entry points at its object.
    const xrefAt = Number(text.match(/startxref\n(\d+)\n/)![1]);
    expect(text.slice(xrefAt, xrefAt + 4)).toBe('xref');
    const entries = text.slice(xrefAt).split('\n').slice(3, 11);
    expect(entries).toHaveLength(8);
    entries.forEach((e, i) => expect(text.slice(Number(e.slice(0, 10)), Number(e.slice(0, 10)) + 8)).toBe(`${i + 1} 0 obj\n`));
  });

  it('passes qpdf and pdfinfo with the page size and count', () => {
    const jpeg = greyJpeg(24, 32);
    const file = write('two.pdf', buildJpegPdf([
      { ...a4, jpegBytes: jpeg, imgW: 24, imgH: 32 },
      { ...a4, jpegBytes: jpeg, imgW: 24, imgH: 32 },
    ]));
    expect(run('qpdf', ['--check', file])).toMatch(/No syntax or stream encoding errors found/);
    const info = run('pdfinfo', [file]);
    expect(info).toMatch(/Pages:\s+2\n/);
    expect(info).toMatch(/Page size:\s+595\.28 x 841\.89 pts \(A4\)/);
    expect(info).toMatch(/PDF version:\s+1\.4/);
    expect(run('pdfimages', ['-list', file])).toMatch(/\n\s+1\s+0 image\s+24\s+32\s+rgb\s+3\s+8\s+jpeg/);
  });

  it('draws the picture over the whole page and the overlay on top', () => {
    const file = write('overlay.pdf', buildJpegPdf([
      // A black 20 pt square at the bottom-left corner.
      { widthPt: 72, heightPt: 72, jpegBytes: greyJpeg(8, 8), imgW: 8, imgH: 8, overlayOps: '0 g 0 0 20 20 re f' },
    ]));
    expect(run('qpdf', ['--check', file])).toMatch(/No syntax or stream encoding errors found/);
    const page = renderGrey(file, 72);
    expect([page.width, page.height]).toEqual([72, 72]);
    expect(Math.abs(page.at(50, 10) - 128)).toBeLessThanOrEqual(2);
    expect(page.at(70, 70)).toBeGreaterThan(100);
    expect(page.at(5, 67)).toBe(0);
  });

  it('an empty list is still a readable file', () => {
    const text = latin1(buildJpegPdf([]));
    expect(text).toContain('/Kids [] /Count 0');
    expect(text).toMatch(/xref\n0 3\n/);
  });
});
