// Stands in for the module tab bar while it is being written.
import type { ReactNode } from 'react';
import { useI18n } from '../i18n';
import { AppearanceSwitch } from '../theme/AppearanceSwitch';
import type { TabEntry } from './routing';

export interface ModuleTabBarProps {
  tabs: TabEntry[];
  activeTabId: string;
  onSelectTab: (id: string) => void;
  onCloseTab?: (id: string) => void;
  onReorderTabs?: (dragged: string, target: string) => void;
  onOpenMobileMenu: () => void;
  rightActions?: ReactNode;
}

export function ModuleTabBar({ tabs, activeTabId, onSelectTab, onCloseTab, onOpenMobileMenu, rightActions }: ModuleTabBarProps) {
  const { t } = useI18n();
  return (
    <div className="flex min-h-[42px] items-center gap-1 border-b border-subtle bg-surface px-2" data-tour="module-tabbar">
      <button type="button" className="lg:hidden" aria-label="Menu" onClick={onOpenMobileMenu}>
        ☰
      </button>
      <div className="flex min-w-0 flex-1 gap-1 overflow-x-auto" role="tablist">
        {tabs.map((tab) => (
          <div
            key={tab.id}
            className={`flex h-8 max-w-[215px] items-center rounded-t border px-2 text-sm ${
              tab.id === activeTabId ? 'border-strong bg-elevated font-semibold' : 'border-transparent'
            }`}
          >
            <button type="button" role="tab" aria-selected={tab.id === activeTabId} className="flex min-w-0 items-center gap-1" onClick={() => onSelectTab(tab.id)}>
              {tab.dotColorClass && <span className={`h-2 w-2 rounded-full ${tab.dotColorClass}`} />}
              {tab.icon && <span>{tab.icon}</span>}
              <span className="truncate">{tab.label}</span>
              {tab.badge && <span className="text-xs text-ink-muted">{tab.badge}</span>}
            </button>
            {onCloseTab && !tab.pinned && (
              <button type="button" aria-label={t('tabs.closeTab')} title={t('tabs.closeTab')} className="ms-1" onClick={() => onCloseTab(tab.id)}>
                ×
              </button>
            )}
          </div>
        ))}
      </div>
      {rightActions}
      <AppearanceSwitch compact />
    </div>
  );
}
