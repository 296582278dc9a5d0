import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import {
  CARD_FIRST_SIZE,
  TOUR_REMEASURE_MS,
  TOUR_STEPS,
  findTourTarget,
  isProjectStep,
  needsScroll,
  placeTourCard,
  spotlightBox,
  tourKeyStep,
  veilPath,
  type Box,
  type TourStep,
} from './tourModel';

interface GuidedTourProps {
  open: boolean;
  steps?: readonly TourStep[];
  stepIndex: number;
  onChangeStep: (index: number) => void;
  onClose: () => void;
}

// The card is dark in both themes, over a dark veil, so it reads the same on any screen.
const VEIL = 'rgba(9, 11, 16, 0.72)';
const GOLD = '#E5B80B';
const CARD_LOOK: CSSProperties = { background: '#171A21', borderColor: '#272D38', color: '#F3F6FB' };
const TRACK = '#222834';
const MOVE = 'top 200ms ease, left 200ms ease, width 200ms ease, height 200ms ease';
const CARD_BUTTON = 'h-8 rounded border px-3 text-xs font-semibold';

export function GuidedTour(props: GuidedTourProps) {
  if (!props.open) return null;
  return <TourLayer {...props} />;
}

function TourLayer({ steps: given, stepIndex, onChangeStep, onClose }: GuidedTourProps) {
  const { t, activePack } = useI18n();
  const rtl = activePack.dir === 'rtl';
  const steps = given && given.length > 0 ? given : TOUR_STEPS;
  const index = Math.max(0, Math.min(stepIndex, steps.length - 1));
  const step = steps[index];
  const last = index === steps.length - 1;

  const [view, setView] = useState({ width: window.innerWidth, height: window.innerHeight });
  const [spot, setSpot] = useState<Box | null>(null);
  const [anchorName, setAnchorName] = useState('');
  const [cardSize, setCardSize] = useState(CARD_FIRST_SIZE);
  const cardRef = useRef<HTMLDivElement>(null);
  const measuresRef = useRef(0);

  const measure = useCallback(() => {
    const width = window.innerWidth;
    const height = window.innerHeight;
    setView({ width, height });
    const target = findTourTarget(step, (selector) => document.querySelectorAll(selector));
    if (!target) {
      setSpot(null);
      setAnchorName('');
      return;
    }
    setAnchorName((target as unknown as Element).getAttribute?.('data-tour') ?? '');
    const anchor = target.getBoundingClientRect();
    measuresRef.current += 1;
    if (measuresRef.current <= 2 && needsScroll(anchor, height) && 'scrollIntoView' in target) {
      // One taller than the window shows its top, where its heading is.
      const block = anchor.height > height - 72 ? 'start' : 'center';
      (target as unknown as Element).scrollIntoView({ behavior: 'smooth', block });
    }
    setSpot(spotlightBox(anchor, width, height));
  }, [step]);

  // On every step: now, again as the prepared screen settles, and on any resize or scroll.
  useEffect(() => {
    measuresRef.current = 0;
    measure();
    const timers = TOUR_REMEASURE_MS.map((ms) => window.setTimeout(measure, ms));
    window.addEventListener('resize', measure);
    document.addEventListener('scroll', measure, true);
    return () => {
      timers.forEach((id) => window.clearTimeout(id));
      window.removeEventListener('resize', measure);
      document.removeEventListener('scroll', measure, true);
    };
  }, [measure]);

  useLayoutEffect(() => {
    const card = cardRef.current;
    if (!card) return;
    const next = { width: card.offsetWidth, height: card.offsetHeight };
    if (next.width > 0 && (next.width !== cardSize.width || next.height !== cardSize.height)) setCardSize(next);
  });

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const next = tourKeyStep(event.key, index, steps.length, rtl);
      if (next === null) return;
      event.preventDefault();
      if (next === 'close') onClose();
      else onChangeStep(next);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [index, steps.length, rtl, onChangeStep, onClose]);

  const placed = placeTourCard({
    spot,
    windowWidth: view.width,
    windowHeight: view.height,
    cardWidth: cardSize.width,
    cardHeight: cardSize.height,
    preferCornerDock: step.preferCornerDock,
    rtl,
  });

  return (
    <div className="pointer-events-none fixed inset-0 z-[70]" data-testid="guided-tour" data-step={step.id} data-anchor={spot ? anchorName : ''}>
      {/* The veil catches clicks and closes the tour; the hole lets them through to the screen. */}
      <svg className="absolute inset-0" width={view.width} height={view.height} aria-hidden="true">
        <path
          d={veilPath(spot, view.width, view.height)}
          fill={VEIL}
          fillRule="evenodd"
          className="pointer-events-auto"
          data-testid="tour-veil"
          onClick={onClose}
        />
      </svg>
      {spot && (
        <div
          className="absolute rounded-lg"
          data-testid="tour-spotlight"
          style={{ ...spot, border: `2px solid ${GOLD}`, boxShadow: '0 0 18px 2px rgba(229, 184, 11, 0.45)', transition: MOVE }}
        />
      )}
      <div
        ref={cardRef}
        role="dialog"
        aria-modal="false"
        aria-labelledby="tour-step-title"
        dir={activePack.dir}
        data-testid="tour-card"
        className="pointer-events-auto absolute flex max-w-[400px] flex-col gap-2.5 overflow-hidden rounded-lg border shadow-2xl"
        style={{ ...CARD_LOOK, top: placed.top, left: placed.left, width: Math.min(400, view.width - 32), transition: MOVE }}
      >
        <div className="h-1 w-full" style={{ background: TRACK }}>
          <div className="h-full" style={{ width: `${((index + 1) / steps.length) * 100}%`, background: GOLD, transition: 'width 200ms ease' }} />
        </div>
        <div className="flex items-center gap-2 px-4">
          <span className="shrink-0 rounded-full px-2 py-0.5 text-[10px] font-bold tracking-wide" style={{ background: 'rgba(229, 184, 11, 0.16)', color: GOLD }}>
            {`🎓 ${t('tour.badge')}`}
          </span>
          <select
            aria-label={t('tour.chapterSelectAria')}
            data-testid="tour-chapter"
            value={index}
            onChange={(event) => onChangeStep(Number(event.target.value))}
            className="h-7 min-w-0 flex-1 rounded border px-1 text-xs"
            style={{ background: TRACK, borderColor: '#272D38', color: '#F3F6FB' }}
          >
            {steps.map((s, i) => (
              <option key={s.id} value={i}>
                {`${i + 1}/${steps.length} · ${t(s.titleKey)}`}
              </option>
            ))}
          </select>
          <button type="button" aria-label={t('common.close')} onClick={onClose} className="h-7 w-7 shrink-0 rounded text-sm hover:bg-white/10">
            ✕
          </button>
        </div>
        <div className="px-4">
          <h2 id="tour-step-title" className="text-sm font-bold" data-testid="tour-title">
            {t(step.titleKey)}
          </h2>
          <p className="mt-1.5 text-xs leading-relaxed" style={{ color: '#C9D1DE' }}>
            {t(step.bodyKey)}
          </p>
          {!spot && isProjectStep(step.id) && (
            <p className="mt-1.5 text-xs font-semibold" style={{ color: GOLD }} data-testid="tour-needs-project">
              {t('tour.needsProject')}
            </p>
          )}
        </div>
        <div className="flex flex-wrap gap-1 px-4" role="group">
          {steps.map((s, i) => (
            <button
              key={s.id}
              type="button"
              aria-label={t(s.titleKey)}
              aria-current={i === index ? 'step' : undefined}
              onClick={() => onChangeStep(i)}
              className="h-2 rounded-full"
              style={{ width: i === index ? 18 : 8, background: i === index ? GOLD : '#3A4252', transition: 'width 200ms ease' }}
            />
          ))}
        </div>
        <div className="flex items-center gap-2 px-4">
          {!last && (
            <button type="button" onClick={onClose} className={`${CARD_BUTTON} border-transparent`} style={{ color: '#9AA4B5' }} data-testid="tour-skip">
              {t('tour.skipBtn')}
            </button>
          )}
          <span className="flex-1" />
          {index > 0 && (
            <button type="button" onClick={() => onChangeStep(index - 1)} className={CARD_BUTTON} style={{ borderColor: '#3A4252' }} data-testid="tour-back">
              {t('tour.prevBtn')}
            </button>
          )}
          <button
            type="button"
            onClick={() => (last ? onClose() : onChangeStep(index + 1))}
            className={CARD_BUTTON}
            style={{ background: GOLD, borderColor: GOLD, color: '#171A21' }}
            data-testid="tour-next"
          >
            {last ? t('tour.finishBtn') : t('tour.nextBtn')}
          </button>
        </div>
        <p className="px-4 pb-3 text-[10px]" style={{ color: '#9AA4B5' }}>
          {t('tour.kbdHint')}
        </p>
      </div>
    </div>
  );
}
