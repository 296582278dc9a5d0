import { useEffect, useState } from 'react';
import { pickSpotlights, randomIndex, type DisclaimerAcceptance, type RandomIndex } from '../disclaimer/disclaimerPolicy';
import { DisclaimerClauseView } from '../disclaimer/DisclaimerClauseView';
import { useI18n } from '../i18n/i18nContext.ts';
import { uiVersionLabel } from '../ipc/diagnosticLogStore';
import { LogoMark } from '../theme/LogoMark';
import { DIALOG_BUTTON, DialogFrame, DialogTabs } from '../kit/DialogFrame.tsx';
import type { EngineInfo } from '../ipc/contract';
import type { AboutTab } from './useDialogs';


const NOTICES_PATH = '/THIRD-PARTY-NOTICES.html';

export interface AboutDialogProps {
  open: boolean;
  engineInfo: EngineInfo | null;
  initialTab?: AboutTab;
  lastAcceptance: DisclaimerAcceptance | null;
  userName: string | null;
  roleName: string | null;
  onStartTour?: () => void;
  onClose: () => void;
  // Where the spotlight pair's draws come from; tests hand in a fixed one.
  random?: RandomIndex;
}

const TABS: { id: AboutTab; key: string }[] = [
  { id: 'about', key: 'aboutModal.tabAbout' },
  { id: 'disclaimer', key: 'aboutModal.tabDisclaimer' },
  { id: 'licenses', key: 'aboutModal.tabLicenses' },
];

const BADGE = 'rounded-full border border-subtle bg-elevated px-2 py-0.5 text-xs font-semibold text-ink-secondary';
const CARD = 'rounded-md border border-subtle bg-elevated p-3';

export function AboutDialog(props: AboutDialogProps) {
  if (!props.open) return null;
  return <AboutDialogBody {...props} />;
}

// Mounted only while open, so closing discards the tab and the spotlight pair.
function AboutDialogBody({ engineInfo, initialTab = 'about', lastAcceptance, userName, roleName, onStartTour, onClose, random = randomIndex }: AboutDialogProps) {
  const { t } = useI18n();
  const [tab, setTab] = useState<AboutTab>(initialTab);
  const [spotlights, setSpotlights] = useState(() => pickSpotlights(lastAcceptance?.spotlights ?? [], random));

  useEffect(() => {
    setTab(initialTab);
    setSpotlights(pickSpotlights(lastAcceptance?.spotlights ?? [], random));
    // Only a new initial tab re-draws; a changed acceptance record mid-view keeps the pair on screen.
  }, [initialTab]);

  const reshuffle = () => setSpotlights((current) => pickSpotlights(current, random));
  const openDisclaimer = () => {
    reshuffle();
    setTab('disclaimer');
  };
  const version = engineInfo?.engine_version ?? uiVersionLabel;

  return (
    <DialogFrame
      title={t('aboutModal.title')}
      subtitle={t('aboutModal.subtitle')}
      closeLabel={`✕ ${t('common.close')}`}
      onClose={onClose}
      widthClass="max-w-4xl"
      zClass="z-[60]"
      headerStart={<LogoMark size={28} className="shrink-0" />}
    >
      <DialogTabs
        tabs={TABS.map(({ id, key }) => ({ id, label: t(key) }))}
        active={tab}
        onSelect={(id) => (id === 'disclaimer' ? openDisclaimer() : setTab(id))}
      />

      <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-5 py-4">
        {tab === 'about' && (
          <>
            <section className={`${CARD} flex flex-wrap items-center gap-4`}>
              <LogoMark size={44} className="shrink-0" />
              <div className="flex min-w-0 flex-1 flex-col gap-2">
                {/* The product name reads as one brand, left to right, in every language. */}
                <p dir="ltr" className="flex items-baseline gap-2 self-start">
                  <span className="font-display text-xl font-bold">Korva</span>
                  <span className="text-xs text-ink-muted">by Velmar</span>
                </p>
                <div className="flex flex-wrap gap-2">
                  <span className={BADGE} data-testid="about-version">
                    {`${t('aboutModal.versionLabel')}: v${version}`}
                  </span>
                  <span className={BADGE}>{t('aboutModal.runtimeDesktop')}</span>
                </div>
              </div>
              <div className="flex flex-wrap gap-2">
                <button type="button" onClick={openDisclaimer} className={DIALOG_BUTTON}>
                  {`⚠️ ${t('aboutModal.tabDisclaimer')}`}
                </button>
                <button type="button" onClick={() => setTab('licenses')} className={DIALOG_BUTTON}>
                  {t('aboutModal.viewFullNoticesBtn')}
                </button>
              </div>
            </section>

            {onStartTour && (
              <section className="flex flex-wrap items-center gap-3 rounded-md border border-gold bg-gold-tint p-3" data-testid="about-tour-card">
                <div className="min-w-0 flex-1">
                  <h3 className="text-sm font-bold">{`🎓 ${t('tour.aboutLaunchTitle')}`}</h3>
                  <p className="mt-1 text-xs text-ink-secondary">{t('tour.aboutLaunchDesc')}</p>
                </div>
                <button
                  type="button"
                  onClick={() => {
                    onClose();
                    onStartTour();
                  }}
                  className={DIALOG_BUTTON}
                >
                  {t('tour.aboutLaunchBtn')}
                </button>
              </section>
            )}

            <div className="grid grid-cols-1 gap-3 md:grid-cols-3">
              {(
                [
                  ['aboutModal.fontsTitle', 'aboutModal.fontsDesc'],
                  ['aboutModal.multiLicenseTitle', 'aboutModal.multiLicenseDesc'],
                  ['aboutModal.mplTitle', 'aboutModal.mplDesc'],
                ] as const
              ).map(([title, desc]) => (
                <section key={title} className={CARD}>
                  <h3 className="text-xs font-bold text-ink">{t(title)}</h3>
                  <p className="mt-1 text-xs text-ink-secondary">{t(desc)}</p>
                </section>
              ))}
            </div>
            <p className="text-xs text-ink-muted">{t('aboutModal.noticesLocationLine')}</p>
          </>
        )}

        {tab === 'disclaimer' && (
          <DisclaimerClauseView
            spotlights={spotlights}
            onShuffleSpotlights={reshuffle}
            lastAcceptance={lastAcceptance}
            userName={userName ?? undefined}
            roleName={roleName ?? undefined}
          />
        )}

        {tab === 'licenses' && (
          <>
            <div className="flex flex-wrap items-center gap-3">
              <p className="min-w-0 flex-1 text-xs text-ink-secondary">{t('aboutModal.noticesHint')}</p>
              <a href={NOTICES_PATH} target="_blank" rel="noopener noreferrer" className="text-xs font-semibold text-gold-text underline">
                THIRD-PARTY-NOTICES.html ↗
              </a>
            </div>
            <iframe
              src={NOTICES_PATH}
              title={t('aboutModal.tabLicenses')}
              sandbox="allow-popups allow-popups-to-escape-sandbox"
              className="h-[62vh] w-full shrink-0 rounded border border-subtle bg-white"
            />
          </>
        )}
      </div>
    </DialogFrame>
  );
}
