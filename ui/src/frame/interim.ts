// Stands in for the shared record, role, settings, solver-parameter and language modules while
// they are being written: the frame imports them from here only, so each entry becomes a
// re-export of its real module as that lands, and this file then goes.

export type GrainDirection = 'AUTO' | 'NONE' | 'HORIZONTAL' | 'VERTICAL';
export type JobStatus = 'DRAFT' | 'READY_FOR_CUT' | 'IN_CUTTING' | 'CUT_DONE' | 'DELIVERED' | 'ON_HOLD';
export type CuttingMode = 'GUILLOTINE' | 'FREE_CUT';
export type StrategyProfileId = 'min_waste' | 'min_cuts' | 'balanced' | 'workshop_std';
export type StockUsageOrder = 'FULL_THEN_OFFCUTS_THEN_CUT' | 'OFFCUTS_FIRST' | 'PLATES_FIRST_TAIL_OFFCUTS';
export type CourseAlignmentMode = 'NONE' | 'FROM_BOTTOM' | 'FROM_TOP';

export interface StockSheet {
  id: string;
  width: number;
  height: number;
  kerf: number;
  edge_trim: number;
  has_grain: boolean;
  grain_direction: GrainDirection;
  cost: number;
  min_usable_offcut: number;
  max_quantity: number | null;
}

export interface PlateNode {
  id: string;
  label: string;
  width: number;
  height: number;
  edge_trim: number;
  cost: number;
  max_quantity: number | null;
  enabled: boolean;
}

export interface OffcutNode {
  id: string;
  width: number;
  height: number;
  quantity: number;
  has_grain: boolean;
  grain_direction: GrainDirection;
  note?: string | null;
  sourceLabel?: string | null;
  createdAt?: string | null;
}

export interface MaterialNode {
  id: string;
  name: string;
  kerf: number;
  has_grain: boolean;
  grain_direction: GrainDirection;
  min_usable_offcut: number;
  plates: PlateNode[];
  offcuts: OffcutNode[];
}

export interface VoidRect {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface TargetArea {
  id: string;
  name: string;
  quantity: number;
  width: number;
  height: number;
  min_piece_width: number;
  allow_l_shapes: boolean;
  joist_spacing?: number | null;
  joist_axis?: string | null;
  voids?: VoidRect[];
  lay_direction?: string;
  [key: string]: unknown;
}

export interface PlacedPiece {
  panel_id: string;
  x: number;
  y: number;
  width: number;
  height: number;
  rotated?: boolean;
}

export interface CuttingTemplate {
  template_id: string;
  repeat_count: number;
  placements: PlacedPiece[];
  waste_percent: number;
  sheet_width?: number;
  sheet_height?: number;
  is_offcut?: boolean;
  is_uncut_full_sheet?: boolean;
  [key: string]: unknown;
}

export interface AssemblyMap {
  area_id: string;
  area_name: string;
  width: number;
  height: number;
  placements: { panel_id: string }[];
  [key: string]: unknown;
}

export interface OptimizationResult {
  total_sheets: number;
  total_waste_percent: number;
  panels: { id: string; [key: string]: unknown }[];
  templates: CuttingTemplate[];
  assembly_maps: AssemblyMap[];
  generated_offcuts?: unknown[];
  used_offcuts_count?: number;
  [key: string]: unknown;
}

export interface StatusHistoryEntry {
  status: JobStatus;
  at: string;
  by: string;
  role: string;
  machine: string;
}

export interface StockSync {
  applied: boolean;
  [key: string]: unknown;
}

export interface JobRecord {
  id: string;
  name: string;
  createdAt: string;
  updatedAt: string;
  status: JobStatus;
  statusUpdatedAt?: string;
  statusUpdatedBy?: string;
  statusHistory: StatusHistoryEntry[];
  customerId: string | null;
  customerName: string | null;
  materialId?: string;
  materialName?: string;
  selectedPlateIds?: string[];
  sheet: StockSheet | null;
  extraSheets: StockSheet[];
  areas: TargetArea[];
  cuttingMode: CuttingMode;
  balance: number;
  strategyProfile?: StrategyProfileId;
  applyEdgeTrim?: boolean;
  allowNotchedPanels?: boolean;
  stockUsageOrder: StockUsageOrder;
  courseAlignment: CourseAlignmentMode;
  useOffcuts: boolean;
  autoTuneSolver?: boolean;
  maxTimeMs: number;
  seedInput: string;
  availableOffcutsSnapshot: OffcutNode[];
  stockSync: StockSync | null;
  warehouseDispatchedAt?: string | null;
  warehouseDispatchedBy?: string | null;
  warehouseReturnCompletedAt?: string | null;
  warehouseReturnCompletedBy?: string | null;
  result: OptimizationResult | null;
}

export interface CustomerRow {
  id: string;
  name: string;
  phone?: string;
  [key: string]: unknown;
}

export interface RolePermissions {
  modules: string[];
  visible_statuses: string[];
  allowed_transitions: string[];
  actions: string[];
}

export interface RoleRow {
  id: string;
  name: string;
  description?: string;
  is_system_admin: boolean;
  permissions: RolePermissions;
  created_at?: string;
  updated_at?: string;
}

export interface UserRow {
  id: string;
  name: string;
  role_id: string;
  pin_hash: string;
  active: boolean;
  restrictions?: {
    denied_modules: string[];
    denied_visible_statuses: string[];
    denied_transitions: string[];
    denied_actions: string[];
  };
  created_at?: string;
  updated_at?: string;
}

export interface AuditLogEntry {
  id: string;
  timestamp_ms: number;
  user_id: string | null;
  user_name: string;
  role_name: string;
  machine_label: string;
  action: string;
  target_type: string;
  target_id: string | null;
  target_name: string | null;
  summary: string;
}

export type StockLedgerEntry = Record<string, unknown>;
export type KavDbDocument = Record<string, unknown> & { meta?: { revision?: number; db_id?: string } };

export interface WorkspaceState {
  dbId: string;
  revision: number;
  updatedAtMs: number;
  updatedBy: string;
  activeMaterialId: string | null;
  authEnabled: boolean;
  stockTree: MaterialNode[];
  savedRuns: JobRecord[];
  draftAreas: TargetArea[];
  stockLedger: StockLedgerEntry[];
  customers: CustomerRow[];
  roles: RoleRow[];
  users: UserRow[];
  auditLog: AuditLogEntry[];
  carried?: unknown;
}

export type Translate = (key: string, params?: Record<string, string | number>) => string;

// ---- the interface's grain rule -------------------------------------------------------------

export function effectiveGrainDirection(
  hasGrain: boolean,
  direction: GrainDirection | string | null | undefined,
  width?: number,
  height?: number,
): GrainDirection {
  if (direction === 'NONE' || direction === 'HORIZONTAL' || direction === 'VERTICAL') return direction;
  if (!hasGrain) return 'NONE';
  return width !== undefined && height !== undefined && height > width ? 'VERTICAL' : 'HORIZONTAL';
}

// ---- offcut rules ---------------------------------------------------------------------------

export interface OffcutRule {
  useMinShortSide: boolean;
  minShortSideMm: number;
  useMinLongSide: boolean;
  minLongSideMm: number;
  useMinArea: boolean;
  minAreaM2: number;
  combinator: 'ALL' | 'ANY';
}

export function minUsableOffcutForRule(rule?: OffcutRule | null): number {
  if (!rule) return 15;
  if (rule.useMinShortSide && rule.combinator === 'ALL') return Math.min(15, Math.max(5, rule.minShortSideMm));
  return 10;
}

export function offcutRulesEqual(a: OffcutRule, b: OffcutRule): boolean {
  return (
    a.useMinShortSide === b.useMinShortSide &&
    a.minShortSideMm === b.minShortSideMm &&
    a.useMinLongSide === b.useMinLongSide &&
    a.minLongSideMm === b.minLongSideMm &&
    a.useMinArea === b.useMinArea &&
    a.combinator === b.combinator &&
    Math.abs(a.minAreaM2 - b.minAreaM2) < 0.000001
  );
}

export function stockSheetsOfMaterial(
  node: MaterialNode,
  selectedPlateIds?: string[] | null,
  rule?: OffcutRule | null,
): StockSheet[] {
  const chosen = selectedPlateIds ? new Set(selectedPlateIds) : null;
  return node.plates
    .filter((plate) => plate.width > 0 && plate.height > 0 && (chosen ? chosen.has(plate.id) : plate.enabled))
    .map((plate) => {
      const grain = effectiveGrainDirection(node.has_grain, node.grain_direction, plate.width, plate.height);
      return {
        id: plate.id,
        width: plate.width,
        height: plate.height,
        kerf: node.kerf,
        edge_trim: plate.edge_trim,
        has_grain: grain !== 'NONE',
        grain_direction: grain,
        cost: plate.cost,
        min_usable_offcut: minUsableOffcutForRule(rule),
        max_quantity: plate.max_quantity,
      };
    });
}

export function voidCoverageArea(voids: VoidRect[] | undefined, width: number, height: number): number {
  if (!voids || voids.length === 0) return 0;
  const rects = voids.map((v) => {
    const w = Math.max(1, Math.min(Math.round(v.width), width));
    const h = Math.max(1, Math.min(Math.round(v.height), height));
    const x = Math.max(0, Math.min(Math.round(v.x), width - w));
    const y = Math.max(0, Math.min(Math.round(v.y), height - h));
    return { x0: x, y0: y, x1: x + w, y1: y + h };
  });
  // Union by sweeping the distinct x edges.
  const xs = [...new Set(rects.flatMap((r) => [r.x0, r.x1]))].sort((a, b) => a - b);
  let area = 0;
  for (let i = 0; i + 1 < xs.length; i++) {
    const spans = rects
      .filter((r) => r.x0 <= xs[i] && r.x1 >= xs[i + 1])
      .map((r) => [r.y0, r.y1] as const)
      .sort((a, b) => a[0] - b[0]);
    let covered = 0;
    let end = -Infinity;
    for (const [y0, y1] of spans) {
      if (y0 > end) {
        covered += y1 - y0;
        end = y1;
      } else if (y1 > end) {
        covered += y1 - end;
        end = y1;
      }
    }
    area += covered * (xs[i + 1] - xs[i]);
  }
  return area;
}

export function clampAreaVoids(areas: TargetArea[]): { areas: TargetArea[]; changed: boolean } {
  let changed = false;
  const next = areas.map((area) => {
    if (!area.voids || area.voids.length === 0) return area;
    let areaChanged = false;
    const voids = area.voids.map((v) => {
      const width = Math.max(1, Math.min(v.width, area.width));
      const height = Math.max(1, Math.min(v.height, area.height));
      const x = Math.max(0, Math.min(v.x, area.width - width));
      const y = Math.max(0, Math.min(v.y, area.height - height));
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

export function clampTimeBudget(value: number): number {
  if (!Number.isFinite(value)) return 100;
  return Math.min(60000, Math.max(100, Math.round(value)));
}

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

// ---- roles and permissions ------------------------------------------------------------------

export const permissionModules = ['projects', 'stock', 'warehouse', 'customers', 'users', 'audit', 'settings'];
const jobStatuses: JobStatus[] = ['DRAFT', 'READY_FOR_CUT', 'IN_CUTTING', 'CUT_DONE', 'DELIVERED', 'ON_HOLD'];
const statusTransitions = [
  'DRAFT->READY_FOR_CUT',
  'READY_FOR_CUT->IN_CUTTING',
  'IN_CUTTING->CUT_DONE',
  'CUT_DONE->DELIVERED',
  'ANY->ON_HOLD',
  'ON_HOLD->RESUME',
  'ROLLBACK',
];
const permissionActions = [
  'project.write',
  'project.delete',
  'project.optimize',
  'project.export',
  'visibility.prices',
  'visibility.customers',
  'stock.write',
  'stock.commit',
  'customer.write',
  'admin.users_roles',
  'admin.system',
];

export function effectivePermissions(role: RoleRow | null, user: UserRow | null): RolePermissions {
  if (!role || !user || !user.active) return { modules: [], visible_statuses: [], allowed_transitions: [], actions: [] };
  if (role.is_system_admin) {
    return {
      modules: [...permissionModules],
      visible_statuses: [...jobStatuses],
      allowed_transitions: [...statusTransitions],
      actions: [...permissionActions],
    };
  }
  const denied = user.restrictions;
  const keep = (list: unknown, vocabulary: string[], deny: string[] | undefined) =>
    [...new Set(Array.isArray(list) ? list.filter((x): x is string => vocabulary.includes(x)) : [])].filter(
      (x) => !(deny ?? []).includes(x),
    );
  return {
    modules: keep(role.permissions?.modules, permissionModules, denied?.denied_modules),
    visible_statuses: keep(role.permissions?.visible_statuses, jobStatuses, denied?.denied_visible_statuses),
    allowed_transitions: keep(role.permissions?.allowed_transitions, statusTransitions, denied?.denied_transitions),
    actions: keep(role.permissions?.actions, permissionActions, denied?.denied_actions),
  };
}

export const hasModule = (p: RolePermissions, module: string) => p.modules.includes(module);
export const canDo = (p: RolePermissions, action: string) => p.actions.includes(action);

export type SectionId = 'projects' | 'stock' | 'customers' | 'users' | 'settings';
const SECTION_MODULES: Record<SectionId, string[]> = {
  projects: ['projects'],
  stock: ['stock', 'warehouse'],
  customers: ['customers'],
  users: ['users', 'audit'],
  settings: ['settings'],
};
export const SECTION_ORDER: SectionId[] = ['projects', 'stock', 'customers', 'users', 'settings'];

export function canOpenSection(p: RolePermissions, section: string): boolean {
  const modules = SECTION_MODULES[section as SectionId];
  return modules ? modules.some((m) => p.modules.includes(m)) : false;
}

export function firstOpenSection(p: RolePermissions): SectionId {
  return SECTION_ORDER.find((s) => canOpenSection(p, s)) ?? 'projects';
}

const FORWARD: JobStatus[] = ['DRAFT', 'READY_FOR_CUT', 'IN_CUTTING', 'CUT_DONE', 'DELIVERED'];

export function nextStatus(status: JobStatus): JobStatus | null {
  if (status === 'ON_HOLD') return 'READY_FOR_CUT';
  const at = FORWARD.indexOf(status);
  return at >= 0 && at + 1 < FORWARD.length ? FORWARD[at + 1] : null;
}

export function canTransition(p: RolePermissions, from: JobStatus, to: JobStatus, hasResult = true): boolean {
  if (from === to) return false;
  if (from === 'DRAFT' && to === 'READY_FOR_CUT' && !hasResult) return false;
  const held = (key: string) => p.allowed_transitions.includes(key);
  if (to === 'ON_HOLD') return held('ANY->ON_HOLD');
  if (from === 'ON_HOLD') return held('ON_HOLD->RESUME') && !(to === 'READY_FOR_CUT' && !hasResult);
  if (held(`${from}->${to}`)) return !(to === 'READY_FOR_CUT' && !hasResult);
  const a = FORWARD.indexOf(from);
  const b = FORWARD.indexOf(to);
  if (a >= 0 && b >= 0 && b < a) return held('ROLLBACK');
  return false;
}

export function allowedTargetStatuses(p: RolePermissions, from: JobStatus, hasResult: boolean): JobStatus[] {
  return jobStatuses.filter((to) => canTransition(p, from, to, hasResult));
}

export function statusDotClass(status: JobStatus): string {
  switch (status) {
    case 'READY_FOR_CUT':
      return 'bg-gold';
    case 'IN_CUTTING':
      return 'bg-status-info';
    case 'CUT_DONE':
    case 'DELIVERED':
      return 'bg-status-success';
    case 'ON_HOLD':
      return 'bg-status-warning';
    default:
      return 'bg-ink-muted';
  }
}

export function statusBadgeClass(status: JobStatus): string {
  switch (status) {
    case 'READY_FOR_CUT':
      return 'border-gold bg-gold-tint text-gold-text';
    case 'IN_CUTTING':
      return 'border-status-info bg-status-info-bg text-status-info';
    case 'CUT_DONE':
    case 'DELIVERED':
      return 'border-status-success bg-status-success-bg text-status-success';
    case 'ON_HOLD':
      return 'border-status-warning bg-status-warning-bg text-status-warning';
    default:
      return 'border-subtle bg-elevated text-ink-secondary';
  }
}

export function normalizeJobStatus(status: unknown, hasResult: boolean): JobStatus {
  return jobStatuses.includes(status as JobStatus) ? (status as JobStatus) : hasResult ? 'READY_FOR_CUT' : 'DRAFT';
}

function randomBase36(count: number): string {
  let text = '';
  for (let i = 0; i < count; i++) text += Math.floor(Math.random() * 36).toString(36);
  return text;
}

export function buildAuditEntry(
  user: UserRow | null,
  role: RoleRow | null,
  stationLabel: string | null,
  action: string,
  targetType: string,
  targetId: string | null,
  targetName: string | null,
  summary: string,
): AuditLogEntry {
  const now = Date.now();
  return {
    id: `aud-${now}-${randomBase36(6)}`,
    timestamp_ms: now,
    user_id: user?.id ?? null,
    user_name: user?.name ?? 'Bilinmeyen',
    role_name: role?.name ?? '-',
    machine_label: stationLabel || 'Workshop-PC',
    action,
    target_type: targetType,
    target_id: targetId,
    target_name: targetName,
    summary,
  };
}

export function starterRoles(t: Translate): RoleRow[] {
  const now = new Date().toISOString();
  const role = (id: string, key: string, admin: boolean, permissions: RolePermissions): RoleRow => ({
    id,
    name: t(`rbac.starter${key}Name`),
    description: t(`rbac.starter${key}Desc`),
    is_system_admin: admin,
    permissions,
    created_at: now,
    updated_at: now,
  });
  return [
    role('role-admin', 'Admin', true, {
      modules: [...permissionModules],
      visible_statuses: [...jobStatuses],
      allowed_transitions: [...statusTransitions],
      actions: [...permissionActions],
    }),
    role('role-office', 'Office', false, {
      modules: ['projects', 'stock', 'customers', 'settings'],
      visible_statuses: [...jobStatuses],
      allowed_transitions: ['DRAFT->READY_FOR_CUT', 'ANY->ON_HOLD', 'ON_HOLD->RESUME', 'ROLLBACK'],
      actions: permissionActions.filter((a) => a !== 'admin.users_roles' && a !== 'admin.system'),
    }),
    role('role-cutter', 'Cutter', false, {
      modules: ['projects'],
      visible_statuses: ['READY_FOR_CUT', 'IN_CUTTING'],
      allowed_transitions: ['READY_FOR_CUT->IN_CUTTING', 'IN_CUTTING->CUT_DONE'],
      actions: ['project.export'],
    }),
    role('role-warehouse', 'Warehouse', false, {
      modules: ['stock', 'warehouse'],
      visible_statuses: ['READY_FOR_CUT', 'IN_CUTTING', 'CUT_DONE', 'DELIVERED'],
      allowed_transitions: [],
      actions: ['stock.write', 'stock.commit'],
    }),
    role('role-dispatch', 'Dispatch', false, {
      modules: ['projects'],
      visible_statuses: ['CUT_DONE', 'DELIVERED'],
      allowed_transitions: ['CUT_DONE->DELIVERED'],
      actions: ['visibility.customers', 'project.export'],
    }),
  ];
}

// ---- application settings -------------------------------------------------------------------

export interface AppSettings {
  updateChannel: 'stable' | 'beta';
  solverDefaults: import('./projectTab').SolverDefaults;
  offcutRule: OffcutRule;
  materialOffcutRules: Record<string, OffcutRule>;
  [key: string]: unknown;
}

const SETTINGS_KEY = 'korva.app_settings.v1';

export function defaultAppSettings(): AppSettings {
  return {
    updateChannel: 'stable',
    solverDefaults: {
      cuttingMode: 'GUILLOTINE',
      strategyProfile: 'min_cuts',
      stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT',
      courseAlignment: 'NONE',
      applyEdgeTrim: false,
      useOffcuts: true,
      allowNotchedPanels: false,
      autoTuneSolver: true,
      maxTimeMs: 60000,
    },
    offcutRule: {
      useMinShortSide: true,
      minShortSideMm: 60,
      useMinLongSide: false,
      minLongSideMm: 300,
      useMinArea: false,
      minAreaM2: 0.1,
      combinator: 'ALL',
    },
    materialOffcutRules: {},
  };
}

function mergeSettings(value: unknown): AppSettings {
  const base = defaultAppSettings();
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return base;
  const stored = value as Partial<AppSettings>;
  return {
    ...base,
    ...stored,
    updateChannel: stored.updateChannel === 'beta' ? 'beta' : 'stable',
    solverDefaults: { ...base.solverDefaults, ...(stored.solverDefaults ?? {}) },
    offcutRule: { ...base.offcutRule, ...(stored.offcutRule ?? {}) },
    materialOffcutRules: { ...(stored.materialOffcutRules ?? {}) },
  };
}

export function readCachedAppSettings(): AppSettings {
  try {
    return mergeSettings(JSON.parse(window.localStorage.getItem(SETTINGS_KEY) ?? 'null'));
  } catch {
    return defaultAppSettings();
  }
}

export async function loadAppSettingsFromDisk(
  client: { loadAppSettingsJson(): Promise<string | null> },
): Promise<AppSettings | null> {
  const text = await client.loadAppSettingsJson();
  if (!text) return null;
  try {
    const settings = mergeSettings(JSON.parse(text));
    window.localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
    return settings;
  } catch {
    return null;
  }
}

export function persistAppSettings(
  settings: AppSettings,
  client: { saveAppSettingsJson(json: string): Promise<void> },
): void {
  const text = JSON.stringify(settings);
  try {
    window.localStorage.setItem(SETTINGS_KEY, text);
  } catch {
    // The state in memory stays authoritative.
  }
  void client.saveAppSettingsJson(text);
}

export function offcutRuleForMaterial(settings: AppSettings, materialId?: string | null): OffcutRule {
  return (materialId && settings.materialOffcutRules[materialId]) || settings.offcutRule;
}

// ---- the document and the local copy --------------------------------------------------------

// Until the document model lands the interface keeps its records in memory only.
export function documentToState(_document: KavDbDocument): WorkspaceState {
  throw new Error('workspace document model not available yet');
}

export function stateToDocument(_state: WorkspaceState): KavDbDocument {
  throw new Error('workspace document model not available yet');
}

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
