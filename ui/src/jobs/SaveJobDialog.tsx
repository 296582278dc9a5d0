import { useEffect, useMemo, useState, type FormEvent } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { fixedNumber } from '../i18n/percentText.ts';
import type { CuttingTemplate, OffcutSheet } from '../ipc/engineRecords';
import { isUsableOffcut, type KeepOverrides, type OffcutRule } from '../result/resultModel';
import { previewStockChange, type ConsumptionLine, type GenerationLine } from '../workspace/buildStockDelta';
import type { JobRecord, MaterialNode } from '../workspace/workspaceModel';
import {
  chosenOffcuts,
  clearAllChoices,
  excludeSmallChoices,
  initialKeepChoices,
  keepTotals,
  offcutSizeKey,
  previousKeptBySize,
  selectAllChoices,
  setKeepChoice,
  sortGeneratedOffcuts,
  toggleChoice,
  type KeepChoices,
  type SaveChoice,
} from './saveJob';
import { NumberInput } from '../i18n/NumberInput';
import { btn, goldButton } from './StatusBadge';

export interface SaveJobDialogProps {
  open: boolean;
  onClose: () => void;
  defaultName: string;
  materialName: string | null;
  activeMaterial: MaterialNode | null;
  existingRecord: JobRecord | null;
  currentTemplates: CuttingTemplate[];
  usedOffcutsCount: number;
  generatedOffcuts: OffcutSheet[];
  alreadySynced: boolean;
  offcutRule: OffcutRule | null;
  initialKeepQtyById?: KeepOverrides | null;
  onConfirmSave: (choice: SaveChoice) => void;
}

type T = ReturnType<typeof useI18n>['t'];

export function SaveJobDialog(props: SaveJobDialogProps) {
  const { t, activePack } = useI18n();
  const list = useMemo(() => sortGeneratedOffcuts(props.generatedOffcuts), [props.generatedOffcuts]);
  const hasExisting = props.existingRecord !== null;
  const [name, setName] = useState(props.defaultName);
  const [mode, setMode] = useState<SaveChoice['saveMode']>(hasExisting ? 'update' : 'create_new');
  const [deduct, setDeduct] = useState(hasExisting || !props.alreadySynced);
  const [choices, setChoices] = useState<KeepChoices>({});

  useEffect(() => {
    if (!props.open) return;
    setName(props.defaultName);
    setMode(hasExisting ? 'update' : 'create_new');
    setDeduct(hasExisting || !props.alreadySynced);
    setChoices(initialKeepChoices(list, hasExisting, props.alreadySynced, props.offcutRule, props.initialKeepQtyById ?? null));
  }, [props.open, props.defaultName, hasExisting, props.alreadySynced, props.offcutRule, props.initialKeepQtyById, list]);

  if (!props.open) return null;
  const updating = mode === 'update' && hasExisting;
  const selected = chosenOffcuts(list, choices);
  const totals = keepTotals(list, selected);
  const previous = updating ? previousKeptBySize(props.existingRecord) : new Map<string, number>();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    props.onConfirmSave({
      name: name.trim() || props.defaultName || t('header.saveOptimization'),
      deductUsedFromStock: deduct,
      selectedOffcuts: selected,
      saveMode: hasExisting ? mode : 'create_new',
    });
  };

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-3" role="presentation">
      <form
        role="dialog"
        aria-modal="true"
        aria-labelledby="save-job-title"
        onSubmit={submit}
        className="flex max-h-[calc(100vh-1.5rem)] w-full max-w-2xl flex-col rounded-xl border border-subtle bg-surface shadow-xl"
      >
        <header className="flex items-start gap-2 border-b border-subtle p-4">
          <div className="min-w-0 flex-1">
            <h2 id="save-job-title" className="font-display text-base font-semibold text-ink">
              {updating ? t('header.updateOptimization') : t('saveModal.title')}
            </h2>
            <p className="text-xs text-ink-muted">
              {props.materialName ? t('saveModal.subtitleWithMat', { material: props.materialName }) : t('saveModal.subtitleNoMat')}
            </p>
          </div>
          <button type="button" className={btn} onClick={props.onClose}>
            ✕ {t('common.close')}
          </button>
        </header>
        <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-4">
          {hasExisting && (
            <div className="grid grid-cols-1 gap-2 sm:grid-cols-2" role="radiogroup">
              {(['update', 'create_new'] as const).map((m) => (
                <button
                  key={m}
                  type="button"
                  role="radio"
                  aria-checked={mode === m}
                  className={`rounded-md border px-3 py-2 text-start text-xs ${mode === m ? 'border-gold bg-gold-tint font-semibold text-gold-text' : 'border-subtle text-ink-secondary'}`}
                  onClick={() => setMode(m)}
                >
                  {m === 'update'
                    ? `↻ ${t('saveModal.modeUpdateExisting', { name: props.existingRecord?.name ?? '' })}`
                    : `+ ${t('saveModal.modeCreateNew')}`}
                </button>
              ))}
            </div>
          )}
          <label className="flex flex-col gap-1 text-xs text-ink-secondary">
            {t('saveModal.recordName')}
            <input
              required
              className="h-9 rounded-md border border-subtle bg-surface px-2 text-sm text-ink"
              placeholder={t('saveModal.recordNamePh')}
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
          </label>
          {props.alreadySynced && (!hasExisting || mode === 'create_new') && (
            <p role="alert" className="rounded-md border border-status-warning bg-status-warning-bg px-3 py-2 text-xs text-status-warning">
              {t('saveModal.alreadySyncedWarn')}
            </p>
          )}
          {updating && props.existingRecord && (
            <Comparison t={t} preview={previewStockChange(props.activeMaterial ?? emptyMaterial, props.existingRecord, props.currentTemplates, selected, deduct && props.activeMaterial !== null)} />
          )}
          {props.materialName && (
            <label className="flex items-center gap-2 text-sm text-ink">
              <input type="checkbox" checked={deduct} onChange={(e) => setDeduct(e.target.checked)} />
              <span>
                {t('saveModal.deductLabelPrefix')}
                {props.usedOffcutsCount > 0 ? t('saveModal.deductWithOffcuts', { count: props.usedOffcutsCount }) : t('saveModal.deductPlatesOnly')}
                {t('saveModal.deductLabelSuffix', { material: props.materialName })}
              </span>
            </label>
          )}
          <div>
            <div className="flex flex-wrap items-center gap-2">
              <div className="min-w-0 flex-1">
                <h3 className="text-sm font-semibold text-ink">{t('saveModal.generatedTitle', { types: list.length, total: totals.total })}</h3>
                <p className="text-2xs text-ink-muted">{t('saveModal.generatedDesc')}</p>
              </div>
              {list.length > 0 && (
                <div className="flex flex-wrap gap-1">
                  <button type="button" className={btn} onClick={() => setChoices(selectAllChoices(list))}>
                    {t('saveModal.selectAll')}
                  </button>
                  <button type="button" className={btn} onClick={() => setChoices(clearAllChoices(list))}>
                    {t('saveModal.deselectAll')}
                  </button>
                  <button type="button" className={btn} onClick={() => setChoices(excludeSmallChoices(list, choices, props.offcutRule))}>
                    {t('saveModal.filterSmall')}
                  </button>
                </div>
              )}
            </div>
            {list.length === 0 ? (
              <p className="py-3 text-center text-xs text-ink-muted">{t('saveModal.noGenerated')}</p>
            ) : (
              <ul className="mt-2 flex flex-col gap-1">
                {list.map((o) => {
                  const c = choices[o.id] ?? { checked: false, keep: o.quantity };
                  const short = Math.min(o.width, o.height);
                  const long = Math.max(o.width, o.height);
                  const usable = isUsableOffcut(o.width, o.height, props.offcutRule);
                  const prev = previous.get(offcutSizeKey(o));
                  return (
                    <li
                      key={o.id}
                      data-testid="keep-row"
                      className={`flex flex-wrap items-center gap-2 rounded-md border px-2 py-1.5 text-xs ${
                        c.checked ? 'border-status-success bg-status-success-bg text-ink' : 'border-subtle text-ink-muted opacity-70'
                      }`}
                    >
                      <input type="checkbox" aria-label={`${short} × ${long} mm`} checked={c.checked} onChange={() => setChoices(toggleChoice(o, choices))} />
                      <span className="font-mono font-semibold" dir="ltr">
                        {short} × {long} mm
                      </span>
                      <span className="font-mono text-ink-muted" dir="ltr">
                        ({fixedNumber(activePack.bcp47, (o.width * o.height) / 1_000_000, 2)} m²)
                      </span>
                      <span className={`rounded px-1.5 text-2xs font-semibold ${usable ? 'bg-status-success-bg text-status-success' : 'bg-status-warning-bg text-status-warning'}`}>
                        {usable ? t('saveModal.goodOffcut') : t('saveModal.smallScrap')}
                      </span>
                      {updating && (
                        <span className="rounded bg-elevated px-1.5 text-2xs text-ink-secondary">
                          {prev ? t('saveModal.badgePrevQty', { count: prev }) : t('saveModal.badgeNewOffcut')}
                        </span>
                      )}
                      <span className="ms-auto flex items-center gap-1">
                        {c.checked && o.quantity > 1 ? (
                          <>
                            {t('saveModal.keepQty')}
                            <NumberInput
                              commit
                              rule={{ whole: true, min: 1, emptyIsNull: true }}
                              aria-label={t('saveModal.keepQty')}
                              className="h-7 w-16 rounded border border-subtle bg-surface px-1 text-xs text-ink"
                              value={c.keep}
                              onValue={(keep) => setChoices((now) => setKeepChoice(o, keep === null ? '' : String(keep), now))}
                              onKeyDown={(e) => {
                                if (e.key === 'Enter') e.preventDefault();
                              }}
                            />
                            {t('saveModal.qtyOf', { total: o.quantity })}
                          </>
                        ) : (
                          <>× {t('kpi.pcsCount', { count: o.quantity })}</>
                        )}
                      </span>
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
        </div>
        <footer className="flex flex-wrap items-center gap-2 border-t border-subtle p-4">
          <span className="min-w-0 flex-1 text-xs text-ink-secondary">{t('saveModal.footerKeep', { kept: totals.kept, discarded: totals.discarded })}</span>
          <button type="button" className={btn} onClick={props.onClose}>
            {t('common.cancel')}
          </button>
          <button type="submit" className={goldButton}>
            {updating ? t('saveModal.updateBtn') : t('saveModal.submit')}
          </button>
        </footer>
      </form>
    </div>
  );
}

const emptyMaterial: MaterialNode = { id: '', name: '', kerf: 0, has_grain: false, grain_direction: 'NONE', min_usable_offcut: 0, plates: [], offcuts: [] };

// A size reads left to right in every language ("600 × 1200 mm", never reversed).
const ltrSize = (l: { minSide: number; maxSide: number }) => `\u2066${l.minSide} × ${l.maxSide} mm\u2069`;

function Comparison({ t, preview }: { t: T; preview: ReturnType<typeof previewStockChange> }) {
  if (!preview.hasPrevSync) {
    return <p className="rounded-md border border-subtle bg-elevated px-3 py-2 text-xs text-ink-secondary">{t('saveModal.diffNoPrevSync')}</p>;
  }
  const kind = (l: ConsumptionLine) => (l.kind === 'offcut' ? t('main.offcutBadge').trim() : t('pdf.colPlateSize'));
  const used = (sign: string, lines: ConsumptionLine[]) =>
    lines.length === 0 ? ['-'] : lines.map((l) => `${sign} ${l.count} ${t('common.pcs')} • ${ltrSize(l)} (${kind(l)})`);
  const made = (sign: string, lines: GenerationLine[]) =>
    lines.length === 0 ? ['-'] : lines.map((l) => `${sign} ${l.count} ${t('common.pcs')} • ${ltrSize(l)}`);
  const block = (title: string, lines: string[]) => (
    <div>
      <div className="text-2xs font-semibold text-ink-muted">{title}</div>
      {lines.map((line, i) => (
        <div key={i} className="font-mono text-2xs text-ink">
          {line}
        </div>
      ))}
    </div>
  );
  return (
    <div className="rounded-md border border-subtle p-2">
      <h3 className="mb-2 text-xs font-semibold text-ink">{t('saveModal.diffTitle')}</h3>
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        <div className="flex flex-col gap-2">
          <div className="text-xs font-semibold text-ink-secondary">{t('saveModal.diffConsumedTitle')}</div>
          {block(t('saveModal.diffOldReturned'), used('+', preview.oldConsumed))}
          {block(t('saveModal.diffNewDeducted'), used('−', preview.newConsumed))}
        </div>
        <div className="flex flex-col gap-2">
          <div className="text-xs font-semibold text-ink-secondary">{t('saveModal.diffGeneratedTitle')}</div>
          {block(t('saveModal.diffOldOffcutRemoved'), made('−', preview.oldGenerated))}
          {block(t('saveModal.diffNewOffcutAdded'), made('+', preview.newGenerated))}
        </div>
      </div>
    </div>
  );
}
