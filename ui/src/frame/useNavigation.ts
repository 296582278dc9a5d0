import { useCallback, useEffect, useState } from 'react';
import { firstOpenSection, type Section } from '../rbac/rbacModel.ts';
import type { RolePermissions } from '../ipc/records.ts';
import type { MaterialNode } from '../workspace/workspaceModel.ts';
import { reorderList } from './projectTab';
import { followPermissions } from './routing';
import { useRefState } from './useRefState';

type UsersTab = 'roles' | 'users' | 'audit';

const RAIL_COLLAPSE_BELOW = 1280;

export function useNavigation(perms: RolePermissions, stockTreeRef: { current: { stockTree: MaterialNode[] } }) {
  const [section, setSection, sectionRef] = useRefState<Section>(() => firstOpenSection(perms));
  const [railCollapsed, setRailCollapsed] = useState(() => window.innerWidth < RAIL_COLLAPSE_BELOW);
  const [mobileMenuOpen, setMobileMenuOpen] = useState(false);
  const [stockTabs, setStockTabs, stockTabsRef] = useRefState<string[]>([]);
  const [activeStockTab, setActiveStockTab, activeStockTabRef] = useRefState<string>('home');
  const [customerTabs, setCustomerTabs, customerTabsRef] = useRefState<string[]>([]);
  const [activeCustomerTab, setActiveCustomerTab, activeCustomerTabRef] = useRefState<string>('home');
  const [usersTab, setUsersTab, usersTabRef] = useRefState<UsersTab>('roles');

  // A right taken away moves the user off what it opened.
  useEffect(() => {
    const next = followPermissions(perms, sectionRef.current, usersTabRef.current, firstOpenSection(perms));
    if (next.section !== sectionRef.current) setSection(next.section);
    if (next.usersTab !== usersTabRef.current) setUsersTab(next.usersTab);
  }, [perms, sectionRef, usersTabRef, setSection, setUsersTab]);

  const selectSection = useCallback(
    (id: Section) => {
      setSection(id);
      setMobileMenuOpen(false);
    },
    [setSection],
  );

  const openStockTab = useCallback(
    (materialId: string | null) => {
      setSection('stock');
      if (materialId && stockTreeRef.current.stockTree.some((m) => m.id === materialId)) {
        if (!stockTabsRef.current.includes(materialId)) setStockTabs([...stockTabsRef.current, materialId]);
        setActiveStockTab(materialId);
      } else {
        setActiveStockTab('home');
      }
    },
    [setSection, stockTreeRef, stockTabsRef, setStockTabs, setActiveStockTab],
  );

  const closeStockTab = useCallback(
    (id: string) => {
      setStockTabs(stockTabsRef.current.filter((t) => t !== id));
      if (activeStockTabRef.current === id) setActiveStockTab('home');
    },
    [stockTabsRef, setStockTabs, activeStockTabRef, setActiveStockTab],
  );

  const reorderStockTabs = useCallback(
    (dragged: string, target: string) => setStockTabs((tabs) => reorderList(tabs, (x) => x, dragged, target)),
    [setStockTabs],
  );

  const openCustomerTab = useCallback(
    (id: string) => {
      if (!customerTabsRef.current.includes(id)) setCustomerTabs([...customerTabsRef.current, id]);
      setActiveCustomerTab(id);
    },
    [customerTabsRef, setCustomerTabs, setActiveCustomerTab],
  );

  const closeCustomerTab = useCallback(
    (id: string) => {
      setCustomerTabs(customerTabsRef.current.filter((t) => t !== id));
      if (activeCustomerTabRef.current === id) setActiveCustomerTab('home');
    },
    [customerTabsRef, setCustomerTabs, activeCustomerTabRef, setActiveCustomerTab],
  );

  const reorderCustomerTabs = useCallback(
    (dragged: string, target: string) => setCustomerTabs((tabs) => reorderList(tabs, (x) => x, dragged, target)),
    [setCustomerTabs],
  );

  // A LAN connect or disconnect starts every section from its home tab.
  const resetSectionTabs = useCallback(() => {
    setStockTabs([]);
    setActiveStockTab('home');
    setCustomerTabs([]);
    setActiveCustomerTab('home');
  }, [setStockTabs, setActiveStockTab, setCustomerTabs, setActiveCustomerTab]);

  return {
    section,
    sectionRef,
    setSection,
    selectSection,
    railCollapsed,
    toggleRail: () => setRailCollapsed((c) => !c),
    expandRail: () => setRailCollapsed(false),
    mobileMenuOpen,
    setMobileMenuOpen,
    stockTabs,
    activeStockTab,
    setActiveStockTab,
    openStockTab,
    closeStockTab,
    reorderStockTabs,
    customerTabs,
    activeCustomerTab,
    setActiveCustomerTab,
    openCustomerTab,
    closeCustomerTab,
    reorderCustomerTabs,
    usersTab,
    setUsersTab,
    resetSectionTabs,
  };
}
