import type { ReactNode } from 'react';
import { LogoMark } from '../theme/LogoMark';
import type { Section } from '../rbac/rbacModel.ts';
import type { RolePermissions, RoleRow, UserRow } from '../ipc/records.ts';
import type { Translate } from '../i18n/translate.ts';
import { initials, railItems, storageIndicator, type Tone } from './railModel';
import type { StorageStatus } from '../ipc/contract';

interface SidebarNavProps {
  t: Translate;
  activeSection: Section;
  onSelectSection: (id: Section) => void;
  collapsed: boolean;
  onToggleCollapse: () => void;
  mobileOpen: boolean;
  onCloseMobile: () => void;
  effectivePerms: RolePermissions;
  activeUser: UserRow | null;
  activeRole: RoleRow | null;
  onSwitchUser: () => void;
  projectsCount: number;
  stockCount: number;
  customersCount: number;
  warehousePendingCount: number;
  storageStatus: StorageStatus | null;
  errorLogCount: number;
  availableUpdateVersion: string | null;
  onOpenStorageSync: () => void;
  onOpenUpdateModal: () => void;
  onOpenAbout: () => void;
  onStartTour: () => void;
}

function RailIcon({ children }: { children: ReactNode }) {
  return (
    <svg width={16} height={16} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.9} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" className="shrink-0">
      {children}
    </svg>
  );
}

const ICONS: Record<Section, ReactNode> = {
  projects: <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />,
  stock: (
    <>
      <path d="M12 3 3 7.5 12 12l9-4.5z" />
      <path d="m3 12 9 4.5 9-4.5" />
      <path d="m3 16.5 9 4.5 9-4.5" />
    </>
  ),
  customers: (
    <>
      <circle cx="9" cy="8" r="3.5" />
      <path d="M2.5 20a6.5 6.5 0 0 1 13 0" />
      <path d="M16 4.6a3.5 3.5 0 0 1 0 6.8M18 14a6.5 6.5 0 0 1 3.5 6" />
    </>
  ),
  users: <path d="M12 3 4 6v6c0 4.5 3.4 8.2 8 9 4.6-.8 8-4.5 8-9V6z" />,
  settings: (
    <>
      <circle cx="12" cy="12" r="3" />
      <path d="M12 2v3M12 19v3M4.9 4.9 7 7M17 17l2.1 2.1M2 12h3M19 12h3M4.9 19.1 7 17M17 7l2.1-2.1" />
    </>
  ),
};

const TONE_TEXT: Record<Tone, string> = {
  warning: 'text-status-warning',
  success: 'text-status-success',
  muted: 'text-ink-muted',
  danger: 'text-status-danger',
};
const TONE_DOT: Record<Tone, string> = {
  warning: 'bg-status-warning animate-pulse',
  success: 'bg-status-success',
  muted: 'bg-ink-muted',
  danger: 'bg-status-danger',
};

function RailContent(props: SidebarNavProps & { expanded: boolean; large: boolean }) {
  const { t, expanded } = props;
  const items = railItems(props.effectivePerms, {
    projects: props.projectsCount,
    stock: props.stockCount,
    customers: props.customersCount,
    warehousePending: props.warehousePendingCount,
  });
  const line = storageIndicator(props.storageStatus, props.effectivePerms, props.errorLogCount);
  const connection = t(line.connection.key, line.connection.params);
  const station = 'text' in line.station ? line.station.text : t(line.station.key, line.station.params);
  const canOpenStorage = props.effectivePerms.actions.includes('admin.system');
  const statusInner = (
    <>
      <span className={`h-2 w-2 shrink-0 rounded-full ${TONE_DOT[line.tone]}`} />
      {expanded && (
        <span className="flex min-w-0 flex-1 flex-col text-start leading-tight">
          <span className="truncate text-2xs text-ink-secondary">{station}</span>
          <span className={`truncate text-2xs font-medium ${TONE_TEXT[line.tone]}`}>{connection}</span>
        </span>
      )}
      {expanded && line.attention && <span className="h-1.5 w-1.5 shrink-0 rounded-full bg-status-danger" data-testid="rail-attention" />}
    </>
  );
  const statusClass = `flex w-full items-center gap-2 rounded-md border px-2 py-1.5 ${
    line.degraded ? 'border-status-warning' : 'border-subtle'
  } ${expanded ? '' : 'justify-center'}`;

  return (
    <div className="flex h-full flex-col bg-surface">
      <div className="flex h-12 shrink-0 items-center gap-2 border-b border-subtle px-2.5">
        <button type="button" title={t('aboutModal.title')} onClick={props.onOpenAbout} className="flex min-w-0 flex-1 items-center gap-2 text-start" dir="ltr">
          <LogoMark size={24} />
          {expanded && (
            <span className="flex min-w-0 flex-col leading-tight">
              <span className="font-display text-sm font-semibold">Korva</span>
              <span className="text-2xs text-ink-muted">by Velmar</span>
            </span>
          )}
        </button>
        {expanded && props.large && (
          <button type="button" title={t('nav.collapse')} aria-label={t('nav.collapse')} onClick={props.onToggleCollapse} className="rounded px-1.5 text-ink-muted hover:text-ink rtl:rotate-180">
            ‹
          </button>
        )}
      </div>
      {!expanded && (
        <button type="button" title={t('nav.expand')} aria-label={t('nav.expand')} onClick={props.onToggleCollapse} className="py-1 text-ink-muted hover:text-ink rtl:rotate-180">
          ›
        </button>
      )}
      <nav aria-label={t('header.navAria')} className="flex flex-1 flex-col gap-0.5 overflow-y-auto p-1.5">
        {items.map((item) => {
          const active = item.id === props.activeSection;
          const label = t(item.labelKey);
          return (
            <button
              key={item.id}
              type="button"
              title={expanded ? undefined : label}
              aria-current={active ? 'page' : undefined}
              data-section={item.id}
              onClick={() => {
                props.onSelectSection(item.id);
                props.onCloseMobile();
              }}
              className={`flex h-9 items-center gap-2.5 rounded-md px-2.5 text-sm ${
                active ? 'bg-gold-tint font-semibold text-gold-text' : 'text-ink-secondary hover:bg-elevated hover:text-ink'
              } ${expanded ? '' : 'justify-center'}`}
            >
              <RailIcon>{ICONS[item.id]}</RailIcon>
              {expanded && <span className="min-w-0 flex-1 truncate text-start">{label}</span>}
              {expanded && item.badge !== null && (
                <span className="rounded bg-elevated px-1.5 font-mono text-2xs text-ink-muted">{item.badge}</span>
              )}
            </button>
          );
        })}
      </nav>
      <div className="flex shrink-0 flex-col gap-1.5 border-t border-subtle p-1.5">
        {props.availableUpdateVersion && (
          <button
            type="button"
            title={t('updater.headerBadgeTitle', { version: props.availableUpdateVersion })}
            onClick={props.onOpenUpdateModal}
            className="rounded-md bg-gold px-2 py-1 text-2xs font-semibold text-gold-on"
          >
            ↑ v{props.availableUpdateVersion}
          </button>
        )}
        {canOpenStorage ? (
          <button type="button" data-tour="nav-sync-status" title={`${station} — ${connection}`} onClick={props.onOpenStorageSync} className={`${statusClass} hover:bg-elevated`}>
            {statusInner}
          </button>
        ) : (
          <div data-tour="nav-sync-status" title={`${station} — ${connection}`} className={statusClass}>
            {statusInner}
          </div>
        )}
        <button
          type="button"
          data-testid="sidebar-tour-button"
          title={expanded ? undefined : t('tour.openBtn')}
          onClick={() => {
            props.onCloseMobile();
            props.onStartTour();
          }}
          className={`flex items-center gap-2 rounded-md px-2 py-1 text-xs text-ink-secondary hover:bg-elevated hover:text-ink ${expanded ? '' : 'justify-center'}`}
        >
          <span aria-hidden="true">🎓</span>
          {expanded && <span className="truncate">{t('tour.openBtn')}</span>}
        </button>
        <div className="flex flex-col gap-1 rounded-md bg-elevated p-1.5">
          <div className={`flex items-center gap-2 ${expanded ? '' : 'justify-center'}`}>
            <span className="flex h-7 w-7 shrink-0 items-center justify-center rounded bg-gold text-2xs font-bold text-gold-on" data-testid="user-initials">
              {initials(props.activeUser?.name)}
            </span>
            {expanded && (
              <span className="flex min-w-0 flex-1 flex-col leading-tight">
                <span className="truncate text-xs font-semibold" title={props.activeUser?.name.trim()}>
                  {props.activeUser?.name.trim() || '-'}
                </span>
                {props.activeRole && <span className="truncate text-2xs text-ink-muted">{props.activeRole.name}</span>}
              </span>
            )}
          </div>
          <button type="button" title={t('nav.switchUser')} onClick={props.onSwitchUser} className="rounded px-1.5 py-0.5 text-2xs text-ink-secondary hover:bg-surface hover:text-ink">
            {expanded ? `⇄ ${t('nav.switchUser')}` : '⇄'}
          </button>
        </div>
      </div>
    </div>
  );
}

export function SidebarNav(props: SidebarNavProps) {
  return (
    <>
      <aside
        data-tour="nav-rail"
        className={`hidden shrink-0 border-e border-subtle transition-[width] duration-150 lg:block ${props.collapsed ? 'w-14' : 'w-52'}`}
      >
        <RailContent {...props} expanded={!props.collapsed} large />
      </aside>
      {props.mobileOpen && (
        <div role="dialog" aria-modal="true" className="fixed inset-0 z-40 flex lg:hidden">
          <div className="h-full w-60 max-w-[85%] shadow-xl">
            <RailContent {...props} expanded large={false} />
          </div>
          <button type="button" aria-label={props.t('common.close')} onClick={props.onCloseMobile} className="flex-1 bg-[var(--canvas-backdrop)]" />
        </div>
      )}
    </>
  );
}
