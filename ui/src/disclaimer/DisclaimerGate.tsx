import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { AppearanceSwitch } from '../theme/AppearanceSwitch';
import { LogoMark } from '../theme/LogoMark';
import { DisclaimerClauseView } from './DisclaimerClauseView';
import {
  COUNTDOWN_TICK_MS,
  canAccept,
  drivingClause,
  gateSubtitle,
  gateTitleKey,
  openGate,
  shuffleGate,
  tickGate,
  type GateMode,
  type GateState,
} from './disclaimerGateModel';
import type { DisclaimerEvaluation } from './disclaimerPolicy';

interface Props {
  open: boolean;
  mode: GateMode;
  evaluation: DisclaimerEvaluation | null;
  userName?: string;
  roleName?: string;
  onAccept: (spotlights: number[]) => void;
  onSwitchUser?: () => void;
  onOpenLanguage?: () => void;
  onClose?: () => void;
}

const PLEDGE = 'flex cursor-pointer items-start gap-2 rounded-md border p-3 text-sm';

export function DisclaimerGate({ open, mode, evaluation, userName, roleName, onAccept, onSwitchUser, onOpenLanguage, onClose }: Props) {
  const { t, activePack } = useI18n();
  const [gate, setGate] = useState<GateState>(() => openGate(mode, evaluation));
  const evaluationRef = useRef(evaluation);
  evaluationRef.current = evaluation;

  // A new opening, or a change of mode while open, starts over.
  useEffect(() => {
    if (open) setGate(openGate(mode, evaluationRef.current));
  }, [open, mode]);

  useEffect(() => {
    if (!open || gate.countdown <= 0) return;
    const timer = window.setTimeout(() => setGate(tickGate), COUNTDOWN_TICK_MS);
    return () => window.clearTimeout(timer);
  }, [open, gate.countdown]);

  useEffect(() => {
    if (!open || mode !== 'voluntary') return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose?.();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, mode, onClose]);

  if (!open) return null;

  const accept = (event?: FormEvent) => {
    event?.preventDefault();
    if (canAccept(gate)) onAccept([...gate.spotlights]);
  };
  const subtitle = gateSubtitle(evaluation);
  const clause = drivingClause(gate);
  const pledgeLook = (ticked: boolean) => (ticked ? 'border-status-success bg-status-success-bg text-status-success' : 'border-subtle bg-canvas text-ink');

  return (
    <div className="fixed inset-0 z-[70] flex items-center justify-center bg-[var(--canvas-backdrop)] p-3">
      <form
        role="dialog"
        aria-modal="true"
        aria-labelledby="disclaimer-modal-title"
        data-testid="disclaimer-gate"
        data-mode={mode}
        onSubmit={accept}
        className="flex max-h-[95vh] w-full max-w-4xl flex-col overflow-hidden rounded-lg border border-subtle bg-surface shadow-2xl"
      >
        <header className="flex flex-wrap items-start gap-3 border-b border-subtle p-4">
          <LogoMark size={30} />
          <div className="min-w-0 flex-1">
            <h2 id="disclaimer-modal-title" className="text-base font-bold text-ink">
              ⚠️ {t(gateTitleKey(mode, evaluation))}
            </h2>
            <p className="text-sm text-ink-secondary">{t(subtitle.key, subtitle.params)}</p>
          </div>
          <div className="flex shrink-0 items-center gap-2">
            <AppearanceSwitch compact languageCode={activePack.code} />
            {onOpenLanguage && (
              <button type="button" onClick={onOpenLanguage} className="h-7 rounded border border-subtle px-2 text-xs font-semibold text-ink">
                🌐 {activePack.code.toUpperCase()}
              </button>
            )}
            {mode === 'voluntary' && (
              <button type="button" onClick={onClose} className="h-7 rounded border border-subtle px-2 text-xs font-semibold text-ink">
                ✕ {t('common.close')}
              </button>
            )}
          </div>
        </header>

        <div className="min-h-0 flex-1 overflow-y-auto p-4">
          <DisclaimerClauseView
            spotlights={gate.spotlights}
            onShuffleSpotlights={() => setGate((g) => shuffleGate(g))}
            lastAcceptance={evaluation?.lastRecord ?? null}
            userName={userName}
            roleName={roleName}
          />
        </div>

        <footer className="flex flex-col gap-2 border-t border-subtle p-4">
          <label className={`${PLEDGE} ${pledgeLook(gate.firstPledge)}`}>
            <input
              type="checkbox"
              className="mt-0.5"
              data-testid="pledge-spotlight"
              checked={gate.firstPledge}
              onChange={(event) => setGate({ ...gate, firstPledge: event.target.checked })}
            />
            <span>
              <strong>{t('disclaimer.dynamicCheckBadge', { clause: clause.id })}</strong> {t(clause.pledgeKey)}
            </span>
          </label>
          <label className={`${PLEDGE} ${pledgeLook(gate.generalPledge)}`}>
            <input
              type="checkbox"
              className="mt-0.5"
              data-testid="pledge-general"
              checked={gate.generalPledge}
              onChange={(event) => setGate({ ...gate, generalPledge: event.target.checked })}
            />
            <span>
              <strong>{t('disclaimer.masterCheckBadge')}</strong> {t('disclaimer.masterCheckLabel')}
            </span>
          </label>
          <div className="flex flex-wrap items-center justify-between gap-2 pt-1">
            {mode === 'gate' ? (
              <button type="button" onClick={onSwitchUser} data-testid="gate-switch-user" className="h-9 rounded-md border border-strong px-3 text-sm font-semibold text-ink hover:bg-elevated">
                <span className="rtl:hidden">← </span>
                <span className="hidden rtl:inline">→ </span>
                {t('disclaimer.switchUserBtn')}
              </button>
            ) : (
              <button type="button" onClick={onClose} className="h-9 rounded-md border border-strong px-3 text-sm font-semibold text-ink hover:bg-elevated">
                {t('common.cancel')}
              </button>
            )}
            <button
              type="submit"
              data-testid="gate-accept"
              disabled={!canAccept(gate)}
              className="h-9 rounded-md bg-gold px-4 text-sm font-semibold text-gold-on hover:bg-gold-hover disabled:opacity-50"
            >
              {gate.countdown > 0 ? t('disclaimer.waitTimerBtn', { sec: gate.countdown }) : `✓ ${t('disclaimer.acceptBtn')}`}
            </button>
          </div>
        </footer>
      </form>
    </div>
  );
}
