import { useMemo, useRef, useState } from 'react';
import { Layer, Stage } from 'react-konva';
import type Konva from 'konva';
import { useI18n } from '../i18n';
import { WHEEL_STEP_AREA, type PieceHit } from '../result/canvasShapes';
import type { CutAxis } from '../result/engineRecords';
import { ShapeList, type PieceHandlers } from '../result/ShapeLayer';
import { useCanvasView } from '../result/useCanvasView';
import { useTheme } from '../theme/useTheme';
import { AREA_ZOOM_MAX, AREA_ZOOM_MIN, buildAssemblyScene, describedPlacement, mountCodeOf, type AssemblyMap } from './assemblyScene';
import type { Point } from './surveyGeometry';

export interface AssemblyMapCanvasProps {
  assemblyMap: AssemblyMap | null | undefined;
  joistSpacing?: number | null;
  joistAxis?: CutAxis | null;
  // The area's outline as stored with it; anything but a list of points draws nothing.
  surveyOutline?: unknown;
  selectedPanelId: string | null;
  onSelectPanel: (id: string | null) => void;
  onJumpToPanelInSheet?: (panelId: string) => void;
  panelTemplateMap?: Readonly<Record<string, readonly string[]>>;
  mountCodeMap?: Readonly<Record<string, string>> | null;
  onExportAssemblyJpgBatch?: () => void;
  exporting?: boolean;
}

export function AssemblyMapCanvas(props: AssemblyMapCanvasProps) {
  const map = props.assemblyMap ?? null;
  const { t } = useI18n();
  const { theme, canvasPalette, canvasFontScale } = useTheme();
  const [hovered, setHovered] = useState<number | null>(null);
  const canvas = useCanvasView(map?.width ?? 1, map?.height ?? 1, AREA_ZOOM_MIN, AREA_ZOOM_MAX, WHEEL_STEP_AREA);
  const outline = Array.isArray(props.surveyOutline) ? (props.surveyOutline as readonly Point[]) : null;

  const scene = useMemo(
    () =>
      map
        ? buildAssemblyScene({
            map,
            palette: canvasPalette,
            theme,
            fontScale: canvasFontScale,
            scale: canvas.scale,
            selectedPanelId: props.selectedPanelId,
            joistSpacing: props.joistSpacing,
            joistAxis: props.joistAxis,
            surveyOutline: outline,
            mountCodeMap: props.mountCodeMap,
            voidText: (w, h) => t('areaCanvas.voidText', { w, h }),
          })
        : [],
    [map, canvasPalette, theme, canvasFontScale, canvas.scale, props.selectedPanelId, props.joistSpacing, props.joistAxis, outline, props.mountCodeMap, t],
  );

  const live = useRef<PieceHandlers>({});
  live.current = {
    onEnter: (hit: PieceHit) => setHovered(hit.index),
    onLeave: () => setHovered(null),
    onClick: (hit: PieceHit) => props.onSelectPanel(hit.panelId === props.selectedPanelId ? null : hit.panelId),
    onDoubleClick: (hit: PieceHit) => props.onJumpToPanelInSheet?.(hit.panelId),
  };
  const handlers = useMemo<PieceHandlers>(
    () => ({
      onEnter: (h) => live.current.onEnter?.(h),
      onLeave: (h) => live.current.onLeave?.(h),
      onClick: (h) => live.current.onClick?.(h),
      onDoubleClick: (h) => live.current.onDoubleClick?.(h),
    }),
    [],
  );

  if (!map) {
    return (
      <div className="flex h-64 items-center justify-center rounded-lg border border-dashed border-strong bg-surface p-6 text-center text-sm text-ink-secondary">
        {t('areaCanvas.emptyPlaceholder')}
      </div>
    );
  }

  const index = describedPlacement(map, hovered, props.selectedPanelId);
  const piece = index === null ? null : map.placements[index];
  const code = index === null ? null : mountCodeOf(map, index, props.mountCodeMap);
  const templates = piece ? props.panelTemplateMap?.[piece.panel_id] ?? [] : [];
  const onWheel = (e: Konva.KonvaEventObject<WheelEvent>) => {
    e.evt.preventDefault();
    const pointer = e.target.getStage()?.getPointerPosition();
    if (pointer) canvas.onWheel(e.evt.deltaY, pointer.x, pointer.y);
  };
  const axisWord = t(props.joistAxis === 'HORIZONTAL' ? 'areas.joistAxisHoriz' : 'areas.joistAxisVert');

  return (
    <section className="flex flex-col overflow-hidden rounded-lg border border-subtle bg-surface" data-testid="assembly-canvas">
        <div className="flex flex-wrap items-center gap-x-2 border-b border-subtle px-3 py-1 text-xs">
        <span className="font-semibold" dir="auto">
          {map.area_name}
        </span>
        <span className="font-mono">
          {map.width}×{map.height} mm
        </span>
        {props.joistSpacing ? <span className="font-mono text-status-warning">{t('areaCanvas.joistBadge', { axis: axisWord, spacing: props.joistSpacing })}</span> : null}
      </div>
      <div ref={canvas.boxRef} dir="ltr" className="relative h-[min(62vh,640px)] min-h-[260px] w-full select-none" style={{ background: canvasPalette.canvasBg }}>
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
          onClick={(e) => {
            if (!e.target.attrs.listening) props.onSelectPanel(null);
          }}
          onTap={(e) => {
            if (!e.target.attrs.listening) props.onSelectPanel(null);
          }}
        >
          <Layer scaleX={canvas.scale} scaleY={canvas.scale}>
            <ShapeList shapes={scene} handlers={handlers} />
          </Layer>
        </Stage>
        <div className="absolute bottom-2 end-2 z-10 flex items-center gap-1 rounded-md bg-surface/95 p-1 text-xs shadow">
          <button type="button" aria-label={t('common.zoomOut')} title={t('common.zoomOut')} className="h-7 w-7 rounded border border-subtle" onClick={canvas.zoomOut}>
            −
          </button>
          <span className="w-12 text-center font-mono">{Math.round(canvas.view.zoom * 100)}%</span>
          <button type="button" aria-label={t('common.zoomIn')} title={t('common.zoomIn')} className="h-7 w-7 rounded border border-subtle" onClick={canvas.zoomIn}>
            +
          </button>
          <button type="button" className="h-7 rounded border border-subtle px-2" onClick={canvas.fit}>
            {t('common.fit')}
          </button>
          {props.onExportAssemblyJpgBatch && (
            <button
              type="button"
              disabled={props.exporting}
              title={t('header.exportAssemblyJpgBatch')}
              className="h-7 rounded border border-subtle px-2 disabled:opacity-50"
              onClick={props.onExportAssemblyJpgBatch}
            >
              JPG
            </button>
          )}
        </div>
      </div>
      <footer className="flex flex-wrap items-center gap-x-2 gap-y-1 border-t border-subtle px-3 py-1.5 text-xs" data-testid="assembly-footer">
        {piece ? (
          <span className="min-w-0 flex-1">
            {code && (
              <>
                {t('areaCanvas.mountCode')} <strong className="font-mono">{code}</strong>{' '}
              </>
            )}
            {t('areaCanvas.selectedPanel')} <strong>{piece.panel_id}</strong>
            <span dir="ltr" className="font-mono">
              {' | '}
              {t('sheetCanvas.pos', { x: piece.x, y: piece.y })}
              {' | '}
              {t('sheetCanvas.size', { w: piece.width, h: piece.height })}
              {piece.rotated ? t('sheetCanvas.rotated90') : ''}
              {templates.length > 0 && `${t('areaCanvas.plateTemplate')}${templates.join(', ')}`}
            </span>
            {props.onJumpToPanelInSheet && (
              <button type="button" className="ms-2 rounded border border-subtle px-2 py-0.5 font-semibold" onClick={() => props.onJumpToPanelInSheet?.(piece.panel_id)}>
                {t('areaCanvas.showInCutSheet')}
              </button>
            )}
          </span>
        ) : (
          <span className="min-w-0 flex-1 text-ink-secondary">
            {t('areaCanvas.hintPrefix')} <strong>{t('areaCanvas.hintStrong')}</strong> {t('areaCanvas.hintSuffix')}
          </span>
        )}
        <span className="font-mono">{t('areaCanvas.totalPieces', { count: map.placements.length })}</span>
      </footer>
    </section>
  );
}
