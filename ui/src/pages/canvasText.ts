// Small canvas helpers shared by the label sheets and the report pages.

const FONT_STACK = '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", Arial, "Noto Sans", Tahoma, sans-serif';

export type Ctx2D = CanvasRenderingContext2D;
export type SizedImage = CanvasImageSource & { width: number; height: number };

export const canvasFont = (weight: number, px: number): string => `${weight} ${px}px ${FONT_STACK}`;

// Whether text drawn at x with the context's alignment ends at x rather than starting there.
function anchoredRight(ctx: Ctx2D): boolean {
  const align = ctx.textAlign;
  const rtl = ctx.direction === 'rtl';
  return align === 'right' || (align === 'end' && !rtl) || (align === 'start' && rtl);
}

export function fillTextUnderlined(ctx: Ctx2D, text: string, x: number, y: number, maxWidth: number, lineWidth = 0.9): void {
  ctx.fillText(text, x, y, maxWidth);
  const width = Math.min(maxWidth, ctx.measureText(text).width);
  if (width <= 1) return;
  let from = x;
  if (ctx.textAlign === 'center') from = x - width / 2;
  else if (anchoredRight(ctx)) from = x - width;
  ctx.save();
  ctx.strokeStyle = ctx.fillStyle;
  ctx.lineWidth = lineWidth;
  ctx.beginPath();
  ctx.moveTo(from, y + 1.5);
  ctx.lineTo(from + width, y + 1.5);
  ctx.stroke();
  ctx.restore();
}

// Scaled to fit the box, drawn at x and centred vertically; gives the drawn width.
export function drawImageFit(ctx: Ctx2D, image: SizedImage, x: number, y: number, boxWidth: number, boxHeight: number): number {
  if (!(image.width > 0 && image.height > 0)) return 0;
  const s = Math.min(boxWidth / image.width, boxHeight / image.height);
  const w = image.width * s;
  const h = image.height * s;
  ctx.drawImage(image, x, y + (boxHeight - h) / 2, w, h);
  return w;
}
