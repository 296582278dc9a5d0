import { useCallback, useMemo, useRef } from 'react';
import type { SolverDefaults } from '../settings/appSettings.ts';
import type { Translate } from '../i18n/translate.ts';
import type { JobRecord, MaterialNode } from '../workspace/workspaceModel.ts';
import {
  activeAfterClose,
  followRecord,
  applyTabEdit,
  newProjectTab,
  reorderList,
  resolveRecordMaterial,
  tabOpenFor,
  selectTabMaterial,
  solverDefaultOfEdit,
  tabFromRecord,
  togglePlateOfTab,
  type FollowedRecord,
  type ProjectTab,
  type TabEdit,
} from './projectTab';
import { useRefState } from './useRefState';
import type { RolePermissions } from '../ipc/records';

interface FollowedTab {
  tabId: string;
  name: string;
  previousName: string;
  changed: FollowedRecord['changed'];
}

interface ProjectTabsDeps {
  t: Translate;
  canWriteProjectsRef: { current: boolean };
  solverDefaultsRef: { current: SolverDefaults };
  stockTreeRef: { current: MaterialNode[] };
  addMaterial: (material: MaterialNode) => void;
  updateSolverDefaults: (changes: Partial<SolverDefaults>) => void;
  showProjects: () => void;
  // The quick customer input closes and the error text clears whenever a tab opens.
  onTabOpened: () => void;
}

export function useProjectTabs(deps: ProjectTabsDeps) {
  // Callbacks stay stable and read the latest dependencies at the moment they run.
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const [tabs, setTabs, tabsRef] = useRefState<ProjectTab[]>([]);
  const [activeTabId, setActiveTabId, activeTabIdRef] = useRefState<string>('home');
  const activeTab = useMemo(() => tabs.find((tab) => tab.tabId === activeTabId) ?? null, [tabs, activeTabId]);

  const updateProjectTab = useCallback(
    (tabId: string, change: (tab: ProjectTab) => ProjectTab) =>
      setTabs((list) => list.map((tab) => (tab.tabId === tabId ? change(tab) : tab))),
    [setTabs],
  );

  const showTab = useCallback(
    (tab: ProjectTab, append: boolean) => {
      if (append) setTabs([...tabsRef.current, tab]);
      depsRef.current.showProjects();
      setActiveTabId(tab.tabId);
      depsRef.current.onTabOpened();
    },
    [setTabs, tabsRef, setActiveTabId],
  );

  const createProjectTab = useCallback(() => {
    if (!depsRef.current.canWriteProjectsRef.current) return;
    showTab(newProjectTab(depsRef.current.solverDefaultsRef.current), true);
  }, [showTab]);

  const openJobTab = useCallback(
    (record: JobRecord) => {
      const open = tabsRef.current.find((tab) => tab.recordId === record.id);
      if (open) {
        depsRef.current.showProjects();
        setActiveTabId(open.tabId);
        return;
      }
      const found = resolveRecordMaterial(record, depsRef.current.stockTreeRef.current, depsRef.current.t);
      if (found.created) depsRef.current.addMaterial(found.created);
      const material = found.created ?? depsRef.current.stockTreeRef.current.find((m) => m.id === found.materialId) ?? null;
      showTab(tabFromRecord(record, material, depsRef.current.canWriteProjectsRef.current), true);
    },
    [showTab, tabsRef, setActiveTabId],
  );

  const closeProjectTab = useCallback(
    (tabId: string) => {
      const ids = tabsRef.current.map((tab) => tab.tabId);
      setActiveTabId(activeAfterClose(ids, tabId, activeTabIdRef.current));
      setTabs(tabsRef.current.filter((tab) => tab.tabId !== tabId));
    },
    [tabsRef, activeTabIdRef, setTabs, setActiveTabId],
  );

  const reorderProjectTabs = useCallback(
    (dragged: string, target: string) => setTabs((list) => reorderList(list, (tab) => tab.tabId, dragged, target)),
    [setTabs],
  );

  const editTab = useCallback(
    (tabId: string, edit: TabEdit) => {
      if (edit.kind === 'areaEditor' && !depsRef.current.canWriteProjectsRef.current) return;
      updateProjectTab(tabId, (tab) => applyTabEdit(tab, edit));
      const defaults = solverDefaultOfEdit(edit);
      if (defaults) depsRef.current.updateSolverDefaults(defaults);
    },
    [updateProjectTab],
  );

  const selectMaterial = useCallback(
    (tabId: string, materialId: string | null) => {
      const material = depsRef.current.stockTreeRef.current.find((m) => m.id === materialId) ?? null;
      updateProjectTab(tabId, (tab) => selectTabMaterial(tab, material, materialId));
    },
    [updateProjectTab],
  );

  const togglePlate = useCallback(
    (tabId: string, plateId: string) => updateProjectTab(tabId, (tab) => togglePlateOfTab(tab, plateId)),
    [updateProjectTab],
  );

  // After a load: open tabs take their record's status, and what another tab or station changed
  // in it unless they hold unsaved edits of their own. The tabs that changed what they show are
  // returned, to be told.
  const followLoadedRecords = useCallback(
    (before: JobRecord[], after: JobRecord[]): FollowedTab[] => {
      const was = new Map(before.map((r) => [r.id, r]));
      const now = new Map(after.map((r) => [r.id, r]));
      const told: FollowedTab[] = [];
      const stockTree = depsRef.current.stockTreeRef.current;
      setTabs((list) =>
        list.map((tab) => {
          const record = tab.recordId ? now.get(tab.recordId) : undefined;
          if (!record) return tab;
          const material = stockTree.find((m) => m.id === tab.activeMaterialId) ?? null;
          const followed = followRecord(tab, was.get(record.id) ?? record, record, material, depsRef.current.canWriteProjectsRef.current);
          if (followed.changed.length > 0) told.push({ tabId: tab.tabId, name: followed.tab.projectName, previousName: followed.previousName, changed: followed.changed });
          return followed.tab;
        }),
      );
      return told;
    },
    [setTabs],
  );

  const dropKeptOffcuts = useCallback(
    () =>
      setTabs((list) =>
        list.map((tab) => {
          if (!tab.offcutKeepQtyById) return tab;
          const next = { ...tab };
          delete next.offcutKeepQtyById;
          return next;
        }),
      ),
    [setTabs],
  );

  const closeTabsHiddenFrom = useCallback(
    (perms: RolePermissions) => {
      const kept = tabsRef.current.filter((tab) => tabOpenFor(tab, perms));
      if (kept.length === tabsRef.current.length) return;
      setTabs(kept);
      if (!kept.some((tab) => tab.tabId === activeTabIdRef.current)) setActiveTabId('home');
    },
    [tabsRef, activeTabIdRef, setTabs, setActiveTabId],
  );

  const clearTabs = useCallback(() => {
    setTabs([]);
    setActiveTabId('home');
  }, [setTabs, setActiveTabId]);

  return {
    tabs,
    tabsRef,
    activeTabId,
    activeTabIdRef,
    setActiveTabId,
    activeTab,
    updateProjectTab,
    createProjectTab,
    openJobTab,
    closeProjectTab,
    reorderProjectTabs,
    editTab,
    selectMaterial,
    togglePlate,
    followLoadedRecords,
    dropKeptOffcuts,
    closeTabsHiddenFrom,
    clearTabs,
  };
}
