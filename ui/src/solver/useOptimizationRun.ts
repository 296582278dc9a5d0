import { startTransition, useCallback, useRef } from 'react';
import type { IpcClient } from '../ipc/ipcClient';
import type { OptimizationResult, StockSheet, TargetArea } from '../ipc/engineRecords';
import type { MaterialNode } from '../workspace/workspaceModel';
import { fittedVoids, voidFitText } from '../areas/areaEditorModel';
import { buildRunRequest, machineFigures, mergeProgress, placeholderProgress, readProgress } from './runRequest';
import type { OptimizationProgress } from '../ipc/contract';
import type { SolverParams } from './solverParams';
import { errorMessage } from '../ipc/commandError';
import type { AuditAction } from '../ipc/records';

// What a run needs of the job tab it runs.
export interface RunTab extends SolverParams {
  tabId: string;
  recordId: string | null;
  projectName: string;
  areas: TargetArea[];
  activeResultTab: 'sheet' | 'area' | 'table';
}

interface RunTabUpdate {
  subTab: 'optimize';
  activeResultTab: 'sheet' | 'area' | 'table';
  result: OptimizationResult;
  offcutKeepQtyById: Record<string, number>;
  selectedTemplateIdx: number;
  selectedAreaIdx: number;
  selectedPanelId: null;
  currentResultSynced: boolean;
  dirty: boolean;
}

export interface RunDeps {
  client: Pick<IpcClient, 'runOptimization' | 'cancelOptimization'>;
  activeTab: RunTab | null;
  canOptimize: boolean;
  material: MaterialNode | null;
  effectiveSheets: readonly StockSheet[];
  cpuThreads: number | null | undefined;
  t: (key: string, params?: Record<string, unknown>) => string;
  runningTabId: string | null;
  cancelling: boolean;
  setRunningTabId: (id: string | null) => void;
  setCancelling: (v: boolean) => void;
  setProgress: (update: (prev: OptimizationProgress | null) => OptimizationProgress | null) => void;
  setError: (text: string | null, tabId?: string | null) => void;
  setPreRunOffcutCount: (n: number) => void;
  setStatusMessage: (text: string | null) => void;
  replaceAreas: (tabId: string, areas: TargetArea[]) => void;
  showResult: (tabId: string, update: (activeResultTab: RunTab['activeResultTab']) => RunTabUpdate) => void;
  audit: (action: AuditAction, targetId: string | null, targetName: string | null, summary: string) => void;
  afterRun: () => void;
}

const PROJECT_NAME_FIELD_ID = 'active-tab-project-name';
const FOCUS_DELAY_MS = 40;

// The optimise button and the stop button of the active tab: one run at a time for the window.
export function useOptimizationRun(deps: RunDeps) {
  const ref = useRef(deps);
  ref.current = deps;
  // Set before the first await, so a second press before the next render cannot start a second run.
  const busy = useRef(false);

  const runActiveProject = useCallback(async () => {
    const d = ref.current;
    const tab = d.activeTab;
    if (!tab || !d.canOptimize || d.runningTabId !== null || busy.current) return;
    if (tab.projectName.trim() === '') {
      d.setError(d.t('sidebar.projectNameRequiredErr'), tab.tabId);
      window.setTimeout(() => document.getElementById(PROJECT_NAME_FIELD_ID)?.focus(), FOCUS_DELAY_MS);
      return;
    }
    if (!d.material) return;
    const request = buildRunRequest({
      params: tab,
      sheets: d.effectiveSheets,
      areas: tab.areas,
      material: d.material,
      machine: machineFigures(d.cpuThreads, typeof navigator === 'undefined' ? null : navigator.hardwareConcurrency),
    });
    if (!request) return;
    busy.current = true;
    // Voids larger than their area go to the engine fitted; the person is told which and how.
    const fitNotice = request.areasChanged ? voidFitText(fittedVoids(tab.areas, request.areas), d.t) : null;
    if (request.areasChanged) d.replaceAreas(tab.tabId, request.areas);
    d.setRunningTabId(tab.tabId);
    d.setCancelling(false);
    d.setError(null);
    d.setPreRunOffcutCount(request.preRunOffcutCount);
    d.setProgress(() => placeholderProgress());
    if (fitNotice) d.setStatusMessage(fitNotice);
    let planned = false;
    try {
      const result = await d.client.runOptimization(request.sheet, request.areas, request.config, (payload) => {
        const next = readProgress(payload);
        if (next) ref.current.setProgress((prev) => mergeProgress(prev, next));
      });
      planned = true;
      // The new plan is drawn in slices between frames: a plan of hundreds of patterns never holds
      // the window at the run's end.
      startTransition(() => {
        const done = ref.current;
        done.showResult(tab.tabId, (view) => ({
          subTab: 'optimize',
          activeResultTab: view === 'table' ? 'sheet' : view,
          result,
          offcutKeepQtyById: {},
          selectedTemplateIdx: 0,
          selectedAreaIdx: 0,
          selectedPanelId: null,
          currentResultSynced: false,
          dirty: true,
        }));
        done.setStatusMessage(fitNotice);
        const waste = typeof result.total_waste_percent === 'number' ? result.total_waste_percent : 0;
        done.audit('JOB_OPTIMIZED', tab.recordId, tab.projectName, `${result.total_sheets} plaka · %${waste.toFixed(1)} fire`);
      });
    } catch (error) {
      ref.current.setError(errorMessage(error), tab.tabId);
    } finally {
      busy.current = false;
      const finish = () => {
        const end = ref.current;
        end.setRunningTabId(null);
        end.setCancelling(false);
        end.afterRun();
      };
      // A plan's run ends together with its drawing; a failed one at once, with its error.
      if (planned) startTransition(finish);
      else finish();
    }
  }, []);

  const cancelActiveRun = useCallback(() => {
    const d = ref.current;
    if (d.runningTabId === null || d.cancelling) return;
    d.setCancelling(true);
    void d.client.cancelOptimization();
  }, []);

  return { runActiveProject: () => void runActiveProject(), cancelActiveRun };
}
