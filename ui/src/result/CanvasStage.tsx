import type Konva from 'konva';
import type { ReactNode, Ref } from 'react';
import { Layer, Stage } from 'react-konva';
import { useI18n } from '../i18n/i18nContext.ts';
import type { useCanvasView } from './useCanvasView';

// The drawing area of a plan canvas: the Konva stage at the view's pan and zoom (dragged to pan,
// wheel to zoom, a click on the background clears the selection) and the zoom buttons, with the
// canvas's own controls after them.
export function CanvasStage(props: {
  canvas: ReturnType<typeof useCanvasView>;
  background: string;
  onClearSelection: () => void;
  zoomTestId?: string;
  controlsRef?: Ref<HTMLDivElement>;
  controls?: ReactNode;
  children: ReactNode;
}) {
  const { canvas } = props;
  const { t } = useI18n();
  const onWheel = (e: Konva.KonvaEventObject<WheelEvent>) => {
    e.evt.preventDefault();
    const pointer = e.target.getStage()?.getPointerPosition();
    if (pointer) canvas.onWheel(e.evt.deltaY, pointer.x, pointer.y);
  };
  const onBackground = (e: Konva.KonvaEventObject<MouseEvent | TouchEvent>) => {
    if (!e.target.attrs.listening) props.onClearSelection();
  };
  return (
    <div ref={canvas.boxRef} dir="ltr" className="relative h-[min(62vh,640px)] min-h-[260px] w-full select-none" style={{ background: props.background }}>
      <Stage
        width={canvas.size.width}
        height={canvas.size.height}
        x={canvas.view.offsetX}
        y={canvas.view.offsetY}
        draggable
        onDragEnd={(e) => {
          if (e.target === e.target.getStage()) canvas.panTo(e.target.x(), e.target.y());
        }}
        onWheel={onWheel}
        onClick={onBackground}
        onTap={onBackground}
      >
        <Layer scaleX={canvas.scale} scaleY={canvas.scale}>
          {props.children}
        </Layer>
      </Stage>
      <div className="absolute bottom-2 end-2 z-10 flex items-center gap-1 rounded-md bg-surface/95 p-1 text-xs shadow" ref={props.controlsRef}>
        <button type="button" aria-label={t('common.zoomOut')} title={t('common.zoomOut')} className="h-7 w-7 rounded border border-subtle" onClick={canvas.zoomOut}>
          −
        </button>
        <span className="w-12 text-center font-mono" data-testid={props.zoomTestId}>
          {Math.round(canvas.view.zoom * 100)}%
        </span>
        <button type="button" aria-label={t('common.zoomIn')} title={t('common.zoomIn')} className="h-7 w-7 rounded border border-subtle" onClick={canvas.zoomIn}>
          +
        </button>
        <button type="button" className="h-7 rounded border border-subtle px-2" onClick={canvas.fit}>
          {t('common.fit')}
        </button>
        {props.controls}
      </div>
    </div>
  );
}
