import { useMemo } from 'react';
import { projectCounts } from '../jobs/projectsHomeModel.ts';
import { ModuleTabBar } from './ModuleTabBar';
import { ProjectsTabBarEnd } from './ProjectsTabBarEnd';
import { ProjectWorkspace } from './ProjectWorkspace';
import {
  customerTabEntries,
  projectTabEntries,
  settingsTabEntries,
  shownStockTab,
  stockTabEntries,
  usersTabEntries,
} from './routing';
import { UsersRolesAdmin } from '../admin/UsersRolesAdmin.tsx';
import { CustomersView } from '../customers/CustomersView.tsx';
import { ProjectsHome } from '../jobs/ProjectsHome.tsx';
import { WarehouseQueue } from '../jobs/WarehouseQueue.tsx';
import { SettingsDialog } from '../settings/SettingsDialog.tsx';
import { StockTree } from '../stock/StockTree.tsx';
import { PROJECT_WORKSPACE_GROUPS, SECTION_GROUPS, pickGroups, type RootGroups } from './rootGroups';

// The active section: its tab bar and the screen under it.
// The groups of the root's state the sections read.
type SectionGroups = RootGroups<typeof SECTION_GROUPS>;

export function SectionContent({ root }: { root: SectionGroups }) {
  const { t, navigation, records, session, tabs, handlers } = root;
  const openMobile = () => navigation.setMobileMenuOpen(true);
  const perms = session.perms;
  // The home tab counts the jobs the role may see, as the rail and the list do.
  const shownJobCount = useMemo(() => projectCounts(records.savedRuns, perms).ALL, [records.savedRuns, perms]);

  switch (navigation.section) {
    case 'projects': {
      const active = tabs.activeTab;
      return (
        <>
          <ModuleTabBar
            tabs={projectTabEntries(tabs.tabs, shownJobCount, t)}
            activeTabId={active ? tabs.activeTabId : 'home'}
            onSelectTab={tabs.setActiveTabId}
            onCloseTab={tabs.closeProjectTab}
            onReorderTabs={tabs.reorderProjectTabs}
            onOpenMobileMenu={openMobile}
            rightActions={
              <ProjectsTabBarEnd
                t={t}
                activeTab={active}
                manualSaving={root.saving.manualSaving}
                savedFlash={root.saving.savedFlash}
                storageStatus={root.backend.storageStatus}
                canWriteProjects={session.flags.canWriteProjects}
                onSave={() => void root.saving.saveActiveProjectNow()}
                onNewProject={tabs.createProjectTab}
              />
            }
          />
          {active ? (
            <ProjectWorkspace key={active.tabId} root={pickGroups(root, PROJECT_WORKSPACE_GROUPS)} tab={active} />
          ) : (
            <div className="min-h-0 flex-1 overflow-y-auto p-3">
              <ProjectsHome
                records={records.savedRuns}
                openRecordIds={tabs.tabs.flatMap((tab) => (tab.recordId ? [tab.recordId] : []))}
                customers={records.customers}
                effectivePerms={perms}
                onOpenProjectTab={tabs.openJobTab}
                onCreateNewProject={tabs.createProjectTab}
                onChangeStatus={handlers.onChangeStatus}
                onDuplicateProject={handlers.onDuplicateProject}
                onRevertStock={handlers.onRevertStock}
                onDeleteProject={handlers.onDeleteProject}
                onExportJob={handlers.onExportJob}
                onImportJobFile={handlers.onImportJobFile}
              />
            </div>
          )}
        </>
      );
    }
    case 'stock': {
      const entries = stockTabEntries(perms, records.stockTree, navigation.stockTabs, root.warehousePending, t);
      const shown = shownStockTab(entries, navigation.activeStockTab);
      return (
        <>
          <ModuleTabBar
            tabs={entries}
            activeTabId={shown}
            onSelectTab={navigation.setActiveStockTab}
            onCloseTab={navigation.closeStockTab}
            onReorderTabs={navigation.reorderStockTabs}
            onOpenMobileMenu={openMobile}
          />
          <div className="min-h-0 flex-1 overflow-y-auto p-3">
            {shown === 'warehouse' ? (
              <WarehouseQueue
                records={records.savedRuns}
                stockTree={records.stockTree}
                effectivePerms={perms}
                onConfirmDispatch={handlers.onConfirmDispatch}
                onConfirmOffcutReturn={handlers.onConfirmOffcutReturn}
                onCloseReturn={handlers.onCloseReturn}
                onReopenReturn={handlers.onReopenReturn}
                onRevertStock={handlers.onRevertStock}
                onPrintSlip={handlers.onPrintSlip}
                onSaveSlipPdf={handlers.onSaveSlipPdf}
                onOpenProject={tabs.openJobTab}
              />
            ) : (
              <StockTree
                stockTree={records.stockTree}
                focusedMaterialId={shown === 'home' ? null : shown}
                factoryOffcutRule={root.settings.settings.offcutRule}
                materialOffcutRules={root.settings.settings.materialOffcutRules}
                readOnly={!session.flags.canEditStock}
                showPrices={session.flags.showPrices}
                onOpenMaterialTab={navigation.openStockTab}
                onUpdateMaterial={handlers.onUpdateMaterial}
                onAddMaterial={handlers.onAddMaterial}
                onDeleteMaterial={handlers.onDeleteMaterial}
                onChangeMaterialOffcutRule={root.changeMaterialOffcutRule}
                onOpenFactoryOffcutRules={() => root.dialogs.patch({ settingsOffcuts: true })}
              />
            )}
          </div>
        </>
      );
    }
    case 'customers':
      return (
        <>
          <ModuleTabBar
            tabs={customerTabEntries(records.customers, navigation.customerTabs, t)}
            activeTabId={navigation.activeCustomerTab}
            onSelectTab={navigation.setActiveCustomerTab}
            onCloseTab={navigation.closeCustomerTab}
            onReorderTabs={navigation.reorderCustomerTabs}
            onOpenMobileMenu={openMobile}
          />
          <div className="min-h-0 flex-1 overflow-y-auto p-3">
            <CustomersView
              customers={records.customers}
              records={records.savedRuns}
              activeCustomerId={navigation.activeCustomerTab === 'home' ? null : navigation.activeCustomerTab}
              effectivePerms={perms}
              onOpenCustomerTab={navigation.openCustomerTab}
              onCloseCustomerTab={navigation.closeCustomerTab}
              onAddCustomer={handlers.onAddCustomer}
              onUpdateCustomer={handlers.onUpdateCustomer}
              onDeleteCustomer={handlers.onDeleteCustomer}
              onOpenProject={tabs.openJobTab}
            />
          </div>
        </>
      );
    case 'users':
      return (
        <>
          <ModuleTabBar tabs={usersTabEntries(perms, t)} activeTabId={navigation.usersTab} onSelectTab={(id) => navigation.setUsersTab(id as 'roles' | 'users' | 'audit')} onOpenMobileMenu={openMobile} />
          <div className="min-h-0 flex-1 overflow-y-auto p-3">
            <UsersRolesAdmin
              activeTab={navigation.usersTab}
              canManageUsersRoles={session.flags.canManageUsersRoles}
              canViewAudit={session.flags.canViewAudit}
              roles={records.roles}
              users={records.users}
              auditLog={records.auditLog}
              onSaveRole={handlers.onSaveRole}
              onDeleteRole={handlers.onDeleteRole}
              onSaveUser={handlers.saveUserRecord}
              onDeleteUser={handlers.onDeleteUser}
            />
          </div>
        </>
      );
    case 'settings':
      return (
        <>
          <ModuleTabBar tabs={settingsTabEntries(t)} activeTabId="settings" onSelectTab={() => undefined} onOpenMobileMenu={openMobile} />
          <div className="min-h-0 flex-1 overflow-y-auto p-3">
            <SettingsDialog open inline {...root.settingsDialogProps} onClose={() => undefined} />
          </div>
        </>
      );
  }
}
