import { useEffect, useState, type FormEvent, type ReactNode } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { fixedNumber } from '../i18n/percentText.ts';
import { NumberInput, NumberTextInput } from '../i18n/NumberInput';
import { readFormNumbers, type NumberRule } from '../i18n/numberText';
import { OffcutRuleEditor } from '../result/OffcutRuleEditor';
import type { ResolvedGrain } from '../ipc/engineRecords';
import { offcutRuleSummary } from '../result/offcutRules';
import { defaultOffcutRule, type OffcutRule } from '../result/resultModel';
import type { MaterialNode, MaterialOffcut } from '../workspace/workspaceModel';
import { CommitInput } from '../kit/CommitInput.tsx';
import {
  addOffcut,
  addPlate,
  emptyOffcutForm,
  emptyPlateForm,
  materialGrain,
  nodeSummary,
  offcutGrainOf,
  plateGrainAdvice,
  removeOffcut,
  removePlate,
  updateOffcut,
  updatePlate,
  withGrain,
  type OffcutForm,
  type OffcutGrainChoice,
  type PlateForm,
} from './stockEdits';
import { useRowWindow } from '../kit/useRowWindow.ts';

export interface StockTreeProps {
  stockTree: MaterialNode[];
  focusedMaterialId: string | null;
  onOpenMaterialTab: (id: string) => void;
  onUpdateMaterial: (material: MaterialNode) => void;
  onAddMaterial: () => string;
  onDeleteMaterial: (id: string) => void;
  factoryOffcutRule?: OffcutRule | null;
  materialOffcutRules: Record<string, OffcutRule>;
  onChangeMaterialOffcutRule: (id: string, rule: OffcutRule | null) => void;
  onOpenFactoryOffcutRules: () => void;
  readOnly?: boolean;
  showPrices?: boolean;
}

type T = ReturnType<typeof useI18n>['t'];

const input = 'h-8 min-w-0 rounded-md border border-subtle bg-surface px-2 text-sm text-ink placeholder:text-ink-muted disabled:opacity-60';
const smallBtn = 'h-7 rounded-md border border-subtle px-2 text-xs font-medium text-ink-secondary hover:text-ink disabled:opacity-50';
const goldBtn = 'h-8 whitespace-nowrap rounded-md bg-gold px-3 text-xs font-semibold text-gold-on hover:bg-gold-hover';
const dangerBtn = 'h-7 rounded-md border border-status-danger px-2 text-xs font-medium text-status-danger hover:bg-status-danger-bg';
const section = 'rounded-lg border border-subtle bg-surface p-3';
const formLabel = 'flex min-w-0 flex-col gap-0.5 text-2xs text-ink-secondary';
const cellWrap = 'relative flex flex-col';

const WHOLE_MM: NumberRule = { whole: true, min: 0 };
const POSITIVE_MM: NumberRule = { whole: true, min: 1 };
const STOCK_COUNT: NumberRule = { whole: true, min: 0, emptyIsNull: true };
const PRICE: NumberRule = { whole: false, min: 0 };
// An empty size is left to the form's own message ("Enter valid width and height").
const FORM_MM: NumberRule = { ...POSITIVE_MM, emptyIsNull: true };
const PLATE_FORM_RULES = {
  width: FORM_MM,
  height: FORM_MM,
  trim: WHOLE_MM,
  quantity: { whole: true, min: 1, emptyIsNull: true },
  cost: { ...PRICE, emptyIsNull: true },
} satisfies Record<string, NumberRule>;
const OFFCUT_FORM_RULES = { width: FORM_MM, height: FORM_MM, quantity: FORM_MM } satisfies Record<string, NumberRule>;

const grainShort: Record<ResolvedGrain, string> = { NONE: 'stock.shortNone', HORIZONTAL: 'stock.shortHoriz', VERTICAL: 'stock.shortVert' };
const grainButton: Record<ResolvedGrain, string> = {
  NONE: 'stock.grainBtnNone',
  HORIZONTAL: 'stock.grainBtnHoriz',
  VERTICAL: 'stock.grainBtnVert',
};

export function StockTree(props: StockTreeProps) {
  const { t } = useI18n();
  const { stockTree, focusedMaterialId, readOnly = false, showPrices = true } = props;
  const [selectedId, setSelectedId] = useState(() => focusedMaterialId ?? stockTree[0]?.id ?? '');
  const [expanded, setExpanded] = useState<Record<string, boolean>>(() =>
    Object.fromEntries(stockTree.map((m) => [m.id, true])),
  );
  // The add forms belong to the screen, not to one material: they stay while another material
  // or tab is shown, and go with the screen.
  const [plateForm, setPlateForm] = useState<PlateForm>(emptyPlateForm);
  const [plateError, setPlateError] = useState<string | null>(null);
  const [offcutForm, setOffcutForm] = useState<OffcutForm>(emptyOffcutForm);
  const [offcutError, setOffcutError] = useState<string | null>(null);
  const [confirmClear, setConfirmClear] = useState(false);
  const forms: StockForms = { plateForm, setPlateForm, plateError, setPlateError, offcutForm, setOffcutForm, offcutError, setOffcutError, confirmClear, setConfirmClear };

  useEffect(() => {
    if (focusedMaterialId && stockTree.some((m) => m.id === focusedMaterialId)) setSelectedId(focusedMaterialId);
    else if (!stockTree.some((m) => m.id === selectedId)) setSelectedId(stockTree[0]?.id ?? '');
  }, [stockTree, focusedMaterialId, selectedId]);

  const shown =
    stockTree.find((m) => m.id === focusedMaterialId) ?? stockTree.find((m) => m.id === selectedId) ?? stockTree[0] ?? null;

  const addMaterial = () => {
    const id = props.onAddMaterial();
    setSelectedId(id);
    setExpanded((e) => ({ ...e, [id]: true }));
  };

  return (
    // Side by side only where the editor's tables have their width (1280 px and up), the tree no
    // wider than its lines need; narrower, the tree stands above the editor.
    <div data-tour="stock-inventory" className="grid grid-cols-1 gap-3 xl:grid-cols-[18rem_minmax(0,1fr)]">
      {!focusedMaterialId && (
        <aside className="flex min-h-0 flex-col rounded-lg border border-subtle bg-surface">
          <div className="flex items-start gap-2 border-b border-subtle p-3">
            <div className="min-w-0 flex-1">
              <h2 className="font-display text-sm font-semibold text-ink">{t('stock.title')}</h2>
              <p className="text-xs text-ink-muted">{t('stock.subtitle')}</p>
            </div>
            {!readOnly && (
              <button type="button" className={goldBtn} onClick={addMaterial}>
                {t('stock.newMaterial')}
              </button>
            )}
          </div>
          <ul className="max-h-[38vh] overflow-y-auto p-2 xl:max-h-[calc(100vh-11rem)]">
            {stockTree.map((m) => (
              <TreeNode
                key={m.id}
                t={t}
                material={m}
                selected={shown?.id === m.id}
                expanded={expanded[m.id] !== false}
                onToggle={() => setExpanded((e) => ({ ...e, [m.id]: e[m.id] === false }))}
                onSelect={() => setSelectedId(m.id)}
                onOpen={() => props.onOpenMaterialTab(m.id)}
              />
            ))}
          </ul>
        </aside>
      )}
      <div className={`flex min-w-0 flex-col gap-3 ${focusedMaterialId ? 'xl:col-span-2' : ''}`}>
        {shown ? (
          <MaterialEditor key={shown.id} {...props} t={t} material={shown} readOnly={readOnly} showPrices={showPrices} forms={forms} />
        ) : (
          <p className={`${section} text-sm text-ink-muted`}>{t('stock.emptyRight')}</p>
        )}
      </div>
    </div>
  );
}

function TreeNode(props: {
  t: T;
  material: MaterialNode;
  selected: boolean;
  expanded: boolean;
  onToggle: () => void;
  onSelect: () => void;
  onOpen: () => void;
}) {
  const { t, material: m } = props;
  const s = nodeSummary(m);
  const grain = materialGrain(m);
  return (
    <li className={`mb-1 rounded-md border p-2 ${props.selected ? 'border-gold bg-gold-tint' : 'border-transparent'}`}>
      <div className="flex items-center gap-1">
        <button
          type="button"
          aria-label={t(props.expanded ? 'stock.collapse' : 'stock.expand')}
          className="h-6 w-6 shrink-0 text-xs text-ink-muted"
          onClick={props.onToggle}
        >
          {props.expanded ? '▼' : '▶'}
        </button>
        <button
          type="button"
          className="min-w-0 flex-1 break-words text-start text-sm font-semibold text-ink"
          data-testid="tree-material"
          onClick={props.onSelect}
          onDoubleClick={props.onOpen}
        >
          {m.name}
        </button>
        <button type="button" title={t('projects.openTab')} aria-label={t('projects.openTab')} className={smallBtn} onClick={props.onOpen}>
          ↗
        </button>
      </div>
      <div className="flex flex-wrap items-center gap-1 ps-7 text-2xs text-ink-muted">
        <span>{t('stock.nodeSummary', { ...s, kerf: m.kerf })}</span>
        <span className={`rounded px-1 font-semibold ${grain === 'NONE' ? 'bg-elevated text-ink-muted' : 'bg-gold-tint text-gold-text'}`}>
          {t(grainShort[grain])}
        </span>
      </div>
      {props.expanded && (
        // Each count stays beside its size when the tree runs the width of the screen.
        <div className="mt-1 max-w-[16rem] ps-7 font-mono text-2xs text-ink-secondary">
          <div>{t('stock.treePlatesBranch', { count: m.plates.length })}</div>
          {m.plates.length === 0 && <div className="ps-4 text-ink-muted">{t('stock.noPlates')}</div>}
          {m.plates.map((p) => (
            <div key={p.id} className="flex flex-wrap gap-x-2 ps-4" data-testid="tree-plate">
              <span className={`flex-1 whitespace-nowrap ${p.enabled ? '' : 'line-through opacity-60'}`}>
                <bdi dir="ltr">
                  {p.width}×{p.height} mm
                </bdi>
              </span>
              {/* A long word for "unlimited" goes to its own line rather than into the size. */}
              <span className="ms-auto whitespace-nowrap">
                {p.max_quantity === null || p.max_quantity === undefined ? t('common.unlimited') : <bdi dir="ltr">×{p.max_quantity}</bdi>}
              </span>
            </div>
          ))}
          <div>{t('stock.treeOffcutsBranch', { count: s.offcuts })}</div>
          {m.offcuts.length === 0 && <div className="ps-4 text-ink-muted">{t('stock.noOffcuts')}</div>}
          {m.offcuts.slice(0, 6).map((o) => (
            <div key={o.id} className="flex ps-4">
              <span className="flex-1">
                <bdi dir="ltr">
                  {o.width}×{o.height} mm
                </bdi>
              </span>
              <bdi dir="ltr">×{o.quantity}</bdi>
            </div>
          ))}
          {m.offcuts.length > 6 && <div className="ps-4 text-ink-muted">{t('stock.moreSizes', { count: m.offcuts.length - 6 })}</div>}
        </div>
      )}
    </li>
  );
}

type Setter<V> = (value: V | ((previous: V) => V)) => void;
interface StockForms {
  plateForm: PlateForm;
  setPlateForm: Setter<PlateForm>;
  plateError: string | null;
  setPlateError: Setter<string | null>;
  offcutForm: OffcutForm;
  setOffcutForm: Setter<OffcutForm>;
  offcutError: string | null;
  setOffcutError: Setter<string | null>;
  confirmClear: boolean;
  setConfirmClear: Setter<boolean>;
}

type EditorProps = StockTreeProps & { t: T; material: MaterialNode; readOnly: boolean; showPrices: boolean; forms: StockForms };

function MaterialEditor(props: EditorProps) {
  const { t, material: m, readOnly } = props;
  const update = props.onUpdateMaterial;
  return (
    <>
      <section className={section}>
        <div className="mb-2 flex items-start gap-2">
          <div className="min-w-0 flex-1">
            <h3 className="text-sm font-semibold text-ink">{t('stock.sharedPropsTitle')}</h3>
            <p className="text-xs text-ink-muted">{t('stock.sharedPropsDesc')}</p>
          </div>
          {!readOnly && props.stockTree.length > 1 && (
            <button type="button" className={dangerBtn} onClick={() => props.onDeleteMaterial(m.id)}>
              {t('stock.deleteMaterial')}
            </button>
          )}
        </div>
        <div className="grid grid-cols-1 gap-2 sm:grid-cols-3">
          <label className="flex flex-col gap-1 text-xs text-ink-secondary sm:col-span-2">
            {t('stock.materialName')}
            <CommitInput className={input} value={m.name} disabled={readOnly} onCommit={(name) => update({ ...m, name })} />
          </label>
          <label className="flex flex-col gap-1 text-xs text-ink-secondary">
            {t('stock.kerfLabel')}
            <NumberInput
              commit
              className={`${input} w-full`}
              wrapClassName="relative flex flex-col"
              rule={WHOLE_MM}
              value={m.kerf}
              disabled={readOnly}
              onValue={(kerf) => update({ ...m, kerf: kerf ?? 0 })}
            />
          </label>
        </div>
        <RuleBlock {...props} />
      </section>
      <GrainSection {...props} />
      <PlatesSection {...props} />
      <OffcutsSection {...props} />
    </>
  );
}

function RuleBlock(props: EditorProps) {
  const { t, material: m, readOnly } = props;
  const factory = props.factoryOffcutRule ?? defaultOffcutRule(m.min_usable_offcut || 60);
  const own = props.materialOffcutRules[m.id] ?? null;
  const choose = (custom: boolean) => {
    if (!custom) props.onChangeMaterialOffcutRule(m.id, null);
    else if (!own) props.onChangeMaterialOffcutRule(m.id, { ...factory });
  };
  const changeRule = (rule: OffcutRule) => {
    props.onChangeMaterialOffcutRule(m.id, rule);
    if (rule.useMinShortSide && rule.minShortSideMm !== m.min_usable_offcut) {
      props.onUpdateMaterial({ ...m, min_usable_offcut: rule.minShortSideMm });
    }
  };
  return (
    <div className="mt-3 rounded-md border border-subtle p-2">
      <div className="mb-2 flex flex-wrap items-center gap-2">
        <span className="flex-1 text-xs font-semibold text-ink">{t('offcutRules.materialRuleTitle')}</span>
        <div className="flex rounded-md border border-subtle p-0.5" role="group">
          {[false, true].map((custom) => (
            <button
              key={String(custom)}
              type="button"
              disabled={readOnly}
              aria-pressed={Boolean(own) === custom}
              className={`h-6 rounded px-2 text-xs ${Boolean(own) === custom ? 'bg-gold text-gold-on' : 'text-ink-secondary'} disabled:opacity-60`}
              onClick={() => choose(custom)}
            >
              {t(custom ? 'offcutRules.useMaterialCustom' : 'offcutRules.useFactoryDefault')}
            </button>
          ))}
        </div>
      </div>
      {own ? (
        <OffcutRuleEditor rule={own} onChange={changeRule} readOnly={readOnly} compact />
      ) : (
        <div className="flex flex-wrap items-center gap-2 text-xs text-ink-secondary">
          <span className="min-w-0 flex-1">
            {t('offcutRules.useFactoryDefault')}: {offcutRuleSummary(factory, t)}
          </span>
          <button type="button" className={smallBtn} onClick={props.onOpenFactoryOffcutRules}>
            {t('offcutRules.editFactoryRuleBtn')}
          </button>
        </div>
      )}
    </div>
  );
}

function GrainSection({ t, material: m, readOnly, onUpdateMaterial }: EditorProps) {
  const grain = materialGrain(m);
  const first = m.plates[0];
  const hint =
    grain === 'NONE'
      ? t('stock.grainHintNone')
      : first
        ? t(grain === 'HORIZONTAL' ? 'stock.grainHintHorizSample' : 'stock.grainHintVertSample', { w: first.width, h: first.height })
        : t(grain === 'HORIZONTAL' ? 'stock.grainHintHorizGeneric' : 'stock.grainHintVertGeneric');
  const advice = plateGrainAdvice(grain, m.plates);
  const set = (g: ResolvedGrain) => onUpdateMaterial(withGrain(m, g));
  return (
    <section className={section}>
      <h3 className="mb-2 text-sm font-semibold text-ink">{t('stock.grainSectionTitle')}</h3>
      <div className="flex flex-wrap gap-2">
        {(['NONE', 'HORIZONTAL', 'VERTICAL'] as const).map((g) => (
          <button
            key={g}
            type="button"
            disabled={readOnly}
            aria-pressed={grain === g}
            className={`h-8 rounded-md border px-3 text-xs font-medium disabled:opacity-60 ${
              grain === g ? 'border-gold bg-gold-tint text-gold-text' : 'border-subtle text-ink-secondary'
            }`}
            onClick={() => set(g)}
          >
            {t(grainButton[g])}
          </button>
        ))}
      </div>
      <p className="mt-2 text-xs text-ink-muted">{hint}</p>
      {advice && (
        <div role="alert" className="mt-2 flex flex-wrap items-center gap-2 rounded-md border border-status-warning bg-status-warning-bg p-2 text-xs text-status-warning">
          <span className="min-w-0 flex-1">
            {t('grain.crossPlankWarning', {
              w: advice.width,
              h: advice.height,
              short: advice.shortSide,
              long: advice.longSide,
              recommended: t(grainButton[advice.recommendedGrain]),
            })}
          </span>
          <button type="button" disabled={readOnly} className={smallBtn} onClick={() => set(advice.recommendedGrain)}>
            {t('grain.crossPlankFix', { recommended: t(grainButton[advice.recommendedGrain]) })}
          </button>
        </div>
      )}
    </section>
  );
}

function FormError({ text }: { text: string | null }) {
  return text ? (
    <p role="alert" className="mt-1 text-xs text-status-danger">
      {text}
    </p>
  ) : null;
}

function PlatesSection({ t, material: m, readOnly, showPrices, onUpdateMaterial, forms }: EditorProps) {
  const { activePack } = useI18n();
  const { plateForm: form, setPlateForm: setForm, plateError: error, setPlateError: setError } = forms;
  const field = (key: keyof PlateForm) => ({
    value: form[key],
    onChange: (e: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: e.target.value })),
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const read = readFormNumbers(form, PLATE_FORM_RULES, activePack.bcp47);
    if (!read.ok) return setError(t(read.error, read.params));
    const out = addPlate(m, read.texts, t);
    if ('error' in out) return setError(t(out.error));
    setError(null);
    onUpdateMaterial(out.material);
    setForm((f) => ({ ...f, label: '', width: '', height: '', quantity: '' }));
  };
  const cell = 'h-7 w-full min-w-0 rounded border border-subtle bg-surface px-1.5 text-xs text-ink disabled:opacity-60';
  return (
    <section className={section}>
      <h3 className="text-sm font-semibold text-ink">{t('stock.fullPlatesTitle', { count: m.plates.length })}</h3>
      <p className="mb-2 text-xs text-ink-muted">
        {t('stock.fullPlatesDescPrefix')}
        <strong>{t('stock.fullPlatesDescStrong')}</strong>
        {t('stock.fullPlatesDescSuffix')}
      </p>
      {!readOnly && (
        <form noValidate onSubmit={submit} className="mb-2">
          <div className="grid grid-cols-2 gap-1.5 sm:grid-cols-3 2xl:grid-cols-7">
            <label className={`${formLabel} col-span-2 sm:col-span-3 2xl:col-span-2`}>
              {t('stock.colPlateLabel')}
              <input className={input} placeholder={t('stock.plateNamePh')} {...field('label')} />
            </label>
            <label className={formLabel}>
              {t('stock.colWidth')}
              <NumberTextInput className={`${input} w-full`} wrapClassName="relative flex flex-col" rule={PLATE_FORM_RULES.width} placeholder={t('stock.widthMmPh')} text={form.width} onText={(v) => setForm((f) => ({ ...f, width: v }))} />
            </label>
            <label className={formLabel}>
              {t('stock.colHeight')}
              <NumberTextInput className={`${input} w-full`} wrapClassName="relative flex flex-col" rule={PLATE_FORM_RULES.height} placeholder={t('stock.heightMmPh')} text={form.height} onText={(v) => setForm((f) => ({ ...f, height: v }))} />
            </label>
            <label className={formLabel}>
              {t('stock.colTrim')}
              <NumberTextInput className={`${input} w-full`} wrapClassName="relative flex flex-col" rule={PLATE_FORM_RULES.trim} placeholder={t('stock.edgeMmPh')} text={form.trim} onText={(v) => setForm((f) => ({ ...f, trim: v }))} />
            </label>
            <label className={formLabel}>
              {t('stock.colQty')}
              <NumberTextInput className={`${input} w-full`} wrapClassName="relative flex flex-col" rule={PLATE_FORM_RULES.quantity} placeholder={t('stock.qtyInfPh')} text={form.quantity} onText={(v) => setForm((f) => ({ ...f, quantity: v }))} />
            </label>
            {showPrices && (
              <label className={formLabel}>
                {t('stock.colCost', { currency: t('currency.symbol') })}
                <NumberTextInput
                  className={`${input} w-full`}
                  wrapClassName="relative flex flex-col"
                  rule={PRICE}
                  placeholder={t('currency.symbol')}
                  text={form.cost}
                  onText={(v) => setForm((f) => ({ ...f, cost: v }))}
                />
              </label>
            )}
            <button type="submit" className={`${goldBtn} self-end ${showPrices ? '' : 'sm:col-start-3 2xl:col-start-auto'}`}>
              {t('common.add')}
            </button>
          </div>
          <FormError text={error} />
        </form>
      )}
      <div className="overflow-x-auto">
        <table className="w-full min-w-[640px] text-xs" data-testid="plate-rows">
          <thead className="text-start text-ink-muted">
            <tr>
              <th className="w-12 p-1 text-start font-medium">{t('stock.colEnabled')}</th>
              <th className="p-1 text-start font-medium">{t('stock.colPlateLabel')}</th>
              <th className="w-[4.5rem] p-1 text-start font-medium">{t('stock.colWidth')}</th>
              <th className="w-[4.5rem] p-1 text-start font-medium">{t('stock.colHeight')}</th>
              <th className="w-16 p-1 text-start font-medium">{t('stock.colTrim')}</th>
              {/* Room for the placeholder's word for "unlimited" in every language. */}
              <th className="w-[8.5rem] p-1 text-start font-medium">{t('stock.colQty')}</th>
              {showPrices && <th className="w-[5.5rem] p-1 text-start font-medium">{t('stock.colCost', { currency: t('currency.symbol') })}</th>}
              {!readOnly && <th className="p-1 text-start font-medium">{t('stock.colActions')}</th>}
            </tr>
          </thead>
          <tbody>
            {m.plates.map((p) => {
              const set = (patch: Parameters<typeof updatePlate>[2]) => onUpdateMaterial(updatePlate(m, p.id, patch));
              return (
                <tr key={p.id} className="border-t border-subtle">
                  <td className="p-1">
                    <input type="checkbox" aria-label={t('stock.colEnabled')} checked={p.enabled} disabled={readOnly} onChange={(e) => set({ enabled: e.target.checked })} />
                  </td>
                  <td className="p-1">
                    <CommitInput className={cell} aria-label={t('stock.colPlateLabel')} value={p.label} disabled={readOnly} onCommit={(label) => set({ label })} />
                  </td>
                  <td className="p-1">
                    <NumberInput commit className={cell} wrapClassName={cellWrap} aria-label={t('stock.colWidth')} rule={POSITIVE_MM} value={p.width} disabled={readOnly} onValue={(x) => set({ width: x ?? p.width })} />
                  </td>
                  <td className="p-1">
                    <NumberInput commit className={cell} wrapClassName={cellWrap} aria-label={t('stock.colHeight')} rule={POSITIVE_MM} value={p.height} disabled={readOnly} onValue={(x) => set({ height: x ?? p.height })} />
                  </td>
                  <td className="p-1">
                    <NumberInput commit className={cell} wrapClassName={cellWrap} aria-label={t('stock.colTrim')} rule={WHOLE_MM} value={p.edge_trim} disabled={readOnly} onValue={(x) => set({ edge_trim: x ?? 0 })} />
                  </td>
                  <td className="p-1">
                    <NumberInput
                      commit
                      className={cell}
                      wrapClassName={cellWrap}
                      aria-label={t('stock.colQty')}
                      placeholder={t('common.unlimited')}
                      rule={STOCK_COUNT}
                      value={p.max_quantity ?? null}
                      disabled={readOnly}
                      onValue={(x) => set({ max_quantity: x })}
                    />
                  </td>
                  {showPrices && (
                    <td className="p-1">
                      <NumberInput commit className={cell} wrapClassName={cellWrap} aria-label={t('stock.colCost', { currency: t('currency.symbol') })} rule={PRICE} value={p.cost} disabled={readOnly} onValue={(x) => set({ cost: x ?? 0 })} />
                    </td>
                  )}
                  {!readOnly && (
                    <td className="p-1">
                      <button type="button" className={dangerBtn} onClick={() => onUpdateMaterial(removePlate(m, p.id))}>
                        {t('common.delete')}
                      </button>
                    </td>
                  )}
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </section>
  );
}

const OFFCUT_ROW_PX = 40;

function OffcutsSection({ t, material: m, readOnly, onUpdateMaterial, forms }: EditorProps) {
  const { activePack } = useI18n();
  const { offcutForm: form, setOffcutForm: setForm, offcutError: error, setOffcutError: setError, confirmClear, setConfirmClear } = forms;
  const total = m.offcuts.reduce((s, o) => s + o.quantity, 0);
  const field = (key: 'note') => ({
    value: form[key],
    onChange: (e: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: e.target.value })),
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const read = readFormNumbers({ width: form.width, height: form.height, quantity: form.quantity }, OFFCUT_FORM_RULES, activePack.bcp47);
    if (!read.ok) return setError(t(read.error, read.params));
    const out = addOffcut(m, { ...form, ...read.texts }, t);
    if ('error' in out) return setError(t(out.error));
    setError(null);
    onUpdateMaterial(out.material);
    setForm((f) => ({ ...f, width: '', height: '', note: '', quantity: '1' }));
  };
  return (
    <section className={section}>
      <div className="flex flex-wrap items-start gap-2">
        <div className="min-w-0 flex-1">
          <h3 className="text-sm font-semibold text-ink">{t('stock.offcutsTitle', { count: total })}</h3>
          <p className="text-xs text-ink-muted">{t('stock.offcutsDesc')}</p>
        </div>
        {!readOnly && m.offcuts.length > 0 &&
          (confirmClear ? (
            <span className="flex items-center gap-1 text-xs text-status-danger">
              {t('stock.areYouSure')}
              <button
                type="button"
                className={dangerBtn}
                onClick={() => {
                  onUpdateMaterial({ ...m, offcuts: [] });
                  setConfirmClear(false);
                }}
              >
                {t('stock.yesDelete')}
              </button>
              <button type="button" className={smallBtn} onClick={() => setConfirmClear(false)}>
                {t('common.cancel')}
              </button>
            </span>
          ) : (
            <button type="button" className={dangerBtn} onClick={() => setConfirmClear(true)}>
              {t('stock.clearAllOffcuts')}
            </button>
          ))}
      </div>
      {!readOnly && (
        <form noValidate onSubmit={submit} className="my-2">
          <div className="flex flex-wrap items-end gap-1.5">
            <label className={`${formLabel} shrink-0 grow basis-32`}>
              {t('stock.colWidth')}
              <NumberTextInput className={`${input} w-full`} wrapClassName="relative flex flex-col" rule={OFFCUT_FORM_RULES.width} placeholder={t('stock.widthMmPh')} text={form.width} onText={(v) => setForm((f) => ({ ...f, width: v }))} />
            </label>
            <label className={`${formLabel} shrink-0 grow basis-32`}>
              {t('stock.colHeight')}
              <NumberTextInput className={`${input} w-full`} wrapClassName="relative flex flex-col" rule={OFFCUT_FORM_RULES.height} placeholder={t('stock.heightMmPh')} text={form.height} onText={(v) => setForm((f) => ({ ...f, height: v }))} />
            </label>
            <label className={`${formLabel} w-16 shrink-0`}>
              {t('stock.qtyPh')}
              <NumberTextInput className={`${input} w-full`} wrapClassName="relative flex flex-col" rule={OFFCUT_FORM_RULES.quantity} aria-label={t('stock.qtyPh')} text={form.quantity} onText={(v) => setForm((f) => ({ ...f, quantity: v }))} />
            </label>
            <label className={`${formLabel} shrink-0`}>
              {t('stock.colGrain')}
              <select
                className={input}
                title={t('stock.colGrain')}
                value={form.grain}
                onChange={(e) => setForm((f) => ({ ...f, grain: e.target.value as OffcutGrainChoice }))}
              >
                <option value="AUTO">{t('stock.offcutGrainSame')}</option>
                <option value="NONE">{t('stock.offcutGrainNone')}</option>
                <option value="HORIZONTAL">{t('stock.offcutGrainHoriz')}</option>
                <option value="VERTICAL">{t('stock.offcutGrainVert')}</option>
              </select>
            </label>
            <label className={`${formLabel} shrink-0 grow basis-80`}>
              {t('stock.colNote')}
              <input className={input} placeholder={t('stock.notePh')} {...field('note')} />
            </label>
            <button type="submit" className={`${goldBtn} shrink-0`}>
              {t('stock.addOffcutBtn')}
            </button>
          </div>
          <FormError text={error} />
        </form>
      )}
      {m.offcuts.length === 0 ? (
        <p className="py-3 text-center text-xs text-ink-muted">{t('stock.noOffcutsTable')}</p>
      ) : (
        <OffcutTable t={t} material={m} readOnly={readOnly} onUpdateMaterial={onUpdateMaterial} />
      )}
    </section>
  );
}

function OffcutTable({ t, material: m, readOnly, onUpdateMaterial }: Pick<EditorProps, 't' | 'material' | 'readOnly' | 'onUpdateMaterial'>) {
  const win = useRowWindow(m.offcuts.length, OFFCUT_ROW_PX, 420);
  const cols = readOnly
    ? 'grid grid-cols-[minmax(7rem,1.2fr)_5.5rem_6.5rem_7.5rem_minmax(8rem,2fr)] items-center gap-1'
    : 'grid grid-cols-[minmax(7rem,1.2fr)_5.5rem_6.5rem_7.5rem_minmax(8rem,2fr)_5.5rem] items-center gap-1';
  const head = (key: string) => <span className="truncate font-medium">{t(key)}</span>;
  return (
    <div className="overflow-x-auto">
      <div className="min-w-[600px] text-xs">
        <div className={`${cols} border-b border-subtle px-1 py-1 text-ink-muted`}>
          {head('stock.colSize')}
          {head('stock.colAreaM2')}
          {head('stock.colQtyCol')}
          {head('stock.colGrain')}
          {head('stock.colNote')}
          {!readOnly && head('stock.colActions')}
        </div>
        <div ref={win.ref} onScroll={win.onScroll} className="max-h-[420px] overflow-y-auto" data-testid="offcut-rows">
          <div style={{ height: win.before }} />
          {m.offcuts.slice(win.first, win.last).map((o) => (
            <OffcutRow key={o.id} t={t} offcut={o} readOnly={readOnly} cols={cols} set={(patch) => onUpdateMaterial(updateOffcut(m, o.id, patch))} remove={() => onUpdateMaterial(removeOffcut(m, o.id))} />
          ))}
          <div style={{ height: win.after }} />
        </div>
      </div>
    </div>
  );
}

function OffcutRow(props: {
  t: T;
  offcut: MaterialOffcut;
  readOnly: boolean;
  cols: string;
  set: (patch: Partial<MaterialOffcut>) => void;
  remove: () => void;
}): ReactNode {
  const { t, offcut: o, readOnly } = props;
  const { activePack } = useI18n();
  const grain = offcutGrainOf(o);
  return (
    <div className={`${props.cols} border-b border-subtle px-1`} style={{ height: OFFCUT_ROW_PX }} data-testid="offcut-row">
      <span className="font-mono text-ink">
        <bdi dir="ltr">
          {o.width} × {o.height} mm
        </bdi>
      </span>
      <span className="font-mono text-ink-secondary">
        <bdi dir="ltr">{fixedNumber(activePack.bcp47, (o.width * o.height) / 1_000_000, 2)} m²</bdi>
      </span>
      <span className="flex items-center gap-1">
        {!readOnly && (
          <button type="button" aria-label="-" className="h-6 w-6 rounded border border-subtle" onClick={() => props.set({ quantity: o.quantity - 1 })}>
            -
          </button>
        )}
        <bdi dir="ltr" className="min-w-8 text-center font-mono font-semibold text-ink">×{o.quantity}</bdi>
        {!readOnly && (
          <button type="button" aria-label="+" className="h-6 w-6 rounded border border-subtle" onClick={() => props.set({ quantity: o.quantity + 1 })}>
            +
          </button>
        )}
      </span>
      <select
        className="h-7 rounded border border-subtle bg-surface px-1 text-xs text-ink disabled:opacity-60"
        aria-label={t('stock.colGrain')}
        value={grain}
        disabled={readOnly}
        onChange={(e) => {
          const g = e.target.value as ResolvedGrain;
          props.set({ has_grain: g !== 'NONE', grain_direction: g });
        }}
      >
        <option value="NONE">{t('stock.offcutGrainNone')}</option>
        <option value="HORIZONTAL">{t('stock.shortHoriz')}</option>
        <option value="VERTICAL">{t('stock.shortVert')}</option>
      </select>
      <CommitInput
        className="h-7 min-w-0 rounded border border-subtle bg-surface px-1.5 text-xs text-ink disabled:opacity-60"
        aria-label={t('stock.colNote')}
        placeholder={t('stock.noteEditPh')}
        value={o.note ?? o.sourceLabel ?? ''}
        disabled={readOnly}
        onCommit={(note) => props.set({ note })}
      />
      {!readOnly && (
        <button type="button" className={dangerBtn} onClick={props.remove}>
          {t('common.delete')}
        </button>
      )}
    </div>
  );
}
