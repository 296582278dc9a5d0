import { useState } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { NumberTextInput } from '../i18n/NumberInput';
import { readFormNumbers, type NumberRule } from '../i18n/numberText';
import type { CutAxis } from '../ipc/engineRecords';
import { DEFAULT_JOIST_SPACING, positiveInt, quickAddArea, resolveLayDirection, type EditorArea, type QuickAddFields } from './areaEditorModel';
import { POSITIVE, SPACING, input, small } from './areaFields.ts';
import { LaySelect } from './LaySelect.tsx';

// Empty sizes are left to the form's own message.
const FORM_SIZE: NumberRule = { ...POSITIVE, emptyIsNull: true };
const QUICK_RULES = { quantity: FORM_SIZE, width: FORM_SIZE, height: FORM_SIZE, minPiece: POSITIVE, joistSpacing: SPACING } satisfies Partial<Record<keyof QuickAddFields, NumberRule>>;

const emptyQuick = (): QuickAddFields => ({
  name: '',
  quantity: '1',
  width: '',
  height: '',
  minPiece: '200',
  joistSpacing: '',
  joistAxis: 'VERTICAL',
  layDirection: 'AUTO',
  allowL: false,
});

// One line to add an area by its size, with its piece, joist and lay settings behind ⚙.
// `count`: the areas there are, for the default name of the next.
export function QuickAddForm(props: { count: number; onAdd: (area: EditorArea) => void }) {
  const { t, activePack } = useI18n();
  const [quick, setQuick] = useState<QuickAddFields>(emptyQuick);
  const [quickError, setQuickError] = useState<string | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);

  const add = () => {
    const read = readFormNumbers(quick, QUICK_RULES, activePack.bcp47);
    if (!read.ok) {
      setQuickError(t(read.error, read.params));
      return;
    }
    const out = quickAddArea(read.texts, props.count, (index) => t('areas.defaultAreaName', { index }));
    if (!out.ok) {
      setQuickError(t(out.errorKey));
      return;
    }
    setQuickError(null);
    props.onAdd(out.area);
    setQuick((q) => ({ ...q, name: '', width: '', height: '', quantity: '1' }));
  };

  return (
    <form
      className="flex flex-col gap-2 rounded-lg border border-subtle border-s-4 border-s-topic-areas bg-surface p-3"
      onSubmit={(e) => {
        e.preventDefault();
        add();
      }}
      data-testid="quick-add"
    >
      <div className="flex flex-wrap items-center gap-2">
        <input className={`${input} w-44 flex-1`} placeholder={t('areas.namePh')} aria-label={t('areas.namePh')} value={quick.name} onChange={(e) => setQuick({ ...quick, name: e.target.value })} />
        <NumberTextInput className={`${input} w-16`} placeholder={t('stock.qtyPh')} aria-label={t('stock.qtyPh')} rule={POSITIVE} text={quick.quantity} onText={(quantity) => setQuick({ ...quick, quantity })} />
        <NumberTextInput className={`${input} w-28`} placeholder={t('stock.widthMmPh')} aria-label={t('stock.widthMmPh')} rule={POSITIVE} text={quick.width} onText={(width) => setQuick({ ...quick, width })} />
        <span className="text-ink-muted">×</span>
        <NumberTextInput className={`${input} w-28`} placeholder={t('stock.heightMmPh')} aria-label={t('stock.heightMmPh')} rule={POSITIVE} text={quick.height} onText={(height) => setQuick({ ...quick, height })} />
        <button type="button" className={small} aria-expanded={settingsOpen} aria-label={t('header.settingsBtn')} title={`${t('areas.minPiecePh')} · ${t('areas.joistPh')}`} onClick={() => setSettingsOpen((v) => !v)}>
          ⚙
        </button>
        <button type="submit" className="rounded-md bg-gold px-3 py-1.5 text-xs font-semibold text-gold-on hover:bg-gold-hover">
          {t('common.add')}
        </button>
      </div>
      {settingsOpen && <QuickAddSettings quick={quick} onChange={setQuick} onToggleHelp={() => setHelpOpen((v) => !v)} />}
      {helpOpen && (
        <div className="rounded-md bg-elevated p-2 text-2xs">
          <p className="font-semibold">{t('areas.joistHelpTitle')}</p>
          <p>{t('areas.joistHelpIntro')}</p>
          <p>{t('areas.joistHelpWhenEmpty')}</p>
          <p>{t('areas.joistHelpWhenSet')}</p>
          <p>{t('areas.joistHelpDirection')}</p>
        </div>
      )}
      {quickError && (
        <p role="alert" className="text-xs font-semibold text-status-danger" data-testid="quick-add-error">
          {quickError}
        </p>
      )}
    </form>
  );
}

// The piece, joist and lay settings of the next area.
function QuickAddSettings(props: { quick: QuickAddFields; onChange: (quick: QuickAddFields) => void; onToggleHelp: () => void }) {
  const { t } = useI18n();
  const { quick } = props;
  return (
    <div className="flex flex-wrap items-end gap-2 text-xs">
      {/* Each value keeps its name above it once typed over the placeholder. */}
      <label className="flex flex-col gap-0.5 text-2xs text-ink-secondary">
        {t('areas.minPiecePh')}
        <NumberTextInput className={`${input} w-32`} title={t('areas.minPieceTitle')} placeholder={t('areas.minPiecePh')} aria-label={t('areas.minPiecePh')} rule={POSITIVE} text={quick.minPiece} onText={(minPiece) => props.onChange({ ...quick, minPiece })} />
      </label>
      <label className="flex flex-col gap-0.5 text-2xs text-ink-secondary">
        {t('areas.joistPh')}
        <NumberTextInput
          className={`${input} w-36`}
          title={t('areas.joistTitle')}
          placeholder={t('areas.joistPh')}
          aria-label={t('areas.joistPh')}
          rule={SPACING}
          text={quick.joistSpacing}
          onText={(joistSpacing) => {
            const spacing = joistSpacing.trim() === '' ? null : positiveInt(joistSpacing, DEFAULT_JOIST_SPACING);
            props.onChange({ ...quick, joistSpacing, layDirection: resolveLayDirection(quick.layDirection, spacing, quick.joistAxis) });
          }}
        />
      </label>
      <button
        type="button"
        className={small}
        title={t('areas.joistAxisTooltip')}
        onClick={() => {
          const joistAxis: CutAxis = quick.joistAxis === 'HORIZONTAL' ? 'VERTICAL' : 'HORIZONTAL';
          const spacing = quick.joistSpacing.trim() === '' ? null : positiveInt(quick.joistSpacing, DEFAULT_JOIST_SPACING);
          props.onChange({ ...quick, joistAxis, layDirection: resolveLayDirection(quick.layDirection, spacing, joistAxis) });
        }}
      >
        {t(quick.joistAxis === 'HORIZONTAL' ? 'areas.joistAxisHoriz' : 'areas.joistAxisVert')}
      </button>
      <LaySelect
        label={t('areas.colDir')}
        value={quick.layDirection}
        spacing={quick.joistSpacing.trim() === '' ? null : 1}
        axis={quick.joistAxis}
        onChange={(layDirection) => props.onChange({ ...quick, layDirection })}
      />
      <label className="flex items-center gap-1" title={t('areas.allowLTitle')}>
        <input type="checkbox" checked={quick.allowL} onChange={(e) => props.onChange({ ...quick, allowL: e.target.checked })} />
        {t('areas.colAllowL')}
      </label>
      <button type="button" className="rounded-full border border-subtle px-2" title={t('areas.joistHelpBtnTitle')} onClick={props.onToggleHelp}>
        ?
      </button>
    </div>
  );
}
