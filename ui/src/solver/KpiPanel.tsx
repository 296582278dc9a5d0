import { useMemo, useState, type ReactNode } from 'react';
import type { EngineInfo } from '../ipc/contract';
import { useI18n } from '../i18n/i18nContext.ts';
import { textAround } from '../i18n/translate.ts';
import type { OptimizationResult, StockSheet } from '../ipc/engineRecords';
import type { KeepOverrides, OffcutRule } from '../result/resultModel';
import { ENGINE_VERSION_LABEL } from '../ipc/backendLabels';
import { kpiFigures } from './kpiFigures';
import { progressPercent } from './runRequest';
import type { OptimizationProgress } from '../ipc/contract';
import { phaseLabel } from './solverParams';
import { fixedNumber, percentText } from '../i18n/percentText';

export interface KpiPanelProps {
  running: boolean;
  cancelling: boolean;
  elapsedMs: number;
  detectedThreads: number;
  progress: OptimizationProgress | null;
  engineInfo?: EngineInfo | null;
  error: string | null;
  lastSyncMsg?: string | null;
  hasUndoSnapshot?: boolean;
  result: OptimizationResult | null;
  effectivePrimarySheet: StockSheet | null;
  preRunOffcutCount?: number | null;
  showPrices?: boolean;
  offcutRule: OffcutRule | null;
  offcutKeepQtyById?: KeepOverrides | null;
  offcutsPanelOpen?: boolean;
  onToggleOffcutsPanel?: () => void;
  onCancelOptimize?: () => void;
  onOpenLogs?: () => void;
  onUndoTreeSync?: () => void;
  onDismissSyncMsg?: () => void;
  rightControls?: ReactNode;
}

// Two decimals as the active language writes them; areas in m².
const decimals = (bcp47: string) => ({
  f2: (v: number) => fixedNumber(bcp47, v, 2),
  m2: (mm2: number) => fixedNumber(bcp47, mm2 / 1_000_000, 2),
});

export function KpiPanel(props: KpiPanelProps) {
  const { t, activePack } = useI18n();
  const [open, setOpen] = useState(false);
  const number = (v: number) => new Intl.NumberFormat(activePack.bcp47, { maximumFractionDigits: 2 }).format(v);
  const { f2 } = decimals(activePack.bcp47);
  const currency = t('currency.symbol');
  const showPrices = props.showPrices ?? true;
  const progress = props.progress;
  const p = progressPercent(progress);
  const result = props.result;
  const stale = props.engineInfo && props.engineInfo.engine_version !== ENGINE_VERSION_LABEL;

  return (
    <div className="flex flex-col gap-2" data-testid="kpi-panel">
      {props.running && (
        <div className="flex flex-col gap-1.5 rounded-lg border border-topic-solver bg-topic-solver-bg px-3 py-2 text-xs" data-testid="run-progress" aria-live="polite">
          <div className="flex flex-wrap items-center gap-x-3 gap-y-1">
            <span className="h-2.5 w-2.5 animate-pulse rounded-full bg-topic-solver" aria-hidden="true" />
            <span className="font-semibold" data-testid="run-phase">
              {phaseLabel(progress?.phase ?? 'panelizing', t)}
            </span>
            <span className="min-w-0 flex-1 text-ink-secondary" data-testid="run-best">
              {progress && progress.best_sheets != null ? (
                <>
                  {t('kpi.bestSoFar')} <strong>{progress.best_sheets}</strong> {t('kpi.sheetsSuffix')}
                  {progress.best_waste_percent != null && <> • {t('kpi.wastePctSuffix', { pct: f2(progress.best_waste_percent) })}</>}
                  {progress.unique_templates != null && <> • {t('kpi.templatesSuffix', { count: progress.unique_templates })}</>}
                </>
              ) : (
                t('kpi.computingThreads', { threads: props.detectedThreads })
              )}
            </span>
            <span className="font-mono" dir="ltr" data-testid="run-elapsed">
              {fixedNumber(activePack.bcp47, props.elapsedMs / 1000, 1)}s · {p}%
              {progress && progress.total_units > 0 && ` (${progress.completed_units}/${progress.total_units})`}
            </span>
            <button
              type="button"
              disabled={props.cancelling}
              onClick={props.onCancelOptimize}
              className="rounded-md border border-status-danger px-2.5 py-1 font-semibold text-status-danger hover:bg-status-danger-bg disabled:opacity-50"
            >
              {t(props.cancelling ? 'kpi.cancelling' : 'kpi.stopBest')}
            </button>
          </div>
          <div className="h-1.5 overflow-hidden rounded-full bg-elevated">
            <div className="h-full rounded-full bg-topic-solver transition-[width]" style={{ width: `${Math.max(4, p)}%` }} data-testid="run-bar" />
          </div>
        </div>
      )}
      {stale && (
        <div className="flex flex-wrap items-center gap-2 rounded-lg border border-status-warning bg-status-warning-bg px-3 py-2 text-xs text-status-warning">
          <span className="flex-1">{t('kpi.staleBinary', { current: props.engineInfo?.engine_version || '?', expected: ENGINE_VERSION_LABEL })}</span>
          <button type="button" className="rounded border border-current px-2 py-0.5" onClick={props.onOpenLogs}>
            {t('kpi.logVersionDetails')}
          </button>
        </div>
      )}
      {props.error && (
        <div role="alert" className="flex flex-wrap items-center gap-2 rounded-lg border border-status-danger bg-status-danger-bg px-3 py-2 text-xs text-status-danger" data-testid="run-error">
          {/* The back end's texts are English: their own direction keeps brackets and stops in place. */}
          <span className="min-w-0 flex-1 break-words font-mono" dir="auto">
            {props.error}
          </span>
          <button type="button" className="rounded border border-current px-2 py-0.5" onClick={() => void navigator.clipboard?.writeText(props.error ?? '').catch(() => undefined)}>
            {t('kpi.copyError')}
          </button>
          <button type="button" className="rounded border border-current px-2 py-0.5" onClick={props.onOpenLogs}>
            {t('kpi.openLogs')}
          </button>
        </div>
      )}
      {props.lastSyncMsg && (
        <div className="flex flex-wrap items-center gap-2 rounded-lg border border-status-info bg-status-info-bg px-3 py-2 text-xs text-status-info">
          <span className="flex-1">{props.lastSyncMsg}</span>
          {props.hasUndoSnapshot && (
            <button type="button" className="rounded border border-current px-2 py-0.5" onClick={props.onUndoTreeSync}>
              {t('kpi.undo')}
            </button>
          )}
          {props.onDismissSyncMsg && (
            <button type="button" aria-label={t('common.close')} className="px-1" onClick={props.onDismissSyncMsg}>
              ×
            </button>
          )}
        </div>
      )}
      {!result && props.rightControls && <div className="flex justify-end">{props.rightControls}</div>}
      {result && (
        <ResultFigures
          {...props}
          result={result}
          open={open}
          onToggle={() => setOpen((v) => !v)}
          showPrices={showPrices}
          number={number}
          currency={currency}
        />
      )}
    </div>
  );
}

function ResultFigures(
  props: KpiPanelProps & {
    result: OptimizationResult;
    open: boolean;
    onToggle: () => void;
    showPrices: boolean;
    number: (v: number) => string;
    currency: string;
  },
) {
  const { t, activePack } = useI18n();
  const pc = (value: string) => percentText(activePack.code, value);
  const { f2, m2 } = decimals(activePack.bcp47);
  const { result, number, currency } = props;
  const { effectivePrimarySheet, offcutRule, offcutKeepQtyById, preRunOffcutCount } = props;
  const k = useMemo(
    () => kpiFigures(result, effectivePrimarySheet, offcutRule, offcutKeepQtyById, preRunOffcutCount),
    [result, effectivePrimarySheet, offcutRule, offcutKeepQtyById, preRunOffcutCount],
  );
  const w = k.waste;
  const cost = `${number(k.cost)} ${currency}`;
  const gain = `+${k.offcuts.keptCount}${k.partlyKept ? `/${k.offcuts.totalCandidateCount}` : ''} (${m2(k.offcuts.keptAreaMm2)} m²)`;
  const shareBase = Math.max(1, w.scrapAreaMm2 + w.cuttingAreaMm2 + w.offcutAreaMm2);
  const chip = 'flex items-baseline gap-1 whitespace-nowrap';
  const cutsText = textAround(t, 'main.cutsCountSuffix', 'cuts');

  return (
    <div className="flex flex-col gap-2 rounded-lg border border-subtle bg-surface px-3 py-2" data-testid="result-figures">
      <div className="flex flex-wrap items-center gap-x-4 gap-y-1.5 text-xs">
        <span className={chip} data-testid="kpi-sheets">
          <span className="text-ink-secondary">{t('kpi.shortFreshSheets')}</span>
          <strong className="font-mono text-sm">{t('kpi.pcsCount', { count: result.total_sheets })}</strong>
        </span>
        <span className={chip} title={t('kpi.wasteTooltip')} data-testid="kpi-scrap">
          <span className="text-ink-secondary">{t('kpi.shortNetScrap')}</span>
          <strong className="font-mono text-sm">{pc(f2(w.scrapPercent))}</strong>
        </span>
        <span className={`${chip} hidden md:flex`}>
          <span className="text-ink-secondary">{t('kpi.shortCuttingWaste')}</span>
          <span className="font-mono">{pc(f2(w.cuttingPercent))}</span>
          <span className="text-ink-secondary">· {t('kpi.shortGrossWaste')}</span>
          <span className="font-mono">{pc(f2(w.grossPercent))}</span>
        </span>
        {k.showOffcutGain && (
          <button type="button" className={`${chip} rounded border border-status-success px-1.5 py-0.5 text-status-success`} onClick={props.onToggleOffcutsPanel} aria-expanded={props.offcutsPanelOpen}>
            {t('kpi.shortOffcutGain')} <strong className="font-mono" dir="ltr">{gain}</strong> {props.offcutsPanelOpen ? '▴' : '▾'}
          </button>
        )}
        <span className={`${chip} hidden xl:flex`} data-testid="kpi-parts">
          <span className="text-ink-secondary">{t('kpi.shortParts')}</span>
          <strong className="font-mono">{k.installedParts}</strong>
          <span className="text-ink-secondary">·</span>
          {cutsText.before && <span className="text-ink-secondary">{cutsText.before}</span>}
          <strong className="font-mono">{k.cuts}</strong>
          {cutsText.after && <span className="text-ink-secondary">{cutsText.after}</span>}
        </span>
        {props.showPrices && (
          <span className={chip} data-testid="kpi-cost">
            <span className="text-ink-secondary">{t('kpi.shortCost')}</span>
            <strong className="font-mono">{cost}</strong>
          </span>
        )}
        <span className="flex-1" />
        <button type="button" className="rounded border border-subtle px-2 py-0.5" aria-expanded={props.open} onClick={props.onToggle}>
          {t(props.open ? 'kpi.toggleCompactHide' : 'kpi.toggleCompactShow')}
        </button>
        {props.rightControls}
      </div>
      {props.open && (
        <div className="grid grid-cols-1 gap-2 text-xs sm:grid-cols-2 xl:grid-cols-3" data-testid="kpi-cards">
          <Card title={t('kpi.freshSheets')}>
            <strong className="font-mono text-base">{t('kpi.pcsCount', { count: result.total_sheets })}</strong>
            {Number(result.uncut_full_sheets) > 0 && <span className="text-status-success">{t('kpi.uncutFullSheets', { count: result.uncut_full_sheets })}</span>}
            <span className="font-mono text-ink-secondary" dir="ltr">
              {k.usageRows.map((r) => `${r.count}× ${r.width}×${r.height}`).join(' • ')}
            </span>
          </Card>
          <Card title={t('kpi.wasteCardTitle')}>
            <strong className="font-mono text-base">
              {pc(f2(w.grossPercent))} · {m2(w.grossAreaMm2)} m²
            </strong>
            {w.grossAreaMm2 > 0 && (
              <div className="flex h-2 overflow-hidden rounded-full bg-elevated">
                <div className="bg-status-danger" style={{ width: `${(w.scrapAreaMm2 / shareBase) * 100}%` }} />
                <div className="bg-status-warning" style={{ width: `${(w.cuttingAreaMm2 / shareBase) * 100}%` }} />
                <div className="bg-status-success" style={{ width: `${(w.offcutAreaMm2 / shareBase) * 100}%` }} />
              </div>
            )}
            <Row label={t('kpi.wasteRowScrap')} value={`${pc(f2(w.scrapPercent))} · ${m2(w.scrapAreaMm2)} m²`} />
            <Row label={t('kpi.wasteRowCutting')} value={`${pc(f2(w.cuttingPercent))} · ${m2(w.cuttingAreaMm2)} m²`} />
            <Row label={t('kpi.wasteRowOffcut')} value={`${pc(f2(w.offcutPercent))} · ${m2(w.offcutAreaMm2)} m²`} />
          </Card>
          <Card
            title={t('kpi.usedOffcuts')}
            onClick={props.onToggleOffcutsPanel}
            badge={k.showOffcutGain ? t('kpi.inspectOffcutsBtn') : undefined}
          >
            <strong className="font-mono text-base">
              {t('kpi.pcsCount', { count: Number(result.used_offcuts_count ?? 0) })} · {f2(k.offcutSheetsAreaM2)} m²
            </strong>
            <span>
              {k.offcuts.totalCandidateCount > 0
                ? `${t('kpi.newOffcutsAdded', { count: k.offcuts.keptCount, area: m2(k.offcuts.keptAreaMm2) })}${k.partlyKept ? ` / ${k.offcuts.totalCandidateCount}` : ''}`
                : (props.preRunOffcutCount ?? 0) > 0
                  ? t('kpi.keptOffcuts', { count: k.keptWithoutNew })
                  : '—'}
            </span>
          </Card>
          <Card title={t('kpi.cuttingLabor')}>
            <strong className="font-mono text-base">{t('kpi.bladeStrokes', { count: k.cuts })}</strong>
            <span>{t('kpi.patternsAndMeters', { templates: result.templates.length, meters: fixedNumber(activePack.bcp47, Number(result.total_cut_length_m ?? 0), 1) })}</span>
          </Card>
          <Card title={t('kpi.assemblyPanels')}>
            <strong className="font-mono text-base">{k.installedParts}</strong>
            <span>{result.panels.length === 1 ? t('kpi.uniqueTypesOne') : t('kpi.uniqueTypes', { count: result.panels.length })}</span>
          </Card>
          {props.showPrices && (
            <Card title={t('kpi.freshPlatesCost')}>
              <strong className="font-mono text-base">{cost}</strong>
              <span className="font-mono text-ink-secondary">
                {k.costRows.length > 0 ? k.costRows.map((r) => `${r.count}×${number(r.unitCost)} ${currency}`).join(' + ') : t('kpi.offcutsExcludedNote')}
              </span>
            </Card>
          )}
        </div>
      )}
    </div>
  );
}

function Card({ title, children, onClick, badge }: { title: string; children: ReactNode; onClick?: () => void; badge?: string }) {
  const body = (
    <>
      <span className="flex items-center justify-between gap-2 text-2xs font-semibold uppercase tracking-wide text-ink-secondary">
        {title}
        {badge && <span className="rounded bg-status-success-bg px-1 normal-case text-status-success">{badge}</span>}
      </span>
      {children}
    </>
  );
  const cls = 'flex flex-col gap-1 rounded-md border border-subtle bg-canvas p-2 text-start';
  return onClick ? (
    <button type="button" className={`${cls} hover:bg-elevated`} onClick={onClick}>
      {body}
    </button>
  ) : (
    <div className={cls}>{body}</div>
  );
}

function Row({ label, value }: { label: string; value: string }) {
  return (
    <span className="flex justify-between gap-2">
      <span className="text-ink-secondary">{label}</span>
      <span className="font-mono">{value}</span>
    </span>
  );
}
