import { MainLayout } from './MainLayout';
import { LanguageAndLogsDialogs } from './RootDialogs';
import { LoginScreen } from '../admin/LoginScreen.tsx';
import { SystemPage } from '../admin/SystemPage.tsx';
import { LanGuardScreen } from '../storage/LanGuardScreen';
import { StartupSplash } from './StartupSplash';
import { useAppRoot } from './useAppRoot';
import { LANGUAGE_AND_LOGS_GROUPS, MAIN_LAYOUT_GROUPS, pickGroups } from './rootGroups';

// The top of the interface: the first screen that applies fills the window.
export function AppRoot() {
  const root = useAppRoot();
  const { t, dialogs, backend, records } = root;
  switch (root.screen) {
    case 'splash':
      return <StartupSplash t={t} />;
    case 'systemPage':
      return (
        <div className="h-screen overflow-y-auto bg-canvas" data-screen="systemPage">
          <SystemPage
            storageStatus={backend.storageStatus}
            lastVaultSavedAt={root.workspace.lastVaultSavedAt}
            roles={records.roles}
            users={records.users}
            errorLogCount={backend.errorLogCount}
            onSaveUser={root.handlers.saveUserRecord}
            onExitToLogin={root.leaveSystemPage}
            onOpenLanguage={() => dialogs.patch({ languagePacks: true })}
            onOpenLogs={root.openLogs}
            {...root.storageHandlers}
          />
          <LanguageAndLogsDialogs root={pickGroups(root, LANGUAGE_AND_LOGS_GROUPS)} />
        </div>
      );
    case 'lanGuard':
      return (
        <div className="h-screen overflow-y-auto bg-canvas" data-screen="lanGuard">
          <LanGuardScreen
            storageStatus={backend.storageStatus}
            retrying={root.lanGuard.retrying}
            activatingOffline={root.lanGuard.activatingOffline}
            offlineError={root.lanGuard.offlineError}
            onRetryNow={() => void root.lanGuard.onRetryNow()}
            onContinueOffline={() => void root.lanGuard.onContinueOffline()}
            onSuperadminAuthenticated={root.enterSystemPage}
          />
        </div>
      );
    case 'login':
      return (
        <div className="h-screen overflow-y-auto bg-canvas" data-screen="login">
          <LoginScreen
            users={records.users}
            roles={records.roles}
            storageStatus={backend.storageStatus}
            onAuthenticated={root.logIn}
            onSuperadminAuthenticated={root.enterSystemPage}
            onLockedOut={root.pinLockedOut}
          />
        </div>
      );
    case 'main':
      return <MainLayout root={pickGroups(root, MAIN_LAYOUT_GROUPS)} />;
  }
}
