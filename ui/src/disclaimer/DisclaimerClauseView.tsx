import { useI18n } from '../i18n/i18nContext.ts';
import { formatAcceptedAt, joinSpotlights } from './disclaimerGateModel';
import { DISCLAIMER_CLAUSES, DISCLAIMER_VERSION, type DisclaimerAcceptance } from './disclaimerPolicy';

interface Props {
  spotlights: readonly number[];
  onShuffleSpotlights?: () => void;
  lastAcceptance?: DisclaimerAcceptance | null;
  userName?: string;
  roleName?: string;
}

const MARKER =
  'rounded-[3px] border-b-2 border-solid border-[var(--spotlight-marker-border)] bg-[var(--spotlight-marker-bg)] px-[5px] py-px font-bold text-ink';

// The signed-in user's last confirmation, or that there is none yet.
export function AcceptanceBadge({ record }: { record: DisclaimerAcceptance | null }) {
  const { t, activePack } = useI18n();
  return record ? (
    <span data-testid="acceptance-badge" className="rounded-full border border-status-success bg-status-success-bg px-2 py-0.5 text-xs font-semibold text-status-success">
      ✓{' '}
      {t('disclaimer.acceptedStatusBadge', {
        date: formatAcceptedAt(record.acceptedAtMs, record.acceptedAtIso, activePack.bcp47),
        version: record.version,
        spotlights: joinSpotlights(record.spotlights),
      })}
    </span>
  ) : (
    <span data-testid="acceptance-badge" className="rounded-full border border-status-warning bg-status-warning-bg px-2 py-0.5 text-xs font-semibold text-status-warning">
      ⚠ {t('disclaimer.notAcceptedYet')}
    </span>
  );
}

export function DisclaimerClauseView({ spotlights, onShuffleSpotlights, lastAcceptance, userName, roleName }: Props) {
  const { t } = useI18n();
  const [c1, c2] = spotlights;
  return (
    <div className="flex flex-col gap-3" data-testid="disclaimer-clauses">
      <div className="flex flex-wrap items-center gap-2 text-xs">
        <span className="rounded-full border border-subtle bg-elevated px-2 py-0.5 font-semibold text-ink">{t('disclaimer.versionBadge', { version: DISCLAIMER_VERSION })}</span>
        {userName && <span className="text-ink-secondary">{t('disclaimer.activeUserLabel', { name: userName, role: roleName || '-' })}</span>}
        <span className="flex-1" />
        <AcceptanceBadge record={lastAcceptance ?? null} />
      </div>

      <div className="flex flex-wrap items-start gap-3 rounded-md border border-gold bg-gold-tint p-3 text-gold-text">
        <div className="min-w-0 flex-1">
          <p className="text-sm font-bold">⚡ {t('disclaimer.spotlightBannerTitle', { c1, c2 })}</p>
          <p className="mt-1 text-xs">{t('disclaimer.spotlightBannerDesc')}</p>
        </div>
        {onShuffleSpotlights && (
          <button type="button" onClick={onShuffleSpotlights} data-testid="shuffle-spotlights" className="h-8 shrink-0 rounded-md border border-gold px-2 text-xs font-semibold">
            ↻ {t('disclaimer.shuffleBtn')}
          </button>
        )}
      </div>

      {DISCLAIMER_CLAUSES.map((clause) => {
        const lit = spotlights.includes(clause.id);
        return (
          <article
            key={clause.id}
            data-clause={clause.id}
            data-spotlight={lit || undefined}
            className={`rounded-md border p-3 ${lit ? 'border-2 border-gold shadow-lg' : 'border-subtle'}`}
          >
            <div className="flex flex-wrap items-center gap-2">
              <h3 className={`text-sm font-bold ${lit ? 'text-gold-text' : 'text-ink'}`}>{t(clause.titleKey)}</h3>
              {lit && <span className="rounded-full bg-gold px-2 py-0.5 text-2xs font-bold text-gold-on">⚡ {t('disclaimer.spotlightBadge')}</span>}
            </div>
            <p className="mt-1 text-sm text-ink-secondary">
              {t(clause.bodyKey)} <span className={lit ? MARKER : 'font-semibold'}>{t(clause.focusKey)}</span>
            </p>
          </article>
        );
      })}
    </div>
  );
}
