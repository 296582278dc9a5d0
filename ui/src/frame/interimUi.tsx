// Stands in for the language provider and the module tab bar while they are being written.
import type { ReactNode } from 'react';
import { AppearanceSwitch } from '../theme/AppearanceSwitch';
import type { Translate } from './interim';
import type { TabEntry } from './routing';

const english =
  Object.values(import.meta.glob<Record<string, string>>('../i18n/tables/en.json', { eager: true, import: 'default' }))[0] ?? {};

const fill: Translate = (key, params) => {
  const text = english[key] ?? key;
  return params ? text.replace(/\{(\w+)\}/g, (all, name: string) => (name in params ? String(params[name]) : all)) : text;
};

export function useI18n() {
  return { t: fill, activePack: { code: 'en', bcp47: 'en-US', dir: 'ltr' as const } };
}

export function I18nProvider({ children }: { children: ReactNode }) {
  return <>{children}</>;
}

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
              <button type="button" aria-label="tabs.closeTab" className="ms-1" onClick={() => onCloseTab(tab.id)}>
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
