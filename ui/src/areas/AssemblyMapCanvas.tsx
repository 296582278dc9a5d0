import { useMemo, useRef, useState } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { WHEEL_STEP_AREA, type PieceHit } from '../result/canvasShapes';
import type { CutAxis } from '../ipc/engineRecords';
import { ShapeList, type PieceHandlers } from '../result/ShapeLayer';
import { useCanvasView } from '../result/useCanvasView';
import { CanvasStage } from '../result/CanvasStage';
import { useTheme } from '../theme/useTheme';
import { AREA_ZOOM_MAX, AREA_ZOOM_MIN, buildAssemblyScene, describedPlacement, joistLabelRoom, mountCodeOf, type AssemblyMap } from './assemblyScene';
import type { Point } from './surveyGeometry';

interface AssemblyMapCanvasProps {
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
  const canvas = useCanvasView(
    map?.width ?? 1,
    map?.height ?? 1,
    AREA_ZOOM_MIN,
    AREA_ZOOM_MAX,
    WHEEL_STEP_AREA,
    joistLabelRoom(props.joistSpacing, props.joistAxis, canvasFontScale),
  );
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
  const axisWord = t(props.joistAxis === 'HORIZONTAL' ? 'areas.joistAxisHoriz' : 'areas.joistAxisVert');

  return (
    <section className="flex flex-col overflow-hidden rounded-lg border border-subtle bg-surface" data-testid="assembly-canvas">
        <div className="flex flex-wrap items-center gap-x-2 border-b border-subtle px-3 py-1 text-xs">
        <span className="font-semibold" dir="auto">
          {map.area_name}
        </span>
        <span className="font-mono" dir="ltr">
          {map.width}×{map.height} mm
        </span>
        {props.joistSpacing ? <span className="font-mono text-status-warning">{t('areaCanvas.joistBadge', { axis: axisWord, spacing: props.joistSpacing })}</span> : null}
      </div>
      <CanvasStage
        canvas={canvas}
        background={canvasPalette.canvasBg}
        onClearSelection={() => props.onSelectPanel(null)}
        controls={
          props.onExportAssemblyJpgBatch && (
            <button
              type="button"
              disabled={props.exporting}
              title={t('header.exportAssemblyJpgBatch')}
              className="h-7 rounded border border-subtle px-2 disabled:opacity-50"
              onClick={props.onExportAssemblyJpgBatch}
            >
              JPG
            </button>
          )
        }
      >
        <ShapeList shapes={scene} handlers={handlers} />
      </CanvasStage>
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
