// Stands in for the settings, solver-parameter and local-copy modules while they are being
// written, and gathers the shared record and role modules the frame uses: the frame imports them
// from here only, so each entry becomes a re-export of its real module as that lands, and this
// file then goes.
import type { CuttingTemplate as EngineTemplate, OptimizationResult as EngineResult } from '../result/engineRecords';
import type { MaterialNode, StrategyProfile as StrategyProfileId, WorkspaceState } from '../workspace/workspaceModel';
import type { KavDbDocument } from '../workspace/records';
import type { Translate } from '../workspace/translate';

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
import type { TargetArea, VoidRect } from '../result/engineRecords';

export type CuttingMode = 'GUILLOTINE' | 'FREE_CUT';
export type CuttingTemplate = EngineTemplate;

export interface AssemblyMap {
  area_id: string;
  area_name: string;
  width: number;
  height: number;
  placements: { panel_id: string }[];
  [key: string]: unknown;
}

export type OptimizationResult = EngineResult;

// The result record leaves its maps untyped; the frame reads only these fields of them.
export const assemblyMapsOf = (result: EngineResult | null | undefined) =>
  (result?.assembly_maps ?? []) as AssemblyMap[];

// The area a target area's voids cover, each held inside the area first.
export const voidCoverageArea = (voids: VoidRect[] | undefined, width: number, height: number) =>
  unionArea(voids ?? [], width, height);

export function clampAreaVoids(areas: TargetArea[]): { areas: TargetArea[]; changed: boolean } {
  let changed = false;
  const next = areas.map((area) => {
    if (!area.voids || area.voids.length === 0) return area;
    const w = Math.max(1, Math.round(area.width));
    const h = Math.max(1, Math.round(area.height));
    let areaChanged = false;
    const voids = area.voids.map((v) => {
      const width = Math.min(Math.max(1, Math.round(v.width)), w);
      const height = Math.min(Math.max(1, Math.round(v.height)), h);
      const x = Math.min(Math.max(0, Math.round(v.x)), w - width);
      const y = Math.min(Math.max(0, Math.round(v.y)), h - height);
      if (width === v.width && height === v.height && x === v.x && y === v.y) return v;
      areaChanged = true;
      return { ...v, x, y, width, height };
    });
    if (!areaChanged) return area;
    changed = true;
    return { ...area, voids };
  });
  return { areas: changed ? next : areas, changed };
}

// ---- solver parameters ----------------------------------------------------------------------

export const STRATEGY_BALANCE: Record<StrategyProfileId, number> = {
  min_waste: 0,
  min_cuts: 25,
  balanced: 55,
  workshop_std: 100,
};

export { clampTimeBudget } from '../settings/appSettings';

const MAX_SEED = 9007199254740991n;

export function sanitizeSeedInput(text: string): string {
  const digits = String(text ?? '').replace(/[^0-9]/g, '');
  if (digits === '') return '';
  const trimmed = digits.replace(/^0+(?=\d)/, '');
  return BigInt(trimmed) > MAX_SEED ? MAX_SEED.toString() : trimmed;
}

export function profileFromBalance(balance: number): StrategyProfileId {
  if (balance < 15) return 'min_waste';
  if (balance < 40) return 'min_cuts';
  if (balance < 80) return 'balanced';
  return 'workshop_std';
}

export {
  loadAppSettingsFromDisk,
  offcutRuleForMaterial,
  persistAppSettings,
  readCachedAppSettings,
  type AppSettings,
  type SolverDefaults,
} from '../settings/appSettings';

// ---- the local copy -------------------------------------------------------------------------

export function loadLocalState(): WorkspaceState {
  return {
    dbId: '',
    revision: 1,
    updatedAtMs: 0,
    updatedBy: '',
    activeMaterialId: null,
    authEnabled: true,
    stockTree: [],
    savedRuns: [],
    draftAreas: [],
    stockLedger: [],
    customers: [],
    roles: [],
    users: [],
    auditLog: [],
  };
}

export function seedMaterials(_t?: Translate): MaterialNode[] {
  return [];
}

export type LocalTable = 'stockTree' | 'savedRuns' | 'stockLedger' | 'customers' | 'roles' | 'users' | 'auditLog';
export function saveLocalTable(_table: LocalTable, _rows: unknown[]): void {}
export function saveLocalDocument(_document: KavDbDocument): void {}
export function clearLocalDraftsAndActiveMaterial(): void {}
