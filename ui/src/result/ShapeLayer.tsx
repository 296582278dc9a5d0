import type Konva from 'konva';
import { memo, useMemo } from 'react';
import { Group, Line, Rect, Shape as KonvaShape } from 'react-konva';
import type { PieceHit, Shape, TextShape } from './canvasShapes';
import { setText, textRuns, type TextMeasure } from './textRuns';

export interface PieceHandlers {
  onEnter?: (hit: PieceHit) => void;
  onLeave?: (hit: PieceHit) => void;
  onClick?: (hit: PieceHit) => void;
  onDoubleClick?: (hit: PieceHit) => void;
}

// Widths measured once per font and text: a scene built again for a selection or a hover sets
// out the same labels.
const measured = new Map<string, number>();
const boxes = new Map<string, { ascent: number; descent: number }>();
let measuring: CanvasRenderingContext2D | null | undefined;
const measuringContext = () => (measuring === undefined ? (measuring = document.createElement('canvas').getContext('2d')) : measuring);

const canvasMeasure: TextMeasure = {
  width(font, text) {
    const key = `${font}\u0000${text}`;
    let width = measured.get(key);
    if (width === undefined) {
      const context = measuringContext();
      if (!context) return 0;
      if (measured.size > 50_000) measured.clear();
      context.font = font;
      width = context.measureText(text).width;
      measured.set(key, width);
    }
    return width;
  },
  box(font, fontSize) {
    let box = boxes.get(font);
    if (!box) {
      const context = measuringContext();
      const size = fontSize / 100;
      let metrics: TextMetrics | null = null;
      if (context) {
        context.font = font;
        metrics = context.measureText('M');
      }
      // The font-box figures where the browser gives them, else its ink box, else Arial's at that size.
      box = {
        ascent: metrics?.fontBoundingBoxAscent ?? metrics?.actualBoundingBoxAscent ?? 91 * size,
        descent: metrics?.fontBoundingBoxDescent ?? metrics?.actualBoundingBoxDescent ?? 21 * size,
      };
      if (boxes.size > 2_000) boxes.clear();
      boxes.set(font, box);
    }
    return box;
  },
};

// Neighbouring labels as one shape: laid out once per list, drawn in one pass, never hit.
const TextRun = memo(function TextRun({ texts }: { texts: readonly TextShape[] }) {
  const set = useMemo(() => texts.map((text) => setText(text, canvasMeasure)), [texts]);
  const draw = useMemo(
    () => (context: Konva.Context) => {
      const canvas = context._context;
      const alpha = canvas.globalAlpha;
      canvas.textBaseline = 'alphabetic';
      canvas.textAlign = 'left';
      let font = '';
      for (const text of set) {
        if (text.lines.length === 0) continue;
        if (text.font !== font) canvas.font = font = text.font;
        canvas.fillStyle = text.fill;
        canvas.globalAlpha = alpha * text.opacity;
        for (const line of text.lines) canvas.fillText(line.text, line.x, line.y);
      }
    },
    [set],
  );
  return <KonvaShape sceneFunc={draw} listening={false} perfectDrawEnabled={false} />;
});

// Draws shape records as they are; only pieces (shapes with a hit) listen to the pointer.
function ShapeNode({ shape, handlers }: { shape: Exclude<Shape, TextShape>; handlers: PieceHandlers }) {
  const hit = shape.hit;
  const events = hit
    ? {
        listening: true,
        onMouseEnter: () => handlers.onEnter?.(hit),
        onMouseLeave: () => handlers.onLeave?.(hit),
        onClick: (e: { cancelBubble: boolean }) => {
          e.cancelBubble = true;
          handlers.onClick?.(hit);
        },
        onTap: (e: { cancelBubble: boolean }) => {
          e.cancelBubble = true;
          handlers.onClick?.(hit);
        },
        onDblClick: () => handlers.onDoubleClick?.(hit),
        onDblTap: () => handlers.onDoubleClick?.(hit),
      }
    : { listening: false };
  switch (shape.kind) {
    case 'rect':
      return (
        <Rect
          x={shape.x}
          y={shape.y}
          width={shape.width}
          height={shape.height}
          fill={shape.fill}
          stroke={shape.stroke}
          strokeWidth={shape.strokeWidth}
          dash={shape.dash}
          opacity={shape.opacity}
          cornerRadius={shape.cornerRadius}
          perfectDrawEnabled={false}
          {...events}
        />
      );
    case 'line':
      return (
        <Line
          points={shape.points}
          stroke={shape.stroke}
          strokeWidth={shape.strokeWidth}
          dash={shape.dash}
          closed={shape.closed}
          fill={shape.fill}
          opacity={shape.opacity}
          perfectDrawEnabled={false}
          {...events}
        />
      );
    case 'clip':
      return (
        <Group clipX={shape.clip.x} clipY={shape.clip.y} clipWidth={shape.clip.width} clipHeight={shape.clip.height} listening={false}>
          <ShapeList shapes={shape.children} handlers={handlers} />
        </Group>
      );
  }
}

export const ShapeList = memo(function ShapeList({ shapes, handlers }: { shapes: readonly Shape[]; handlers: PieceHandlers }) {
  const runs = useMemo(() => textRuns(shapes), [shapes]);
  return (
    <>
      {runs.map((run) =>
        run.kind === 'texts' ? <TextRun key={run.key} texts={run.texts} /> : <ShapeNode key={run.shape.key} shape={run.shape} handlers={handlers} />,
      )}
    </>
  );
});
