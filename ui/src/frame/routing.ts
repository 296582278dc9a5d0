// What fills the window, and the tab lists each section hands to its tab bar.
import { canDo, canOpenSection, hasModule, type Section, statusDotClass } from '../rbac/rbacModel.ts';
import type { CustomerRow, RolePermissions } from '../ipc/records.ts';
import type { Translate } from '../i18n/translate.ts';
import type { JobRecord, MaterialNode } from '../workspace/workspaceModel.ts';
import type { TabEntry } from './moduleTabBarLogic';
import type { ProjectTab } from './projectTab';
import type { StorageStatus } from '../ipc/contract';
import { isLanGuarded } from '../storage/lanStatus.ts';

type Screen = 'splash' | 'systemPage' | 'lanGuard' | 'login' | 'main';

export function decideScreen(state: {
  booted: boolean;
  systemPage: boolean;
  storageStatus: StorageStatus | null;
  hasActiveUser: boolean;
}): Screen {
  if (!state.booted) return 'splash';
  if (state.systemPage) return 'systemPage';
  if (isLanGuarded(state.storageStatus)) return 'lanGuard';
  if (!state.hasActiveUser) return 'login';
  return 'main';
}

export function projectTabEntries(tabs: ProjectTab[], recordCount: number, t: Translate): TabEntry[] {
  return [
    { id: 'home', label: t('tabs.projectsHome'), pinned: true, icon: '🏠', badge: String(recordCount) },
    ...tabs.map((tab) => ({
      id: tab.tabId,
      label: tab.projectName.trim() || t('tabs.untitledProject'),
      dotColorClass: statusDotClass(tab.status),
      badge: tab.dirty ? '•' : undefined,
    })),
  ];
}

export function stockTabEntries(
  perms: RolePermissions,
  stockTree: MaterialNode[],
  openMaterialIds: string[],
  waitingCount: number,
  t: Translate,
): TabEntry[] {
  const entries: TabEntry[] = [];
  if (hasModule(perms, 'stock')) {
    entries.push({ id: 'home', label: t('tabs.stockHome'), pinned: true, icon: '📦', badge: String(stockTree.length) });
  }
  if (hasModule(perms, 'warehouse')) {
    entries.push({
      id: 'warehouse',
      label: t('tabs.warehouseQueue'),
      pinned: true,
      icon: '📋',
      badge: waitingCount > 0 ? String(waitingCount) : undefined,
    });
  }
  for (const id of openMaterialIds) {
    const material = stockTree.find((m) => m.id === id);
    if (material) entries.push({ id, label: material.name });
  }
  return entries;
}

export function shownStockTab(entries: TabEntry[], active: string): string {
  return entries.some((e) => e.id === active) ? active : (entries[0]?.id ?? 'home');
}

export function customerTabEntries(customers: CustomerRow[], openIds: string[], t: Translate): TabEntry[] {
  const entries: TabEntry[] = [
    { id: 'home', label: t('tabs.customersHome'), pinned: true, icon: '👥', badge: String(customers.length) },
  ];
  for (const id of openIds) {
    const customer = customers.find((c) => c.id === id);
    if (customer) entries.push({ id, label: customer.name });
  }
  return entries;
}

export function usersTabEntries(perms: RolePermissions, t: Translate): TabEntry[] {
  const entries: TabEntry[] = [];
  if (canDo(perms, 'admin.users_roles')) {
    entries.push({ id: 'roles', label: t('rbac.tabRoles'), pinned: true });
    entries.push({ id: 'users', label: t('rbac.tabUsers'), pinned: true });
  }
  if (hasModule(perms, 'audit')) entries.push({ id: 'audit', label: t('rbac.tabAudit'), pinned: true });
  return entries;
}

export const settingsTabEntries = (t: Translate): TabEntry[] => [
  { id: 'settings', label: t('nav.settings'), pinned: true, icon: '⚙' },
];

// After the permissions change: a section no longer allowed gives way to the first allowed one,
// and a users tab the user may no longer manage gives way to the activity log.
export function followPermissions(
  perms: RolePermissions,
  section: Section,
  usersTab: 'roles' | 'users' | 'audit',
  firstAllowed: Section,
): { section: Section; usersTab: 'roles' | 'users' | 'audit' } {
  const nextSection = canOpenSection(perms, section) ? section : firstAllowed;
  const nextUsersTab =
    usersTab !== 'audit' && !canDo(perms, 'admin.users_roles') && hasModule(perms, 'audit') ? 'audit' : usersTab;
  return { section: nextSection, usersTab: nextUsersTab };
}

export function saveJobDefaultName(
  tab: ProjectTab,
  savedRecord: JobRecord | null,
  material: MaterialNode | null,
  t: Translate,
): string {
  const name = tab.projectName.trim();
  if (name) return name;
  if (savedRecord?.name) return savedRecord.name;
  if (material) return `${material.name} (${t('header.tabAreasBadge', { count: tab.areas.length })})`;
  return t('header.saveOptimization');
}
