// What the root derives from the active job tab: its material, the offcut rule that applies,
// the stock sheets of its plates and the figures the workspace shows.
import { useMemo } from 'react';
import { offcutRuleForMaterial, type AppSettings } from '../settings/appSettings.ts';
import type { JobRecord, MaterialNode } from '../workspace/workspaceModel.ts';
import { deriveSheets, materialForRun, narrowPlankCap, netAreaM2, offcutCount, type ProjectTab } from './projectTab';

export function useActiveTabFigures(
  activeTab: ProjectTab | null,
  records: { stockTree: MaterialNode[]; savedRuns: JobRecord[] },
  settings: AppSettings,
) {
  const activeMaterial = useMemo(
    () => records.stockTree.find((m) => m.id === activeTab?.activeMaterialId) ?? null,
    [records.stockTree, activeTab?.activeMaterialId],
  );
  const offcutRule = useMemo(
    () => offcutRuleForMaterial(settings, activeMaterial?.id ?? null),
    [settings, activeMaterial?.id],
  );
  const isMaterialCustomRule = Boolean(activeMaterial && settings.materialOffcutRules[activeMaterial.id]);
  // Keyed on the tab fields the sheets are made of, so that selecting a pattern or a piece keeps
  // the same sheet objects (and the canvases their drawings).
  const plateKey = activeTab ? activeTab.selectedPlateIds.join('\n') : null;
  const sheets = useMemo(
    () => deriveSheets(activeTab, activeMaterial, offcutRule),
    [plateKey, activeTab?.applyEdgeTrim, activeTab?.useOffcuts, activeMaterial, offcutRule],
  );
  const savedRecord = (activeTab?.recordId && records.savedRuns.find((r) => r.id === activeTab.recordId)) || null;
  const runMaterial = useMemo(() => materialForRun(activeMaterial, savedRecord), [activeMaterial, savedRecord]);
  const runSheets = useMemo(
    () => (runMaterial === activeMaterial ? sheets : deriveSheets(activeTab, runMaterial, offcutRule)),
    [sheets, runMaterial, plateKey, activeTab?.applyEdgeTrim, activeTab?.useOffcuts, offcutRule],
  );
  const derived = useMemo(
    () => ({
      ...sheets,
      activeMaterial,
      offcutRule,
      isMaterialCustomRule,
      offcutCount: offcutCount(activeMaterial),
      netAreaM2: activeTab ? netAreaM2(activeTab.areas) : 0,
      narrowPlankCap: activeTab ? narrowPlankCap(sheets.effectiveSheets, activeTab.areas) : null,
      savedRecord,
      runMaterial,
      runSheets: runSheets.effectiveSheets,
    }),
    [sheets, activeMaterial, offcutRule, isMaterialCustomRule, activeTab, savedRecord, runMaterial, runSheets],
  );
  return derived;
}
