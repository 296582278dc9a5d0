import { useState, type ReactNode } from 'react';
import { nextLayDirection } from '../areas/areaEditorModel';
import { useI18n } from '../i18n/i18nContext.ts';
import { fixedNumber } from '../i18n/percentText.ts';
import { NumberInput } from '../i18n/NumberInput';
import {
  COURSE_ALIGNMENT_MODES,
  CUTTING_MODES,
  STOCK_USAGE_ORDERS,
  type CourseAlignmentMode,
  type CuttingMode,
  type OptimizationResult,
  type StockUsageOrder,
  type TargetArea,
} from '../ipc/engineRecords';
import { effectiveGrainDirection } from '../result/grain';
import type { MaterialNode, StrategyProfile } from '../workspace/workspaceModel';
import { clampTimeBudget, MAX_TIME_MS, MIN_TIME_MS } from '../settings/appSettings.ts';
import { randomNineDigitSeed, sanitizeSeedInput, STRATEGY_PROFILE_DEFS, strategyLabels, TIME_PRESETS, usageOrderLabels } from './solverParams.ts';

interface OptimizationDrawerProps {
  layout?: 'drawer' | 'setup';
  stockTree: readonly MaterialNode[];
  activeMaterialId: string | null;
  activeMaterial: MaterialNode | null;
  selectedPlateIds: readonly string[];
  activeOffcutsCount: number;
  trimSummaryText: string;
  applyEdgeTrim: boolean;
  useOffcuts: boolean;
  isOffcutOnlyMode: boolean;
  areas: readonly TargetArea[];
  totalAreasNetM2: number;
  narrowPlankCap: number | null;
  cuttingMode: CuttingMode;
  strategyProfile: StrategyProfile;
  allowNotchedPanels: boolean;
  stockUsageOrder: StockUsageOrder;
  courseAlignment: CourseAlignmentMode;
  autoTuneSolver: boolean;
  maxTimeMs: number;
  seedInput: string;
  detectedThreads: number;
  recommendedTimeMs: number;
  maxPlusParallelWaves: number;
  result: OptimizationResult | null;
  currentResultSynced: boolean;
  hasUndoSnapshot: boolean;
  canWriteProject?: boolean;
  canCommitStock?: boolean;
  canOpenStockShortcut?: boolean;
  onOpenAreasSubTab: () => void;
  onOpenStockShortcut?: (materialId: string | null) => void;
  onSelectMaterial: (id: string | null) => void;
  onTogglePlateSelected: (id: string) => void;
  onChangeApplyEdgeTrim: (v: boolean) => void;
  onChangeUseOffcuts: (v: boolean) => void;
  onChangeAreas: (areas: TargetArea[]) => void;
  onChangeCuttingMode: (v: CuttingMode) => void;
  onChangeStrategyProfile: (v: StrategyProfile) => void;
  onChangeAllowNotchedPanels: (v: boolean) => void;
  onChangeStockUsageOrder: (v: StockUsageOrder) => void;
  onChangeCourseAlignment: (v: CourseAlignmentMode) => void;
  onChangeAutoTuneSolver: (v: boolean) => void;
  onChangeMaxTimeMs: (v: number) => void;
  onChangeSeedInput: (v: string) => void;
  onClearResult: () => void;
  onUndoTreeSync?: () => void;
  onSaveNow?: () => void;
}

type Section = 'stock' | 'areas' | 'solver';

const COURSE_KEYS: Record<CourseAlignmentMode, [string, string]> = {
  NONE: ['sidebar.courseAlignNone', 'sidebar.courseAlignDescNone'],
  FROM_BOTTOM: ['sidebar.courseAlignBottom', 'sidebar.courseAlignDescBottom'],
  FROM_TOP: ['sidebar.courseAlignTop', 'sidebar.courseAlignDescTop'],
};
const LAY_KEYS = { AUTO: 'sidebar.dirAuto', HORIZONTAL: 'sidebar.dirHoriz', VERTICAL: 'sidebar.dirVert' } as const;

const chipClass = (on: boolean) =>
  `rounded-md border px-2 py-1 text-xs disabled:opacity-50 ${on ? 'border-topic-solver bg-topic-solver-bg font-semibold text-ink' : 'border-subtle hover:bg-elevated'}`;

export function OptimizationDrawer(props: OptimizationDrawerProps) {
  const { t, activePack } = useI18n();
  const layout = props.layout ?? 'drawer';
  const [openSection, setOpenSection] = useState<Section | null>('stock');
  const [advanced, setAdvanced] = useState(false);
  const locked = props.canWriteProject === false;
  const material = props.activeMaterial;
  const plates = material?.plates ?? [];
  const firstPlate = plates[0];
  const grain = material ? effectiveGrainDirection(material.has_grain, material.grain_direction, firstPlate?.width, firstPlate?.height) : 'NONE';
  const profile = strategyLabels(props.strategyProfile, t);
  const modeLabel = t(props.cuttingMode === 'FREE_CUT' ? 'sidebar.modeFreeCut' : 'sidebar.modeGuillotine');
  const selected = new Set(props.selectedPlateIds);

  const toggle = (s: Section) => setOpenSection((cur) => (cur === s ? null : s));
  const foldable = layout === 'drawer';

  const stock = (
    <Block
      n={1}
      title={t('sidebar.activeStock') + (layout === 'setup' && props.narrowPlankCap ? ` ≤ ${props.narrowPlankCap} mm` : '')}
      tone="stock"
      foldable={foldable}
      open={!foldable || openSection === 'stock'}
      onToggle={() => toggle('stock')}
      summary={material ? `${material.name} · ${props.selectedPlateIds.length}` : t('sidebar.selectMaterial')}
    >
      <div className="flex items-center gap-2">
        <select
          aria-label={t('sidebar.selectMaterialAria')}
          disabled={locked}
          value={props.activeMaterialId ?? ''}
          onChange={(e) => {
            props.onSelectMaterial(e.target.value || null);
            props.onClearResult();
          }}
          className="h-8 min-w-0 flex-1 rounded-md border border-subtle bg-surface px-2 text-xs"
          data-testid="material-select"
        >
          <option value="">{t('sidebar.selectMaterial')}</option>
          {props.stockTree.map((m) => (
            <option key={m.id} value={m.id}>
              {t('sidebar.materialOption', { name: m.name, plates: m.plates.length, offcuts: m.offcuts.reduce((s, o) => s + o.quantity, 0) })}
            </option>
          ))}
        </select>
        {props.canOpenStockShortcut && props.onOpenStockShortcut && material && (
          <button type="button" className="rounded border border-subtle px-2 py-1 text-xs" onClick={() => props.onOpenStockShortcut?.(material.id)}>
            {t('projects.openInStock')}
          </button>
        )}
      </div>
      {!material ? (
        <p className="text-xs text-ink-secondary">
          {t('sidebar.noMaterialHintPrefix')}
          <button type="button" className="font-semibold text-topic-stock-accent underline" onClick={() => props.onOpenStockShortcut?.(null)}>
            {t('nav.stock')}
          </button>
          {t('sidebar.noMaterialHintSuffix')}
        </p>
      ) : (
        <>
          <div className="flex flex-wrap gap-x-3 text-xs text-ink-secondary">
            <span>{t('sidebar.kerfMm', { kerf: material.kerf })}</span>
            <span>
              {t('sidebar.grainDir')}: {t(grain === 'HORIZONTAL' ? 'sidebar.grainHoriz' : grain === 'VERTICAL' ? 'sidebar.grainVert' : 'sidebar.grainNone')}
            </span>
          </div>
          <div className="flex flex-col gap-1">
            <span className="text-2xs font-semibold text-ink-secondary">{t('sidebar.plateSizesUsed')}</span>
            <div className="flex flex-wrap gap-1">
              {plates.map((p) => {
                const on = selected.has(p.id);
                return (
                  <button
                    type="button"
                    key={p.id}
                    disabled={locked}
                    aria-pressed={on}
                    title={t('sidebar.plateTitle', { label: p.label, qty: p.max_quantity === null ? t('common.unlimited') : t('sidebar.plateMaxQty', { count: p.max_quantity }) })}
                    onClick={() => props.onTogglePlateSelected(p.id)}
                    className={`${chipClass(on)} font-mono`}
                    dir="ltr"
                  >
                    {on ? '✓ ' : ''}
                    {p.width}×{p.height}
                    {p.max_quantity !== null ? ` ×${p.max_quantity}` : ''}
                  </button>
                );
              })}
            </div>
          </div>
          <Switch disabled={locked} checked={props.applyEdgeTrim} onChange={props.onChangeApplyEdgeTrim}>
            {t(props.applyEdgeTrim ? 'sidebar.edgeTrimOn' : 'sidebar.edgeTrimOff', { summary: props.trimSummaryText })}
          </Switch>
          <Switch disabled={locked} checked={props.useOffcuts} onChange={props.onChangeUseOffcuts}>
            {t('sidebar.useOffcuts', { count: props.activeOffcutsCount })}
          </Switch>
          {props.isOffcutOnlyMode && <p className="rounded bg-status-info-bg px-2 py-1 text-xs text-status-info">{t('sidebar.offcutOnlyNotice', { count: props.activeOffcutsCount })}</p>}
        </>
      )}
    </Block>
  );

  const areas = (
    <Block
      n={2}
      title={t('sidebar.targetAreasCount', { count: props.areas.length })}
      tone="areas"
      foldable={foldable}
      open={!foldable || openSection === 'areas'}
      onToggle={() => toggle('areas')}
      summary={`${fixedNumber(activePack.bcp47, props.totalAreasNetM2, 2)} m²`}
    >
      <div className="flex items-center justify-between text-xs">
        <span>
          {t('sidebar.totalNetArea')}: <strong className="font-mono">{fixedNumber(activePack.bcp47, props.totalAreasNetM2, 2)} m²</strong>
        </span>
        <button type="button" className="rounded border border-subtle px-2 py-0.5" onClick={props.onOpenAreasSubTab}>
          {t('sidebar.editAreas')}
        </button>
      </div>
      {props.narrowPlankCap !== null && <p className="text-xs text-status-warning">{t('sidebar.narrowPlankNotice', { cap: props.narrowPlankCap })}</p>}
      {props.areas.length === 0 ? (
        <p className="text-xs text-ink-secondary">
          {t('sidebar.noAreasPrefix')}
          <button type="button" className="font-semibold underline" onClick={props.onOpenAreasSubTab}>
            {t('sidebar.noAreasLink')}
          </button>
          {t('sidebar.noAreasSuffix')}
        </p>
      ) : (
        <ul className="flex flex-col gap-1 text-xs">
          {props.areas.map((a, i) => (
            <li key={a.id} className="flex items-center gap-2">
              <span className="min-w-0 flex-1 truncate">{a.name}</span>
              <button
                type="button"
                disabled={locked}
                title={t('sidebar.changeLayDirTooltip')}
                className="rounded border border-subtle px-1.5 py-0.5 text-2xs"
                onClick={() => props.onChangeAreas(props.areas.map((x, j) => (j === i ? { ...x, lay_direction: nextLayDirection(x) } : x)))}
              >
                {t(LAY_KEYS[a.lay_direction ?? 'AUTO'])}
              </button>
              <span className="font-mono text-ink-secondary" dir="ltr">
                {a.width}×{a.height} ×{a.quantity}
              </span>
            </li>
          ))}
        </ul>
      )}
    </Block>
  );

  const modeButtons = (
    <div className="flex flex-wrap gap-1" role="group">
      {CUTTING_MODES.map((m) => (
        <button type="button" key={m} disabled={locked} aria-pressed={props.cuttingMode === m} className={chipClass(props.cuttingMode === m)} onClick={() => props.onChangeCuttingMode(m)}>
          {t(m === 'GUILLOTINE' ? 'sidebar.modeGuillotine' : 'sidebar.modeFreeCut')}
        </button>
      ))}
    </div>
  );
  const freeCut = props.cuttingMode === 'FREE_CUT';

  const solverBody = (
    <>
      <Field label={t('sidebar.courseAlignTitle')}>
        <div className="flex flex-wrap gap-1" role="group">
          {COURSE_ALIGNMENT_MODES.map((c) => (
            <button type="button" key={c} disabled={locked} aria-pressed={props.courseAlignment === c} className={chipClass(props.courseAlignment === c)} onClick={() => props.onChangeCourseAlignment(c)}>
              {t(COURSE_KEYS[c][0])}
            </button>
          ))}
        </div>
        <p className="text-2xs text-ink-secondary">{t(COURSE_KEYS[props.courseAlignment][1])}</p>
      </Field>
      <Field label={`${t('sidebar.strategyLabel')}: ${profile.title}`}>
        <div className="grid grid-cols-2 gap-1">
          {STRATEGY_PROFILE_DEFS.map((p) => {
            const l = strategyLabels(p.id, t);
            const on = props.strategyProfile === p.id;
            return (
              <button type="button" key={p.id} disabled={locked} aria-pressed={on} className={`${chipClass(on)} flex flex-col items-start text-start`} onClick={() => props.onChangeStrategyProfile(p.id)}>
                <span className="font-semibold">{l.title}</span>
                <span className="text-2xs text-ink-secondary">{l.subtitle}</span>
              </button>
            );
          })}
        </div>
        <p className="text-2xs text-ink-secondary">{profile.description}</p>
      </Field>
      <Switch disabled={locked || !freeCut} checked={freeCut && props.allowNotchedPanels} onChange={props.onChangeAllowNotchedPanels} hint={t('sidebar.allowNotchedDesc')}>
        {t('sidebar.allowNotchedTitle')}
      </Switch>
      <Field label={t('sidebar.stockOrderTitle')} badge={props.useOffcuts ? undefined : t('sidebar.offcutsDisabledBadge')}>
        <div className="flex flex-col gap-1">
          {STOCK_USAGE_ORDERS.map((o) => {
            const l = usageOrderLabels(o, t);
            const on = props.stockUsageOrder === o;
            return (
              <button type="button" key={o} disabled={locked || !props.useOffcuts} aria-pressed={on} className={`${chipClass(on)} flex flex-col items-start text-start`} onClick={() => props.onChangeStockUsageOrder(o)}>
                <span className="font-semibold">{l.title}</span>
                <span className="text-2xs text-ink-secondary">{l.subtitle}</span>
              </button>
            );
          })}
        </div>
      </Field>
      <Switch
        disabled={locked}
        checked={props.autoTuneSolver}
        onChange={props.onChangeAutoTuneSolver}
        hint={t('sidebar.maxPlusDesc', { threads: props.detectedThreads, secs: Math.round(props.recommendedTimeMs / 1000), waves: props.maxPlusParallelWaves })}
      >
        {t('sidebar.maxPlusTitle')}
      </Switch>
      {!props.autoTuneSolver && (
        <div className="flex flex-col gap-2">
          <div className="flex flex-wrap gap-1">
            {TIME_PRESETS.map((p) => (
              <button type="button" key={p.ms} disabled={locked} aria-pressed={props.maxTimeMs === p.ms} className={chipClass(props.maxTimeMs === p.ms)} onClick={() => props.onChangeMaxTimeMs(p.ms)}>
                {t(p.key)}
              </button>
            ))}
          </div>
          <label className="flex flex-wrap items-center gap-2 text-xs">
            <span className="w-36">{t('sidebar.timeBudget')}</span>
            <NumberInput
              commit
              rule={{ whole: true, min: MIN_TIME_MS, max: MAX_TIME_MS }}
              disabled={locked}
              title={t('sidebar.maxTimeTooltip', { max: MAX_TIME_MS })}
              value={props.maxTimeMs}
              onValue={(ms) => props.onChangeMaxTimeMs(ms ?? MIN_TIME_MS)}
              className="h-8 w-28 rounded-md border border-subtle bg-surface px-2 font-mono"
              data-testid="time-budget"
            />
            <button type="button" disabled={locked} className="rounded border border-subtle px-2 py-1" onClick={() => props.onChangeMaxTimeMs(clampTimeBudget(MAX_TIME_MS))}>
              {t('sidebar.maxLabel')}
            </button>
          </label>
          <label className="flex flex-wrap items-center gap-2 text-xs" title={t('sidebar.seedTooltip')}>
            <span className="w-36">{t('sidebar.seedLabel')}</span>
            <input
              type="text"
              inputMode="numeric"
              disabled={locked}
              placeholder={t('sidebar.seedPlaceholder')}
              value={props.seedInput}
              onChange={(e) => props.onChangeSeedInput(sanitizeSeedInput(e.target.value))}
              className="h-8 w-40 rounded-md border border-subtle bg-surface px-2 font-mono"
              dir="ltr"
              data-testid="seed-input"
            />
            <button type="button" disabled={locked} title={t('sidebar.seedRandomTitle')} className="rounded border border-subtle px-2 py-1" onClick={() => props.onChangeSeedInput(String(randomNineDigitSeed()))}>
              {t('sidebar.seedRandom')}
            </button>
            {props.seedInput !== '' && (
              <button type="button" disabled={locked} title={t('sidebar.seedResetTitle')} className="rounded border border-subtle px-2 py-1" onClick={() => props.onChangeSeedInput('')}>
                {t('sidebar.seedReset')}
              </button>
            )}
          </label>
          <p className="text-2xs text-ink-secondary">{t('sidebar.solverFooterNote', { max: new Intl.NumberFormat(activePack.bcp47).format(MAX_TIME_MS) })}</p>
        </div>
      )}
      {props.result && !props.currentResultSynced && props.canCommitStock !== false && (
        <p className="text-xs">
          {t('sidebar.savePromptPrefix')}
          <button type="button" className="font-semibold underline" onClick={props.onSaveNow}>
            {t('projects.saveNow')}
          </button>
          {t('sidebar.savePromptSuffix')}
        </p>
      )}
      {props.hasUndoSnapshot && props.canCommitStock !== false && (
        <button type="button" className="self-start rounded border border-subtle px-2 py-1 text-xs" onClick={props.onUndoTreeSync}>
          {t('sidebar.undoStockSync')}
        </button>
      )}
    </>
  );

  const solver = (
    <Block
      n={layout === 'setup' ? 2 : 3}
      title={t('sidebar.solverTitle')}
      tone="solver"
      foldable={foldable}
      open={!foldable || openSection === 'solver'}
      onToggle={() => toggle('solver')}
      summary={`${modeLabel} · ${profile.title}`}
    >
      {modeButtons}
      {layout === 'setup' ? (
        <>
          <button type="button" aria-expanded={advanced} className="self-start rounded border border-subtle px-2 py-1 text-xs" onClick={() => setAdvanced((v) => !v)} data-testid="advanced-solver">
            {advanced ? '▾' : '▸'} {t('projects.advancedSolverSummary', { mode: modeLabel, strategy: profile.title })}
          </button>
          {advanced && solverBody}
        </>
      ) : (
        solverBody
      )}
    </Block>
  );

  return layout === 'setup' ? (
    <div className="grid gap-3 lg:grid-cols-2" data-tour="solver-setup" data-testid="optimization-drawer">
      {stock}
      {solver}
    </div>
  ) : (
    <div className="flex flex-col gap-2" data-tour="solver-setup" data-testid="optimization-drawer">
      {stock}
      {areas}
      {solver}
    </div>
  );
}

function Block(props: {
  n: number;
  title: string;
  tone: 'stock' | 'areas' | 'solver';
  foldable: boolean;
  open: boolean;
  onToggle: () => void;
  summary: string;
  children: ReactNode;
}) {
  const border = { stock: 'border-s-topic-stock', areas: 'border-s-topic-areas', solver: 'border-s-topic-solver' }[props.tone];
  const head = (
    <>
      <span className="text-sm font-semibold">
        {props.n}. {props.title}
      </span>
      {props.foldable && !props.open && <span className="min-w-0 flex-1 truncate text-end text-xs text-ink-secondary">{props.summary}</span>}
    </>
  );
  return (
    <section className={`flex flex-col gap-2 rounded-lg border border-subtle border-s-4 ${border} bg-surface p-3`}>
      {props.foldable ? (
        <button type="button" aria-expanded={props.open} className="flex items-center gap-2 text-start" onClick={props.onToggle}>
          {head}
        </button>
      ) : (
        <div className="flex items-center gap-2">{head}</div>
      )}
      {props.open && props.children}
    </section>
  );
}

function Field({ label, badge, children }: { label: string; badge?: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1">
      <span className="flex items-center gap-2 text-2xs font-semibold text-ink-secondary">
        {label}
        {badge && <span className="rounded bg-status-warning-bg px-1 text-status-warning">{badge}</span>}
      </span>
      {children}
    </div>
  );
}

function Switch(props: { checked: boolean; disabled?: boolean; onChange: (v: boolean) => void; children: ReactNode; hint?: string }) {
  return (
    <label className={`flex items-start gap-2 text-xs ${props.disabled ? 'opacity-60' : 'cursor-pointer'}`}>
      <input type="checkbox" className="mt-0.5" checked={props.checked} disabled={props.disabled} onChange={(e) => props.onChange(e.target.checked)} />
      <span className="flex flex-col">
        <span className="font-medium">{props.children}</span>
        {props.hint && <span className="text-2xs text-ink-secondary">{props.hint}</span>}
      </span>
    </label>
  );
}
