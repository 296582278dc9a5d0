import { afterEach, describe, expect, it, vi } from 'vitest';
import { printPageStyles, printPages, type PrintPage } from './printPages';

const label: PrintPage = { dataUrl: 'data:image/jpeg;base64,AA==', widthPt: 283.46, heightPt: 141.73, widthMm: 100, heightMm: 50, fitMode: 'true_scale' };
const a4: PrintPage = { dataUrl: 'data:image/jpeg;base64,AA==', widthPt: 595.28, heightPt: 841.89, widthMm: 210, heightMm: 297 };
const client = (native: boolean | Error) => ({
  printPdfDocument: vi.fn(() => (native instanceof Error ? Promise.reject(native) : Promise.resolve(native))),
  printCurrentWindow: vi.fn(() => Promise.resolve()),
});

afterEach(() => {
  document.getElementById('korva-print-root')?.remove();
  document.getElementById('korva-print-page-style')?.remove();
  document.body.classList.remove('korva-printing');
});

describe('printPages', () => {
  it('native printing that succeeds builds no print container', async () => {
    const c = client(true);
    await printPages([label], { pdfBytes: new Uint8Array([1]), exactScale: true }, c);
    expect(c.printPdfDocument).toHaveBeenCalledWith(new Uint8Array([1]), true);
    expect(c.printCurrentWindow).not.toHaveBeenCalled();
    expect(document.getElementById('korva-print-root')).toBeNull();
  });

  it.each([['answers false', false], ['fails', new Error('no printer')]] as const)('native printing that %s falls back to the window', async (_n, answer) => {
    const c = client(answer);
    await printPages([label, label], { pdfBytes: new Uint8Array([1]) }, c);
    expect(c.printCurrentWindow).toHaveBeenCalledTimes(1);
    const root = document.getElementById('korva-print-root')!;
    expect(root.querySelectorAll('.korva-print-page img')).toHaveLength(2);
    expect(document.getElementById('korva-print-page-style')!.textContent).toContain('size: 100.0mm 50.0mm; margin: 0;');
    expect(document.body.classList.contains('korva-printing')).toBe(true);
    // A second print reuses and empties the container.
    await printPages([a4], {}, c);
    expect(document.querySelectorAll('#korva-print-root')).toHaveLength(1);
    expect(root.children).toHaveLength(1);
  });

  it('no pages print nothing', async () => {
    const c = client(true);
    await printPages([], { pdfBytes: new Uint8Array([1]) }, c);
    expect(c.printPdfDocument).not.toHaveBeenCalled();
  });
});

describe('printPageStyles', () => {
  it('a label page is its exact size; an A4 page is fitted to the width, at most 270 mm high', () => {
    expect(printPageStyles(label).box).toContain('width:100.0mm;height:50.0mm');
    expect(printPageStyles(a4).box).toContain('width:100%;max-height:270mm');
    expect(printPageStyles({ widthMm: 200, heightMm: 200 }).box).toContain('max-height:184mm');
  });
});
