import { useMemo } from 'react';
import { projectCounts } from '../jobs/projectsHomeModel.ts';
import { KeptAsideBanner } from '../storage/KeptAsideBanner.tsx';
import { VaultRoomBanner } from '../storage/VaultRoomBanner.tsx';
import { LanBanner } from '../storage/LanBanner.tsx';
import { RootDialogs } from './RootDialogs';
import { LocalCopyBanner } from './LocalCopyBanner.tsx';
import { SaveFailureBanner } from './SaveFailureBanner';
import { SaveNoticeBanner } from './SaveNoticeBanner';
import { SectionContent } from './SectionContent';
import { SidebarNav } from './SidebarNav';
import { MAIN_LAYOUT_GROUPS, ROOT_DIALOG_GROUPS, SECTION_GROUPS, pickGroups, type RootGroups } from './rootGroups';

// The groups of the root's state the main layout reads, with its sections and dialogs.
type MainLayoutGroups = RootGroups<typeof MAIN_LAYOUT_GROUPS>;

export function MainLayout({ root }: { root: MainLayoutGroups }) {
  const { t, navigation, session, records, backend, dialogs } = root;
  const update = backend.updateResult?.status === 'AVAILABLE' ? backend.updateResult.latest_version : null;
  // The rail counts the jobs the role may see, as the projects list does.
  const projectsCount = useMemo(() => projectCounts(records.savedRuns, session.perms).ALL, [records.savedRuns, session.perms]);
  return (
    <div className="flex h-screen flex-col overflow-hidden bg-canvas text-ink" data-screen="main">
      <div className="flex min-h-0 flex-1">
        <SidebarNav
          t={t}
          activeSection={navigation.section}
          onSelectSection={navigation.selectSection}
          collapsed={navigation.railCollapsed}
          onToggleCollapse={navigation.toggleRail}
          mobileOpen={navigation.mobileMenuOpen}
          onCloseMobile={() => navigation.setMobileMenuOpen(false)}
          effectivePerms={session.perms}
          activeUser={session.activeUser}
          activeRole={session.activeRole}
          onSwitchUser={() => root.switchUser('Locked / Switch user')}
          projectsCount={projectsCount}
          stockCount={records.stockTree.length}
          customersCount={records.customers.length}
          warehousePendingCount={root.warehousePending}
          storageStatus={backend.storageStatus}
          errorLogCount={backend.errorLogCount}
          availableUpdateVersion={update}
          onOpenStorageSync={() => dialogs.patch({ storage: true })}
          onOpenUpdateModal={() => {
            backend.setUpdateError(null);
            dialogs.patch({ updater: true });
          }}
          onOpenAbout={() => root.openAbout('about')}
          onStartTour={root.startTour}
        />
        <main className="flex min-w-0 flex-1 flex-col">
          <LanBanner t={t} status={backend.storageStatus} onRetry={root.lanGuard.onRetryFromBanner} />
          <KeptAsideBanner status={backend.storageStatus} />
          <VaultRoomBanner status={backend.storageStatus} />
          <SaveFailureBanner t={t} failure={root.saving.saveFailure} onRetry={root.saving.retrySaveNow} />
          <LocalCopyBanner t={t} />
          <SaveNoticeBanner t={t} notice={root.saving.saveNotice} onDismiss={root.saving.dismissSaveNotice} />
          <SectionContent root={pickGroups(root, SECTION_GROUPS)} />
        </main>
      </div>
      <RootDialogs root={pickGroups(root, ROOT_DIALOG_GROUPS)} />
    </div>
  );
}
