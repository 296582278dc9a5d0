// The application root's state hub: every record, the session, the navigation, the dialogs and
// the back end's last answers, and the operations that change them. Screens get values and
// callbacks from here and never hold records of their own.
import { useCallback, useEffect, useMemo, useRef } from 'react';
import { machineFigures } from '../solver/runRequest';
import { canDo, fullPermissions } from '../rbac/rbacModel.ts';
import type { OffcutRule } from '../result/resultModel.ts';
import { STRATEGY_BALANCE } from '../solver/solverParams.ts';
import { DEFAULT_MACHINE_LABEL, type KavDbDocument, type RoleRow, type UserRow } from '../ipc/records.ts';
import { appendUiLogEntry } from '../ipc/diagnosticLogStore';
import { unsentChanges, unsentEdits } from '../workspace/localStore.ts';
import { readStoredChanges } from '../workspace/pendingChanges.ts';
import type { MaterialNode } from '../workspace/workspaceModel.ts';
import { useI18n } from '../i18n/i18nContext.ts';
import { ipcClient } from '../ipc/ipcClient';
import { followedNotice, planLock } from './projectTab';
import { decideScreen } from './routing.ts';
import { warehousePendingCount } from '../jobs/warehouse.ts';
import { useAppSettings } from './useAppSettings';
import { useBackendStatus } from './useBackendStatus';
import { useDialogs } from './useDialogs';
import { useLanGuard } from '../storage/useLanGuard.ts';
import { useNavigation } from './useNavigation';
import { useProjectTabs } from './useProjectTabs';
import { useRefState } from './useRefState';
import { useRunState } from './useRunState';
import { useSaving } from './useSaving';
import { useSession } from './useSession';
import { useStorageHandlers } from '../storage/useStorageHandlers.ts';
import { useVaultSync } from '../storage/useVaultSync.ts';
import { useWorkspaceRecords } from './useWorkspaceRecords';
import { useAuditLogger } from './useAuditLogger';
import { useStartup } from './useStartup';
import { useSessionChanges } from './useSessionChanges';
import { useActiveTabFigures } from './useActiveTabFigures';
import { useDisclaimer } from './useDisclaimer';
import { useTour } from './useTour';
import { useRecordHandlers, type RecordHandlerDeps } from '../jobs/useRecordHandlers';
import type { PendingExport } from '../jobs/jobFiles';
import { useOptimizationRun } from '../solver/useOptimizationRun';
import { buildLabelData } from '../labels/labelData';
import { initialExportFolder } from '../report/exportPlan';
import { exportRenderers } from '../report/exportRenderers';
import { useExportActions } from './useExportActions.ts';


export function useAppRoot() {
  const { t, activePack } = useI18n();
  const workspace = useWorkspaceRecords(t);
  const { records, recordsRef, setTable } = workspace;
  const session = useSession(records.users, records.roles);
  const stockTreeRef = useMemo(() => ({ get current() { return recordsRef.current.stockTree; } }), [recordsRef]);
  const navigation = useNavigation(session.perms, recordsRef);
  const dialogs = useDialogs();
  const run = useRunState();
  const [booted, setBooted] = useRefState(false);

  const dropKeptOffcutsRef = useRef<() => void>(() => undefined);
  const appSettings = useAppSettings(useCallback(() => dropKeptOffcutsRef.current(), []));
  const updateChannelRef = useRef(() => appSettings.settingsRef.current.updateChannel);
  const backend = useBackendStatus(updateChannelRef);

  const canWriteProjectsRef = useRef(session.flags.canWriteProjects);
  canWriteProjectsRef.current = session.flags.canWriteProjects;
  const solverDefaultsRef = useMemo(
    () => ({ get current() { return appSettings.settingsRef.current.solverDefaults; } }),
    [appSettings.settingsRef],
  );

  const tabs = useProjectTabs({
    t,
    canWriteProjectsRef,
    solverDefaultsRef,
    stockTreeRef,
    addMaterial: (material: MaterialNode) => setTable('stockTree', (tree) => [...tree, material]),
    updateSolverDefaults: appSettings.updateSolverDefaults,
    showProjects: () => navigation.setSection('projects'),
    onTabOpened: () => {
      dialogs.patch({ quickCustomer: { open: false, text: '' } });
      run.setError(null);
    },
  });
  dropKeptOffcutsRef.current = tabs.dropKeptOffcuts;

  const activeUserRef = useRef<UserRow | null>(null);
  activeUserRef.current = session.activeUser;
  const activeRoleRef = useRef<RoleRow | null>(null);
  activeRoleRef.current = session.activeRole;

  const stationName = useCallback(
    () => backend.storageStatusRef.current?.machine_label || backend.engineInfoRef.current?.build_id || DEFAULT_MACHINE_LABEL,
    [backend.storageStatusRef, backend.engineInfoRef],
  );
  const stationNameRef = useRef(stationName);
  stationNameRef.current = stationName;

  const auditLogger = useAuditLogger({ activeUserRef, activeRoleRef, storageStatusRef: backend.storageStatusRef, setTable });

  const saving = useSaving({
    t,
    workspace,
    storageStatusRef: backend.storageStatusRef,
    setStorageStatus: backend.setStorageStatus,
    stationNameRef,
    activeTab: tabs.activeTab,
    activeTabRef: useMemo(
      () => ({ get current() { return tabs.tabsRef.current.find((tab) => tab.tabId === tabs.activeTabIdRef.current) ?? null; } }),
      [tabs.tabsRef, tabs.activeTabIdRef],
    ),
    updateProjectTab: tabs.updateProjectTab,
    canWriteProjects: session.flags.canWriteProjects,
    sectionRef: navigation.sectionRef,
    activeUser: session.activeUser,
    activeRole: session.activeRole,
    applyLoadedDocument: (document, skip, mode) => applyLoadedDocument(document, skip, mode),
    auditLogger,
    setStatusMessage: run.setStatusMessage,
    setError: run.setError,
  });

  // A document of the back end becomes the records; its own change is not saved straight back.
  const applyLoadedDocument = useCallback(
    (document: KavDbDocument, skipNextSave = true, mode?: string) => {
      if (skipNextSave) saving.skipNextSave();
      const lanClient = (mode ?? backend.storageStatusRef.current?.mode) === 'LAN_CLIENT';
      const before = recordsRef.current.savedRuns;
      const next = workspace.replaceFromDocument(document, !lanClient);
      const followed = tabs.followLoadedRecords(before, next.savedRuns);
      // One line, in the tab in front when it is among them.
      const shown = followed.find((f) => f.tabId === tabs.activeTabIdRef.current) ?? followed[0];
      if (shown) run.setStatusMessage(followedNotice(t, shown), shown.tabId);
      return Boolean(shown);
    },
    [saving.skipNextSave, backend.storageStatusRef, workspace, tabs, recordsRef, run.setStatusMessage, t],
  );

  const buildWorkspaceDocument = useCallback(
    (revision: number) => workspace.buildDocument(revision, stationName()),
    [workspace, stationName],
  );

  // At start-up, a local copy holding edits that no save brought to the back end (the program went
  // away meanwhile) is not replaced by the vault while the vault holds nothing but the revision
  // those edits were made on or this page's own saves of them: the copy is sent whole as the first
  // save, onto the revision the vault holds. A vault that moved on otherwise (another station,
  // another page) is taken, and the changes the copy kept beside it are sent onto it as the first
  // save; a copy that kept none (an older page's) gives way to the vault as before.
  const sendUnsentEditsRef = useRef(false);
  const keepsUnsentEdits = useCallback(
    (document: KavDbDocument, mode: string | undefined) => {
      const unsent = unsentEdits();
      const meta = document.meta as { db_id?: string; revision?: number } | undefined;
      const dbId = meta?.db_id;
      if (!unsent || mode === 'LAN_CLIENT' || unsent.dbId !== dbId || workspace.localDbId !== dbId) return false;
      const revision = meta?.revision ?? 0;
      if (revision < unsent.base) return false;
      if (revision > unsent.sent) {
        const changes = readStoredChanges(unsentChanges());
        if (!changes || changes.base.db_id !== dbId) return false;
        applyLoadedDocument(document, true, mode);
        workspace.pending.restore(changes);
        sendUnsentEditsRef.current = true;
        appendUiLogEntry('INFO', 'UI', 'Local copy holds edits the vault lacks; its changes are sent onto the vault', `${changes.rows.length} row(s) changed on revision ${changes.base.revision}, vault at ${revision}`, null);
        return true;
      }
      workspace.keepLocalCopy(revision);
      sendUnsentEditsRef.current = true;
      appendUiLogEntry('INFO', 'UI', 'Local copy holds edits the vault lacks; they are sent as a save', `${unsent.count} edit(s) on revision ${unsent.base}`, null);
      return true;
    },
    [workspace, applyLoadedDocument],
  );

  // `canApply` is asked once the document is in: a reload that raced with an edit leaves it alone.
  const refreshStorageAndVault = useCallback(
    async (force: boolean, canApply: () => boolean = () => true) => {
      const status = await ipcClient.getStorageStatus();
      backend.setStorageStatus(status);
      const loaded = await ipcClient.loadWorkspaceVault();
      // A fresh station has no vault yet; the first save creates it.
      if (!loaded) return;
      backend.setStorageStatus(loaded.status);
      if ((loaded.migrated_offline_count ?? 0) > 0) {
        run.setStatusMessage(t('lanGuard.migratedSuccessToast', { count: loaded.migrated_offline_count ?? 0 }));
      }
      if (!loaded.document || !canApply()) return;
      const revision = (loaded.document.meta as { revision?: number } | undefined)?.revision ?? 0;
      if (loaded.status?.mode === 'LAN_CLIENT' && loaded.status.reachable === false) {
        if (loaded.status.offline_mode_active || !saving.booted()) {
          applyLoadedDocument(loaded.document, true, loaded.status.mode);
        }
        return;
      }
      if (!saving.booted() && keepsUnsentEdits(loaded.document, loaded.status?.mode)) return;
      if (force || revision > workspace.revisionRef.current || !saving.booted()) {
        applyLoadedDocument(loaded.document, true, loaded.status?.mode);
      }
    },
    [backend, run, t, saving.booted, applyLoadedDocument, workspace.revisionRef, keepsUnsentEdits],
  );

  const { logIn, pinLockedOut, enterSystemPage, leaveSystemPage, switchUser } = useSessionChanges({
    recordsRef,
    session,
    navigation,
    tabs,
    auditLogger,
  });

  useStartup({
    t,
    backend,
    appSettings,
    refreshStorageAndVault,
    onBooted: () => {
      saving.markBooted();
      setBooted(true);
      if (sendUnsentEditsRef.current) {
        sendUnsentEditsRef.current = false;
        saving.retrySaveNow();
      }
    },
  });

  // Signing out or in as another user drops every notice, Undo and dialog of the last one.
  const previousUserId = useRef(session.activeUserId);
  useEffect(() => {
    if (previousUserId.current === session.activeUserId) return;
    previousUserId.current = session.activeUserId;
    run.clearUserNotices();
    saving.dismissSaveNotice();
    pendingExportRef.current = null;
    dialogs.closeAll();
  }, [session.activeUserId]);

  // A change of the active tab closes what belonged to the previous one.
  useEffect(() => {
    dialogs.patch({ identityPopover: false, quickCustomer: { open: false, text: '' }, offcutPanel: false });
  }, [tabs.activeTabId]);

  const activeTab = tabs.activeTab;
  const derived = useActiveTabFigures(activeTab, records, appSettings.settings);
  const { activeMaterial, offcutRule } = derived;

  const vaultSync = useVaultSync({
    t,
    storageStatus: backend.storageStatus,
    storageStatusRef: backend.storageStatusRef,
    setStorageStatus: backend.setStorageStatus,
    revisionRef: workspace.revisionRef,
    saveCycle: saving.cycle,
    setStatusMessage: run.setStatusMessage,
    applyLoadedDocument,
    reloadVault: refreshStorageAndVault,
  });

  const lanGuard = useLanGuard({
    t,
    documentsHeld: vaultSync.documentsHeld,
    retrySave: () => saving.cycle().saveFailed && saving.retrySaveNow(),
    setStorageStatus: backend.setStorageStatus,
    setStatusMessage: run.setStatusMessage,
    applyLoadedDocument,
    dbIdRef: workspace.dbIdRef,
    revisionRef: workspace.revisionRef,
  });

  const saveInputRef = useRef<RecordHandlerDeps['saveInputRef']['current']>({ tab: null, material: null, linked: null, effectiveSheets: [], balance: 25 });
  saveInputRef.current = {
    tab: activeTab,
    material: activeMaterial,
    linked: derived.savedRecord,
    effectiveSheets: derived.effectiveSheets,
    balance: activeTab ? STRATEGY_BALANCE[activeTab.strategyProfile] : 25,
  };
  // A notice of a record or export action belongs to the tab it was pressed in (home: none).
  const tabNotice = useCallback((text: string | null) => run.setStatusMessage(text, tabs.activeTabIdRef.current ?? 'home'), [run.setStatusMessage, tabs.activeTabIdRef]);
  const recordGuardedActionRef = useRef<() => void>(() => undefined);
  const permsRef = useRef(session.perms);
  // The superadmin console manages users with every right; nobody is signed in there.
  permsRef.current = session.systemPage ? fullPermissions : session.perms;
  const machineLabelRef = useMemo(() => ({ get current() { return backend.storageStatusRef.current?.machine_label ?? null; } }), [backend.storageStatusRef]);
  const pendingExportRef = useRef<PendingExport | null>(null);
  const recordHandlers = useRecordHandlers({
    t,
    activePack,
    recordsRef,
    setTable: setTable as RecordHandlerDeps['setTable'],
    permsRef,
    activeUserRef,
    activeRoleRef,
    loggedInUserIdRef: session.activeUserIdRef,
    logOut: () => session.setActiveUserId(null),
    machineLabelRef,
    revisionRef: workspace.revisionRef,
    carryDelta: saving.carryDelta,
    auditEntry: (action, id, name, summary) => auditLogger(action, id, name, summary, { store: false }),
    showNotice: tabNotice,
    showError: run.setError,
    stockUndoRef: run.stockUndoRef,
    setStockUndo: run.setStockUndo,
    countDisclaimerAction: () => recordGuardedActionRef.current(),
    tabsRef: tabs.tabsRef,
    updateProjectTab: tabs.updateProjectTab,
    openJobTab: tabs.openJobTab,
    closeProjectTab: tabs.closeProjectTab,
    closeMaterialTab: navigation.closeStockTab,
    closeSaveDialog: () => dialogs.patch({ saveJob: false }),
    saveInputRef,
    settingsRef: appSettings.settingsRef,
    saveSettings: appSettings.updateAppSettings,
    pendingExportRef,
    setPendingExport: (pending) => {
      pendingExportRef.current = pending;
      dialogs.patch({
        exportDestination: pending && {
          category: pending.category,
          title: pending.title,
          mode: pending.mode,
          defaultName: pending.defaultName,
          bytes: pending.fileBytes,
          files: pending.batchFiles,
          mediaType: pending.mimeType,
        },
      });
    },
  });
  const machine = machineFigures(backend.engineInfo?.cpu_threads, navigator.hardwareConcurrency);

  const runHandlers = useOptimizationRun({
    client: ipcClient,
    activeTab,
    canOptimize: session.flags.canOptimize,
    material: derived.runMaterial,
    effectiveSheets: derived.runSheets,
    cpuThreads: backend.engineInfo?.cpu_threads,
    t,
    runningTabId: run.runningTabId,
    cancelling: run.cancelling,
    setRunningTabId: run.setRunningTabId,
    setCancelling: run.setCancelling,
    setProgress: run.setProgress,
    setError: run.setError,
    setPreRunOffcutCount: run.setPreRunOffcutCount,
    setStatusMessage: run.setStatusMessage,
    replaceAreas: (tabId, areas) => tabs.updateProjectTab(tabId, (tab) => ({ ...tab, areas })),
    showResult: (tabId, update) => {
      tabs.updateProjectTab(tabId, (tab) => ({ ...tab, ...update(tab.activeResultTab) }));
      // A confirmed re-plan of a locked job is kept only through the save dialog's update.
      const tab = tabs.tabsRef.current.find((x) => x.tabId === tabId);
      const linked = tab?.recordId ? recordsRef.current.savedRuns.find((r) => r.id === tab.recordId) : undefined;
      if (planLock(linked) && tabs.activeTabIdRef.current === tabId && session.flags.canCommitStock) dialogs.patch({ saveJob: true });
    },
    audit: auditLogger,
    afterRun: () => void backend.refreshDiagnostics(),
  });

  const exportHandlers = useExportActions({
    t,
    pack: activePack,
    tab: activeTab,
    materialName: activeMaterial?.name ?? '',
    sheet: derived.effectivePrimarySheet,
    offcutRule,
    company: appSettings.settings.company,
    showCustomers: session.flags.showCustomers,
    writers: { saveFile: recordHandlers.onSaveExportBytes, saveBatch: recordHandlers.saveExportBatch },
    exportTemplateDxf: (template, sheet, options) => ipcClient.exportTemplateDxf(template, sheet, options),
    audit: auditLogger,
    setExporting: run.setExporting,
    setError: run.setError,
    notice: tabNotice,
    closeDxfDialog: () => dialogs.patch({ dxfMode: null }),
    renderers: exportRenderers,
    mayExport: () => canDo(permsRef.current, 'project.export'),
  });

  // The callbacks the record, planning and export screens hand back to the root.
  const handlers = { ...recordHandlers, ...runHandlers, ...exportHandlers };

  const runFigures = {
    detectedThreads: machine.threads,
    recommendedTimeMs: machine.recommendedTimeMs,
    maxPlusParallelWaves: machine.parallelWaves,
  };

  const changeMaterialOffcutRule = useCallback(
    (materialId: string, rule: OffcutRule | null) => {
      const current = appSettings.settingsRef.current;
      const rules = { ...current.materialOffcutRules };
      if (rule) rules[materialId] = rule;
      else delete rules[materialId];
      appSettings.updateAppSettings({ ...current, materialOffcutRules: rules });
    },
    [appSettings],
  );

  const openAbout = useCallback(
    (tab: 'about' | 'licenses' | 'disclaimer' = 'about') => dialogs.patch({ about: { open: true, tab } }),
    [dialogs],
  );
  const openLogs = useCallback(() => {
    void backend.refreshDiagnostics();
    dialogs.patch({ logs: true });
  }, [backend, dialogs]);
  const clearLogs = useCallback(async () => {
    await ipcClient.clearDiagnosticLogs();
    await backend.refreshDiagnostics();
  }, [backend]);

  const settingsDialogProps = {
    canManageSystem: session.flags.canManageSystem,
    settings: appSettings.settings,
    storageStatus: backend.storageStatus,
    errorLogCount: backend.errorLogCount,
    activeUserId: session.activeUserId,
    appVersion: backend.appVersion,
    updateCheckResult: backend.updateResult,
    updateChecking: backend.updateChecking,
    onUpdateSettings: appSettings.updateAppSettings,
    onOpenLanguage: () => dialogs.patch({ languagePacks: true }),
    onOpenStorageSync: () => dialogs.patch({ storage: true }),
    onOpenLogs: openLogs,
    onOpenAbout: () => openAbout('about'),
    onOpenDisclaimerView: () => openAbout('disclaimer'),
    onOpenDisclaimerReconfirm: () => dialogs.patch({ disclaimerByUser: true }),
    onCheckForUpdates: () => void backend.checkForUpdates(() => dialogs.patch({ updater: true })),
    onOpenUpdateModal: () => {
      backend.setUpdateError(null);
      dialogs.patch({ updater: true });
    },
  };

  const storageHandlers = {
    ...useStorageHandlers({
      t,
      storageStatusRef: backend.storageStatusRef,
      setStorageStatus: backend.setStorageStatus,
      revisionRef: workspace.revisionRef,
      buildDocument: buildWorkspaceDocument,
      applyLoadedDocument,
      skipNextSave: saving.skipNextSave,
      reloadVault: refreshStorageAndVault,
      setStatusMessage: run.setStatusMessage,
      closeStorageDialog: () => dialogs.patch({ storage: false }),
      leaveWorkspace: () => {
        session.setActiveUserId(null);
        tabs.clearTabs();
        navigation.resetSectionTabs();
      },
    }),
    canSeeHostPin: session.flags.canManageSystem,
    canManageKeptAside: session.flags.canManageSystem,
  };

  // The labels of the open result: the stored ones, else built here, with the code look-ups the
  // cutting patterns, the assembly map and the cut list show.
  const activeResult = activeTab?.result ?? null;
  const labelSheet = derived.effectivePrimarySheet ?? derived.primarySheet;
  const labelData = useMemo(
    () => buildLabelData(activeResult, activeTab?.areas, labelSheet),
    [activeResult, activeTab?.areas, labelSheet],
  );

  const { disclaimer, recordGuardedAction, acceptDisclaimer } = useDisclaimer({
    t,
    appSettings,
    dialogs,
    activeUserId: session.activeUserId,
    activeUserRef,
    audit: auditLogger,
  });
  recordGuardedActionRef.current = recordGuardedAction;

  const { tourSteps, startTour, changeTourStep, closeTour } = useTour({
    perms: session.perms,
    dialogs,
    navigation,
    tabs,
    recordsRef,
    autoStartReady: booted && session.activeUser !== null && !disclaimer.required,
    activeUserId: session.activeUserId,
  });

  const screen = decideScreen({
    booted,
    systemPage: session.systemPage,
    storageStatus: backend.storageStatus,
    hasActiveUser: session.activeUser !== null,
  });

  return {
    t,
    activePack,
    screen,
    booted,
    workspace,
    records,
    setTable,
    session,
    navigation,
    dialogs,
    run,
    settings: appSettings,
    backend,
    tabs,
    saving,
    derived,
    warehousePending: warehousePendingCount(records.savedRuns),
    auditLogger,
    applyLoadedDocument,
    buildWorkspaceDocument,
    refreshStorageAndVault,
    logIn,
    enterSystemPage,
    leaveSystemPage,
    switchUser,
    pinLockedOut,
    openAbout,
    openLogs,
    clearLogs,
    startTour,
    changeTourStep,
    closeTour,
    tourSteps,
    lanGuard,
    handlers,
    runFigures,
    changeMaterialOffcutRule,
    settingsDialogProps,
    storageHandlers,
    exportInitialDir: initialExportFolder(appSettings.settings, dialogs.dialogs.exportDestination?.category),
    labelData,
    disclaimer,
    acceptDisclaimer,
    recordGuardedAction,
  };
}

export type AppRootApi = ReturnType<typeof useAppRoot>;
