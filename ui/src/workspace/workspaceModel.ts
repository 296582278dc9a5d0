// The workspace as the screens hold it, and its conversions to and from the stored document.

import {
  COURSE_ALIGNMENT_MODES,
  STOCK_USAGE_ORDERS,
  type CourseAlignmentMode,
  type CuttingMode,
  type GrainDirection,
  type OptimizationResult,
  type ResolvedGrain,
  type StockSheet,
  type StockUsageOrder,
  type TargetArea,
} from '../ipc/engineRecords.ts';
import { minUsableOffcutForRule, type OffcutRule } from '../result/resultModel.ts';
import { effectiveGrainDirection, materialGrain, offcutGrain } from '../result/grain';

import {
  AUDIT_RETENTION,
  DEFAULT_MACHINE_LABEL,
  LEDGER_RETENTION,
  type AuditLogEntry,
  type CustomerRow,
  type JobRow,
  type KavDbDocument,
  type MaterialRow,
  type OffcutRow,
  type PlateRow,
  type RoleRow,
  type StockLedgerEntry,
  type UserRow,
} from '../ipc/records.ts';

export const jobStatuses = ['DRAFT', 'READY_FOR_CUT', 'IN_CUTTING', 'CUT_DONE', 'DELIVERED', 'ON_HOLD'] as const;
export type JobStatus = (typeof jobStatuses)[number];

export function isJobStatus(value: unknown): value is JobStatus {
  return typeof value === 'string' && (jobStatuses as readonly string[]).includes(value);
}

// A plate of the stock tree: its `PlateRow` without the material and position.
export type MaterialPlate = Omit<PlateRow, 'material_id' | 'sort_order'>;

export interface MaterialOffcut {
  id: string;
  width: number;
  height: number;
  quantity: number;
  has_grain: boolean;
  grain_direction?: GrainDirection;
  note?: string | null;
  sourceLabel?: string | null;
  createdAt?: string | null;
}

export interface MaterialNode {
  id: string;
  name: string;
  kerf: number;
  has_grain: boolean;
  grain_direction: ResolvedGrain;
  min_usable_offcut: number;
  plates: MaterialPlate[];
  offcuts: MaterialOffcut[];
}

export interface SyncedPlate {
  plateId: string;
  width: number;
  height: number;
  count: number;
}

export interface SyncedOffcut {
  offcutId: string;
  width: number;
  height: number;
  has_grain: boolean;
  grain_direction: GrainDirection;
  note?: string | null;
  count: number;
}

export interface StockSync {
  applied: boolean;
  appliedAt: string;
  materialId: string;
  deductedPlates: SyncedPlate[];
  deductedOffcuts: SyncedOffcut[];
  addedOffcuts: SyncedOffcut[];
  revertedAt?: string;
}

interface StatusHistoryEntry {
  status: string;
  at: string;
  by: string;
  role: string;
  machine: string;
}

// The solver presets a job or the settings name; their weights are the solver folder's.
export const STRATEGY_PROFILES = ['min_waste', 'min_cuts', 'balanced', 'workshop_std'] as const;
export type StrategyProfile = (typeof STRATEGY_PROFILES)[number];

// The solver choices a job keeps from the project tab it is saved from.
export interface TabSolverChoices {
  strategyProfile: StrategyProfile;
  applyEdgeTrim: boolean;
  allowNotchedPanels: boolean;
  stockUsageOrder: StockUsageOrder;
  courseAlignment: CourseAlignmentMode;
  useOffcuts: boolean;
  autoTuneSolver: boolean;
  maxTimeMs: number;
  seedInput: string;
}

// In the job's own field order, which its stored form keeps.
export function tabSolverFields(tab: TabSolverChoices): TabSolverChoices {
  return {
    strategyProfile: tab.strategyProfile,
    applyEdgeTrim: tab.applyEdgeTrim,
    allowNotchedPanels: tab.allowNotchedPanels,
    stockUsageOrder: tab.stockUsageOrder,
    courseAlignment: tab.courseAlignment,
    useOffcuts: tab.useOffcuts,
    autoTuneSolver: tab.autoTuneSolver,
    maxTimeMs: tab.maxTimeMs,
    seedInput: tab.seedInput,
  };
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
  strategyProfile?: StrategyProfile;
  applyEdgeTrim?: boolean;
  allowNotchedPanels?: boolean;
  stockUsageOrder: StockUsageOrder;
  courseAlignment: CourseAlignmentMode;
  useOffcuts: boolean;
  autoTuneSolver?: boolean;
  maxTimeMs: number;
  seedInput: string;
  availableOffcutsSnapshot: MaterialOffcut[];
  stockSync: StockSync | null;
  // The save's choice per generated offcut id: pieces kept for stock (0: discarded as scrap).
  offcutKeep?: Record<string, number>;
  warehouseDispatchedAt: string | null;
  warehouseDispatchedBy: string | null;
  warehouseReturnCompletedAt: string | null;
  warehouseReturnCompletedBy: string | null;
  result: OptimizationResult | null;
}

// Rows the state cannot place (unreadable job records, stock of a material that does not
// exist): carried unchanged so the next save writes them back instead of losing them.
interface CarriedRows {
  jobs: JobRow[];
  plates: PlateRow[];
  offcuts: OffcutRow[];
}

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
  carried?: CarriedRows;
}

type Json = Record<string, unknown>;

function isObject(v: unknown): v is Json {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}
const isText = (v: unknown): v is string => typeof v === 'string';
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isBool = (v: unknown): v is boolean => typeof v === 'boolean';
const listOr = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
const positive = (v: unknown) => isNumber(v) && v > 0;

export function normalizeJobStatus(status: unknown, hasResult: boolean): JobStatus {
  if (isJobStatus(status)) return status;
  return hasResult ? 'READY_FOR_CUT' : 'DRAFT';
}

function hasTemplates(result: unknown): result is OptimizationResult {
  return isObject(result) && Array.isArray(result.templates);
}

// A record in hand has the result it carries; only reading a row back insists on a `templates` list.
export function jobRecordToRow(record: JobRecord): JobRow {
  return jobRowOf(record);
}

// `knownJson`: the record's JSON as this would write it, known without writing it.
function jobRowOf(record: JobRecord, knownJson?: string): JobRow {
  const result = isObject(record.result) ? (record.result as OptimizationResult) : null;
  const status = normalizeJobStatus(record.status, result !== null);
  // Spreading keeps the record's key order; a record without `status` gets it last.
  const recordJson = knownJson ?? JSON.stringify({ ...record, status });
  const count = (v: unknown) => (isNumber(v) && v >= 0 ? Math.round(v) : 0);
  return {
    id: record.id,
    name: record.name ?? '',
    created_at: record.createdAt ?? '',
    material_id: record.materialId ?? null,
    material_name: record.materialName ?? null,
    cutting_mode: record.cuttingMode ?? 'GUILLOTINE',
    total_sheets: count(result?.total_sheets),
    used_offcuts_count: count(result?.used_offcuts_count),
    waste_percent: isNumber(result?.total_waste_percent) ? result.total_waste_percent : 0,
    record_json: recordJson,
    status,
    customer_id: record.customerId ?? null,
    customer_name: record.customerName ?? null,
    updated_at: record.updatedAt ?? record.createdAt ?? null,
  };
}

// A job's row is kept beside its record while the record object is unchanged (records are
// replaced, never changed in place), so a save does not write a large plan to JSON again. A
// record read from a row takes that very row back when its own row would be the same.
const rowOfRecord = new WeakMap<JobRecord, JobRow>();
const recordOfRow = new WeakMap<JobRow, JobRecord | null>();
const sourceRowOf = new WeakMap<JobRecord, JobRow>();
// Rows written here: their JSON is JSON.stringify's, which reading and writing again gives back.
const writtenRows = new WeakSet<JobRow>();

// Same keys in the same order with the same values: the same JSON.
function sameJobRow(a: JobRow, b: JobRow): boolean {
  const ka = Object.keys(a) as (keyof JobRow)[];
  const kb = Object.keys(b);
  return ka.length === kb.length && ka.every((key, i) => key === kb[i] && a[key] === b[key]);
}

function keptJobRow(record: JobRecord): JobRow {
  const kept = rowOfRecord.get(record);
  if (kept) return kept;
  const built = jobRecordToRow(record);
  const source = sourceRowOf.get(record);
  const row = source && sameJobRow(source, built) ? source : built;
  if (row === built) writtenRows.add(row);
  rowOfRecord.set(record, row);
  // The next change reads the stored document back, this row with it: it is read a task from now
  // instead of in that change's own task.
  if (row === built && !source) setTimeout(() => keptJobRecord(row), 0);
  return row;
}

// Values read from JSON that write the same JSON: the same keys in the same order, `depth`
// levels down, and the very same values below.
function sameJsonShape(a: unknown, b: unknown, depth: number): boolean {
  if (a === b) return true;
  if (depth === 0 || typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    return a.every((v, i) => sameJsonShape(v, b[i], depth - 1));
  }
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  const x = a as Json;
  const y = b as Json;
  return ka.length === kb.length && ka.every((key, i) => key === kb[i] && sameJsonShape(x[key], y[key], depth - 1));
}

// Rows read from elsewhere (the back end's, another station's), and rows of this page's that
// reading changed, are compared with what this page would write after they are read, a task each,
// so that the first save after opening does not write every plan to JSON in one go while the page
// waits.
const keepInTurn = (record: JobRecord) => setTimeout(() => keptJobRow(record), 0);

function keptJobRecord(row: JobRow): JobRecord | null {
  const kept = recordOfRow.get(row);
  if (kept !== undefined) return kept;
  const read = readJobRow(row);
  const record = read?.record ?? null;
  recordOfRow.set(row, record);
  if (read) {
    sourceRowOf.set(read.record, row);
    // A row written here that reading changed nothing of (down to the areas' fields) is the
    // record's own row: the plan is not written to JSON again to find that out.
    if (writtenRows.has(row) && sameJsonShape(read.record, read.parsed, 3) && sameJobRow(row, jobRowOf(read.record, row.record_json))) {
      rowOfRecord.set(read.record, row);
    } else {
      keepInTurn(read.record);
    }
  }
  return record;
}

function resolvedSheet(sheet: unknown): StockSheet | null {
  if (!isObject(sheet)) return null;
  const s = sheet as unknown as StockSheet;
  const grain = effectiveGrainDirection(s.has_grain, s.grain_direction, s.width, s.height);
  return { ...s, grain_direction: grain, has_grain: grain !== 'NONE' };
}

function normalizeAreas(areas: unknown[]): TargetArea[] {
  return areas.map((area) => {
    if (!isObject(area)) return area as unknown as TargetArea;
    const lay = area.lay_direction === 'HORIZONTAL' || area.lay_direction === 'VERTICAL' ? area.lay_direction : 'AUTO';
    return { ...(area as unknown as TargetArea), lay_direction: lay };
  });
}

function oneOf<T extends string>(value: unknown, allowed: readonly T[]): T | undefined {
  return typeof value === 'string' && (allowed as readonly string[]).includes(value) ? (value as T) : undefined;
}

export function jobRowToRecord(row: JobRow): JobRecord | null {
  return readJobRow(row)?.record ?? null;
}

// The record of a row, with the JSON value it was read from.
function readJobRow(row: JobRow): { record: JobRecord; parsed: Json } | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(row.record_json);
  } catch {
    return null;
  }
  if (!isObject(parsed) || !Array.isArray(parsed.areas)) return null;
  const p = parsed;
  const result = hasTemplates(p.result) ? (p.result as OptimizationResult) : null;
  const rawStatus = p.status === null || p.status === undefined ? row.status : p.status;
  const textOr = <T>(v: unknown, fallback: T): string | T => (isText(v) ? v : fallback);
  const name = isText(p.name) && p.name.trim() !== '' ? p.name.trim() : row.name;

  // Rebuilt key by key in the record's order; absent optional keys stay out of the object.
  const out: Json = {
    id: isText(p.id) && p.id !== '' ? p.id : row.id,
    name,
    createdAt: textOr(p.createdAt, row.created_at),
    updatedAt: textOr(p.updatedAt, row.updated_at ?? row.created_at),
    status: normalizeJobStatus(rawStatus, result !== null),
    statusUpdatedAt: isText(p.statusUpdatedAt) ? p.statusUpdatedAt : undefined,
    statusUpdatedBy: isText(p.statusUpdatedBy) ? p.statusUpdatedBy : undefined,
    statusHistory: listOr<unknown>(p.statusHistory).filter(isObject),
    customerId: textOr(p.customerId, row.customer_id ?? null),
    customerName: textOr(p.customerName, row.customer_name ?? null),
    materialId: textOr(p.materialId, row.material_id ?? undefined),
    materialName: textOr(p.materialName, row.material_name ?? undefined),
    selectedPlateIds: Array.isArray(p.selectedPlateIds) ? p.selectedPlateIds.filter(isText) : undefined,
    sheet: resolvedSheet(p.sheet),
    extraSheets: listOr<StockSheet>(p.extraSheets),
    areas: normalizeAreas(p.areas as unknown[]),
    cuttingMode: p.cuttingMode === 'FREE_CUT' ? 'FREE_CUT' : 'GUILLOTINE',
    balance: isNumber(p.balance) ? p.balance : 25,
    strategyProfile: oneOf(p.strategyProfile, STRATEGY_PROFILES),
    applyEdgeTrim: isBool(p.applyEdgeTrim) ? p.applyEdgeTrim : undefined,
    allowNotchedPanels: isBool(p.allowNotchedPanels) ? p.allowNotchedPanels : undefined,
    stockUsageOrder:
      oneOf(p.stockUsageOrder, STOCK_USAGE_ORDERS) ?? 'FULL_THEN_OFFCUTS_THEN_CUT',
    courseAlignment: oneOf(p.courseAlignment, COURSE_ALIGNMENT_MODES) ?? 'NONE',
    useOffcuts: isBool(p.useOffcuts) ? p.useOffcuts : true,
    autoTuneSolver: isBool(p.autoTuneSolver) ? p.autoTuneSolver : undefined,
    maxTimeMs: isNumber(p.maxTimeMs) ? p.maxTimeMs : 2000,
    seedInput: isText(p.seedInput) ? p.seedInput : '42',
    availableOffcutsSnapshot: listOr<MaterialOffcut>(p.availableOffcutsSnapshot),
    stockSync: isObject(p.stockSync) ? (p.stockSync as unknown as StockSync) : null,
    offcutKeep: keepMapOf(p.offcutKeep),
    warehouseDispatchedAt: textOr(p.warehouseDispatchedAt, null),
    warehouseDispatchedBy: textOr(p.warehouseDispatchedBy, null),
    warehouseReturnCompletedAt: textOr(p.warehouseReturnCompletedAt, null),
    warehouseReturnCompletedBy: textOr(p.warehouseReturnCompletedBy, null),
    result,
  };
  for (const key of Object.keys(out)) if (out[key] === undefined) delete out[key];
  return { record: out as unknown as JobRecord, parsed: p };
}

function keepMapOf(value: unknown): Record<string, number> | undefined {
  if (!isObject(value)) return undefined;
  const out: Record<string, number> = {};
  for (const [id, n] of Object.entries(value)) if (isNumber(n) && n >= 0) out[id] = Math.round(n);
  return out;
}

function validDraftArea(area: unknown): area is TargetArea {
  return isObject(area) && isText(area.id) && positive(area.width) && positive(area.height);
}

// A table row made from a record is kept beside the record with what else it was made from (its
// material, its place in the list), so an unchanged record gives the very row again and a save
// writes only the rows that changed.
interface KeptRow<R> {
  row: R;
  context: string;
}
const materialRowOf = new WeakMap<MaterialNode, KeptRow<MaterialRow>>();
const plateRowOf = new WeakMap<MaterialPlate, KeptRow<PlateRow>>();
const offcutRowOf = new WeakMap<MaterialOffcut, KeptRow<OffcutRow>>();

function keptRow<S extends object, R>(kept: WeakMap<S, KeptRow<R>>, source: S, context: string, build: () => R): R {
  const hit = kept.get(source);
  if (hit && hit.context === context) return hit.row;
  const row = build();
  kept.set(source, { row, context });
  return row;
}

export function stateToDocument(state: WorkspaceState, nowMs: number = Date.now()): KavDbDocument {
  const materials: MaterialRow[] = [];
  const plates: PlateRow[] = [];
  const offcuts: OffcutRow[] = [];
  state.stockTree.forEach((node, i) => {
    const grain = materialGrain(node);
    const within = `${node.id}\u0000${grain}`;
    materials.push(
      keptRow(materialRowOf, node, `${within}\u0000${i}`, () => ({
        id: node.id,
        name: node.name,
        kerf: node.kerf,
        has_grain: grain !== 'NONE',
        grain_direction: grain,
        min_usable_offcut: node.min_usable_offcut,
        sort_order: i,
      })),
    );
    (node.plates ?? []).forEach((plate, j) => {
      plates.push(
        keptRow(plateRowOf, plate, `${within}\u0000${j}`, () => ({
          id: plate.id,
          material_id: node.id,
          label: plate.label,
          width: plate.width,
          height: plate.height,
          edge_trim: plate.edge_trim,
          cost: plate.cost,
          max_quantity: plate.max_quantity ?? null,
          enabled: plate.enabled,
          sort_order: j,
        })),
      );
    });
    for (const offcut of node.offcuts ?? []) {
      if (!(positive(offcut.width) && positive(offcut.height) && positive(offcut.quantity))) continue;
      offcuts.push(
        keptRow(offcutRowOf, offcut, within, () => {
          const hasOwn = offcut.grain_direction !== undefined && offcut.grain_direction !== null;
          const g = offcutGrain(offcut, grain);
          const row: OffcutRow = {
            id: offcut.id,
            material_id: node.id,
            width: offcut.width,
            height: offcut.height,
            quantity: offcut.quantity,
            has_grain: hasOwn ? Boolean(offcut.has_grain) : g !== 'NONE',
            grain_direction: g,
          };
          if (offcut.note != null) row.note = offcut.note;
          if (offcut.sourceLabel != null) row.source_label = offcut.sourceLabel;
          if (offcut.createdAt != null) row.created_at = offcut.createdAt;
          return row;
        }),
      );
    }
  });
  const carried = state.carried;
  return {
    meta: {
      schema_version: 2,
      db_id: state.dbId || 'db-local-01',
      revision: Math.max(1, isNumber(state.revision) ? state.revision : 1),
      updated_at_ms: nowMs,
      updated_by: state.updatedBy || DEFAULT_MACHINE_LABEL,
      active_material_id: state.activeMaterialId ?? null,
      auth_enabled: Boolean(state.authEnabled),
    },
    materials_table: materials,
    plates_table: [...plates, ...(carried?.plates ?? [])],
    offcuts_table: [...offcuts, ...(carried?.offcuts ?? [])],
    jobs_table: [...state.savedRuns.map(keptJobRow), ...(carried?.jobs ?? [])],
    draft_areas_table: listOr<unknown>(state.draftAreas).filter(validDraftArea),
    stock_ledger_table: listOr<StockLedgerEntry>(state.stockLedger).slice(0, LEDGER_RETENTION),
    customers_table: listOr<CustomerRow>(state.customers),
    roles_table: listOr<RoleRow>(state.roles),
    users_table: listOr<UserRow>(state.users),
    audit_log_table: listOr<AuditLogEntry>(state.auditLog).slice(0, AUDIT_RETENTION),
  };
}

export function sortOffcuts<T extends { width: number; height: number; quantity?: number }>(list: readonly T[]): T[] {
  const key = (o: T) => [Math.min(o.width, o.height), Math.max(o.width, o.height), o.quantity ?? 1];
  return [...list].sort((a, b) => {
    const ka = key(a);
    const kb = key(b);
    return kb[0] - ka[0] || kb[1] - ka[1] || kb[2] - ka[2];
  });
}

const bySortOrder = (a: { sort_order?: number }, b: { sort_order?: number }) => (a.sort_order ?? 0) - (b.sort_order ?? 0);

export function documentToState(doc: KavDbDocument): WorkspaceState {
  const materialRows = [...listOr<MaterialRow>(doc.materials_table)].sort(bySortOrder);
  const known = new Set(materialRows.map((m) => m.id));
  const carried: CarriedRows = { jobs: [], plates: [], offcuts: [] };

  const platesOf = new Map<string, MaterialPlate[]>();
  for (const row of [...listOr<PlateRow>(doc.plates_table)].sort(bySortOrder)) {
    if (!known.has(row.material_id)) {
      carried.plates.push(row);
      continue;
    }
    const list = platesOf.get(row.material_id) ?? [];
    list.push({
      id: row.id,
      label: row.label,
      width: row.width,
      height: row.height,
      edge_trim: row.edge_trim,
      cost: row.cost,
      max_quantity: row.max_quantity ?? null,
      enabled: row.enabled,
    });
    platesOf.set(row.material_id, list);
  }

  const offcutsOf = new Map<string, MaterialOffcut[]>();
  for (const row of listOr<OffcutRow>(doc.offcuts_table)) {
    if (!(positive(row.width) && positive(row.height) && positive(row.quantity))) continue;
    if (!known.has(row.material_id)) {
      carried.offcuts.push(row);
      continue;
    }
    const offcut: MaterialOffcut = {
      id: row.id,
      width: row.width,
      height: row.height,
      quantity: row.quantity,
      has_grain: row.has_grain,
      grain_direction: effectiveGrainDirection(row.has_grain, row.grain_direction, row.width, row.height),
    };
    if (row.note != null) offcut.note = row.note;
    if (row.source_label != null) offcut.sourceLabel = row.source_label;
    if (row.created_at != null) offcut.createdAt = row.created_at;
    const list = offcutsOf.get(row.material_id) ?? [];
    list.push(offcut);
    offcutsOf.set(row.material_id, list);
  }

  const stockTree: MaterialNode[] = materialRows.map((row) => {
    const plates = platesOf.get(row.id) ?? [];
    const grain = materialGrain({ has_grain: row.has_grain, grain_direction: row.grain_direction, plates });
    return {
      id: row.id,
      name: row.name,
      kerf: row.kerf,
      has_grain: grain !== 'NONE',
      grain_direction: grain,
      min_usable_offcut: row.min_usable_offcut,
      plates,
      offcuts: sortOffcuts(offcutsOf.get(row.id) ?? []),
    };
  });

  const savedRuns: JobRecord[] = [];
  for (const row of listOr<JobRow>(doc.jobs_table)) {
    const record = isObject(row) && isText(row.record_json) ? keptJobRecord(row) : null;
    if (record) savedRuns.push(record);
    else carried.jobs.push(row);
  }

  const meta = (isObject(doc.meta) ? doc.meta : {}) as Partial<KavDbDocument['meta']>;
  const state: WorkspaceState = {
    dbId: meta.db_id ?? '',
    revision: Math.max(1, isNumber(meta.revision) ? meta.revision : 1),
    updatedAtMs: isNumber(meta.updated_at_ms) ? meta.updated_at_ms : 0,
    updatedBy: meta.updated_by ?? '',
    activeMaterialId: meta.active_material_id ?? null,
    authEnabled: Boolean(meta.auth_enabled),
    stockTree,
    savedRuns,
    draftAreas: normalizeAreas(listOr<unknown>(doc.draft_areas_table).filter(validDraftArea)),
    stockLedger: listOr<StockLedgerEntry>(doc.stock_ledger_table).slice(0, LEDGER_RETENTION),
    customers: listOr<CustomerRow>(doc.customers_table),
    roles: listOr<RoleRow>(doc.roles_table),
    users: listOr<UserRow>(doc.users_table),
    auditLog: listOr<AuditLogEntry>(doc.audit_log_table).slice(0, AUDIT_RETENTION),
  };
  if (carried.jobs.length || carried.plates.length || carried.offcuts.length) state.carried = carried;
  return state;
}

const jobStamp = (row: JobRow) => row.updated_at ?? row.created_at ?? '';

function mergeById<T extends { id: string; updated_at?: string | null }>(host: T[], incoming: T[]): T[] {
  const out = [...host];
  const index = new Map(out.map((row, i) => [row.id, i]));
  for (const row of incoming) {
    const at = index.get(row.id);
    if (at === undefined) {
      index.set(row.id, out.length);
      out.push(row);
    } else if ((row.updated_at ?? '') > (out[at].updated_at ?? '')) {
      out[at] = row;
    }
  }
  return out;
}

function appendNew<T>(host: T[], incoming: T[], key: (row: T) => string): T[] {
  const seen = new Set(host.map(key));
  const out = [...host];
  for (const row of incoming) {
    if (seen.has(key(row))) continue;
    seen.add(key(row));
    out.push(row);
  }
  return out;
}

// Import of a workspace file in merge mode: the host's rows win unless the incoming copy is newer.
export function mergeDocuments(hostDoc: KavDbDocument, incomingDoc: KavDbDocument, nowMs: number = Date.now()): KavDbDocument {
  const host = structuredClone(hostDoc);
  const incoming = structuredClone(incomingDoc);
  const byId = (row: { id: string }) => row.id;

  const jobs = [...listOr<JobRow>(host.jobs_table)];
  const jobIndex = new Map(jobs.map((row, i) => [row.id, i]));
  for (const row of listOr<JobRow>(incoming.jobs_table)) {
    const at = jobIndex.get(row.id);
    if (at !== undefined) {
      if (jobStamp(row) > jobStamp(jobs[at])) jobs[at] = row;
    } else if (!jobs.some((j) => j.name === row.name && j.created_at === row.created_at)) {
      jobIndex.set(row.id, jobs.length);
      jobs.push(row);
    }
  }
  jobs.sort((a, b) => (b.created_at ?? '').localeCompare(a.created_at ?? ''));

  const ledger = appendNew(listOr<StockLedgerEntry>(host.stock_ledger_table), listOr(incoming.stock_ledger_table), (r) => r.tx_id)
    .sort((a, b) => b.revision - a.revision || b.timestamp_ms - a.timestamp_ms)
    .slice(0, LEDGER_RETENTION);
  const audit = appendNew(listOr<AuditLogEntry>(host.audit_log_table), listOr(incoming.audit_log_table), byId)
    .sort((a, b) => b.timestamp_ms - a.timestamp_ms)
    .slice(0, AUDIT_RETENTION);
  const hostDrafts = listOr<TargetArea>(host.draft_areas_table);

  const hm = host.meta;
  const im = incoming.meta;
  return {
    meta: {
      schema_version: 2,
      db_id: hm.db_id || im.db_id,
      revision: Math.max(hm.revision ?? 0, im.revision ?? 0) + 1,
      updated_at_ms: nowMs,
      updated_by: im.updated_by || hm.updated_by,
      active_material_id: hm.active_material_id ?? im.active_material_id ?? null,
      auth_enabled: Boolean(hm.auth_enabled) || Boolean(im.auth_enabled),
    },
    materials_table: appendNew(listOr(host.materials_table), listOr(incoming.materials_table), byId),
    plates_table: appendNew(listOr(host.plates_table), listOr(incoming.plates_table), byId),
    offcuts_table: appendNew(listOr(host.offcuts_table), listOr(incoming.offcuts_table), byId),
    jobs_table: jobs,
    draft_areas_table: hostDrafts.length > 0 ? hostDrafts : listOr(incoming.draft_areas_table),
    stock_ledger_table: ledger,
    customers_table: mergeById(listOr(host.customers_table), listOr(incoming.customers_table)),
    roles_table: mergeById(listOr(host.roles_table), listOr(incoming.roles_table)),
    users_table: mergeById(listOr(host.users_table), listOr(incoming.users_table)),
    audit_log_table: audit,
  };
}

export function stockSheetsOfMaterial(
  node: MaterialNode,
  selectedPlateIds?: readonly string[] | null,
  rule?: OffcutRule | null,
): StockSheet[] {
  const selection = selectedPlateIds ? new Set(selectedPlateIds) : null;
  const minUsable = minUsableOffcutForRule(rule ?? null);
  return node.plates
    .filter((p) => positive(p.width) && positive(p.height))
    .filter((p) => (selection ? selection.has(p.id) : p.enabled))
    .map((p) => {
      const grain = effectiveGrainDirection(node.has_grain, node.grain_direction, p.width, p.height);
      return {
        id: p.id,
        width: p.width,
        height: p.height,
        kerf: node.kerf,
        edge_trim: p.edge_trim,
        has_grain: grain !== 'NONE',
        grain_direction: grain,
        cost: p.cost,
        min_usable_offcut: minUsable,
        max_quantity: p.max_quantity ?? null,
      };
    });
}


// The state's tables a person edits, and the stored tables each is written to.
const STORED_TABLES_OF = {
  stockTree: ['materials_table', 'plates_table', 'offcuts_table'],
  savedRuns: ['jobs_table'],
  stockLedger: ['stock_ledger_table'],
  customers: ['customers_table'],
  roles: ['roles_table'],
  users: ['users_table'],
  auditLog: ['audit_log_table'],
} as const;
export type EditedTable = keyof typeof STORED_TABLES_OF;
type StoredTableName = (typeof STORED_TABLES_OF)[EditedTable][number];

const NO_TABLES: Omit<WorkspaceState, 'dbId' | 'revision' | 'updatedAtMs' | 'updatedBy' | 'activeMaterialId' | 'authEnabled'> = {
  stockTree: [],
  savedRuns: [],
  draftAreas: [],
  stockLedger: [],
  customers: [],
  roles: [],
  users: [],
  auditLog: [],
};

// The rows one table of the state is stored as, table by table, each as a save writes it (an
// unchanged record gives the very row it gave before).
export function storedRowsOf<K extends EditedTable>(table: K, value: WorkspaceState[K]): Array<[StoredTableName, Json[]]> {
  const document = stateToDocument({ dbId: '', revision: 1, updatedAtMs: 0, updatedBy: '', activeMaterialId: null, authEnabled: false, ...NO_TABLES, [table]: value }, 0);
  return STORED_TABLES_OF[table].map((name) => [name, document[name] as unknown as Json[]]);
}
