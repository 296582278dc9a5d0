// The job record a project tab is saved into, for the auto-save and the save dialog alike: the
// plan comes from the tab and its stock, the rest from the caller.
import type { CuttingMode, OptimizationResult, StockSheet, TargetArea } from '../ipc/engineRecords.ts';
import {
  tabSolverFields,
  type JobRecord,
  type JobStatus,
  type MaterialNode,
  type TabSolverChoices,
} from '../workspace/workspaceModel.ts';

// The fields of the project tab a save reads.
export interface SaveTab extends TabSolverChoices {
  tabId: string;
  recordId: string | null;
  projectName: string;
  status: JobStatus;
  result: OptimizationResult | null;
  customerId: string | null;
  customerName: string | null;
  selectedPlateIds: string[];
  areas: TargetArea[];
  cuttingMode: CuttingMode;
}

type RecordHead = Pick<
  JobRecord,
  'id' | 'name' | 'createdAt' | 'updatedAt' | 'status' | 'statusUpdatedAt' | 'statusUpdatedBy' | 'statusHistory'
>;

type RecordStock = Pick<
  JobRecord,
  | 'stockSync'
  | 'offcutKeep'
  | 'warehouseDispatchedAt'
  | 'warehouseDispatchedBy'
  | 'warehouseReturnCompletedAt'
  | 'warehouseReturnCompletedBy'
>;

interface TabPlan {
  tab: SaveTab;
  material: MaterialNode | null;
  // The sheets the plan is stored with, the primary first.
  sheets: StockSheet[];
  balance: number;
  // What a tab without a material keeps of the record it saves into.
  previous: JobRecord | null;
}

// In the job's own field order, which its stored form keeps.
export function jobRecordOfTab(head: RecordHead, plan: TabPlan, stock: RecordStock): JobRecord {
  const { tab, material, sheets, previous } = plan;
  return {
    ...head,
    customerId: tab.customerId,
    customerName: tab.customerName,
    materialId: material?.id ?? previous?.materialId,
    materialName: material?.name ?? previous?.materialName,
    selectedPlateIds: [...tab.selectedPlateIds],
    sheet: sheets[0] ?? previous?.sheet ?? null,
    extraSheets: sheets.slice(1),
    areas: tab.areas,
    cuttingMode: tab.cuttingMode,
    balance: plan.balance,
    ...tabSolverFields(tab),
    availableOffcutsSnapshot: material
      ? material.offcuts.map((o) => ({ ...o }))
      : (previous?.availableOffcutsSnapshot ?? []),
    ...stock,
    result: tab.result,
  };
}
