// Printing pages drawn by the interface: the back end prints the PDF natively when it can;
// otherwise the page pictures are laid out in a print container and the window is printed.

export interface PrintPage {
  dataUrl: string;
  widthPt: number;
  heightPt: number;
  widthMm: number;
  heightMm: number;
  fitMode?: 'true_scale' | 'fit' | 'contain';
}

interface PrintOptions {
  pdfBytes?: Uint8Array | null;
  exactScale?: boolean;
}

interface PrintClient {
  printPdfDocument: (pdfBytes: Uint8Array, exactScale: boolean) => Promise<boolean>;
  printCurrentWindow: () => Promise<void>;
}

const STYLE_ID = 'korva-print-page-style';
const ROOT_ID = 'korva-print-root';
const mm = (v: number) => `${v.toFixed(1)}mm`;

// Box and picture styles of one printed page.
export function printPageStyles(page: Pick<PrintPage, 'widthMm' | 'heightMm'>): { box: string; image: string } {
  if (page.widthMm < 180 || page.heightMm < 180) {
    return {
      box: `box-sizing:border-box;overflow:hidden;width:${mm(page.widthMm)};height:${mm(page.heightMm)};max-width:100%;margin:0 auto`,
      image: 'width:100%;height:100%;object-fit:contain',
    };
  }
  const f = Math.min(270, Math.max(20, page.heightMm - 16));
  return {
    box: `box-sizing:border-box;overflow:hidden;width:100%;max-height:${f}mm;display:flex;justify-content:center`,
    image: `max-width:100%;max-height:${f}mm;width:auto;height:auto;margin:0 auto`,
  };
}

const nextFrame = () => new Promise<void>((resolve) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => resolve()) : setTimeout(resolve, 16)));

export async function printPages(pages: readonly PrintPage[], options: PrintOptions, client: PrintClient): Promise<void> {
  if (pages.length === 0) return;
  if (options.pdfBytes && options.pdfBytes.length > 0) {
    try {
      if (await client.printPdfDocument(options.pdfBytes, options.exactScale ?? false)) return;
    } catch {
      // Falls through to the web view's print.
    }
  }

  let style = document.getElementById(STYLE_ID) as HTMLStyleElement | null;
  if (!style) {
    style = document.createElement('style');
    style.id = STYLE_ID;
    document.head.appendChild(style);
  }
  style.textContent = `@media print { @page { size: ${mm(pages[0].widthMm)} ${mm(pages[0].heightMm)}; margin: 0; } }`;

  let root = document.getElementById(ROOT_ID);
  if (!root) {
    root = document.createElement('div');
    root.id = ROOT_ID;
    document.body.appendChild(root);
  }
  root.replaceChildren();
  const images = pages.map((page) => {
    const { box, image } = printPageStyles(page);
    const holder = document.createElement('div');
    holder.className = 'korva-print-page';
    holder.style.cssText = box;
    const img = document.createElement('img');
    img.style.cssText = image;
    img.alt = '';
    img.src = page.dataUrl;
    holder.appendChild(img);
    root!.appendChild(holder);
    return img;
  });
  await Promise.all(images.map((img) => (typeof img.decode === 'function' ? img.decode().catch(() => undefined) : undefined)));
  await nextFrame();
  await nextFrame();
  document.body.classList.add('korva-printing');
  window.addEventListener('afterprint', () => document.body.classList.remove('korva-printing'), { once: true });
  await client.printCurrentWindow();
}
