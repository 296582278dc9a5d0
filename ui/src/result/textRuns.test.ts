import Konva from 'konva';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Shape, TextShape } from './canvasShapes';
import { canvasFont, setText, textRuns, type TextMeasure } from './textRuns';

// A monospace stand-in for the browser's measuring: 0.6 em a character, the font box 0.8/0.2 em.
const sizeOf = (font: string) => Number(/([\d.]+)px/.exec(font)![1]);
const widthIn = (font: string, text: string) => Array.from(new Intl.Segmenter().segment(text)).length * 0.6 * sizeOf(font);
const measure: TextMeasure = {
  width: widthIn,
  box: (font) => ({ ascent: 0.8 * sizeOf(font), descent: 0.2 * sizeOf(font) }),
};

// Konva measures through a canvas jsdom does not have: it gets the same stand-in.
beforeAll(() => {
  const fake = {
    font: '10px sans-serif',
    fontKerning: 'auto',
    fillStyle: '',
    save() {},
    restore() {},
    clearRect() {},
    fillRect() {},
    getImageData: () => ({ data: new Uint8ClampedArray(400).map((_, i) => (i % 4 === 3 ? 255 : 40)) }),
    measureText(text: string) {
      const size = sizeOf(this.font);
      return { width: widthIn(this.font, text), fontBoundingBoxAscent: 0.8 * size, fontBoundingBoxDescent: 0.2 * size };
    },
  };
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation((() => fake) as never);
});
afterAll(() => vi.restoreAllMocks());

// Where Konva.Text itself draws each line: its scene function run against a recording context.
function konvaLines(shape: TextShape) {
  const node = new Konva.Text({
    x: shape.x,
    y: shape.y,
    width: shape.width,
    height: shape.height,
    text: shape.text,
    fontSize: shape.fontSize,
    fontFamily: "'IBM Plex Mono', ui-monospace, SFMono-Regular, monospace",
    fontStyle: 'bold',
    fill: shape.fill,
    lineHeight: shape.lineHeight,
    align: shape.align,
    verticalAlign: shape.verticalAlign,
    wrap: 'none',
    ellipsis: shape.width !== undefined,
  });
  const lines: { text: string; x: number; y: number }[] = [];
  let fontSet = '';
  const stack: [number, number][] = [];
  let at: [number, number] = [0, 0];
  const context = {
    direction: 'ltr',
    setAttr(name: string, value: string) {
      if (name === 'font') fontSet = value;
    },
    translate(x: number, y: number) {
      at = [at[0] + x, at[1] + y];
    },
    save() {
      stack.push(at);
    },
    restore() {
      at = stack.pop()!;
    },
    fillStrokeShape(n: { _partialText: string; _partialTextX: number; _partialTextY: number }) {
      lines.push({ text: n._partialText, x: shape.x + at[0] + n._partialTextX, y: shape.y + at[1] + n._partialTextY });
    },
  };
  (node as unknown as { _sceneFunc: (c: unknown) => void })._sceneFunc(context);
  return { lines, font: fontSet };
}

const text = (over: Partial<TextShape>): TextShape => ({ kind: 'text', key: 't', x: 100, y: 40, text: 'X', fontSize: 10, fill: '#123', ...over });

describe('labels set out as Konva.Text sets them out', () => {
  const cases: [string, TextShape][] = [
    ['a two-line label that fits', text({ text: '#3 P-12 [A1-03]\n600×400 ↻', width: 200, lineHeight: 1.25 })],
    ['a first line too long ends in the ellipsis', text({ text: '#3 WALL-NORTH-STUD [A1-03 +2]\n600×400', width: 90, lineHeight: 1.25 })],
    ['both lines too long', text({ text: '#12 CABINET-SIDE\n2400×1200 ↻', width: 40, lineHeight: 1.25, fontSize: 7.5 })],
    ['a box too narrow for one character drops the line', text({ text: 'ABC\nD', width: 3 })],
    ['a box where only the ellipsis would fit', text({ text: 'ABCDEF', width: 7 })],
    ['a cut tag centred in its box', text({ text: 'K12', width: 30, height: 14, fontSize: 9.5, align: 'center', verticalAlign: 'middle' })],
    ['an offcut size without a width', text({ text: '812×406', fontSize: 13.25 })],
    ['a framing label set right', text({ text: '1200 mm', width: 60, align: 'right', fontSize: 12 })],
    ['a fixed box one line short', text({ text: 'first\nsecond\nthird', width: 80, height: 25, lineHeight: 1.25 })],
    ['a fixed box one line short, its last line full', text({ text: 'abcdefghij\nsecond', width: 60, height: 20 })],
    ['a fractional size after zooming', text({ text: '#7 P-3\n311×287', width: 21.3, fontSize: 2.37, lineHeight: 1.25, x: 17.25, y: 3.5 })],
    ['no text', text({ text: '' })],
  ];
  it.each(cases)('%s', (_name, shape) => {
    const ours = setText(shape, measure);
    const konva = konvaLines(shape);
    expect(ours.lines.map((l) => l.text)).toEqual(konva.lines.map((l) => l.text));
    ours.lines.forEach((line, i) => {
      expect(line.x).toBeCloseTo(konva.lines[i].x, 6);
      expect(line.y).toBeCloseTo(konva.lines[i].y, 6);
    });
    if (konva.lines.length > 0) expect(ours.font).toBe(konva.font);
  });

  it('keeps the fill and opacity of each label', () => {
    expect(setText(text({ fill: '#abc', opacity: 0.35 }), measure)).toMatchObject({ fill: '#abc', opacity: 0.35, font: canvasFont(10) });
    expect(setText(text({}), measure).opacity).toBe(1);
  });
});

describe('textRuns', () => {
  const rect = (key: string): Shape => ({ kind: 'rect', key, x: 0, y: 0, width: 1, height: 1 });
  it('puts neighbouring texts together and keeps the order of everything', () => {
    const shapes: Shape[] = [rect('a'), text({ key: 'l1' }), text({ key: 'l2' }), rect('b'), text({ key: 'l3' })];
    const runs = textRuns(shapes);
    expect(runs.map((r) => (r.kind === 'one' ? r.shape.key : r.texts.map((t) => t.key).join('+')))).toEqual(['a', 'l1+l2', 'b', 'l3']);
    expect(new Set(runs.map((r) => (r.kind === 'one' ? r.shape.key : r.key))).size).toBe(runs.length);
  });
});
