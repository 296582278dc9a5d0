// Gathers the shared record, role, settings and local-copy modules the frame uses, and stands in
// for the solver-parameter and area helpers of the planning screens until they land: the frame
// imports them from here only, so this file goes once every entry is a re-export.
import type { CuttingTemplate as EngineTemplate, OptimizationResult as EngineResult } from '../result/engineRecords';
import type { StrategyProfile as StrategyProfileId, WorkspaceState } from '../workspace/workspaceModel';
import type { Translate } from '../workspace/translate';
import { documentToState } from '../workspace/workspaceModel';
import {
  loadLocalDocument,
  saveActiveMaterialId,
  saveAuditLog,
  saveCustomers,
  saveDraftAreas,
  saveRoles,
  saveSavedRuns,
  saveStockLedger,
  saveStockTree,
  saveUsers,
} from '../workspace/localStore';

export type {
  GrainDirection,
  PlacedPiece,
  StockSheet,
  TargetArea,
  VoidRect,
} from '../result/engineRecords';
export type {
  AuditLogEntry,
  CustomerRow,
  KavDbDocument,
  RolePermissions,
  RoleRow,
  StockLedgerEntry,
  UserRow,
} from '../workspace/records';
export type {
  CourseAlignment as CourseAlignmentMode,
  JobRecord,
  JobStatus,
  MaterialNode,
  MaterialOffcut as OffcutNode,
  MaterialPlate as PlateNode,
  StockSync,
  StockUsageOrder,
  StrategyProfile as StrategyProfileId,
  WorkspaceState,
} from '../workspace/workspaceModel';
export type { Translate } from '../workspace/translate';
export type { OffcutRule } from '../result/resultModel';
export { effectiveGrainDirection } from '../workspace/grain';
export {
  documentToState,
  normalizeJobStatus,
  stateToDocument,
  stockSheetsOfMaterial,
} from '../workspace/workspaceModel';
export {
  engineMinUsableOffcut as minUsableOffcutForRule,
  sameOffcutRule as offcutRulesEqual,
} from '../result/resultModel';
export {
  allowedTargetStatuses,
  buildAuditEntry,
  canDo,
  canOpenSection,
  canTransition,
  effectivePermissions,
  firstOpenSection,
  hasModule,
  nextStatus,
  sections as SECTION_ORDER,
  starterRoles,
  statusBadgeClass,
  statusDotClass,
  type Section as SectionId,
} from '../rbac/rbacModel';
import { unionArea } from '../result/resultModel';
import { STRATEGY_PROFILES } from '../solver/solverParams';
import type { VoidRect } from '../result/engineRecords';

export type CuttingMode = 'GUILLOTINE' | 'FREE_CUT';
export type CuttingTemplate = EngineTemplate;

export type { AssemblyMap } from '../areas/assemblyScene';
import type { AssemblyMap } from '../areas/assemblyScene';

export type OptimizationResult = EngineResult;

// The result record leaves its maps untyped; the frame reads only these fields of them.
export const assemblyMapsOf = (result: EngineResult | null | undefined) =>
  (result?.assembly_maps ?? []) as AssemblyMap[];

// The area a target area's voids cover, each held inside the area first.
export const voidCoverageArea = (voids: VoidRect[] | undefined, width: number, height: number) =>
  unionArea(voids ?? [], width, height);


// ---- solver parameters ----------------------------------------------------------------------

export { profileFromBalance, sanitizeSeedInput } from '../solver/solverParams';
export { clampTimeBudget } from '../settings/appSettings';
export { clampAllVoids as clampAreaVoids } from '../areas/areaEditorModel';

export const STRATEGY_BALANCE = Object.fromEntries(STRATEGY_PROFILES.map((p) => [p.id, p.balance])) as Record<
  StrategyProfileId,
  number
>;

export {
  loadAppSettingsFromDisk,
  offcutRuleForMaterial,
  persistAppSettings,
  readCachedAppSettings,
  type AppSettings,
  type SolverDefaults,
} from '../settings/appSettings';

// ---- the local copy -------------------------------------------------------------------------

export function loadLocalState(t?: Translate): WorkspaceState {
  return documentToState(loadLocalDocument(t));
}

export type LocalTable = 'stockTree' | 'savedRuns' | 'stockLedger' | 'customers' | 'roles' | 'users' | 'auditLog';

const SAVERS: Record<LocalTable, (rows: never) => void> = {
  stockTree: saveStockTree,
  savedRuns: saveSavedRuns,
  stockLedger: saveStockLedger,
  customers: saveCustomers,
  roles: saveRoles,
  users: saveUsers,
  auditLog: saveAuditLog,
};

export function saveLocalTable(table: LocalTable, rows: unknown[]): void {
  SAVERS[table](rows as never);
}

export function clearLocalDraftsAndActiveMaterial(): void {
  saveDraftAreas([]);
  saveActiveMaterialId(null);
}

export { saveLocalDocument, seedMaterials } from '../workspace/localStore';
