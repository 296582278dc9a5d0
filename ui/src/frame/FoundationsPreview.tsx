import { useEffect, useState } from 'react';
import { LanguagePacksDialog, useI18n } from '../i18n';
import { LogoMark } from '../theme/LogoMark';
import { ipcClient, type EngineInfo } from '../ipc/ipcClient';
import { ModuleTabBar } from './ModuleTabBar';
import type { TabEntry } from './moduleTabBarLogic';
import { reorderList } from './projectTab';

interface PreviewTab {
  id: string;
  pinned?: boolean;
  labelKey?: string;
  name?: string;
}

const FIRST_TABS: PreviewTab[] = [
  { id: 'home', pinned: true, labelKey: 'tabs.projectsHome' },
  { id: 'p1', name: 'Villa Kaya — Terrace' },
  { id: 'p2', name: 'Atelier Lenoir' },
  { id: 'p3', labelKey: 'tabs.untitledProject' },
];

// The tab bar and the language dialog on a page of their own, reached only through the loopback
// transport, for browser tests (the log-in screen stands before every screen that hosts them).
export function FoundationsPreview() {
  const { t, activePack } = useI18n();
  const [engine, setEngine] = useState<EngineInfo | null>(null);
  const [tabs, setTabs] = useState(FIRST_TABS);
  const [activeTabId, setActiveTabId] = useState('p1');
  const [languagesOpen, setLanguagesOpen] = useState(false);

  useEffect(() => {
    let live = true;
    void ipcClient.getEngineInfo().then((info) => {
      if (live) setEngine(info);
    });
    return () => {
      live = false;
    };
  }, []);

  const entries: TabEntry[] = tabs.map((tab) => ({
    id: tab.id,
    pinned: tab.pinned,
    label: tab.labelKey ? t(tab.labelKey) : (tab.name ?? ''),
    dotColorClass: tab.pinned ? undefined : 'bg-status-success',
  }));

  const closeTab = (id: string) => {
    setTabs((current) => current.filter((tab) => tab.id !== id));
    if (id === activeTabId) setActiveTabId('home');
  };

  const openTab = () => {
    const id = `p${Date.now()}`;
    setTabs((current) => [...current, { id, labelKey: 'tabs.untitledProject' }]);
    setActiveTabId(id);
  };

  return (
    <div className="flex min-h-screen flex-col bg-canvas text-ink">
      <ModuleTabBar
        tabs={entries}
        activeTabId={activeTabId}
        onSelectTab={setActiveTabId}
        onCloseTab={closeTab}
        onReorderTabs={(dragged, target) => setTabs((current) => reorderList(current, (tab) => tab.id, dragged, target))}
        onOpenMobileMenu={() => setLanguagesOpen(true)}
        rightActions={
          <>
            <button
              type="button"
              onClick={openTab}
              className="inline-flex h-7 items-center rounded border border-subtle px-2 text-xs font-semibold text-ink-secondary hover:text-ink"
            >
              {t('tabs.newProject')}
            </button>
            <button
              type="button"
              title={t('header.languageTooltip')}
              data-testid="language-button"
              onClick={() => setLanguagesOpen(true)}
              className="inline-flex h-7 items-center gap-1.5 rounded border border-subtle px-2 text-xs font-semibold text-ink-secondary hover:text-ink"
            >
              {t('header.language')}
              <span dir="ltr" className="font-mono text-2xs uppercase text-ink-muted">
                {activePack.code}
              </span>
            </button>
          </>
        }
      />
      <main className="flex flex-1 flex-col items-center justify-center gap-4 p-8 text-center">
        <LogoMark size={48} />
        <h1 className="font-display text-xl font-semibold" data-testid="app-title">
          {t('app.title')}
        </h1>
        <p className="max-w-xl text-sm text-ink-muted">{t('app.subtitle')}</p>
        <p dir="ltr" className="font-mono text-xs text-ink-muted" data-testid="engine-version">
          {engine ? engine.engine_version : '…'}
        </p>
      </main>
      <LanguagePacksDialog open={languagesOpen} onClose={() => setLanguagesOpen(false)} />
    </div>
  );
}
