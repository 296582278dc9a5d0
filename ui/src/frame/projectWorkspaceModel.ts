// The project workspace's own derivations: which view shows, what is selected, where a panel
// lies, and what the save indicator says.
import { type AssemblyMap, assemblyMapsOf } from '../areas/assemblyScene.ts';
import type { CuttingTemplate, OptimizationResult, TargetArea } from '../ipc/engineRecords.ts';
import type { ProjectTab } from './projectTab';
import type { StorageStatus } from '../ipc/contract';

type WorkspaceView = 'setup' | 'plan' | 'list';

export function workspaceView(tab: ProjectTab): WorkspaceView {
  if (tab.subTab === 'areas') return 'setup';
  if (tab.activeResultTab === 'table' && tab.result) return 'list';
  return 'plan';
}

export function selectedTemplate(tab: ProjectTab): CuttingTemplate | null {
  const templates = tab.result?.templates ?? [];
  return templates[tab.selectedTemplateIdx] ?? templates[0] ?? null;
}

export function selectedAssemblyMap(tab: ProjectTab): AssemblyMap | null {
  const maps = assemblyMapsOf(tab.result);
  return maps[tab.selectedAreaIdx] ?? maps[0] ?? null;
}

export function areaOfMap(tab: ProjectTab, map: AssemblyMap | null): TargetArea | null {
  // Never another area's: a map whose area is gone is drawn without outline or joists.
  return (map && tab.areas.find((a) => a.id === map.area_id)) || null;
}

// Panel id → ids of the templates holding it, each once, in template order.
export function panelTemplateMap(result: OptimizationResult | null): Record<string, string[]> {
  const map: Record<string, string[]> = {};
  for (const template of result?.templates ?? []) {
    for (const placement of template.placements) {
      const ids = (map[placement.panel_id] ??= []);
      if (!ids.includes(template.template_id)) ids.push(template.template_id);
    }
  }
  return map;
}

// Jumping to the next place a panel lies: the next of its places after the one shown (wrapping)
// when one of them is shown already, else the first; the index stays when it lies nowhere.
function nextPlace(holders: number[], current: number, showingThisKind: boolean): number {
  if (holders.length === 0) return current;
  if (showingThisKind && holders.includes(current)) return holders[(holders.indexOf(current) + 1) % holders.length];
  return holders[0];
}

export function jumpToPanelInSheet(tab: ProjectTab, panelId: string): ProjectTab {
  const holders = (tab.result?.templates ?? []).flatMap((t, i) =>
    t.placements.some((p) => p.panel_id === panelId) ? [i] : [],
  );
  const showing = tab.subTab === 'optimize' && tab.activeResultTab === 'sheet';
  return {
    ...tab,
    selectedPanelId: panelId,
    subTab: 'optimize',
    activeResultTab: 'sheet',
    selectedTemplateIdx: nextPlace(holders, tab.selectedTemplateIdx, showing),
  };
}

export function jumpToPanelInArea(tab: ProjectTab, panelId: string): ProjectTab {
  const holders = assemblyMapsOf(tab.result).flatMap((m, i) =>
    m.placements.some((p) => p.panel_id === panelId) ? [i] : [],
  );
  const showing = tab.subTab === 'optimize' && tab.activeResultTab === 'area';
  return {
    ...tab,
    selectedPanelId: panelId,
    subTab: 'optimize',
    activeResultTab: 'area',
    selectedAreaIdx: nextPlace(holders, tab.selectedAreaIdx, showing),
  };
}

export const stepWrap = (index: number, delta: number, count: number) =>
  count === 0 ? 0 : (((index + delta) % count) + count) % count;

type SaveIndicator =
  | { sign: '• '; key: 'tabs.saving'; tone: 'muted' }
  | { sign: '⏳ '; key: 'tabs.savedPendingServer'; tone: 'warning' }
  | { sign: '✓ '; key: 'tabs.autoSaved'; tone: 'success' }
  | null;

export function saveIndicator(tab: ProjectTab | null, manualSaving: boolean, status: StorageStatus | null): SaveIndicator {
  if (!tab) return null;
  if (tab.dirty || manualSaving) return { sign: '• ', key: 'tabs.saving', tone: 'muted' };
  const saved = tab.lastAutoSavedAt !== null;
  const pending =
    status?.mode === 'LAN_CLIENT' && (status.reachable === false || (status.pending_offline_count ?? 0) > 0);
  if (pending && saved) return { sign: '⏳ ', key: 'tabs.savedPendingServer', tone: 'warning' };
  if (saved) return { sign: '✓ ', key: 'tabs.autoSaved', tone: 'success' };
  return null;
}
