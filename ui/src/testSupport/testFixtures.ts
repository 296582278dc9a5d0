// Small records shared by the frame's tests.
import type { TargetArea } from '../ipc/engineRecords.ts';
import type { SolverDefaults } from '../settings/appSettings.ts';
import type { RoleRow, UserRow } from '../ipc/records.ts';
import type { JobRecord, MaterialNode, MaterialPlate, StockSync } from '../workspace/workspaceModel.ts';
import { newProjectTab, type ProjectTab } from '../frame/projectTab';

const solverDefaults: SolverDefaults = {
  cuttingMode: 'GUILLOTINE',
  strategyProfile: 'min_cuts',
  stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT',
  courseAlignment: 'NONE',
  applyEdgeTrim: false,
  useOffcuts: true,
  allowNotchedPanels: false,
  autoTuneSolver: true,
  maxTimeMs: 60000,
};

export function plate(id: string, width: number, height: number, extra: Partial<MaterialPlate> = {}): MaterialPlate {
  return { id, label: id, width, height, edge_trim: 0, cost: 0, max_quantity: null, enabled: true, ...extra };
}

export function material(id: string, plates: MaterialPlate[], extra: Partial<MaterialNode> = {}): MaterialNode {
  return { id, name: id, kerf: 3, has_grain: false, grain_direction: 'NONE', min_usable_offcut: 60, plates, offcuts: [], ...extra };
}

export function area(id: string, width: number, height: number, extra: Partial<TargetArea> = {}): TargetArea {
  return { id, name: id, quantity: 1, width, height, min_piece_width: 100, allow_l_shapes: false, voids: [], ...extra };
}

export function tab(extra: Partial<ProjectTab> = {}): ProjectTab {
  return { ...newProjectTab(solverDefaults, 'tab-1'), ...extra };
}

export function record(extra: Partial<JobRecord> = {}): JobRecord {
  return {
    id: 'run-1',
    name: 'Job',
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-02T00:00:00.000Z',
    status: 'DRAFT',
    statusHistory: [],
    customerId: null,
    customerName: null,
    sheet: null,
    extraSheets: [],
    areas: [],
    cuttingMode: 'GUILLOTINE',
    balance: 25,
    stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT',
    courseAlignment: 'NONE',
    useOffcuts: true,
    maxTimeMs: 2000,
    seedInput: '42',
    availableOffcutsSnapshot: [],
    stockSync: null,
    warehouseDispatchedAt: null,
    warehouseDispatchedBy: null,
    warehouseReturnCompletedAt: null,
    warehouseReturnCompletedBy: null,
    result: null,
    ...extra,
  };
}

export function role(id: string, modules: string[], actions: string[] = [], admin = false): RoleRow {
  return {
    id,
    name: id,
    description: '',
    is_system_admin: admin,
    permissions: { modules, visible_statuses: [], allowed_transitions: [], actions },
    created_at: '',
    updated_at: '',
  };
}

export function user(id: string, roleId: string, extra: Partial<UserRow> = {}): UserRow {
  return {
    id,
    name: id,
    role_id: roleId,
    pin_hash: '',
    active: true,
    restrictions: { denied_modules: [], denied_visible_statuses: [], denied_transitions: [], denied_actions: [] },
    created_at: '',
    updated_at: '',
    ...extra,
  };
}

// Echoes the key and its parameters, so tests see what would be looked up.
export const echo = (key: string, params?: Record<string, unknown> | null) =>
  params ? `${key}${JSON.stringify(params)}` : key;

export const applied = { applied: true } as StockSync;
