import { useDismiss } from '../kit/useDismiss';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { fixedNumber, percentFigure } from '../i18n/percentText';
import { useTheme } from '../theme/useTheme';
import { WHEEL_STEP_SHEET, type PieceHit } from './canvasShapes';
import type { CuttingTemplate, StockSheet } from '../ipc/engineRecords';
import { sheetWasteStats, templateUsableOffcutArea, type OffcutRule } from './resultModel';
import { ShapeList, type PieceHandlers } from './ShapeLayer';
import {
  SHEET_ZOOM_MAX,
  SHEET_ZOOM_MIN,
  buildSheetScene,
  opensTurned,
  placementCodes,
  sheetGeometry,
  sortedPlacements,
} from './sheetScene';
import { useCanvasView } from './useCanvasView';
import { CanvasStage } from './CanvasStage';

interface SheetCanvasProps {
  sheet: StockSheet | null | undefined;
  template: CuttingTemplate | null | undefined;
  offcutRule?: OffcutRule | null;
  selectedPanelId: string | null;
  onSelectPanel: (id: string | null) => void;
  onJumpToPanelInArea?: (panelId: string) => void;
  codesByTemplatePiece?: Readonly<Record<string, readonly string[] | string>> | null;
  onExportJpgBatch?: () => void;
  onExportDxf?: () => void;
  exporting?: boolean;
}


function normaliseCodes(map: SheetCanvasProps['codesByTemplatePiece']): Record<string, readonly string[]> | null {
  if (!map) return null;
  const out: Record<string, readonly string[]> = {};
  for (const [k, v] of Object.entries(map)) out[k] = Array.isArray(v) ? v : [v as string];
  return out;
}

export function SheetCanvas(props: SheetCanvasProps) {
  const { sheet, template, selectedPanelId, onSelectPanel } = props;
  const { t, activePack } = useI18n();
  const pc = (value: number) => percentFigure(activePack, value, 2);
  const { theme, canvasPalette, canvasFontScale } = useTheme();
  const valid = Boolean(sheet && sheet.width > 0 && sheet.height > 0);
  const [turned, setTurned] = useState(false);
  const [showCuts, setShowCuts] = useState(true);
  const [showWaste, setShowWaste] = useState(true);
  const [showSteps, setShowSteps] = useState(false);
  const [layersOpen, setLayersOpen] = useState(false);
  const [hovered, setHovered] = useState<number | null>(null);
  const layersRef = useRef<HTMLDivElement>(null);

  const geometry = sheetGeometry(sheet, template, props.offcutRule, turned);
  const placements = useMemo(() => sortedPlacements(template), [template]);
  const n = placements.length;
  const [step, setStep] = useState(n);

  useEffect(() => setTurned(opensTurned(geometry.width, geometry.height)), [geometry.width, geometry.height]);
  useEffect(() => setStep(n), [template?.template_id, n]);
  useEffect(() => {
    if (selectedPanelId !== null && placements.some((p) => p.panel_id === selectedPanelId)) setStep(n);
  }, [selectedPanelId, placements, n]);
  useEffect(() => setHovered(null), [template]);

  useDismiss(layersOpen, (target) => !layersRef.current || layersRef.current.contains(target as Node), () => setLayersOpen(false));

  const canvas = useCanvasView(geometry.drawnWidth, geometry.drawnHeight, SHEET_ZOOM_MIN, SHEET_ZOOM_MAX, WHEEL_STEP_SHEET);
  const codes = useMemo(() => normaliseCodes(props.codesByTemplatePiece), [props.codesByTemplatePiece]);
  const stepShown = showSteps && n > 1 ? step : n;
  const scene = useMemo(
    () =>
      template && valid
        ? buildSheetScene({
            geometry,
            template,
            palette: canvasPalette,
            theme,
            fontScale: canvasFontScale,
            scale: canvas.scale,
            turned,
            showCuts,
            showWaste,
            step: stepShown,
            selectedPanelId,
            codesByTemplatePiece: codes,
          })
        : null,
    // geometry is derived from these
    [template, valid, sheet, props.offcutRule, canvasPalette, theme, canvasFontScale, canvas.scale, turned, showCuts, showWaste, stepShown, selectedPanelId, codes],
  );

  // Figures of the pattern itself, not of the view: kept while the view is zoomed or hovered.
  const figures = useMemo(
    () =>
      template && sheet
        ? { waste: sheetWasteStats(template, sheet, geometry.rule), usable: templateUsableOffcutArea(template, geometry.rule) }
        : null,
    // geometry.rule is derived from these
    [template, sheet, props.offcutRule],
  );

  const handlersRef = useRef<PieceHandlers>({});
  handlersRef.current = {
    onEnter: (hit: PieceHit) => setHovered(hit.index),
    onLeave: () => setHovered(null),
    onClick: (hit: PieceHit) => onSelectPanel(hit.panelId === selectedPanelId ? null : hit.panelId),
    onDoubleClick: (hit: PieceHit) => props.onJumpToPanelInArea?.(hit.panelId),
  };
  const handlers = useMemo<PieceHandlers>(
    () => ({
      onEnter: (h) => handlersRef.current.onEnter?.(h),
      onLeave: (h) => handlersRef.current.onLeave?.(h),
      onClick: (h) => handlersRef.current.onClick?.(h),
      onDoubleClick: (h) => handlersRef.current.onDoubleClick?.(h),
    }),
    [],
  );

  if (!valid || !sheet) {
    return (
      <div className="flex h-64 items-center justify-center rounded-lg border border-dashed border-strong bg-surface p-6 text-center text-sm text-ink-secondary">
        {t('sheetCanvas.emptyPlaceholder')}
      </div>
    );
  }

  const waste = figures?.waste ?? null;
  const shownIndex =
    hovered ?? (selectedPanelId !== null ? placements.findIndex((p, i) => i < stepShown && p.panel_id === selectedPanelId) : -1);
  const shown = shownIndex !== null && shownIndex >= 0 ? placements[shownIndex] : null;
  const shownCodes = shown && template ? placementCodes(shown, template.template_id, codes) : [];
  const square = geometry.width === geometry.height;
  const hasExports = Boolean(template && (props.onExportJpgBatch || props.onExportDxf));

  return (
    <section className="flex flex-col overflow-hidden rounded-lg border border-subtle bg-surface" data-testid="sheet-canvas">
      {showSteps && n > 1 && template && (
        <div className="flex flex-wrap items-center gap-2 border-b border-subtle px-3 py-1.5 text-xs">
          <span className="font-semibold">{t('sheetCanvas.simTitle', { id: template.template_id })}</span>
          <button type="button" className="rounded border border-subtle px-2 py-0.5" onClick={() => setStep((s) => Math.max(1, s - 1))}>
            {t('sheetCanvas.prevStep')}
          </button>
          <input
            type="range"
            min={1}
            max={n}
            value={Math.max(1, step)}
            aria-label={t('sheetCanvas.stepSliderAria')}
            onChange={(e) => setStep(Number(e.target.value))}
            className="min-w-24 flex-1"
          />
          <button type="button" className="rounded border border-subtle px-2 py-0.5" onClick={() => setStep((s) => Math.min(n, s + 1))}>
            {t('sheetCanvas.nextStep')}
          </button>
          <span className="font-mono" dir="ltr">{t('sheetCanvas.stepCounter', { step, total: n })}</span>
          <button type="button" className="rounded border border-subtle px-2 py-0.5" onClick={() => setStep(n)}>
            {t('sheetCanvas.allSteps')}
          </button>
          <button type="button" aria-label={t('common.close')} className="px-1" onClick={() => setShowSteps(false)}>
            ✕
          </button>
        </div>
      )}
        {template && (
        <div className="flex flex-wrap items-center gap-x-1.5 gap-y-0.5 border-b border-subtle px-3 py-1 text-xs text-ink">
          <span className="font-semibold text-topic-solver-accent" dir="ltr">
            {template.template_id} ×{template.repeat_count}
          </span>
          <span dir="ltr">
            {geometry.width}×{geometry.height} mm
          </span>
          {!template.is_uncut_full_sheet && waste && (
            <span title={t('kpi.wasteTooltip')} >
              · {t('kpi.shortNetScrap')}: {pc(waste.scrapPercent)} · {t('kpi.shortCuttingWaste')}: {pc(waste.cuttingPercent)} ·{' '}
              {t('kpi.shortGrossWaste')}: {pc(waste.grossPercent)}
            </span>
          )}
          {template.is_offcut && <span className="rounded bg-status-warning-bg px-1 font-semibold text-status-warning">{t('sheetCanvas.offcutBadge')}</span>}
          {geometry.grain !== 'NONE' && (
            <span>· {t(geometry.shownGrain === 'HORIZONTAL' ? 'sheetCanvas.grainHoriz' : 'sheetCanvas.grainVert')}</span>
          )}
        </div>
      )}
      <CanvasStage
        canvas={canvas}
        background={canvasPalette.canvasBg}
        onClearSelection={() => onSelectPanel(null)}
        zoomTestId="sheet-zoom"
        controlsRef={layersRef}
        controls={
          <>
              {!square && (
                <button
                  type="button"
                  aria-pressed={turned}
                  title={t('sheetCanvas.rotateViewTitle')}
                  className={`h-7 rounded border px-2 ${turned ? 'border-gold bg-gold-tint' : 'border-subtle'}`}
                  onClick={() => setTurned((v) => !v)}
                >
                  ↻ 90°
                </button>
              )}
              <div className="relative">
                <button type="button" aria-expanded={layersOpen} className="h-7 rounded border border-subtle px-2" onClick={() => setLayersOpen((v) => !v)}>
                  👁 {t('sheetCanvas.layersBtn')}
                </button>
                {layersOpen && (
                  <div className="absolute bottom-9 end-0 flex w-52 flex-col gap-1.5 rounded-md border border-subtle bg-surface p-2 shadow-lg" dir="auto">
                    {template?.bsp_tree && (
                      <label className="flex items-center gap-2">
                        <input type="checkbox" checked={showCuts} onChange={(e) => setShowCuts(e.target.checked)} />
                        {t('sheetCanvas.guillotineLines')}
                      </label>
                    )}
                    <label className="flex items-center gap-2">
                      <input type="checkbox" checked={showWaste} onChange={(e) => setShowWaste(e.target.checked)} />
                      {t('sheetCanvas.wasteZones')}
                    </label>
                    {n > 1 && (
                      <label className="flex items-center gap-2">
                        <input type="checkbox" checked={showSteps} onChange={(e) => setShowSteps(e.target.checked)} />
                        {t('sheetCanvas.toggleSimBtn')}
                      </label>
                    )}
                    {hasExports && (
                      <div className="flex gap-1 border-t border-subtle pt-1.5">
                        {(
                          [
                            ['JPG', props.onExportJpgBatch],
                            ['DXF', props.onExportDxf],
                          ] as const
                        ).map(([label, run]) =>
                          run ? (
                            <button
                              key={label}
                              type="button"
                              disabled={props.exporting}
                              className="flex-1 rounded border border-subtle py-1 disabled:opacity-50"
                              onClick={() => {
                                setLayersOpen(false);
                                run();
                              }}
                            >
                              {label}
                            </button>
                          ) : null,
                        )}
                      </div>
                    )}
                  </div>
                )}
              </div>
          </>
        }
      >
        {scene && (
          <>
            <ShapeList shapes={scene.grid} handlers={handlers} />
            <ShapeList shapes={scene.sheet} handlers={handlers} />
            <ShapeList shapes={scene.waste} handlers={handlers} />
            <ShapeList shapes={scene.pieces} handlers={handlers} />
            <ShapeList shapes={scene.labels} handlers={handlers} />
            <ShapeList shapes={scene.cuts} handlers={handlers} />
          </>
        )}
      </CanvasStage>
      <footer className="flex flex-wrap items-center gap-x-2 gap-y-1 border-t border-subtle px-3 py-1.5 text-xs" data-testid="sheet-footer">
        {shown ? (
          <span className="min-w-0 flex-1">
            {t('sheetCanvas.selectedPiece')} <strong>{shown.panel_id}</strong>
            <span dir="ltr" className="font-mono">
              {' | '}
              {t('sheetCanvas.pos', { x: shown.x, y: shown.y })}
              {' | '}
              {t('sheetCanvas.size', { w: shown.width, h: shown.height })}
              {' | '}
              {t('sheetCanvas.cutStep', { order: shown.cut_order ?? shownIndex + 1 })}
              {shown.rotated ? t('sheetCanvas.rotated90') : ''}
              {shownCodes.length > 0 && (
                <>
                  {t('sheetCanvas.destination')}
                  <strong>{shownCodes.join(', ')}</strong>
                </>
              )}
            </span>
            {props.onJumpToPanelInArea && (
              <button type="button" className="ms-2 rounded border border-subtle px-2 py-0.5 font-semibold" onClick={() => props.onJumpToPanelInArea?.(shown.panel_id)}>
                {t('sheetCanvas.showInAreaMap')}
              </button>
            )}
          </span>
        ) : (
          <span className="min-w-0 flex-1 text-ink-secondary">
            {t('sheetCanvas.hintPrefix')} <strong>{t('sheetCanvas.hintStrong')}</strong> {t('sheetCanvas.hintSuffix')}
          </span>
        )}
        {template && (
          <span className="text-status-success">
            {t('sheetCanvas.usableOffcut', { area: fixedNumber(activePack.bcp47, (figures?.usable ?? 0) / 1_000_000, 3) })}
          </span>
        )}
      </footer>
    </section>
  );
}
