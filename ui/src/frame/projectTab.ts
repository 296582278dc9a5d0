// One open project as the interface edits it, and what is derived from it: its stock sheets,
// the figures shown beside them, and the job record it saves into.
import { clampAllVoids } from '../areas/areaEditorModel.ts';
import type { OptimizationResult, StockSheet, TargetArea } from '../ipc/engineRecords.ts';
import { minUsableOffcutForRule, type OffcutRule, voidCoverageArea } from '../result/resultModel.ts';
import { clampTimeBudget, type SolverDefaults } from '../settings/appSettings.ts';
import type { CourseAlignmentMode, CuttingMode, StockUsageOrder } from '../ipc/engineRecords.ts';
import { profileFromBalance, sanitizeSeedInput, STRATEGY_BALANCE } from '../solver/solverParams.ts';
import { effectiveGrainDirection } from '../result/grain.ts';
import type { Translate } from '../i18n/translate.ts';
import { type JobRecord, type JobStatus, type MaterialNode, type MaterialPlate, normalizeJobStatus, stockSheetsOfMaterial, type StrategyProfile } from '../workspace/workspaceModel.ts';
import { jobRecordOfTab } from '../jobs/tabJobRecord.ts';
import { canSeeStatus, hasModule } from '../rbac/rbacModel';
import { DEFAULT_MACHINE_LABEL, type RolePermissions } from '../ipc/records';
import { makeId } from '../ipc/ids.ts';
import { revertJobStock } from '../workspace/buildStockDelta.ts';


type ResultView = 'sheet' | 'area' | 'table';

export interface ProjectTab {
  tabId: string;
  recordId: string | null;
  projectName: string;
  customerId: string | null;
  customerName: string | null;
  status: JobStatus;
  subTab: 'areas' | 'optimize';
  activeMaterialId: string | null;
  selectedPlateIds: string[];
  useOffcuts: boolean;
  areas: TargetArea[];
  cuttingMode: CuttingMode;
  strategyProfile: StrategyProfile;
  applyEdgeTrim: boolean;
  allowNotchedPanels: boolean;
  stockUsageOrder: StockUsageOrder;
  courseAlignment: CourseAlignmentMode;
  autoTuneSolver: boolean;
  maxTimeMs: number;
  seedInput: string;
  result: OptimizationResult | null;
  activeResultTab: ResultView;
  selectedTemplateIdx: number;
  selectedAreaIdx: number;
  selectedPanelId: string | null;
  currentResultSynced: boolean;
  dirty: boolean;
  lastAutoSavedAt: string | null;
  offcutKeepQtyById?: Record<string, number>;
}

const newTabId = (now = Date.now()) => makeId('tab-', 3, now);
const newRunId = (now = Date.now()) => makeId('run-', 4, now);

export function newProjectTab(defaults: SolverDefaults, tabId = newTabId()): ProjectTab {
  return {
    tabId,
    recordId: null,
    projectName: '',
    customerId: null,
    customerName: null,
    status: 'DRAFT',
    subTab: 'areas',
    activeMaterialId: null,
    selectedPlateIds: [],
    useOffcuts: defaults.useOffcuts,
    areas: [],
    cuttingMode: defaults.cuttingMode,
    strategyProfile: defaults.strategyProfile,
    applyEdgeTrim: defaults.applyEdgeTrim,
    allowNotchedPanels: defaults.allowNotchedPanels,
    stockUsageOrder: defaults.stockUsageOrder,
    courseAlignment: defaults.courseAlignment,
    autoTuneSolver: defaults.autoTuneSolver,
    maxTimeMs: defaults.maxTimeMs,
    seedInput: '',
    result: null,
    activeResultTab: 'sheet',
    selectedTemplateIdx: 0,
    selectedAreaIdx: 0,
    selectedPanelId: null,
    currentResultSynced: false,
    dirty: false,
    lastAutoSavedAt: null,
  };
}

// ---- opening a job record ------------------------------------------------------------------

interface RecordMaterial {
  materialId: string | null;
  // A material made for a record whose own material is gone; the caller stores it.
  created: MaterialNode | null;
}

// Which material a reopened job works on: its own when it still exists, else one that matches
// the sheet by name or by plate size and kerf, else a new one built from the record.
export function resolveRecordMaterial(
  record: JobRecord,
  stockTree: MaterialNode[],
  t: Translate,
  now = Date.now(),
): RecordMaterial {
  if (record.materialId && stockTree.some((m) => m.id === record.materialId)) {
    return { materialId: record.materialId, created: null };
  }
  const sheet = record.sheet;
  if (!sheet) return { materialId: null, created: null };
  const match = stockTree.find(
    (m) =>
      (record.materialName !== undefined && m.name === record.materialName) ||
      (m.kerf === sheet.kerf && m.plates.some((p) => p.width === sheet.width && p.height === sheet.height)),
  );
  if (match) return { materialId: match.id, created: null };
  const grain = effectiveGrainDirection(sheet.has_grain, sheet.grain_direction, sheet.width, sheet.height);
  const plateOf = (s: StockSheet): MaterialPlate => ({
    id: s.id,
    label: t('stock.defaultPlateLabel', { w: s.width, h: s.height }),
    width: s.width,
    height: s.height,
    edge_trim: s.edge_trim,
    cost: s.cost,
    max_quantity: s.max_quantity ?? null,
    enabled: s.max_quantity !== 0,
  });
  const created: MaterialNode = {
    id: `mat-imported-${now}`,
    name: record.materialName || `${sheet.width}×${sheet.height} ${t('areas.copySuffix')}`,
    kerf: sheet.kerf,
    has_grain: grain !== 'NONE',
    grain_direction: grain,
    min_usable_offcut: sheet.min_usable_offcut,
    plates: [sheet, ...(record.extraSheets ?? [])].map(plateOf),
    offcuts: (record.availableOffcutsSnapshot ?? []).map((o) => ({ ...o })),
  };
  return { materialId: created.id, created };
}

function recordPlateIds(record: JobRecord, material: MaterialNode | null): string[] {
  if (Array.isArray(record.selectedPlateIds) && record.selectedPlateIds.length > 0) {
    return [...record.selectedPlateIds];
  }
  if (!material) return [];
  const sheetIds = new Set([record.sheet, ...(record.extraSheets ?? [])].filter(Boolean).map((s) => s!.id));
  const matching = material.plates.filter((p) => sheetIds.has(p.id)).map((p) => p.id);
  return matching.length > 0 ? matching : material.plates.filter((p) => p.enabled).map((p) => p.id);
}

export function tabFromRecord(
  record: JobRecord,
  material: MaterialNode | null,
  canWriteProjects: boolean,
  tabId = newTabId(),
): ProjectTab {
  const hasResult = record.result !== null && record.result !== undefined;
  const applyEdgeTrim =
    typeof record.applyEdgeTrim === 'boolean' ? record.applyEdgeTrim : (record.sheet?.edge_trim ?? 0) > 0;
  const allowNotchedPanels =
    typeof record.allowNotchedPanels === 'boolean'
      ? record.allowNotchedPanels
      : record.cuttingMode === 'FREE_CUT' && record.areas.some((a) => a.allow_l_shapes);
  return {
    tabId,
    recordId: record.id,
    projectName: record.name,
    customerId: record.customerId ?? null,
    customerName: record.customerName ?? null,
    status: normalizeJobStatus(record.status, hasResult),
    subTab: !canWriteProjects || hasResult ? 'optimize' : 'areas',
    activeMaterialId: material?.id ?? null,
    selectedPlateIds: recordPlateIds(record, material),
    useOffcuts: record.useOffcuts !== false,
    areas: clampAllVoids(record.areas).areas,
    cuttingMode: record.cuttingMode === 'FREE_CUT' ? 'FREE_CUT' : 'GUILLOTINE',
    strategyProfile: record.strategyProfile ?? profileFromBalance(record.balance ?? 25),
    applyEdgeTrim,
    allowNotchedPanels,
    stockUsageOrder: record.stockUsageOrder ?? 'FULL_THEN_OFFCUTS_THEN_CUT',
    courseAlignment: record.courseAlignment ?? 'NONE',
    autoTuneSolver: record.autoTuneSolver ?? true,
    maxTimeMs: clampTimeBudget(Number(record.maxTimeMs)),
    seedInput: sanitizeSeedInput(record.seedInput ?? ''),
    result: record.result ?? null,
    activeResultTab: 'sheet',
    selectedTemplateIdx: 0,
    selectedAreaIdx: 0,
    selectedPanelId: null,
    currentResultSynced: record.stockSync?.applied === true,
    dirty: false,
    lastAutoSavedAt: record.updatedAt || record.createdAt || null,
  };
}

// ---- derived sheets and figures ------------------------------------------------------------

interface DerivedSheets {
  primarySheet: StockSheet | null;
  effectiveSheets: StockSheet[];
  effectivePrimarySheet: StockSheet | null;
  isOffcutOnlyMode: boolean;
  trimSummaryText: string;
}

const NO_SHEETS: DerivedSheets = {
  primarySheet: null,
  effectiveSheets: [],
  effectivePrimarySheet: null,
  isOffcutOnlyMode: false,
  trimSummaryText: '0 mm',
};

export function trimSummary(sheets: StockSheet[]): string {
  const trims = sheets.map((s) => s.edge_trim);
  const low = Math.min(...trims);
  const high = Math.max(...trims);
  return low === high ? `${low} mm` : `${low}–${high} mm`;
}

export function deriveSheets(
  tab: ProjectTab | null,
  material: MaterialNode | null,
  rule: OffcutRule | null,
): DerivedSheets {
  if (!tab || !material) return NO_SHEETS;
  const sheets = stockSheetsOfMaterial(material, tab.selectedPlateIds, rule);
  if (sheets.length > 0) {
    const effective = tab.applyEdgeTrim ? sheets : sheets.map((s) => ({ ...s, edge_trim: 0 }));
    return {
      primarySheet: sheets[0],
      effectiveSheets: effective,
      effectivePrimarySheet: effective[0],
      isOffcutOnlyMode: false,
      trimSummaryText: trimSummary(sheets),
    };
  }
  if (tab.useOffcuts && material.offcuts.length > 0) {
    // The largest offcut; the first of equals keeps the material's order.
    const largest = material.offcuts.reduce((best, o) => (o.width * o.height > best.width * best.height ? o : best));
    const grain = effectiveGrainDirection(material.has_grain, material.grain_direction, largest.width, largest.height);
    const sheet: StockSheet = {
      id: `offcut-only-${material.id}`,
      width: largest.width,
      height: largest.height,
      kerf: material.kerf,
      edge_trim: 0,
      has_grain: grain !== 'NONE',
      grain_direction: grain,
      cost: 0,
      min_usable_offcut: minUsableOffcutForRule(rule),
      max_quantity: 0,
    };
    return {
      primarySheet: sheet,
      effectiveSheets: [sheet],
      effectivePrimarySheet: sheet,
      isOffcutOnlyMode: true,
      trimSummaryText: '0 mm',
    };
  }
  return NO_SHEETS;
}

// The stock a run of the tab may plan on: a job that holds plates and offcuts of this material
// counts them as available, since the save after a re-plan gives them back and takes them again.
export function materialForRun(material: MaterialNode | null, linked: JobRecord | null): MaterialNode | null {
  const sync = linked?.stockSync;
  if (!material || !linked || !sync?.applied) return material;
  if ((sync.materialId || linked.materialId) !== material.id) return material;
  return revertJobStock(material, linked).updatedNode;
}

// The widest piece the chosen stock can still yield across its usable short side: half of the
// widest usable short side. Reported only when some area asks for wider pieces.
export function narrowPlankCap(effectiveSheets: StockSheet[], areas: TargetArea[]): number | null {
  const sides = effectiveSheets
    .filter((s) => s.max_quantity !== 0)
    .map((s) =>
      Math.min(Math.max(0, s.width - 2 * s.edge_trim), Math.max(0, s.height - 2 * s.edge_trim)),
    )
    .filter((side) => side > 0);
  if (sides.length === 0) return null;
  const cap = Math.max(1, Math.floor(Math.max(...sides) / 2));
  return areas.some((a) => a.min_piece_width > cap) ? cap : null;
}

export function netAreaM2(areas: TargetArea[]): number {
  return areas.reduce((sum, a) => {
    const net = Math.max(0, a.width * a.height - voidCoverageArea(a.voids ?? [], a.width, a.height));
    return sum + (net * a.quantity) / 1_000_000;
  }, 0);
}

export function offcutCount(material: MaterialNode | null): number {
  return material ? material.offcuts.reduce((sum, o) => sum + o.quantity, 0) : 0;
}

export function tabHasContent(tab: ProjectTab): boolean {
  return (
    tab.projectName.trim() !== '' || tab.areas.length > 0 || tab.activeMaterialId !== null || tab.customerId !== null
  );
}

// ---- the job record a tab saves into -------------------------------------------------------

export interface RecordAuthor {
  userName: string | null;
  roleName: string | null;
  stationName: string | null;
}

interface BuiltRecord {
  record: JobRecord;
  records: JobRecord[];
  targetId: string;
  isNew: boolean;
}

const CUT_STATUSES: readonly JobStatus[] = ['IN_CUTTING', 'CUT_DONE', 'DELIVERED'];

// Why a saved job's plan may change only with the person's consent and through the save dialog's
// update: its stock was taken for the plan, or the plan is being cut or has been. Null: free.
export function planLock(record: Pick<JobRecord, 'status' | 'stockSync'> | null | undefined): 'stock' | 'status' | null {
  if (!record) return null;
  if (record.stockSync?.applied === true) return 'stock';
  if (CUT_STATUSES.includes(record.status)) return 'status';
  return null;
}

// The fields that make up a job's plan: what the cutting needs and what its stock was taken for.
const PLAN_FIELDS = [
  'materialId',
  'materialName',
  'selectedPlateIds',
  'sheet',
  'extraSheets',
  'areas',
  'cuttingMode',
  'strategyProfile',
  'applyEdgeTrim',
  'allowNotchedPanels',
  'stockUsageOrder',
  'courseAlignment',
  'useOffcuts',
  'autoTuneSolver',
  'maxTimeMs',
  'seedInput',
  'result',
  'balance',
  'availableOffcutsSnapshot',
] as const satisfies readonly (keyof JobRecord)[];

export function buildJobRecordFromTab(
  tab: ProjectTab,
  now: string,
  context: {
    records: JobRecord[];
    material: MaterialNode | null;
    author: RecordAuthor;
    t: Translate;
    newId?: string;
  },
): BuiltRecord {
  const { records, material, author, t } = context;
  const existing = tab.recordId ? (records.find((r) => r.id === tab.recordId) ?? null) : null;
  const sheets = material ? stockSheetsOfMaterial(material, tab.selectedPlateIds, null) : [];
  const trimmed = tab.applyEdgeTrim ? sheets : sheets.map((s) => ({ ...s, edge_trim: 0 }));
  const id = existing?.id ?? context.newId ?? newRunId(Date.parse(now) || Date.now());
  const fresh = jobRecordOfTab(
    {
      id,
      name: tab.projectName.trim() || t('tabs.untitledProject'),
      createdAt: existing?.createdAt ?? now,
      updatedAt: now,
      status: tab.status,
      statusUpdatedAt: existing?.statusUpdatedAt ?? now,
      statusUpdatedBy: existing?.statusUpdatedBy ?? (author.userName || author.stationName || 'Office'),
      statusHistory: existing?.statusHistory ?? [
        {
          status: tab.status,
          at: now,
          by: author.userName || 'System',
          role: author.roleName ?? '-',
          machine: author.stationName ?? DEFAULT_MACHINE_LABEL,
        },
      ],
    },
    { tab, material, sheets: trimmed, balance: STRATEGY_BALANCE[tab.strategyProfile], previous: existing },
    {
      stockSync: existing?.stockSync ?? null,
      ...(existing && 'offcutKeep' in existing ? { offcutKeep: existing.offcutKeep } : {}),
      warehouseDispatchedAt: existing?.warehouseDispatchedAt ?? null,
      warehouseDispatchedBy: existing?.warehouseDispatchedBy ?? null,
      warehouseReturnCompletedAt: existing?.warehouseReturnCompletedAt ?? null,
      warehouseReturnCompletedBy: existing?.warehouseReturnCompletedBy ?? null,
    },
  );
  // In the job's field order even over a record saved without some of the fields: its row then
  // reads back as written, and the next saves do not write the plan to JSON again. Fields the tab
  // does not hold stay as the record had them.
  const record: JobRecord = { ...fresh };
  for (const [key, value] of Object.entries(existing ?? {})) if (!(key in record)) (record as unknown as Record<string, unknown>)[key] = value;
  // A locked plan is not replaced by the tab's: only its name and customer follow the tab.
  if (existing && planLock(existing)) {
    const kept = record as unknown as Record<string, unknown>;
    for (const key of PLAN_FIELDS) {
      if (key in existing) kept[key] = existing[key];
      else delete kept[key];
    }
  }
  const next = existing ? records.map((r) => (r.id === existing.id ? record : r)) : [record, ...records];
  return { record, records: next, targetId: id, isNew: existing === null };
}

// ---- edits ---------------------------------------------------------------------------------

export type TabEdit =
  | { kind: 'applyEdgeTrim'; value: boolean }
  | { kind: 'useOffcuts'; value: boolean }
  | { kind: 'areas'; value: TargetArea[] | ((areas: TargetArea[]) => TargetArea[]) }
  | { kind: 'areaEditor'; value: TargetArea[] }
  | { kind: 'cuttingMode'; value: CuttingMode }
  | { kind: 'strategyProfile'; value: StrategyProfile }
  | { kind: 'allowNotchedPanels'; value: boolean }
  | { kind: 'stockUsageOrder'; value: StockUsageOrder }
  | { kind: 'courseAlignment'; value: CourseAlignmentMode }
  | { kind: 'autoTuneSolver'; value: boolean }
  | { kind: 'maxTimeMs'; value: number }
  | { kind: 'seedInput'; value: string }
  | { kind: 'clearResult' }
  | { kind: 'projectName'; value: string }
  | { kind: 'customer'; id: string | null; name: string | null }
  | { kind: 'view'; value: TabView }
  | { kind: 'showPlan' }
  | { kind: 'offcutKeepQty'; value: Record<string, number> };

// What the tab shows; changing it keeps the result and does not make the tab unsaved.
type TabView = Partial<Pick<ProjectTab, 'subTab' | 'activeResultTab' | 'selectedTemplateIdx' | 'selectedAreaIdx' | 'selectedPanelId'>>;

// The solver default an edit also stores, so the next new tab starts from the last choice.
export function solverDefaultOfEdit(edit: TabEdit): Partial<SolverDefaults> | null {
  switch (edit.kind) {
    case 'applyEdgeTrim':
    case 'useOffcuts':
    case 'cuttingMode':
    case 'strategyProfile':
    case 'allowNotchedPanels':
    case 'stockUsageOrder':
    case 'courseAlignment':
    case 'autoTuneSolver':
    case 'maxTimeMs':
      return { [edit.kind]: edit.value } as Partial<SolverDefaults>;
    default:
      return null;
  }
}

export function applyTabEdit(tab: ProjectTab, edit: TabEdit): ProjectTab {
  const cleared = (changes: Partial<ProjectTab>): ProjectTab => ({ ...tab, ...changes, result: null, dirty: true });
  const kept = (changes: Partial<ProjectTab>): ProjectTab => ({ ...tab, ...changes, dirty: true });
  switch (edit.kind) {
    case 'applyEdgeTrim':
    case 'useOffcuts':
    case 'cuttingMode':
    case 'strategyProfile':
    case 'allowNotchedPanels':
    case 'stockUsageOrder':
    case 'courseAlignment':
      return cleared({ [edit.kind]: edit.value });
    case 'areas':
      return cleared({ areas: typeof edit.value === 'function' ? edit.value(tab.areas) : edit.value });
    case 'areaEditor': {
      const next = cleared({ areas: edit.value });
      delete next.offcutKeepQtyById;
      return next;
    }
    case 'autoTuneSolver':
    case 'maxTimeMs':
    case 'seedInput':
    case 'projectName':
      return kept({ [edit.kind]: edit.value });
    case 'customer':
      return kept({ customerId: edit.id, customerName: edit.name });
    case 'clearResult':
      return { ...tab, result: null };
    case 'view':
      return { ...tab, ...edit.value };
    // The plan step shows the cutting patterns where the part list was shown.
    case 'showPlan':
      return { ...tab, subTab: 'optimize', activeResultTab: tab.activeResultTab === 'table' ? 'sheet' : tab.activeResultTab };
    // The kept quantities are the person's choice on the shown result, not a change of the job.
    case 'offcutKeepQty':
      return { ...tab, offcutKeepQtyById: edit.value };
  }
}

export function selectTabMaterial(tab: ProjectTab, material: MaterialNode | null, materialId: string | null): ProjectTab {
  const enabled = material ? material.plates.filter((p) => p.enabled) : [];
  return {
    ...tab,
    activeMaterialId: materialId,
    selectedPlateIds: enabled.map((p) => p.id),
    applyEdgeTrim: material ? enabled.some((p) => p.edge_trim > 0) : tab.applyEdgeTrim,
    result: null,
    dirty: true,
  };
}

export function togglePlateOfTab(tab: ProjectTab, plateId: string): ProjectTab {
  const selected = tab.selectedPlateIds.includes(plateId)
    ? tab.selectedPlateIds.filter((id) => id !== plateId)
    : [...tab.selectedPlateIds, plateId];
  return { ...tab, selectedPlateIds: selected, result: null, dirty: true };
}

// ---- tab lists -----------------------------------------------------------------------------

// The active tab after closing one: the tab that moved into the closed one's place, the new
// last one when the last was closed, "home" when none is left.
// Whether a user with these permissions may have the tab open: the projects module, and the
// tab's status among those the role sees. A sign-in closes every other tab.
export const tabOpenFor = (tab: Pick<ProjectTab, 'status'>, perms: RolePermissions) =>
  hasModule(perms, 'projects') && canSeeStatus(perms, tab.status);

export function activeAfterClose<T>(ids: T[], closed: T, active: T | 'home'): T | 'home' {
  const at = ids.indexOf(closed);
  if (at < 0 || active !== closed) return active;
  const rest = ids.filter((id) => id !== closed);
  if (rest.length === 0) return 'home';
  return rest[Math.min(at, rest.length - 1)];
}

export function reorderList<T>(list: T[], idOf: (item: T) => string, dragged: string, target: string): T[] {
  const from = list.findIndex((item) => idOf(item) === dragged);
  const to = list.findIndex((item) => idOf(item) === target);
  if (from < 0 || to < 0 || from === to) return list;
  const next = [...list];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

// ---- following another tab's or station's save ---------------------------------------------

// What a tab holds of its record; the rest (the sub-tab, the sheet shown) is the tab's own view.
const RECORD_FIELDS = [
  'projectName', 'customerId', 'customerName', 'activeMaterialId', 'selectedPlateIds', 'useOffcuts', 'areas', 'cuttingMode',
  'strategyProfile', 'applyEdgeTrim', 'allowNotchedPanels', 'stockUsageOrder', 'courseAlignment', 'autoTuneSolver', 'maxTimeMs',
  'seedInput', 'result',
] as const satisfies readonly (keyof ProjectTab)[];

// A plan of a thousand sheets runs to megabytes of JSON: its figures and its sheets' order say
// whether it is another plan, without writing it out on every load.
function planSignature(result: OptimizationResult | null): string {
  if (!result) return '';
  const sheets = result.templates.map((t) => `${t.template_id}:${t.repeat_count}:${t.placements.length}`).join(',');
  return `${result.total_sheets}|${result.total_waste_percent ?? ''}|${result.total_cost ?? ''}|${result.panels.length}|${sheets}`;
}

export interface FollowedRecord {
  tab: ProjectTab;
  // The fields another save changed, which the tab now shows; empty: nothing the person sees.
  changed: (typeof RECORD_FIELDS)[number][];
  previousName: string;
}

// A loaded record changed from the one the page held: an open tab without unsaved edits takes
// the fields that changed, read as a fresh tab would read them (both versions the same way, so
// the reading's own rounding changes nothing); a tab with edits keeps them for its own save.
export function followRecord(tab: ProjectTab, before: JobRecord, after: JobRecord, material: MaterialNode | null, canWriteProjects: boolean): FollowedRecord {
  const status = normalizeJobStatus(after.status, after.result !== null && after.result !== undefined);
  const synced = after.stockSync?.applied === true;
  const same = { tab: { ...tab, status, currentResultSynced: synced }, changed: [], previousName: tab.projectName };
  if (tab.dirty || before === after) return same;
  const was = tabFromRecord(before, material, canWriteProjects, tab.tabId);
  const now = tabFromRecord(after, material, canWriteProjects, tab.tabId);
  const changed = RECORD_FIELDS.filter((field) =>
    field === 'result' ? planSignature(was.result) !== planSignature(now.result) : JSON.stringify(was[field]) !== JSON.stringify(now[field]),
  );
  if (changed.length === 0) return same;
  const next: ProjectTab = { ...same.tab, lastAutoSavedAt: now.lastAutoSavedAt };
  for (const field of changed) (next as unknown as Record<string, unknown>)[field] = now[field];
  if (changed.includes('result')) {
    next.selectedTemplateIdx = 0;
    next.selectedPanelId = null;
    delete next.offcutKeepQtyById;
  }
  if (changed.includes('areas')) next.selectedAreaIdx = Math.min(tab.selectedAreaIdx, Math.max(0, next.areas.length - 1));
  return { tab: next, changed, previousName: tab.projectName };
}

// The one line that tells the person what a followed save changed in front of them.
export function followedNotice(t: Translate, followed: { name: string; previousName: string; changed: readonly string[] }): string {
  const name = followed.name.trim() || t('tabs.untitledProject');
  if (followed.changed.includes('projectName')) return t('tabs.followedRename', { from: followed.previousName.trim() || t('tabs.untitledProject'), name });
  return t('tabs.followedChange', { name });
}
