import { useEffect, useMemo, useRef, useState } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { fixedNumber } from '../i18n/percentText.ts';
import { NumberTextInput } from '../i18n/NumberInput';
import { readFormNumbers, readNumber, type NumberRule } from '../i18n/numberText';
import { LAY_DIRECTIONS, type CutAxis, type LayDirection, type TargetArea } from '../ipc/engineRecords';
import { lockedLayDirection, resolveLayDirection } from './areaEditorModel';
import {
  alignSurveyOutline,
  checkLevel,
  solveLRoom,
  solveQuadRoom,
  type EnvelopeMode,
  type Point,
  type RecessCorner,
  type SurveyResult,
} from './surveyGeometry';

export interface RoomSurveyWizardProps {
  open: boolean;
  onClose: () => void;
  onConfirmArea: (area: TargetArea & { survey_outline: Point[]; survey_reference_wall: string; survey_allowance_mm: number }) => void;
}

type Mode = 'QUAD' | 'L_SHAPE';
const QUAD_KEYS = ['AB', 'BC', 'CD', 'DA', 'AC', 'BD'] as const;
const L_KEYS = ['AB', 'BC', 'CD', 'DE', 'EF', 'FA', 'AC', 'AD', 'AE', 'DF'] as const;
const CHECK_KEY: Record<Mode, string> = { QUAD: 'BD', L_SHAPE: 'DF' };
const ZOOM_MIN = 1;
const ZOOM_MAX = 2.5;
const LAY_KEYS: Record<LayDirection, string> = { AUTO: 'sidebar.dirAuto', HORIZONTAL: 'sidebar.dirHoriz', VERTICAL: 'sidebar.dirVert' };
const QUAD_WALL_LABEL: Record<string, string> = { AB: 'survey.wallTop', BC: 'survey.wallRight', CD: 'survey.wallBottom', DA: 'survey.wallLeft' };

const field = 'h-8 w-full rounded-md border border-subtle bg-surface px-2 font-mono text-xs';

const LENGTH: NumberRule = { whole: false, min: 1 };
const FORM_RULES = {
  quantity: { whole: true, min: 1 },
  minPiece: { whole: true, min: 20 },
  joist: { whole: true, min: 50, emptyIsNull: true },
  allowance: { whole: true, min: 0 },
} satisfies Record<string, NumberRule>;

export function RoomSurveyWizard(props: RoomSurveyWizardProps) {
  const { t, activePack } = useI18n();
  const lang = activePack.bcp47;
  const [name, setName] = useState('');
  const [quantity, setQuantity] = useState('1');
  const [mode, setMode] = useState<Mode>('QUAD');
  const [values, setValues] = useState<Record<string, string>>({});
  const [recess, setRecess] = useState<RecessCorner>('BR');
  const [refWall, setRefWall] = useState(0);
  const [allowance, setAllowance] = useState('10');
  const [envelopeMode, setEnvelopeMode] = useState<EnvelopeMode>('L_AUTO');
  const [minPiece, setMinPiece] = useState('200');
  const [joist, setJoist] = useState('');
  const [axis, setAxis] = useState<CutAxis>('VERTICAL');
  const [lay, setLay] = useState<LayDirection>('AUTO');
  const [allowL, setAllowL] = useState(false);
  const [showDiagonals, setShowDiagonals] = useState(true);
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState({ x: 0, y: 0 });
  const inputs = useRef<Record<string, HTMLInputElement | null>>({});
  const panDrag = useRef<{ x: number; y: number; px: number; py: number } | null>(null);

  // Opening the wizard or switching the mode starts the view and the reference wall afresh.
  useEffect(() => {
    setRefWall(0);
    setZoom(1);
    setPan({ x: 0, y: 0 });
  }, [props.open, mode]);

  useEffect(() => {
    if (!props.open) return;
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && props.onClose();
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [props.open, props]);

  const keys = mode === 'QUAD' ? QUAD_KEYS : L_KEYS;
  const num = (k: string) => {
    const reading = readNumber(values[k] ?? '', lang, LENGTH);
    return reading.ok ? reading.value : null;
  };
  const required = keys.filter((k) => k !== CHECK_KEY[mode]);
  const complete = required.every((k) => num(k) !== null);

  const solved: SurveyResult | null = useMemo(() => {
    if (!complete) return null;
    const n = (k: string) => num(k) ?? 0;
    return mode === 'QUAD'
      ? solveQuadRoom({ AB: n('AB'), BC: n('BC'), CD: n('CD'), DA: n('DA'), AC: n('AC'), BD: num('BD') })
      : solveLRoom(
          { AB: n('AB'), BC: n('BC'), CD: n('CD'), DE: n('DE'), EF: n('EF'), FA: n('FA'), AC: n('AC'), AD: n('AD'), AE: n('AE'), DF: num('DF') },
          recess,
        );
    // values drive num
  }, [complete, mode, values, recess]);
  const room = solved && solved.ok ? solved : null;
  const form = readFormNumbers({ quantity, minPiece, joist, allowance }, FORM_RULES, lang);
  const allowanceMm = form.ok ? Number(form.texts.allowance) : 10;
  const envelope = useMemo(
    () => (room ? alignSurveyOutline(room, refWall, allowanceMm, mode === 'QUAD' ? 'RECT' : envelopeMode) : null),
    [room, refWall, allowanceMm, mode, envelopeMode],
  );

  if (!props.open) return null;

  const spacing = form.ok && form.texts.joist !== '' ? Number(form.texts.joist) : null;
  const setJoistText = (text: string) => {
    setJoist(text);
    const s = text.trim() === '' ? null : 1;
    setLay((l) => resolveLayDirection(l, s, axis));
  };
  const toggleAxis = () => {
    const next: CutAxis = axis === 'HORIZONTAL' ? 'VERTICAL' : 'HORIZONTAL';
    setAxis(next);
    setLay((l) => resolveLayDirection(l, joist.trim() === '' ? null : 1, next));
  };

  const confirm = () => {
    if (!room || !envelope || !form.ok) return;
    const now = Date.now();
    props.onConfirmArea({
      id: `area-survey-${now.toString(36)}`,
      name: name.trim() || t('survey.defaultRoomName'),
      quantity: Number(form.texts.quantity),
      width: envelope.boundingWidth,
      height: envelope.boundingHeight,
      min_piece_width: Number(form.texts.minPiece),
      allow_l_shapes: allowL,
      joist_spacing: spacing,
      joist_axis: axis,
      lay_direction: resolveLayDirection(lay, spacing, axis),
      voids: envelope.voids,
      survey_outline: envelope.alignedOutline,
      survey_reference_wall: envelope.referenceWallName,
      survey_allowance_mm: envelope.allowanceMm,
    });
    props.onClose();
  };

  const focusKey = (k: string) => {
    const el = inputs.current[k];
    el?.focus();
    el?.select();
    el?.scrollIntoView({ block: 'nearest' });
  };

  const failure = solved && !solved.ok ? solved : null;
  const level = room ? checkLevel(room.discrepancyMm) : 'none';
  const levelClass = { ok: 'text-status-success', minor: 'text-status-warning', high: 'text-status-danger', none: 'text-ink-secondary' }[level];
  const levelText =
    level === 'ok'
      ? t('survey.checkOk', { diff: room?.discrepancyMm })
      : level === 'minor'
        ? t('survey.checkMinorWarn', { diff: room?.discrepancyMm })
        : level === 'high'
          ? t('survey.checkHighWarn', { diff: room?.discrepancyMm })
          : t('survey.checkOptionalHint');
  const voidArea = envelope?.voids.reduce((s, v) => s + v.width * v.height, 0) ?? 0;
  const locked = lockedLayDirection(joist.trim() === '' ? null : 1, axis);

  const lengthInput = (k: string, label: string) => (
    <label key={k} className="flex flex-col gap-0.5 text-2xs text-ink-secondary">
      <span>
        {label} <span className="font-mono font-semibold text-ink">{k}</span>
        {k !== CHECK_KEY[mode] && ' *'}
      </span>
      <NumberTextInput
        ref={(el) => {
          inputs.current[k] = el;
        }}
        wrapClassName="relative flex flex-col"
        className={field}
        rule={LENGTH}
        text={values[k] ?? ''}
        onText={(text) => setValues({ ...values, [k]: text })}
        data-testid={`survey-${k}`}
      />
    </label>
  );

  return (
    <div className="fixed inset-0 z-50 flex bg-black/50 p-2 sm:p-4" role="dialog" aria-modal="true" aria-label={t('survey.title')}>
      <div className="flex min-h-0 w-full flex-col overflow-hidden rounded-lg border border-subtle bg-surface shadow-2xl">
        <header className="flex items-start gap-3 border-b border-subtle px-4 py-2">
          <div className="min-w-0 flex-1">
            <h2 className="text-sm font-semibold">{t('survey.title')}</h2>
            <p className="text-2xs text-ink-secondary">{t('survey.subtitle')}</p>
          </div>
          <button type="button" aria-label={t('common.close')} className="px-2 text-lg" onClick={props.onClose}>
            ✕
          </button>
        </header>
        <div className="grid min-h-0 flex-1 gap-3 overflow-y-auto p-3 lg:grid-cols-[minmax(18rem,26rem)_1fr]">
          <div className="flex flex-col gap-3">
            <p className="rounded-md border border-status-warning bg-status-warning-bg p-2 text-2xs text-status-warning">
              <strong>{t('survey.scopeWarningTitle')}:</strong> {t('survey.scopeWarningDesc')}
            </p>
            <div className="grid grid-cols-[1fr_5rem] gap-2">
              <label className="flex flex-col gap-0.5 text-2xs text-ink-secondary">
                {t('survey.roomNameLabel')}
                <input className={field.replace('font-mono ', '')} placeholder={t('survey.roomNamePh')} value={name} onChange={(e) => setName(e.target.value)} />
              </label>
              <label className="flex flex-col gap-0.5 text-2xs text-ink-secondary">
                {t('stock.qtyPh')}
                <NumberTextInput wrapClassName="relative flex flex-col" className={field} rule={FORM_RULES.quantity} text={quantity} onText={setQuantity} />
              </label>
            </div>
            <div className="flex gap-1" role="group">
              {(['QUAD', 'L_SHAPE'] as const).map((m) => (
                <button
                  type="button"
                  key={m}
                  aria-pressed={mode === m}
                  className={`flex-1 rounded-md border px-2 py-1 text-xs ${mode === m ? 'border-topic-areas bg-topic-areas-bg font-semibold' : 'border-subtle'}`}
                  onClick={() => setMode(m)}
                >
                  {t(m === 'QUAD' ? 'survey.modeQuad' : 'survey.modeLShape')}
                </button>
              ))}
            </div>
            <fieldset className="flex flex-col gap-2">
              <legend className="text-xs font-semibold">{t('survey.wallsSecTitle')}</legend>
              <div className="grid grid-cols-2 gap-2">
                {(mode === 'QUAD' ? ['AB', 'BC', 'CD', 'DA'] : ['AB', 'BC', 'CD', 'DE', 'EF', 'FA']).map((k) => lengthInput(k, mode === 'QUAD' ? t(QUAD_WALL_LABEL[k]) : ''))}
              </div>
            </fieldset>
            <fieldset className="flex flex-col gap-2">
              <legend className="text-xs font-semibold">{t(mode === 'QUAD' ? 'survey.diagonalsSecTitle' : 'survey.lDiagsTitle')}</legend>
              <div className="grid grid-cols-2 gap-2">
                {(mode === 'QUAD' ? ['AC', 'BD'] : ['AC', 'AD', 'AE', 'DF']).map((k) =>
                  lengthInput(k, k === CHECK_KEY[mode] ? `(${t('survey.checkShort')})` : ''),
                )}
              </div>
              {mode === 'L_SHAPE' && (
                <label className="flex items-center gap-2 text-xs">
                  {t('survey.lCornerLabel')}
                  <select className="h-8 rounded-md border border-subtle bg-surface px-2" value={recess} onChange={(e) => setRecess(e.target.value as RecessCorner)}>
                    {(['BR', 'BL', 'TR', 'TL'] as const).map((c) => (
                      <option key={c} value={c}>
                        {c}
                      </option>
                    ))}
                  </select>
                </label>
              )}
            </fieldset>
            <fieldset className="flex flex-col gap-2">
              <legend className="text-xs font-semibold">{t('survey.alignmentSecTitle')}</legend>
              <div className="grid grid-cols-2 gap-2">
                <label className="flex flex-col gap-0.5 text-2xs text-ink-secondary">
                  {t('survey.refWallLabel')}
                  <select className="h-8 rounded-md border border-subtle bg-surface px-2 text-xs" value={refWall} onChange={(e) => setRefWall(Number(e.target.value))}>
                    {(mode === 'QUAD' ? ['AB', 'BC', 'CD', 'DA'] : ['AB', 'BC', 'CD', 'DE', 'EF', 'FA']).map((w, i) => (
                      <option key={w} value={i}>
                        {w}
                      </option>
                    ))}
                  </select>
                </label>
                <label className="flex flex-col gap-0.5 text-2xs text-ink-secondary">
                  {t('survey.allowanceLabel')}
                  <NumberTextInput wrapClassName="relative flex flex-col" className={field} rule={FORM_RULES.allowance} text={allowance} onText={setAllowance} data-testid="survey-allowance" />
                </label>
              </div>
              {mode === 'L_SHAPE' && (
                <label className="flex items-center gap-2 text-xs">
                  {t('survey.envelopeModeLabel')}
                  <select className="h-8 rounded-md border border-subtle bg-surface px-2" value={envelopeMode} onChange={(e) => setEnvelopeMode(e.target.value as EnvelopeMode)}>
                    <option value="L_AUTO">{t('survey.envelopeAutoL')}</option>
                    <option value="RECT">{t('survey.envelopeFullRect')}</option>
                  </select>
                </label>
              )}
            </fieldset>
            <div className="grid grid-cols-2 gap-2 text-xs">
              <label className="flex flex-col gap-0.5 text-2xs text-ink-secondary">
                {t('areas.minPiecePh')}
                <NumberTextInput wrapClassName="relative flex flex-col" className={field} rule={FORM_RULES.minPiece} text={minPiece} onText={setMinPiece} />
              </label>
              <label className="flex flex-col gap-0.5 text-2xs text-ink-secondary">
                {t('areas.joistPh')}
                <span className="flex gap-1">
                  <NumberTextInput wrapClassName="relative flex min-w-0 flex-1 flex-col" className={field} rule={FORM_RULES.joist} text={joist} placeholder={t('areas.joistNoneShort')} onText={setJoistText} />
                  <button type="button" className="rounded border border-subtle px-2" title={t('areas.joistAxisTooltip')} onClick={toggleAxis}>
                    {axis === 'HORIZONTAL' ? '↔' : '↕'}
                  </button>
                </span>
              </label>
              <label className="flex flex-col gap-0.5 text-2xs text-ink-secondary">
                {t('areas.colDir')}
                <select className="h-8 rounded-md border border-subtle bg-surface px-2 text-xs" value={lay} onChange={(e) => setLay(e.target.value as LayDirection)}>
                  {LAY_DIRECTIONS.map((l) => (
                    <option key={l} value={l} disabled={l === locked}>
                      {t(LAY_KEYS[l])}
                    </option>
                  ))}
                </select>
              </label>
              <label className="flex items-center gap-2 self-end text-xs">
                <input type="checkbox" checked={allowL} onChange={(e) => setAllowL(e.target.checked)} />
                {t('areas.colAllowL')}
              </label>
            </div>
          </div>

          <div className="flex min-w-0 flex-col gap-2">
            <div className="flex flex-wrap items-center gap-2 text-xs">
              <label className="flex items-center gap-1">
                <input type="checkbox" checked={showDiagonals} onChange={(e) => setShowDiagonals(e.target.checked)} />
                {t('survey.showDiagonals')}
              </label>
              <span className="text-2xs text-ink-secondary">{t('survey.guideHint')}</span>
              <span className="flex-1" />
              <button type="button" className="h-7 w-7 rounded border border-subtle" aria-label={t('common.zoomOut')} onClick={() => {
                const z = Math.max(ZOOM_MIN, zoom - 0.25);
                setZoom(z);
                if (z === 1) setPan({ x: 0, y: 0 });
              }}>
                −
              </button>
              <span className="w-10 text-center font-mono">{Math.round(zoom * 100)}%</span>
              <button type="button" className="h-7 w-7 rounded border border-subtle" aria-label={t('common.zoomIn')} onClick={() => setZoom(Math.min(ZOOM_MAX, zoom + 0.25))}>
                +
              </button>
            </div>
            <div
              className="relative h-[min(52vh,520px)] min-h-[220px] overflow-hidden rounded-md border border-subtle bg-canvas"
              onPointerDown={(e) => {
                if (zoom > 1) panDrag.current = { x: e.clientX, y: e.clientY, px: pan.x, py: pan.y };
              }}
              onPointerMove={(e) => {
                const d = panDrag.current;
                if (!d) return;
                const box = e.currentTarget.getBoundingClientRect();
                const limX = ((zoom - 1) * box.width * 0.6) / 2;
                const limY = ((zoom - 1) * box.height * 0.6) / 2;
                setPan({
                  x: Math.max(-limX, Math.min(limX, d.px + e.clientX - d.x)),
                  y: Math.max(-limY, Math.min(limY, d.py + e.clientY - d.y)),
                });
              }}
              onPointerUp={() => (panDrag.current = null)}
              onPointerLeave={() => (panDrag.current = null)}
            >
              <div className="h-full w-full" style={{ transform: `translate(${pan.x}px, ${pan.y}px) scale(${zoom})`, transformOrigin: 'center' }}>
                {room && envelope ? (
                  <SolvedPreview room={room} envelope={envelope} showDiagonals={showDiagonals} refWall={refWall} onFocus={focusKey} />
                ) : (
                  <Schematic mode={mode} recess={recess} values={values} checkKey={CHECK_KEY[mode]} checkWord={t('survey.checkShort')} onFocus={focusKey} />
                )}
              </div>
            </div>
            {failure && (
              <p role="alert" className="rounded-md bg-status-danger-bg p-2 text-xs text-status-danger" data-testid="survey-error">
                {failure.errorCode === 'TRIANGLE_FAILED' && failure.details
                  ? t('survey.errTriangle', {
                      step: failure.details.step,
                      r1: Math.round(failure.details.r1),
                      r2: Math.round(failure.details.r2),
                      dist: failure.details.dist,
                    })
                  : t('survey.errInvalidDims')}
              </p>
            )}
            {!complete && Object.values(values).some((v) => v.trim() !== '') && (
              <p className="text-xs text-ink-secondary">{t('survey.errInvalidDims')}</p>
            )}
            {room && envelope && (
              <div className="grid gap-2 sm:grid-cols-2">
                <div className="rounded-md border border-subtle p-2 text-xs" data-testid="survey-check">
                  <p className="font-semibold">{t('survey.diagCheckTitle')}</p>
                  <p className="font-mono">{t('survey.theoreticalDiag', { val: room.theoreticalCheckDiagMm })}</p>
                  <p className={levelClass}>{levelText}</p>
                </div>
                <div className="rounded-md border border-subtle p-2 text-xs" data-testid="survey-envelope">
                  <p className="font-semibold">{t('survey.envelopeSummaryTitle')}</p>
                  <p className="font-mono text-sm font-semibold" dir="ltr">
                    {envelope.boundingWidth} × {envelope.boundingHeight} mm
                  </p>
                  <p>
                    {t('survey.envelopeSummaryAreas', {
                      netM2: fixedNumber(lang, room.areaMm2 / 1e6, 2),
                      envM2: fixedNumber(lang, (envelope.boundingWidth * envelope.boundingHeight - voidArea) / 1e6, 2),
                      allow: envelope.allowanceMm,
                    })}
                  </p>
                  {envelope.voidSkippedDueToSkew && <p className="text-status-warning">{t('survey.voidSkippedNote')}</p>}
                  <p className="text-2xs text-ink-secondary">{t('survey.factoryRectHint')}</p>
                </div>
              </div>
            )}
          </div>
        </div>
        <footer className="flex justify-end gap-2 border-t border-subtle px-4 py-2">
          <button type="button" className="rounded-md border border-subtle px-3 py-1.5 text-xs" onClick={props.onClose}>
            {t('common.cancel')}
          </button>
          <button type="button" disabled={!room || !form.ok} className="rounded-md bg-gold px-3 py-1.5 text-xs font-semibold text-gold-on disabled:opacity-50" onClick={confirm} data-testid="survey-add">
            {t('survey.addBtn')}
          </button>
        </footer>
      </div>
    </div>
  );
}

const QUAD_CORNERS: [number, number][] = [
  [100, 80],
  [580, 80],
  [580, 400],
  [100, 400],
];
const L_CORNERS: [number, number][] = [
  [100, 80],
  [580, 80],
  [580, 240],
  [340, 240],
  [340, 400],
  [100, 400],
];
const QUARTERS: Record<RecessCorner, number> = { BR: 0, BL: 1, TL: 2, TR: 3 };

function Schematic(props: { mode: Mode; recess: RecessCorner; values: Record<string, string>; checkKey: string; checkWord: string; onFocus: (k: string) => void }) {
  const quad = props.mode === 'QUAD';
  const turns = quad ? 0 : QUARTERS[props.recess];
  const turn = ([x, y]: [number, number]): [number, number] => {
    let px = x - 340;
    let py = y - 240;
    for (let i = 0; i < turns; i += 1) [px, py] = [-py, px];
    return [px + 340, py + 240];
  };
  const corners = (quad ? QUAD_CORNERS : L_CORNERS).map(turn);
  const letters = quad ? 'ABCD' : 'ABCDEF';
  const n = corners.length;
  const text = (k: string) => {
    const v = props.values[k]?.trim();
    if (v) return `${k}: ${v}`;
    return k === props.checkKey ? `${k} (${props.checkWord})` : `${k} *`;
  };
  const diagonals = quad ? [['A', 'C'], ['B', 'D']] : [['A', 'C'], ['A', 'D'], ['A', 'E'], ['D', 'F']];
  const at = (c: string) => corners[letters.indexOf(c)];
  const centre = corners.reduce((s, p) => [s[0] + p[0] / n, s[1] + p[1] / n], [0, 0]);
  const grid = [];
  for (let x = 0; x <= 680; x += 40) grid.push(<line key={`x${x}`} x1={x} y1={0} x2={x} y2={480} stroke="var(--border-subtle)" strokeWidth={0.5} />);
  for (let y = 0; y <= 480; y += 40) grid.push(<line key={`y${y}`} x1={0} y1={y} x2={680} y2={y} stroke="var(--border-subtle)" strokeWidth={0.5} />);
  const label = (k: string, x: number, y: number) => (
    <text key={k} x={x} y={y} textAnchor="middle" dominantBaseline="middle" fontSize={14} className="cursor-pointer font-mono" fill="var(--text-primary)" stroke="var(--bg-canvas)" strokeWidth={4} paintOrder="stroke" onClick={() => props.onFocus(k)}>
      {text(k)}
    </text>
  );
  return (
    <svg viewBox="0 0 680 480" className="h-full w-full" direction="ltr" data-testid="survey-schematic">
      {grid}
      <polygon points={corners.map((p) => p.join(',')).join(' ')} fill="var(--bg-surface)" stroke="var(--border-strong)" strokeWidth={2} />
      {diagonals.map(([a, b]) => (
        <line key={a + b} x1={at(a)[0]} y1={at(a)[1]} x2={at(b)[0]} y2={at(b)[1]} stroke="var(--status-info)" strokeDasharray="6 4" />
      ))}
      {corners.map((p, i) => {
        const q = corners[(i + 1) % n];
        return label(letters[i] + letters[(i + 1) % n], (p[0] + q[0]) / 2, (p[1] + q[1]) / 2);
      })}
      {diagonals.map(([a, b]) => label(a + b, at(a)[0] * 0.4 + at(b)[0] * 0.6, at(a)[1] * 0.4 + at(b)[1] * 0.6 - 10))}
      {corners.map((p, i) => {
        const dx = p[0] - centre[0];
        const dy = p[1] - centre[1];
        const len = Math.hypot(dx, dy) || 1;
        return (
          <text key={letters[i]} x={p[0] + (dx / len) * 26} y={p[1] + (dy / len) * 26} textAnchor="middle" dominantBaseline="middle" fontSize={16} fontWeight={700} fill="var(--brand-gold)">
            {letters[i]}
          </text>
        );
      })}
    </svg>
  );
}

function SolvedPreview(props: {
  room: Extract<SurveyResult, { ok: true }>;
  envelope: ReturnType<typeof alignSurveyOutline>;
  showDiagonals: boolean;
  refWall: number;
  onFocus: (k: string) => void;
}) {
  const { room, envelope } = props;
  const W = envelope.boundingWidth;
  const H = envelope.boundingHeight;
  // Room for the wall and corner badges outside the envelope, and the dimension lines beyond them.
  const m = Math.max(W, H) * 0.16;
  const u = Math.max(W, H) / 560;
  const big = Math.max(W, H);
  const step = big <= 2500 ? 250 : big <= 6500 ? 500 : 1000;
  const pts = envelope.alignedOutline;
  const n = pts.length;
  const grid = [];
  for (let x = 0; x <= W; x += step) grid.push(<line key={`x${x}`} x1={x} y1={0} x2={x} y2={H} stroke="var(--border-subtle)" strokeWidth={0.6 * u} />);
  for (let y = 0; y <= H; y += step) grid.push(<line key={`y${y}`} x1={0} y1={y} x2={W} y2={y} stroke="var(--border-subtle)" strokeWidth={0.6 * u} />);
  const diag = room.vertexLabels.length === 4 ? [[0, 2], [1, 3]] : [[0, 2], [0, 3], [0, 4], [3, 5]];
  const d = (i: number, j: number) => Math.round(Math.hypot(pts[i].x - pts[j].x, pts[i].y - pts[j].y));
  const font = 14 * u;
  const badge = (key: string, x: number, y: number, textValue: string, color: string, onClick?: () => void) => (
    <text key={key} x={x} y={y} fontSize={font} textAnchor="middle" dominantBaseline="middle" fill={color} stroke="var(--bg-canvas)" strokeWidth={3 * u} paintOrder="stroke" className={`font-mono ${onClick ? 'cursor-pointer' : ''}`} onClick={onClick}>
      {textValue}
    </text>
  );
  const cx = pts.reduce((s, p) => s + p.x, 0) / n;
  const cy = pts.reduce((s, p) => s + p.y, 0) / n;
  return (
    <svg viewBox={`${-m} ${-m} ${W + 2 * m} ${H + 2 * m}`} className="h-full w-full" direction="ltr" data-testid="survey-solved">
      <rect x={0} y={0} width={W} height={H} fill="var(--bg-surface)" stroke="var(--border-strong)" strokeWidth={1.5 * u} />
      {grid}
      {envelope.voids.map((v) => (
        <g key={v.id}>
          <rect x={v.x} y={v.y} width={v.width} height={v.height} fill="var(--status-danger-bg)" stroke="var(--status-danger)" strokeDasharray={`${6 * u} ${4 * u}`} strokeWidth={u} />
          {v.width > 4 * font && v.height > 1.8 * font && badge(`vt${v.id}`, v.x + v.width / 2, v.y + v.height / 2, `-${v.width}×${v.height}`, 'var(--status-danger)')}
        </g>
      ))}
      <polygon points={pts.map((p) => `${p.x},${p.y}`).join(' ')} fill="var(--status-info-bg)" stroke="var(--status-info)" strokeWidth={2 * u} />
      {(() => {
        const a = pts[props.refWall % n];
        const b = pts[(props.refWall + 1) % n];
        return <line x1={a.x} y1={a.y} x2={b.x} y2={b.y} stroke="var(--status-success)" strokeWidth={4 * u} />;
      })()}
      {props.showDiagonals &&
        diag.map(([i, j]) => {
          const k = room.vertexLabels[i] + room.vertexLabels[j];
          return (
            <g key={k}>
              <line x1={pts[i].x} y1={pts[i].y} x2={pts[j].x} y2={pts[j].y} stroke="var(--status-info)" strokeDasharray={`${8 * u} ${5 * u}`} strokeWidth={u} />
              {badge(`d${k}`, pts[i].x * 0.4 + pts[j].x * 0.6, pts[i].y * 0.4 + pts[j].y * 0.6, `${k}: ${d(i, j)}`, 'var(--status-info)', () => props.onFocus(k))}
            </g>
          );
        })}
      {pts.map((p, i) => {
        const q = pts[(i + 1) % n];
        const wall = room.wallNames[i];
        const mx = (p.x + q.x) / 2;
        const my = (p.y + q.y) / 2;
        const ox = mx - cx;
        const oy = my - cy;
        const len = Math.hypot(ox, oy) || 1;
        return badge(`w${wall}`, mx + (ox / len) * 18 * u, my + (oy / len) * 18 * u, `${wall} • ${d(i, (i + 1) % n)}`, 'var(--text-primary)', () => props.onFocus(wall));
      })}
      {pts.map((p, i) => {
        const angle = room.anglesDeg[i];
        const square = Math.abs(angle - 90) <= 0.5;
        const ox = p.x - cx;
        const oy = p.y - cy;
        const len = Math.hypot(ox, oy) || 1;
        return badge(`c${i}`, p.x + (ox / len) * 30 * u, p.y + (oy / len) * 30 * u, `${room.vertexLabels[i]} · ${angle.toFixed(1)}°`, square ? 'var(--status-success)' : 'var(--status-warning)');
      })}
      <g stroke="var(--text-secondary)" strokeWidth={u}>
        <line x1={0} y1={H + 58 * u} x2={W} y2={H + 58 * u} />
        <line x1={0} y1={H + 52 * u} x2={0} y2={H + 64 * u} />
        <line x1={W} y1={H + 52 * u} x2={W} y2={H + 64 * u} />
        <line x1={-68 * u} y1={0} x2={-68 * u} y2={H} />
        <line x1={-74 * u} y1={0} x2={-62 * u} y2={0} />
        <line x1={-74 * u} y1={H} x2={-62 * u} y2={H} />
      </g>
      {badge('W', W / 2, H + 58 * u, `${W} mm`, 'var(--text-secondary)')}
      <g transform={`rotate(-90 ${-68 * u} ${H / 2})`}>{badge('H', -68 * u, H / 2, `${H} mm`, 'var(--text-secondary)')}</g>
    </svg>
  );
}
