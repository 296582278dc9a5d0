import { memo } from 'react';
import { Group, Line, Rect, Text } from 'react-konva';
import type { PieceHit, Shape } from './canvasShapes';

export const CANVAS_MONO_FONT = "'IBM Plex Mono', ui-monospace, SFMono-Regular, monospace";

export interface PieceHandlers {
  onEnter?: (hit: PieceHit) => void;
  onLeave?: (hit: PieceHit) => void;
  onClick?: (hit: PieceHit) => void;
  onDoubleClick?: (hit: PieceHit) => void;
}

// Draws shape records as they are; only pieces (shapes with a hit) listen to the pointer.
function ShapeNode({ shape, handlers }: { shape: Shape; handlers: PieceHandlers }) {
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
    case 'text':
      return (
        <Text
          x={shape.x}
          y={shape.y}
          width={shape.width}
          height={shape.height}
          text={shape.text}
          fontSize={shape.fontSize}
          fontFamily={CANVAS_MONO_FONT}
          fontStyle="bold"
          fill={shape.fill}
          lineHeight={shape.lineHeight}
          align={shape.align}
          verticalAlign={shape.verticalAlign}
          opacity={shape.opacity}
          wrap="none"
          ellipsis={shape.width !== undefined}
          listening={false}
          perfectDrawEnabled={false}
        />
      );
    case 'clip':
      return (
        <Group clipX={shape.clip.x} clipY={shape.clip.y} clipWidth={shape.clip.width} clipHeight={shape.clip.height} listening={false}>
          {shape.children.map((child) => (
            <ShapeNode key={child.key} shape={child} handlers={handlers} />
          ))}
        </Group>
      );
  }
}

export const ShapeList = memo(function ShapeList({ shapes, handlers }: { shapes: readonly Shape[]; handlers: PieceHandlers }) {
  return (
    <>
      {shapes.map((shape) => (
        <ShapeNode key={shape.key} shape={shape} handlers={handlers} />
      ))}
    </>
  );
});
