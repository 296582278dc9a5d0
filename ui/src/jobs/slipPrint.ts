// Printing a slip: the desktop shell prints the PDF at its true size; when it cannot, the page
// image is printed from the web view on a page of the slip's size without margins.

import { ipcClient } from '../frame/ipcClient';
import type { ThermalSlip } from './thermalSlip';

export async function printSlipPages(slip: ThermalSlip): Promise<void> {
  if (await ipcClient.printPdfDocument(slip.pdfBytes, true)) return;
  const { widthMm, heightMm, dataUrl } = slip.page;
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.style.cssText = 'position:fixed;width:0;height:0;border:0;visibility:hidden';
  document.body.appendChild(frame);
  try {
    const doc = frame.contentDocument;
    const win = frame.contentWindow;
    if (!doc || !win) throw new Error('print frame unavailable');
    const style = doc.createElement('style');
    style.textContent = `@page { size: ${widthMm}mm ${heightMm}mm; margin: 0 } html, body { margin: 0 } img { display: block; width: ${widthMm}mm; height: ${heightMm}mm; object-fit: contain }`;
    doc.head.appendChild(style);
    const img = doc.createElement('img');
    img.src = dataUrl;
    doc.body.appendChild(img);
    await img.decode();
    win.focus();
    win.print();
  } finally {
    window.setTimeout(() => frame.remove(), 1000);
  }
}
