import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { fixedNumber } from '../i18n/percentText.ts';
import type { CutAxis, LayDirection, TargetArea, VoidRect } from '../ipc/engineRecords';
import {
  clampAllVoids,
  fittedVoids,
  voidFitText,
  clampAreaVoids,
  duplicateArea,
  duplicateVoidIn,
  lockedLayDirection,
  newVoid,
  positiveInt,
  quickAddArea,
  resolveLayDirection,
  setVoidHeight,
  setVoidWidth,
  setWallGap,
  toEditorArea,
  totalNetAreaM2,
  wallGap,
  DEFAULT_JOIST_SPACING,
  type EditorArea,
  type QuickAddFields,
  type VoidPlacement,
  type WallSide,
} from './areaEditorModel';
import { useRowWindow } from '../kit/useRowWindow.ts';
import { AreaPreview } from './AreaPreview';
import { NumberInput, NumberTextInput } from '../i18n/NumberInput';
import { readFormNumbers, type NumberRule } from '../i18n/numberText';
import { RoomSurveyWizard } from './RoomSurveyWizard';

interface AreaEditorProps {
  areas: readonly TargetArea[];
  onChangeAreas: (areas: TargetArea[]) => void;
  onGoOptimize: () => void;
}

const LAYS: LayDirection[] = ['AUTO', 'HORIZONTAL', 'VERTICAL'];
const LAY_KEYS: Record<LayDirection, string> = { AUTO: 'sidebar.dirAuto', HORIZONTAL: 'sidebar.dirHoriz', VERTICAL: 'sidebar.dirVert' };
const input = 'h-8 min-w-0 rounded-md border border-subtle bg-surface px-2 text-xs';
const small = 'rounded-md border border-subtle px-2 py-1 text-xs hover:bg-elevated disabled:opacity-50';
const POSITIVE: NumberRule = { whole: true, min: 1 };
const SPACING: NumberRule = { whole: true, min: 1, emptyIsNull: true };
const GAP: NumberRule = { whole: true, min: 0, emptyIsNull: true };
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

function LaySelect(props: { value: LayDirection; spacing: number | null; axis: CutAxis; onChange: (v: LayDirection) => void; label: string }) {
  const { t } = useI18n();
  const lockedLay = lockedLayDirection(props.spacing, props.axis);
  return (
    <select aria-label={props.label} className={input} value={props.value} onChange={(e) => props.onChange(e.target.value as LayDirection)}>
      {LAYS.map((l) => (
        <option key={l} value={l} disabled={l === lockedLay} title={l === lockedLay ? t('areas.dirLockTitle') : undefined}>
          {t(LAY_KEYS[l])}
        </option>
      ))}
    </select>
  );
}

const COLUMNS = ['colName', 'colQty', 'colWidth', 'colHeight', 'colMinPiece', 'colJoist', 'colDir', 'colAllowL', 'colVoids', 'colActions'] as const;
type Column = (typeof COLUMNS)[number];
const CARD_FIELDS = COLUMNS.filter((k) => k !== 'colName' && k !== 'colActions');

export function AreaEditor(props: AreaEditorProps) {
  const { t, activePack } = useI18n();
  // An area keeps its editor object while it is unchanged (the rows are memoised on it).
  const editorAreas = useRef(new WeakMap<TargetArea, EditorArea>());
  const areas = useMemo(
    () =>
      props.areas.map((a) => {
        let e = editorAreas.current.get(a);
        if (!e) {
          e = toEditorArea(a);
          editorAreas.current.set(a, e);
          editorAreas.current.set(e, e);
        }
        return e;
      }),
    [props.areas],
  );
  const [selected, setSelected] = useState(0);
  const [selectedVoid, setSelectedVoid] = useState(0);
  const [quick, setQuick] = useState<QuickAddFields>(emptyQuick);
  const [quickError, setQuickError] = useState<string | null>(null);
  // What was changed to make voids fit their area, said once where the person is looking.
  const [fitNotice, setFitNotice] = useState<string | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [surveyOpen, setSurveyOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);

  // Selections are pulled back into range when their lists shrink.
  const sel = Math.min(selected, Math.max(0, areas.length - 1));
  const area = areas[sel] ?? null;
  const vSel = area ? Math.min(selectedVoid, Math.max(0, area.voids.length - 1)) : 0;
  useEffect(() => {
    if (sel !== selected) setSelected(sel);
    if (vSel !== selectedVoid) setSelectedVoid(vSel);
  }, [sel, selected, vSel, selectedVoid]);

  const publish = (next: EditorArea[]) => props.onChangeAreas(next);
  const patchArea = (i: number, change: (a: EditorArea) => EditorArea) => publish(areas.map((a, j) => (j === i ? change(a) : a)));
  const patchVoid = (i: number, change: (v: VoidRect, a: EditorArea) => VoidRect) =>
    patchArea(sel, (a) => ({ ...a, voids: a.voids.map((v, j) => (j === i ? change(v, a) : v)) }));

  const add = () => {
    const read = readFormNumbers(quick, QUICK_RULES, activePack.bcp47);
    if (!read.ok) {
      setQuickError(t(read.error, read.params));
      return;
    }
    const out = quickAddArea(read.texts, areas.length, (index) => t('areas.defaultAreaName', { index }));
    if (!out.ok) {
      setQuickError(t(out.errorKey));
      return;
    }
    setQuickError(null);
    publish([...areas, out.area]);
    setSelected(areas.length);
    setSelectedVoid(0);
    setQuick((q) => ({ ...q, name: '', width: '', height: '', quantity: '1' }));
  };

  const setSpacing = (i: number, spacing: number | null) =>
    patchArea(i, (a) => {
      return { ...a, joist_spacing: spacing, lay_direction: resolveLayDirection(a.lay_direction, spacing, a.joist_axis) };
    });
  const toggleAxis = (i: number) =>
    patchArea(i, (a) => {
      const axis: CutAxis = a.joist_axis === 'HORIZONTAL' ? 'VERTICAL' : 'HORIZONTAL';
      return { ...a, joist_axis: axis, lay_direction: resolveLayDirection(a.lay_direction, a.joist_spacing, axis) };
    });

  const addVoid = (where: VoidPlacement) => {
    if (!area) return;
    patchArea(sel, (a) => ({ ...a, voids: [...a.voids, newVoid(a, where)] }));
    setSelectedVoid(area.voids.length);
  };

  const backToOptimize = () => {
    const fitted = clampAllVoids(areas);
    if (fitted.changed) publish(fitted.areas);
    setFitNotice(voidFitText(fittedVoids(areas, fitted.areas), t));
    props.onGoOptimize();
  };

  // The table needs about 52rem; a narrower list shows the same fields as cards. The table
  // scrolls in its own box and draws only the rows in view: a row is a 2rem field in a cell of
  // 0.25rem padding above and below, and its 1px border.
  const [rem, setRem] = useState(16);
  const rowWindow = useRowWindow(areas.length, 2.5 * rem + 1, 560);
  const listRef = rowWindow.ref;
  const [wide, setWide] = useState(true);
  useEffect(() => {
    const box = listRef.current;
    if (!box || typeof ResizeObserver === 'undefined') return;
    const rem = Number.parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
    setRem(rem);
    const observer = new ResizeObserver(([entry]) => setWide(entry.contentRect.width >= 52 * rem));
    observer.observe(box);
    return () => observer.disconnect();
  }, []);

  // An area added at the end is brought into view in the table's box.
  const shownCount = useRef(areas.length);
  useEffect(() => {
    const box = listRef.current;
    if (wide && box && areas.length > shownCount.current) box.scrollTop = box.scrollHeight;
    shownCount.current = areas.length;
  }, [areas.length, wide, listRef]);

  const pick = (i: number) => {
    if (i !== sel) setSelectedVoid(0);
    setSelected(i);
  };

  // The rows' handlers stay the same objects from render to render and read the newest areas
  // when called, so a key in one row renders that row only.
  const latest = useRef({ areas, sel, publish, patchArea, setSpacing, toggleAxis, pick, setSelected, setFitNotice, t });
  latest.current = { areas, sel, publish, patchArea, setSpacing, toggleAxis, pick, setSelected, setFitNotice, t };
  const rowActions = useMemo<RowActions>(
    () => ({
      patch: (i, change) => latest.current.patchArea(i, change),
      setSpacing: (i, spacing) => latest.current.setSpacing(i, spacing),
      toggleAxis: (i) => latest.current.toggleAxis(i),
      pick: (i) => latest.current.pick(i),
      duplicate: (i, suffix) => {
        latest.current.publish(duplicateArea(latest.current.areas, i, suffix));
        latest.current.setSelected(i + 1);
      },
      remove: (i) => {
        const { areas: all, sel: at } = latest.current;
        latest.current.publish(all.filter((_, j) => j !== i));
        if (i < at) latest.current.setSelected(at - 1);
      },
      leaveSide: (i) => {
        const a = latest.current.areas[i];
        if (!a) return;
        const fitted = clampAreaVoids(a);
        if (fitted === a) return;
        latest.current.patchArea(i, () => fitted);
        latest.current.setFitNotice(voidFitText(fittedVoids([a], [fitted]), latest.current.t));
      },
    }),
    [],
  );

  const net = totalNetAreaM2(areas);

  return (
    <section className="flex flex-col gap-3" data-tour="target-areas" data-testid="area-editor">
      <header className="flex flex-wrap items-center gap-2">
        <div className="min-w-0 flex-1">
          <h2 className="text-sm font-semibold" data-testid="areas-title">
            {t(areas.length === 1 ? 'areas.titleOne' : 'areas.title', { count: areas.length, area: fixedNumber(activePack.bcp47, net, 2) })}
          </h2>
          <p className="text-2xs text-ink-secondary">{t('areas.subtitle')}</p>
        </div>
        <button type="button" className={small} data-tour="survey-wizard-btn" onClick={() => setSurveyOpen(true)}>
          {t('survey.openBtn')}
        </button>
        {areas.length > 0 && (
          <button type="button" className="rounded-md bg-gold px-3 py-1.5 text-xs font-semibold text-gold-on hover:bg-gold-hover" onClick={backToOptimize}>
            {t('areas.backToOpt')}
          </button>
        )}
      </header>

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
        {settingsOpen && (
          <div className="flex flex-wrap items-end gap-2 text-xs">
            {/* Each value keeps its name above it once typed over the placeholder. */}
            <label className="flex flex-col gap-0.5 text-2xs text-ink-secondary">
              {t('areas.minPiecePh')}
              <NumberTextInput className={`${input} w-32`} title={t('areas.minPieceTitle')} placeholder={t('areas.minPiecePh')} aria-label={t('areas.minPiecePh')} rule={POSITIVE} text={quick.minPiece} onText={(minPiece) => setQuick({ ...quick, minPiece })} />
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
                  setQuick({ ...quick, joistSpacing, layDirection: resolveLayDirection(quick.layDirection, spacing, quick.joistAxis) });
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
                setQuick({ ...quick, joistAxis, layDirection: resolveLayDirection(quick.layDirection, spacing, joistAxis) });
              }}
            >
              {t(quick.joistAxis === 'HORIZONTAL' ? 'areas.joistAxisHoriz' : 'areas.joistAxisVert')}
            </button>
            <LaySelect
              label={t('areas.colDir')}
              value={quick.layDirection}
              spacing={quick.joistSpacing.trim() === '' ? null : 1}
              axis={quick.joistAxis}
              onChange={(layDirection) => setQuick({ ...quick, layDirection })}
            />
            <label className="flex items-center gap-1" title={t('areas.allowLTitle')}>
              <input type="checkbox" checked={quick.allowL} onChange={(e) => setQuick({ ...quick, allowL: e.target.checked })} />
              {t('areas.colAllowL')}
            </label>
            <button type="button" className="rounded-full border border-subtle px-2" title={t('areas.joistHelpBtnTitle')} onClick={() => setHelpOpen((v) => !v)}>
              ?
            </button>
          </div>
        )}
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
      {fitNotice && (
        <p role="status" className="flex items-start gap-2 rounded-md border border-status-warning bg-status-warning-bg px-3 py-2 text-xs text-status-warning" data-testid="void-fit-notice">
          <span className="min-w-0 flex-1">{fitNotice}</span>
          <button type="button" className="shrink-0 px-1" aria-label={t('common.close')} onClick={() => setFitNotice(null)}>
            ✕
          </button>
        </p>
      )}

      <div className="grid gap-3 2xl:grid-cols-[minmax(0,3fr)_minmax(0,2fr)]">
        <div
          ref={listRef}
          onScroll={wide ? rowWindow.onScroll : undefined}
          className={`overflow-x-auto rounded-lg border border-subtle bg-surface ${wide ? 'max-h-[70vh] overflow-y-auto' : ''}`}
        >
          {areas.length === 0 ? (
            <p className="p-4 text-xs text-ink-secondary">
              {t('areas.emptyTablePrefix')}
              <button type="button" className="font-semibold underline" onClick={() => setSurveyOpen(true)}>
                {t('survey.openBtn')}
              </button>
              {t('areas.emptyTableSuffix')}
            </p>
          ) : (
            wide ? (
              <table className="w-full border-collapse text-xs" data-testid="areas-table">
                <thead className="sticky top-0 z-10 bg-elevated text-2xs text-ink-secondary">
                  <tr>
                    {COLUMNS.map((k) => (
                      <th key={k} className="px-2 py-1.5 text-start font-semibold">
                        {t(`areas.${k}`)}
                      </th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {rowWindow.before > 0 && <tr aria-hidden="true" style={{ height: rowWindow.before }} />}
                  {areas.slice(rowWindow.first, rowWindow.last).map((a, k) => (
                    <AreaRow key={a.id} area={a} index={rowWindow.first + k} selected={rowWindow.first + k === sel} layout="row" actions={rowActions} />
                  ))}
                  {rowWindow.after > 0 && <tr aria-hidden="true" style={{ height: rowWindow.after }} />}
                </tbody>
              </table>
            ) : (
              <ul className="flex flex-col divide-y divide-subtle" data-testid="areas-cards">
                {areas.map((a, i) => (
                  <AreaRow key={a.id} area={a} index={i} selected={i === sel} layout="card" actions={rowActions} />
                ))}
              </ul>
            )
          )}
        </div>

        <div className="flex flex-col gap-2 rounded-lg border border-subtle bg-surface p-3" data-testid="voids-panel">
          {!area ? (
            <p className="text-xs text-ink-secondary">{t('areas.emptyRight')}</p>
          ) : (
            <>
              <div className="flex flex-wrap items-center gap-2">
                <h3 className="text-sm font-semibold">{t('areas.voidsTitle')}</h3>
                <span className="truncate text-xs text-ink-secondary">
                  {area.name} · <span dir="ltr">{area.width}×{area.height}</span>
                </span>
                <span className="rounded bg-elevated px-1.5 text-2xs">{t(area.voids.length === 1 ? 'areas.voidCountBadgeOne' : 'areas.voidCountBadge', { count: area.voids.length })}</span>
              </div>
              <div className="flex flex-wrap items-center gap-1">
                <button type="button" className={small} onClick={() => addVoid('center')}>
                  {t('areas.addCenterShaft')}
                </button>
                <span className="text-2xs text-ink-secondary">{t('areas.quickCorners')}</span>
                {(['TL', 'TR', 'BL', 'BR'] as const).map((c) => (
                  <button type="button" key={c} className={small} onClick={() => addVoid(c)}>
                    {t(`areas.corner${c}`)}
                  </button>
                ))}
              </div>
              {area.voids.length === 0 ? (
                <p className="text-xs text-ink-secondary">{t('areas.noVoidsHint')}</p>
              ) : (
                <ul className="flex max-h-64 flex-col gap-1 overflow-y-auto">
                  {area.voids.map((v, i) => (
                    <VoidRow
                      key={v.id}
                      index={i}
                      v={v}
                      area={area}
                      selected={i === vSel}
                      onSelect={() => setSelectedVoid(i)}
                      onChange={(change) => patchVoid(i, change)}
                      onDuplicate={() => {
                        patchArea(sel, (a) => duplicateVoidIn(a, i));
                        setSelectedVoid(i + 1);
                      }}
                      onDelete={() => {
                        patchArea(sel, (a) => ({ ...a, voids: a.voids.filter((_, j) => j !== i) }));
                        if (i < vSel) setSelectedVoid(vSel - 1);
                      }}
                    />
                  ))}
                </ul>
              )}
              <AreaPreview area={area} selectedVoid={vSel} onSelectVoid={setSelectedVoid} onMoveVoid={(i, v) => patchVoid(i, () => v)} />
            </>
          )}
        </div>
      </div>

      <RoomSurveyWizard
        open={surveyOpen}
        onClose={() => setSurveyOpen(false)}
        onConfirmArea={(a) => {
          publish([...areas, toEditorArea(a)]);
          setSelected(areas.length);
          setSelectedVoid(0);
        }}
      />
    </section>
  );
}

interface RowActions {
  patch: (i: number, change: (a: EditorArea) => EditorArea) => void;
  setSpacing: (i: number, spacing: number | null) => void;
  toggleAxis: (i: number) => void;
  pick: (i: number) => void;
  duplicate: (i: number, copySuffix: string) => void;
  remove: (i: number) => void;
  leaveSide: (i: number) => void;
}

// One area's fields, laid out as a table row on wide screens and as a card on narrow ones.
const AreaRow = memo(function AreaRow(props: { area: EditorArea; index: number; selected: boolean; layout: 'row' | 'card'; actions: RowActions }) {
  const { t } = useI18n();
  const { area: a, index: i, actions } = props;
  const sideField = (side: 'width' | 'height') => (
    <NumberInput
      className={`${input} w-20`}
      aria-label={t(side === 'width' ? 'areas.colWidth' : 'areas.colHeight')}
      rule={POSITIVE}
      value={a[side]}
      onValue={(n) => {
        if (n !== null) actions.patch(i, (x) => ({ ...x, [side]: n }));
      }}
      onLeave={() => actions.leaveSide(i)}
    />
  );
  const cells: Record<Column, ReactNode> = {
    colName: <input className={`${input} w-full min-w-[9rem]`} aria-label={t('areas.colName')} value={a.name} onChange={(e) => actions.patch(i, (x) => ({ ...x, name: e.target.value }))} />,
    colQty: <NumberInput className={`${input} w-14`} aria-label={t('areas.colQty')} rule={POSITIVE} value={a.quantity} onValue={(v) => actions.patch(i, (x) => ({ ...x, quantity: v ?? x.quantity }))} />,
    colWidth: sideField('width'),
    colHeight: sideField('height'),
    colMinPiece: (
      <NumberInput
        className={`${input} w-16`}
        aria-label={t('areas.colMinPiece')}
        rule={POSITIVE}
        value={a.min_piece_width}
        onValue={(v) => actions.patch(i, (x) => ({ ...x, min_piece_width: v ?? x.min_piece_width }))}
      />
    ),
    colJoist: (
      <span className="flex items-center gap-1">
        <NumberInput className={`${input} w-16`} aria-label={t('areas.colJoist')} placeholder={t('areas.joistNoneShort')} rule={SPACING} value={a.joist_spacing} onValue={(v) => actions.setSpacing(i, v)} />
        <button type="button" className={small} title={t('areas.joistAxisTooltip')} onClick={() => actions.toggleAxis(i)}>
          {a.joist_axis === 'HORIZONTAL' ? '↔' : '↕'}
        </button>
      </span>
    ),
    colDir: <LaySelect label={t('areas.colDir')} value={a.lay_direction} spacing={a.joist_spacing} axis={a.joist_axis} onChange={(lay) => actions.patch(i, (x) => ({ ...x, lay_direction: lay }))} />,
    colAllowL: <input type="checkbox" aria-label={t('areas.colAllowL')} checked={a.allow_l_shapes} onChange={(e) => actions.patch(i, (x) => ({ ...x, allow_l_shapes: e.target.checked }))} />,
    colVoids: <span className="font-mono">{a.voids.length}</span>,
    colActions: (
      <span className="flex gap-1">
        <button
          type="button"
          className={small}
          title={t('common.duplicate')}
          aria-label={t('common.duplicate')}
          onClick={(e) => {
            e.stopPropagation();
            actions.duplicate(i, t('areas.copySuffix'));
          }}
        >
          ❐
        </button>
        <button
          type="button"
          className={`${small} text-status-danger`}
          title={t('common.delete')}
          aria-label={t('common.delete')}
          onClick={(e) => {
            e.stopPropagation();
            actions.remove(i);
          }}
        >
          ✕
        </button>
      </span>
    ),
  };
  if (props.layout === 'row') {
    return (
      <tr aria-selected={props.selected} onClick={() => actions.pick(i)} className={`border-t border-subtle ${props.selected ? 'bg-topic-areas-bg' : ''}`}>
        {COLUMNS.map((k) => (
          <td key={k} className={`px-2 py-1 ${k === 'colAllowL' ? 'text-center' : ''}`}>
            {cells[k]}
          </td>
        ))}
      </tr>
    );
  }
  return (
    <li
      aria-selected={props.selected}
      onClick={() => actions.pick(i)}
      className={`grid grid-cols-2 gap-x-3 gap-y-1.5 p-2 text-xs sm:grid-cols-4 ${props.selected ? 'bg-topic-areas-bg' : ''}`}
      data-testid="area-card"
    >
      <div className="col-span-2 flex items-end gap-2 sm:col-span-4">
        <label className="flex min-w-0 flex-1 flex-col gap-0.5 text-2xs text-ink-secondary">
          {t('areas.colName')}
          {cells.colName}
        </label>
        {cells.colActions}
      </div>
      {CARD_FIELDS.map((k) => (
        <label key={k} className="flex min-w-0 flex-col gap-0.5 text-2xs text-ink-secondary">
          {t(`areas.${k}`)}
          <span className="text-xs text-ink">{cells[k]}</span>
        </label>
      ))}
    </li>
  );
});

function VoidRow(props: {
  index: number;
  v: VoidRect;
  area: EditorArea;
  selected: boolean;
  onSelect: () => void;
  onChange: (change: (v: VoidRect, a: EditorArea) => VoidRect) => void;
  onDuplicate: () => void;
  onDelete: () => void;
}) {
  const { t } = useI18n();
  const { v, area } = props;
  const W = area.width;
  const H = area.height;
  const field = 'h-7 w-16 rounded border border-subtle bg-surface px-1 font-mono text-xs';
  const sides: WallSide[] = ['left', 'right', 'top', 'bottom'];
  const sideKey = { left: 'areas.distLeft', right: 'areas.distRight', top: 'areas.distTop', bottom: 'areas.distBottom' } as const;
  return (
    <li
      className={`flex flex-wrap items-end gap-2 rounded-md border p-1.5 ${props.selected ? 'border-status-danger bg-status-danger-bg' : 'border-subtle'}`}
      onClick={props.onSelect}
      data-testid="void-row"
    >
      <span className="self-center font-mono text-2xs font-semibold">#{props.index + 1}</span>
      <label className="flex flex-col text-2xs">
        {t('areas.voidWidth')}
        <NumberInput className={field} rule={{ whole: true, min: 1, max: W }} value={v.width} onValue={(n) => n !== null && props.onChange((x) => setVoidWidth(x, n, W))} />
      </label>
      <label className="flex flex-col text-2xs">
        {t('areas.voidHeight')}
        <NumberInput className={field} rule={{ whole: true, min: 1, max: H }} value={v.height} onValue={(n) => n !== null && props.onChange((x) => setVoidHeight(x, n, H))} />
      </label>
      {sides.map((side) => {
        const gap = wallGap(v, side, W, H);
        return (
          <label key={side} className="flex flex-col text-2xs" title={t('areas.edgeDistTitle')}>
            {t(sideKey[side])}
            <NumberInput
              className={field}
              placeholder={t('areas.flushPh')}
              rule={GAP}
              value={gap === 0 ? null : gap}
              onValue={(n) => props.onChange((x) => setWallGap(x, side, n === null ? '' : String(n), W, H))}
            />
          </label>
        );
      })}
      <span className="ms-auto flex gap-1">
        <button type="button" className="rounded border border-subtle px-1.5 text-xs" title={t('areas.duplicateVoidTitle')} onClick={props.onDuplicate}>
          ❐
        </button>
        <button type="button" className="rounded border border-subtle px-1.5 text-xs text-status-danger" title={t('common.delete')} onClick={props.onDelete}>
          ✕
        </button>
      </span>
    </li>
  );
}
