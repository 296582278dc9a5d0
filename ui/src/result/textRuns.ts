// The canvases' texts set out as Konva.Text sets out one line-wrapped-off label (wrap "none",
// an ellipsis when a width is given, no padding or letter spacing), so that many of them can be
// drawn by one shape instead of one node each. Pure: measuring is handed in.

import type { Shape, TextShape } from './canvasShapes.ts';

const monoFontStack = "'IBM Plex Mono', ui-monospace, SFMono-Regular, monospace";
const ELLIPSIS = '…';

export interface TextMeasure {
  // Advance width of a text in a canvas font.
  width(font: string, text: string): number;
  // Font-box ascent and descent of "M" in that font (of that size).
  box(font: string, fontSize: number): { ascent: number; descent: number };
}

interface TextLine {
  text: string;
  // Start of the text at the alphabetic baseline, in drawing units.
  x: number;
  y: number;
}

interface SetText {
  font: string;
  fill: string;
  opacity: number;
  lines: TextLine[];
}

export const canvasFont = (fontSize: number) => `bold normal ${fontSize}px ${monoFontStack}`;

const graphemeSegmenter = typeof Intl !== 'undefined' && Intl.Segmenter ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : null;
const graphemes = (text: string): string[] =>
  graphemeSegmenter ? Array.from(graphemeSegmenter.segment(text), (s) => s.segment) : Array.from(text);

// The line with "…" at its end, taken back a character at a time until it fits; empty when
// not even the ellipsis fits.
function withEllipsis(line: string, maxWidth: number | undefined, width: (text: string) => number): string {
  let text = line + ELLIPSIS;
  if (maxWidth === undefined) return text;
  const left = graphemes(line);
  while (left.length > 0 && width(text) > maxWidth) {
    left.pop();
    text = left.join('') + ELLIPSIS;
  }
  return width(text) > maxWidth ? '' : text;
}

export function setText(shape: TextShape, measure: TextMeasure): SetText {
  const font = canvasFont(shape.fontSize);
  const width = (text: string) => measure.width(font, text);
  const lineHeight = (shape.lineHeight ?? 1) * shape.fontSize;
  const maxWidth = shape.width;
  const maxHeight = shape.height;
  const lines: { text: string; width: number }[] = [];
  const add = (text: string) => lines.push({ text, width: width(text) });
  const ellipsizeLast = () => {
    const last = lines[lines.length - 1];
    if (!last) return;
    last.text = withEllipsis(last.text, maxWidth, width);
    last.width = width(last.text);
  };
  const paragraphs = shape.text === '' ? [] : shape.text.split('\n');
  let used = 0;
  for (let i = 0; i < paragraphs.length; i += 1) {
    const paragraph = paragraphs[i];
    const oneShort = () => maxHeight !== undefined && used + lineHeight > maxHeight;
    if (maxWidth !== undefined && width(paragraph) > maxWidth) {
      // Too long for its box: the longest start that fits, ending in the ellipsis; the rest of
      // that line is not drawn.
      const chars = graphemes(paragraph);
      const extra = oneShort() ? width(ELLIPSIS) : 0;
      let fit = 0;
      while (fit < chars.length && width(chars.slice(0, fit + 1).join('')) + extra <= maxWidth) fit += 1;
      if (fit === chars.length) {
        add(paragraph);
        used += lineHeight;
        if (oneShort() && i < paragraphs.length - 1) ellipsizeLast();
      } else if (fit > 0) {
        add(chars.slice(0, fit).join('').trimEnd());
        used += lineHeight;
        ellipsizeLast();
      }
    } else {
      add(paragraph);
      used += lineHeight;
      if (oneShort() && i < paragraphs.length - 1) ellipsizeLast();
    }
    if (oneShort()) break;
  }
  const boxWidth = maxWidth ?? lines.reduce((w, l) => Math.max(w, l.width), 0);
  const boxHeight = maxHeight ?? lines.length * lineHeight;
  const top = shape.verticalAlign === 'middle' ? (boxHeight - lines.length * lineHeight) / 2 : 0;
  const { ascent, descent } = measure.box(font, shape.fontSize);
  const baseline = (ascent - descent) / 2 + lineHeight / 2;
  return {
    font,
    fill: shape.fill,
    opacity: shape.opacity ?? 1,
    lines: lines.map((line, n) => ({
      text: line.text,
      x: shape.x + (shape.align === 'right' ? boxWidth - line.width : shape.align === 'center' ? (boxWidth - line.width) / 2 : 0),
      y: shape.y + top + baseline + n * lineHeight,
    })),
  };
}

type ShapeRun = { kind: 'one'; shape: Exclude<Shape, TextShape> } | { kind: 'texts'; key: string; texts: TextShape[] };

// Neighbouring texts of a shape list go together, so the drawing order stays the list's order.
export function textRuns(shapes: readonly Shape[]): ShapeRun[] {
  const runs: ShapeRun[] = [];
  for (const shape of shapes) {
    const last = runs[runs.length - 1];
    if (shape.kind === 'text' && last?.kind === 'texts') last.texts.push(shape);
    else if (shape.kind === 'text') runs.push({ kind: 'texts', key: `texts-${shape.key}`, texts: [shape] });
    else runs.push({ kind: 'one', shape });
  }
  return runs;
}
