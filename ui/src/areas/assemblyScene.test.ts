import { describe, expect, it } from 'vitest';
import type { TextShape } from '../result/canvasShapes.ts';
import { lightCanvasPalette } from '../theme/theme.ts';
import { type AssemblyMap, buildAssemblyScene, describedPlacement } from './assemblyScene.ts';
import { fitScale, fitView } from '../result/canvasShapes.ts';

const map: AssemblyMap = {
  area_id: 'w1',
  area_name: 'Wall',
  width: 3000,
  height: 2500,
  placements: [
    { panel_id: 'P1', x: 0, y: 0, width: 1200, height: 2500 },
    { panel_id: 'P2', x: 1200, y: 0, width: 200, height: 150 },
    { panel_id: 'P1', x: 1800, y: 0, width: 1200, height: 2500, mount_code: 'A-3' },
    { panel_id: 'L', x: 1400, y: 0, width: 400, height: 2500, cutouts: [{ id: 'c', x: 0, y: 0, width: 200, height: 1000 }] },
  ],
  voids: [{ id: 'v', x: 1200, y: 900, width: 600, height: 800 }],
};

const scene = (scale: number, extra = {}) =>
  buildAssemblyScene({
    map, palette: lightCanvasPalette, theme: 'light', fontScale: 1, scale, selectedPanelId: 'P1',
    joistSpacing: 600, joistAxis: 'VERTICAL', mountCodeMap: { 'w1::0': 'A-1' }, voidText: (w, h) => `VOID ${w}×${h}`, ...extra,
  });

describe('assembly map', () => {
  it('fits the example area into its container', () => {
    expect(fitScale(1000, 800, 3000, 2500)).toBeCloseTo(0.3008, 6);
    const fit = fitView(1000, 800, 3000, 2500);
    expect(fit.offsetX).toBeCloseTo(48.8, 6);
    expect(fit.offsetY).toBe(24);
  });

  it('draws joist lines inside the area only', () => {
    const joists = scene(0.3).filter((s) => s.key.startsWith('j') && s.kind === 'line').map((s) => s.kind === 'line' && s.points[0]);
    expect(joists).toEqual([600, 1200, 1800, 2400]);
  });

  // Text boxes in drawing millimetres: a mono character is about 0.62 font sizes wide.
  const textBox = (t: TextShape) => {
    const lines = t.text.split('\n');
    const width = t.width ?? Math.max(...lines.map((l) => l.length)) * 0.62 * t.fontSize;
    return { x: t.x, y: t.y, width, height: lines.length * t.fontSize * (t.lineHeight ?? 1) };
  };
  const meets = (a: ReturnType<typeof textBox>, b: ReturnType<typeof textBox>) =>
    a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

  it.each([
    ['VERTICAL', 0.3],
    ['VERTICAL', 1.2],
    ['HORIZONTAL', 0.3],
    ['HORIZONTAL', 1.2],
  ] as const)('keeps %s framing labels clear of the piece labels at scale %s', (axis, scale) => {
    // Pieces that start on the framing lines, as the panelizer lays them.
    const onJoists: AssemblyMap = {
      ...map,
      placements: [0, 600, 1200, 1800, 2400].map((at, i) =>
        axis === 'VERTICAL'
          ? { panel_id: `V${i}`, x: at, y: 0, width: 600, height: 2500 }
          : { panel_id: `H${i}`, x: 0, y: at, width: 3000, height: Math.min(600, 2500 - at) },
      ),
      voids: [],
    };
    const s = buildAssemblyScene({
      map: onJoists, palette: lightCanvasPalette, theme: 'light', fontScale: 1, scale, selectedPanelId: null,
      joistSpacing: 600, joistAxis: axis, voidText: () => '',
    });
    const texts = s.filter((x): x is TextShape => x.kind === 'text');
    const pieces = texts.filter((x) => x.key.startsWith('l')).map(textBox);
    const joists = texts.filter((x) => x.key.startsWith('jt'));
    expect(pieces.length).toBeGreaterThan(0);
    expect(joists.map((j) => j.text)).toEqual(['600 mm', '1200 mm', '1800 mm', '2400 mm']);
    for (const j of joists) {
      expect(pieces.some((p) => meets(p, textBox(j)))).toBe(false);
      // Outside the area: above its top edge, or left of its left edge.
      if (axis === 'VERTICAL') expect(j.y + j.fontSize).toBeLessThanOrEqual(0);
      else expect(j.x + (j.width ?? 0)).toBeLessThanOrEqual(0);
    }
  });

  it('highlights every placement of the selected panel and labels with the mount code', () => {
    const s = scene(0.3);
    const p = s.filter((x) => x.hit?.panelId === 'P1');
    expect(p.every((x) => 'stroke' in x && x.stroke === lightCanvasPalette.selectedStroke)).toBe(true);
    const labels = s.filter((x) => x.kind === 'text' && x.key.startsWith('l')).map((x) => x.kind === 'text' && x.text);
    expect(labels).toContain('[A-1] P1\n1200×2500');
    expect(labels).toContain('[A-3] P1\n1200×2500');
  });

  it.each([0.25, 0.35, 0.5])('at scale %s a 300 mm piece shows its whole mount code within the piece', (scale) => {
    const strip: AssemblyMap = { ...map, placements: [{ panel_id: 'P-300x2500', x: 0, y: 0, width: 300, height: 2500, mount_code: 'A1-03' }], voids: [] };
    const label = buildAssemblyScene({
      map: strip, palette: lightCanvasPalette, theme: 'light', fontScale: 1, scale, selectedPanelId: null,
      joistSpacing: null, joistAxis: 'VERTICAL', mountCodeMap: {}, voidText: () => '',
    }).find((x): x is TextShape => x.kind === 'text' && x.key === 'l0')!;
    const [first] = label.text.split('\n');
    expect(first).toBe('[A1-03]');
    // On screen: the longer line at 0.62 em a character of bold monospace stays inside the label box.
    const longest = Math.max(...label.text.split('\n').map((l) => l.length));
    expect(longest * 0.62 * label.fontSize * scale).toBeLessThanOrEqual(label.width! * scale + 0.01);
  });

  it('leaves a piece that is 30 × 22 on screen unlabelled', () => {
    const s = scene(0.15);
    expect(s.some((x) => x.key === 'l1')).toBe(false);
  });

  it('draws a notched piece as its outline with the label in the larger arm', () => {
    const s = scene(0.3);
    const outline = s.find((x) => x.key === 'p3');
    expect(outline?.kind).toBe('line');
    const label = s.find((x) => x.key === 'l3');
    // The full-height arm beside the notch is the larger solid part.
    expect(label && label.kind === 'text' && label.x).toBeGreaterThan(1600);
  });

  it('draws the surveyed room outline when it has three points', () => {
    expect(scene(0.3, { surveyOutline: [{ x: 0, y: 0 }, { x: 10, y: 0 }] }).some((x) => x.key === 'survey')).toBe(false);
    expect(scene(0.3, { surveyOutline: [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 0, y: 10 }] }).find((x) => x.key === 'survey')).toMatchObject({ stroke: '#0284c7' });
  });

  it('describes the hovered piece, else the first of the selected panel', () => {
    expect(describedPlacement(map, null, 'P1')).toBe(0);
    expect(describedPlacement(map, 3, 'P1')).toBe(3);
    expect(describedPlacement(map, null, null)).toBeNull();
  });
});
