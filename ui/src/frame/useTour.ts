// The guided tour: its steps for the user's rights, the move of the interface to each step's
// anchor, and the start once per station after the first settled sign-in.
import { useCallback, useEffect, useMemo, useRef } from 'react';
import type { RolePermissions } from '../ipc/records.ts';
import type { JobRecord } from '../workspace/workspaceModel.ts';
import { TOUR_AUTO_START_MS, TOUR_SEEN_KEY, planTourStep, visibleTourSteps } from './tourModel';
import type { useDialogs } from './useDialogs';
import type { useNavigation } from './useNavigation';
import type { useProjectTabs } from './useProjectTabs';

interface TourDeps {
  perms: RolePermissions;
  dialogs: ReturnType<typeof useDialogs>;
  navigation: ReturnType<typeof useNavigation>;
  tabs: ReturnType<typeof useProjectTabs>;
  recordsRef: { current: { savedRuns: JobRecord[] } };
  // Booted, someone signed in and the disclaimer settled.
  autoStartReady: boolean;
  activeUserId: string | null;
}

export function useTour({ perms, dialogs, navigation, tabs, recordsRef, autoStartReady, activeUserId }: TourDeps) {
  const tourSteps = useMemo(() => visibleTourSteps(perms), [perms]);
  const tourStepsRef = useRef(tourSteps);
  tourStepsRef.current = tourSteps;

  // Before a step the interface is switched so that the step's anchor is on screen.
  const goToTourStep = useCallback(
    (wanted: number) => {
      const steps = tourStepsRef.current;
      if (steps.length === 0) return;
      const step = steps[Math.max(0, Math.min(wanted, steps.length - 1))];
      dialogs.patch({ outputsMenu: false, identityPopover: false });
      const move = planTourStep(step.id, {
        windowWidth: window.innerWidth,
        activeTabId: tabs.activeTabIdRef.current,
        tabs: tabs.tabsRef.current.map((tab) => ({ tabId: tab.tabId, hasResult: tab.result !== null })),
        savedRuns: recordsRef.current.savedRuns.map((run) => ({ id: run.id, hasResult: run.result !== null && run.result !== undefined })),
      });
      switch (move.kind) {
        case 'section':
          navigation.setSection(move.section);
          if (move.stockTab) navigation.setActiveStockTab(move.stockTab);
          if (move.usersTab) navigation.setUsersTab(move.usersTab);
          if (move.section === 'customers') navigation.setActiveCustomerTab('home');
          return;
        case 'rail':
          if (move.expand) navigation.expandRail();
          return;
        case 'open': {
          const record = recordsRef.current.savedRuns.find((run) => run.id === move.recordId);
          navigation.setSection('projects');
          if (record) tabs.openJobTab(record);
          return;
        }
        case 'projectsHome':
          navigation.setSection('projects');
          return;
        case 'activate':
          navigation.setSection('projects');
          tabs.setActiveTabId(move.tabId);
          if (move.view.subTab || move.view.activeResultTab) tabs.editTab(move.tabId, { kind: 'view', value: move.view });
      }
    },
    [dialogs, tabs, recordsRef, navigation],
  );

  const startTour = useCallback(() => {
    dialogs.patch({ about: { open: false, tab: 'about' }, tour: { open: true, step: 0 } });
    goToTourStep(0);
  }, [dialogs, goToTourStep]);
  const changeTourStep = useCallback(
    (step: number) => {
      dialogs.patch({ tour: { open: true, step } });
      goToTourStep(step);
    },
    [dialogs, goToTourStep],
  );
  const closeTour = useCallback(
    () => dialogs.patch({ tour: { open: false, step: dialogs.dialogs.tour.step } }),
    [dialogs],
  );

  // Once per station, after the first sign-in whose disclaimer is settled; without moving the
  // interface. A change of these conditions within the wait drops the pending start.
  useEffect(() => {
    if (!autoStartReady) return undefined;
    try {
      if (window.localStorage.getItem(TOUR_SEEN_KEY) === '1') return undefined;
    } catch {
      return undefined;
    }
    const timer = window.setTimeout(() => {
      try {
        window.localStorage.setItem(TOUR_SEEN_KEY, '1');
      } catch {
        // A station that cannot remember may see the tour again.
      }
      dialogs.patch({ tour: { open: true, step: 0 } });
    }, TOUR_AUTO_START_MS);
    return () => window.clearTimeout(timer);
    // Asked again when these change; the dialogs' state is read, not watched.
  }, [autoStartReady, activeUserId, tabs.tabs.length]);

  return { tourSteps, startTour, changeTourStep, closeTour };
}
