import { useI18n } from '../i18n/i18nContext.ts';
import { fixedNumber, percentText } from '../i18n/percentText';
import { consumedOffcutCount, filterActive, keepMapFor, keepMapWith, offcutRows, producingTemplates, type KeepFilter } from './cutListModel';
import type { OptimizationResult, StockSheet } from '../ipc/engineRecords';
import { offcutRuleSummary } from './offcutRules';
import { keptOffcutQuantity, offcutStats, planWasteStats, type KeepOverrides, type OffcutRule } from './resultModel';

export interface OffcutPanelProps {
  result: OptimizationResult;
  effectivePrimarySheet: StockSheet | null;
  offcutRule: OffcutRule;
  isMaterialCustomRule?: boolean;
  offcutKeepQtyById?: KeepOverrides | null;
  onChangeKeepQtyMap: (map: KeepOverrides) => void;
  onOpenOffcutRulesSettings?: () => void;
  onJumpToTemplate?: (templateIndex: number) => void;
  onClose: () => void;
}

const FILTERS: { filter: KeepFilter; key: string; mm?: number }[] = [
  { filter: { kind: 'rule' }, key: 'offcutPanel.filterRuleDefault' },
  { filter: { kind: 'all' }, key: 'offcutPanel.filterAll' },
  { filter: { kind: 'minMm', mm: 100 }, key: 'offcutPanel.filterMinMm', mm: 100 },
  { filter: { kind: 'minMm', mm: 200 }, key: 'offcutPanel.filterMinMm', mm: 200 },
  { filter: { kind: 'none' }, key: 'offcutPanel.filterNone' },
];

export function OffcutPanel(props: OffcutPanelProps) {
  const { result, offcutRule: rule, onChangeKeepQtyMap } = props;
  const keep = props.offcutKeepQtyById ?? {};
  const { t, activePack } = useI18n();
  const pc = (value: string) => percentText(activePack.code, value);
  const f2 = (value: number) => fixedNumber(activePack.bcp47, value, 2);
  const m2 = (mm2: number) => f2(mm2 / 1_000_000);
  const rows = offcutRows(result);
  const stats = offcutStats(result, rule, keep);
  const N = stats.totalCandidateCount;
  const K = stats.keptCount;
  const dropped = Math.max(0, N - K);
  const droppedArea = Math.max(0, stats.totalCandidateAreaMm2 - stats.keptAreaMm2);
  const live = planWasteStats(result, props.effectivePrimarySheet, stats.effectiveOffcutAreaMm2 ?? null, rule);
  const templates = result.templates ?? [];
  const used = templates.map((tpl, index) => ({ tpl, index })).filter(({ tpl }) => tpl.is_offcut);
  const setKept = (id: string, value: number) => onChangeKeepQtyMap(keepMapWith(rows, rule, keep, id, value));

  return (
    <section aria-label={t('offcutPanel.title')} className="flex flex-col gap-2 rounded-lg border border-subtle border-s-4 border-s-status-success bg-surface p-3 text-xs" data-testid="offcut-panel">
      <header className="flex flex-wrap items-center gap-2">
        <h3 className="text-sm font-semibold">{t('offcutPanel.title')}</h3>
        <span className="rounded bg-status-success-bg px-1.5 font-mono font-semibold text-status-success">
          +{K} ({m2(stats.keptAreaMm2)} m²)
        </span>
        <span className="rounded bg-elevated px-1.5">
          {t(props.isMaterialCustomRule ? 'offcutPanel.activeRuleBadgeMaterial' : 'offcutPanel.activeRuleBadgeFactory')}: <strong>{offcutRuleSummary(rule, t)}</strong>
        </span>
        <span className="flex-1" />
        {props.onOpenOffcutRulesSettings && (
          <button type="button" className="rounded border border-subtle px-2 py-0.5" onClick={props.onOpenOffcutRulesSettings}>
            {t('offcutPanel.openRulesBtn')}
          </button>
        )}
        <button type="button" aria-label={t('common.close')} className="px-1.5" onClick={props.onClose}>
          ✕
        </button>
      </header>
      <p className="text-ink-secondary">{t('offcutPanel.subtitle')}</p>
      {rows.length > 0 && (
        <div className="flex flex-wrap items-center gap-1">
          {FILTERS.map(({ filter, key, mm }) => {
            const active = filterActive(filter, rows, rule, keep, stats.hasManualOverrides, K, N);
            const warn = filter.kind === 'none' && active;
            return (
              <button
                type="button"
                key={`${key}${mm ?? ''}`}
                aria-pressed={active}
                onClick={() => onChangeKeepQtyMap(keepMapFor(filter, rows, rule))}
                className={`rounded border px-2 py-0.5 ${
                  warn ? 'border-status-warning bg-status-warning-bg text-status-warning' : active ? 'border-gold bg-gold-tint font-semibold' : 'border-subtle'
                }`}
              >
                {t(key, mm ? { mm } : undefined)}
              </button>
            );
          })}
          {stats.hasManualOverrides && (
            <button type="button" className="rounded border border-subtle px-2 py-0.5" onClick={() => onChangeKeepQtyMap({})}>
              ↺ {t('offcutPanel.resetBtn')}
            </button>
          )}
        </div>
      )}
      {dropped > 0 && (
        <div className="flex flex-wrap justify-between gap-2 rounded bg-status-warning-bg px-2 py-1 text-status-warning">
          <span>{t('offcutPanel.liveScrapNotice', { count: dropped, area: m2(droppedArea), pct: f2(live.scrapPercent) })}</span>
          <span className="font-mono">
            {t('kpi.shortCuttingWaste')} {pc(f2(live.cuttingPercent))} · {t('kpi.shortGrossWaste')} {pc(f2(live.grossPercent))}
          </span>
        </div>
      )}
      <div className="flex max-h-[16rem] flex-col gap-3 overflow-y-auto lg:flex-row">
        {rows.length > 0 && (
          <table className="min-w-0 flex-1 border-collapse">
            <thead className="text-2xs text-ink-secondary">
              <tr className="border-b border-subtle text-start">
                <th className="px-1 py-1 text-start">{t('offcutPanel.colKeep')}</th>
                <th className="px-1 py-1 text-start">{t('pdf.colSizeMm')}</th>
                <th className="px-1 py-1 text-start">{t('panelTable.colQty')}</th>
                <th className="px-1 py-1 text-start">{t('pdf.colAreaM2')}</th>
                <th className="px-1 py-1 text-start">{t('pdf.colGrain')}</th>
                <th className="px-1 py-1 text-start">{t('panelTable.colTemplates')}</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((o) => {
                const k = keptOffcutQuantity(o, rule, keep);
                const toggle = () => setKept(o.id, k > 0 ? 0 : o.quantity);
                const producers = producingTemplates(o, templates);
                return (
                  <tr key={o.id} className={`cursor-pointer border-b border-subtle ${k === 0 ? 'opacity-60' : ''}`} onClick={toggle} data-testid="offcut-row">
                    <td className="px-1 py-1" onClick={(e) => e.stopPropagation()}>
                      <input type="checkbox" checked={k > 0} onChange={toggle} aria-label={`${o.width}×${o.height}`} />
                    </td>
                    <td className={`px-1 py-1 font-mono ${k === 0 ? 'line-through' : ''}`} dir="ltr">
                      {Math.min(o.width, o.height)} × {Math.max(o.width, o.height)} mm
                    </td>
                    <td className="px-1 py-1 font-mono" onClick={o.quantity > 1 ? (e) => e.stopPropagation() : undefined}>
                      {o.quantity > 1 ? (
                        <span className="flex items-center gap-1">
                          <button type="button" disabled={k <= 0} className="h-5 w-5 rounded border border-subtle disabled:opacity-40" onClick={() => setKept(o.id, k - 1)}>
                            −
                          </button>
                          <span dir="ltr">
                            {k}/{o.quantity}
                          </span>
                          <button type="button" disabled={k >= o.quantity} className="h-5 w-5 rounded border border-subtle disabled:opacity-40" onClick={() => setKept(o.id, k + 1)}>
                            +
                          </button>
                        </span>
                      ) : (
                        `×${o.quantity}`
                      )}
                    </td>
                    <td className={`px-1 py-1 font-mono ${k > 0 ? 'text-status-success' : 'line-through'}`}>
                      {m2(o.width * o.height * (k > 0 ? k : o.quantity))}
                    </td>
                    <td className="px-1 py-1">{t(o.has_grain ? 'pdf.grainLocked' : 'pdf.grainFree')}</td>
                    <td className="px-1 py-1" onClick={(e) => e.stopPropagation()}>
                      <span className="flex flex-wrap gap-1">
                        {producers.map((p) => (
                          <button type="button" key={p.index} className="rounded border border-subtle px-1 font-mono text-2xs" onClick={() => props.onJumpToTemplate?.(p.index)}>
                            {p.id}
                          </button>
                        ))}
                      </span>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
        {used.length > 0 && (
          <div className="flex shrink-0 flex-col gap-1 lg:w-[340px]">
            <h4 className="font-semibold">{t('offcutPanel.usedSectionTitle', { count: consumedOffcutCount(result) })}</h4>
            {used.map(({ tpl, index }) => {
              const w = tpl.sheet_width || props.effectivePrimarySheet?.width || 0;
              const h = tpl.sheet_height || props.effectivePrimarySheet?.height || 0;
              return (
                <div key={tpl.template_id} className="flex items-center gap-2 font-mono" dir="ltr">
                  <span>
                    {Math.min(w, h)} × {Math.max(w, h)} mm
                  </span>
                  <span>×{tpl.repeat_count}</span>
                  <span>({m2(w * h * tpl.repeat_count)} m²)</span>
                  {props.onJumpToTemplate && (
                    <button type="button" className="rounded border border-subtle px-1 text-2xs" onClick={() => props.onJumpToTemplate?.(index)}>
                      {tpl.template_id} →
                    </button>
                  )}
                </div>
              );
            })}
          </div>
        )}
      </div>
    </section>
  );
}
