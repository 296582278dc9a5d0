import { describe, expect, it } from 'vitest';
import { MAX_TIME_MS } from '../settings/appSettings.ts';
import {
  activeAfterClose,
  applyTabEdit,
  buildJobRecordFromTab,
  deriveSheets,
  followRecord,
  followedNotice,
  materialForRun,
  narrowPlankCap,
  planLock,
  netAreaM2,
  reorderList,
  resolveRecordMaterial,
  selectTabMaterial,
  tabFromRecord,
  tabHasContent,
  tabOpenFor,
  trimSummary,
  type ProjectTab,
  type TabEdit,
} from './projectTab';
import { applied, area, echo, material, plate, record, tab } from '../testSupport/testFixtures';
import type { StockSheet } from '../ipc/engineRecords.ts';
import { jobRecordToRow, jobRowToRecord } from '../workspace/workspaceModel.ts';

const english = (key: string, params?: Record<string, unknown> | null) =>
  ({ 'areas.copySuffix': '(Copy)', 'tabs.untitledProject': 'Untitled Project' })[key] ?? echo(key, params);

const sheet = (width: number, height: number, extra: Partial<StockSheet> = {}): StockSheet => ({
  id: 's1',
  width,
  height,
  kerf: 3,
  edge_trim: 0,
  has_grain: false,
  grain_direction: 'NONE',
  cost: 0,
  min_usable_offcut: 15,
  max_quantity: null,
  ...extra,
});

describe('derived sheets', () => {
  const trims = material('m', [
    plate('a', 2440, 1220, { edge_trim: 10 }),
    plate('b', 2500, 1250, { edge_trim: 5 }),
    plate('c', 2800, 2100, { edge_trim: 10 }),
  ]);

  it.each([
    [[10, 5, 10], '5–10 mm'],
    [[8, 8], '8 mm'],
    [[0], '0 mm'],
  ])('trims %j read %s', (values, text) => {
    expect(trimSummary(values.map((edge_trim) => sheet(1, 1, { edge_trim })))).toBe(text);
  });

  it('keeps the trims when edge trim is on and zeroes them when off', () => {
    const selected = tab({ selectedPlateIds: ['a', 'b', 'c'], applyEdgeTrim: false });
    const off = deriveSheets(selected, trims, null);
    expect(off.trimSummaryText).toBe('5–10 mm');
    expect(off.primarySheet?.edge_trim).toBe(10);
    expect(off.effectiveSheets.map((s) => s.edge_trim)).toEqual([0, 0, 0]);
    const on = deriveSheets({ ...selected, applyEdgeTrim: true }, trims, null);
    expect(on.effectivePrimarySheet?.edge_trim).toBe(10);
    expect(on.isOffcutOnlyMode).toBe(false);
  });

  it('falls back to the largest offcut, quantity cap 0, when no plate is selected', () => {
    const m = material('m', [plate('a', 2440, 1220)], {
      offcuts: [
        { id: 'o1', width: 600, height: 400, quantity: 2, has_grain: false, grain_direction: 'NONE' },
        { id: 'o2', width: 800, height: 500, quantity: 1, has_grain: false, grain_direction: 'NONE' },
        { id: 'o3', width: 500, height: 800, quantity: 1, has_grain: false, grain_direction: 'NONE' },
      ],
    });
    const derived = deriveSheets(tab({ selectedPlateIds: [], useOffcuts: true }), m, null);
    expect(derived.isOffcutOnlyMode).toBe(true);
    expect(derived.effectiveSheets).toHaveLength(1);
    expect(derived.primarySheet).toMatchObject({ id: 'offcut-only-m', width: 800, height: 500, max_quantity: 0, cost: 0 });
    expect(derived.trimSummaryText).toBe('0 mm');
    expect(deriveSheets(tab({ selectedPlateIds: [], useOffcuts: false }), m, null).primarySheet).toBeNull();
  });

  it('gives nothing without a material', () => {
    expect(deriveSheets(tab(), null, null)).toMatchObject({ primarySheet: null, trimSummaryText: '0 mm' });
  });
});

// A re-plan of a job that holds its stock plans on what the job holds plus what is left: 32 and 0
// plates left after the job took 8 and 40, and one of its two offcuts taken.
describe('the stock a run plans on', () => {
  const left = material('m', [plate('a', 2800, 2070, { max_quantity: 32 }), plate('b', 2440, 1220, { max_quantity: 0 }), plate('c', 3050, 1830, { max_quantity: null })], {
    offcuts: [{ id: 'o1', width: 900, height: 600, quantity: 1, has_grain: false, grain_direction: 'NONE' }],
  });
  const holds = (materialId: string, appliedNow = true) =>
    record({
      materialId,
      stockSync: {
        applied: appliedNow,
        appliedAt: '2026-01-02T00:00:00.000Z',
        materialId,
        deductedPlates: [
          { plateId: 'a', width: 2800, height: 2070, count: 8 },
          { plateId: 'b', width: 2440, height: 1220, count: 40 },
        ],
        deductedOffcuts: [{ offcutId: 'o1', width: 900, height: 600, has_grain: false, grain_direction: 'NONE', count: 1 }],
        addedOffcuts: [],
      },
    });
  const counts = (m: ReturnType<typeof materialForRun>) => ({
    plates: m?.plates.map((p) => p.max_quantity),
    offcuts: m?.offcuts.map((o) => `${o.id}:${o.quantity}`),
  });
  it.each([
    ['a job holding its stock gets it back', holds('m'), { plates: [40, 40, null], offcuts: ['o1:2'] }],
    ['a reverted job holds nothing', holds('m', false), { plates: [32, 0, null], offcuts: ['o1:1'] }],
    ['a job holding another material', holds('other'), { plates: [32, 0, null], offcuts: ['o1:1'] }],
    ['no saved job', null, { plates: [32, 0, null], offcuts: ['o1:1'] }],
  ])('%s', (_name, linked, expected) => {
    expect(counts(materialForRun(left, linked))).toEqual(expected);
    expect(left.plates[0].max_quantity).toBe(32);
  });
  it('gives the run the sheets of the stock given back', () => {
    const given = materialForRun(left, holds('m'));
    const sheets = deriveSheets(tab({ selectedPlateIds: ['a', 'b'] }), given, null).effectiveSheets;
    expect(sheets.map((x) => x.max_quantity)).toEqual([40, 40]);
    expect(materialForRun(null, holds('m'))).toBeNull();
  });
});

describe('narrow-plank cap', () => {
  it.each([
    ['half the widest usable short side', [sheet(6000, 240)], [area('a', 1000, 1000, { min_piece_width: 200 })], 120],
    ['not reported when every area fits', [sheet(6000, 240)], [area('a', 1000, 1000, { min_piece_width: 100 })], null],
    ['trim narrows the side', [sheet(6000, 240, { edge_trim: 20 })], [area('a', 1, 1, { min_piece_width: 150 })], 100],
    ['capped-at-zero sheets are left out', [sheet(6000, 240, { max_quantity: 0 })], [area('a', 1, 1, { min_piece_width: 999 })], null],
    ['at least 1', [sheet(6000, 1)], [area('a', 1, 1, { min_piece_width: 5 })], 1],
    ['no sheets, no cap', [], [area('a', 1, 1, { min_piece_width: 5000 })], null],
  ])('%s', (_name, sheets, areas, cap) => {
    expect(narrowPlankCap(sheets, areas)).toBe(cap);
  });
});

it('net area subtracts the union of the voids and counts quantities', () => {
  const areas = [
    area('a', 2000, 1000, {
      quantity: 2,
      voids: [
        { id: 'v1', x: 0, y: 0, width: 500, height: 500 },
        { id: 'v2', x: 250, y: 0, width: 500, height: 500 },
      ],
    }),
    area('b', 1000, 1000),
  ];
  // (2,000,000 − 375,000) × 2 + 1,000,000 mm²
  expect(netAreaM2(areas)).toBeCloseTo(4.25, 6);
});

describe('opening a job record', () => {
  const sheetRecord = record({ sheet: sheet(2440, 1220), materialId: 'gone' });

  it('keeps a material that still exists', () => {
    const tree = [material('m1', [plate('x', 100, 100)])];
    expect(resolveRecordMaterial(record({ materialId: 'm1' }), tree, english)).toEqual({ materialId: 'm1', created: null });
  });

  it.each([
    ['by name', [material('a', [plate('x', 1, 1)]), material('Birch', [plate('y', 1, 1)])], { materialName: 'Birch' }, 'Birch'],
    ['by plate size and kerf', [material('k4', [plate('p', 2440, 1220)], { kerf: 4 }), material('k3', [plate('p', 2440, 1220)])], {}, 'k3'],
  ])('matches another material %s', (_name, tree, extra, id) => {
    expect(resolveRecordMaterial({ ...sheetRecord, ...extra }, tree, english).materialId).toBe(id);
  });

  it('creates "2440×1220 (Copy)" for an unnamed sheet without a match', () => {
    const found = resolveRecordMaterial(
      { ...sheetRecord, extraSheets: [sheet(2500, 1250, { id: 's2', max_quantity: 0 })] },
      [material('other', [plate('p', 2500, 1250)], { kerf: 4 })],
      english,
      1234,
    );
    expect(found.materialId).toBe('mat-imported-1234');
    expect(found.created).toMatchObject({ name: '2440×1220 (Copy)', kerf: 3, min_usable_offcut: 15 });
    expect(found.created?.plates.map((p) => [p.id, p.enabled, p.label])).toEqual([
      ['s1', true, 'stock.defaultPlateLabel{"w":2440,"h":1220}'],
      ['s2', false, 'stock.defaultPlateLabel{"w":2500,"h":1250}'],
    ]);
  });

  it('has no material without a sheet', () => {
    expect(resolveRecordMaterial(record({ materialId: 'gone' }), [], english)).toEqual({ materialId: null, created: null });
  });

  it('reopens the record with its parameters normalised', () => {
    const m = material('m', [plate('s1', 2440, 1220), plate('p2', 2500, 1250), plate('off', 1, 1, { enabled: false })]);
    const opened = tabFromRecord(
      record({
        seedInput: '00042abc',
        maxTimeMs: 90000,
        balance: 70,
        sheet: sheet(2440, 1220, { edge_trim: 5 }),
        result: { total_sheets: 1, total_waste_percent: 1, panels: [], templates: [], assembly_maps: [] },
        status: undefined as never,
        stockSync: applied,
      }),
      m,
      true,
      'tab-x',
    );
    expect(opened).toMatchObject({
      seedInput: '42',
      maxTimeMs: MAX_TIME_MS,
      strategyProfile: 'balanced',
      applyEdgeTrim: true,
      status: 'READY_FOR_CUT',
      subTab: 'optimize',
      selectedPlateIds: ['s1'],
      currentResultSynced: true,
      lastAutoSavedAt: '2026-01-02T00:00:00.000Z',
      dirty: false,
    });
    // Without matching sheet ids every enabled plate is chosen; a reader without write rights reads the plan.
    expect(tabFromRecord(record(), m, false).selectedPlateIds).toEqual(['s1', 'p2']);
    expect(tabFromRecord(record(), m, false).subTab).toBe('optimize');
    expect(tabFromRecord(record(), m, true).subTab).toBe('areas');
  });
});

describe('a tab following another save of its record', () => {
  const m = material('m', [plate('s1', 2440, 1220)]);
  const before = record({ name: 'Kitchen', areas: [area('a1', 1000, 1000)] });
  const open = (over: Partial<ProjectTab> = {}) => ({ ...tabFromRecord(before, m, true, 'tab-1'), subTab: 'optimize' as const, ...over });
  const renamed = { ...before, name: 'Kitchen north' };

  it.each([
    ['a rename elsewhere is taken, the view kept', open(), renamed, ['projectName'], 'Kitchen north'],
    ['a tab with unsaved edits keeps them for its own save', open({ dirty: true, projectName: 'Mine' }), renamed, [], 'Mine'],
    ['the same record again changes nothing', open(), before, [], 'Kitchen'],
    ['a change of its areas only', open(), { ...before, areas: [area('a1', 1200, 1000)] }, ['areas'], 'Kitchen'],
    ['a new plan', open(), { ...before, result: { total_sheets: 2, total_waste_percent: 1, panels: [], templates: [], assembly_maps: [] } }, ['result'], 'Kitchen'],
  ])('%s', (_name, tab, after, changed, name) => {
    const followed = followRecord(tab, before, after, m, true);
    expect(followed.changed).toEqual(changed);
    expect(followed.tab.projectName).toBe(name);
    expect(followed.tab.subTab).toBe('optimize');
  });

  it('says in one line what it took', () => {
    const followed = followRecord(open(), before, renamed, m, true);
    expect(followedNotice(english, { ...followed, name: followed.tab.projectName })).toBe('tabs.followedRename{"from":"Kitchen","name":"Kitchen north"}');
  });
});

describe('the job record of a tab', () => {
  const m = material('m', [plate('a', 2440, 1220, { edge_trim: 10 }), plate('b', 2500, 1250)]);
  const author = { userName: 'Ada', roleName: 'Office', stationName: 'Bench-1' };

  it('creates a new record first in the list', () => {
    const built = buildJobRecordFromTab(
      tab({ projectName: '  Kitchen  ', activeMaterialId: 'm', selectedPlateIds: ['a', 'b'], strategyProfile: 'balanced' }),
      '2026-05-01T10:00:00.000Z',
      { records: [record({ id: 'old' })], material: m, author, t: english, newId: 'run-new' },
    );
    expect(built.isNew).toBe(true);
    expect(built.records.map((r) => r.id)).toEqual(['run-new', 'old']);
    expect(built.record).toMatchObject({
      name: 'Kitchen',
      createdAt: '2026-05-01T10:00:00.000Z',
      statusUpdatedBy: 'Ada',
      materialId: 'm',
      balance: 55,
      stockSync: null,
    });
    // Edge trim off: the stored sheets carry none; no offcut rule: minimum usable offcut 15.
    expect(built.record.sheet).toMatchObject({ id: 'a', edge_trim: 0, min_usable_offcut: 15 });
    expect(built.record.extraSheets.map((s) => s.id)).toEqual(['b']);
    expect(built.record.statusHistory).toEqual([
      { status: 'DRAFT', at: '2026-05-01T10:00:00.000Z', by: 'Ada', role: 'Office', machine: 'Bench-1' },
    ]);
  });

  it('updates the existing record in place and keeps what the tab does not hold', () => {
    const existing = record({ id: 'r2', createdAt: 'c', statusHistory: [], stockSync: applied, warehouseDispatchedAt: 'w' });
    const built = buildJobRecordFromTab(tab({ recordId: 'r2', projectName: ' ' }), 'now', {
      records: [record({ id: 'r1' }), existing],
      material: null,
      author: { userName: null, roleName: null, stationName: null },
      t: english,
    });
    expect(built.isNew).toBe(false);
    expect(built.records.map((r) => r.id)).toEqual(['r1', 'r2']);
    expect(built.record).toMatchObject({
      name: 'Untitled Project',
      createdAt: 'c',
      updatedAt: 'now',
      stockSync: applied,
      warehouseDispatchedAt: 'w',
      statusHistory: [],
    });
  });

  // A record saved before some of the job's fields existed: the save writes them in their place,
  // so the row reads back as it was written and later saves need not write the plan again.
  it.each([
    ['without its material', null, []],
    ['with its material', m, ['a', 'b']],
  ])('saves a record that lacks some job fields in the job field order, %s', (_name, stock, plates) => {
    const existing = record({ id: 'r3', status: 'READY_FOR_CUT', offcutKeep: { 'gen-1': 2 } });
    const built = buildJobRecordFromTab(tab({ recordId: 'r3', projectName: 'Hall', status: 'READY_FOR_CUT', selectedPlateIds: plates }), 'now', {
      records: [existing],
      material: stock,
      author,
      t: english,
    });
    expect(built.record.offcutKeep).toEqual({ 'gen-1': 2 });
    const row = jobRecordToRow(built.record);
    expect(JSON.stringify(jobRowToRecord(row))).toBe(row.record_json);
  });

  const oldPlan = { total_sheets: 7, total_waste_percent: 5, panels: [], templates: [], assembly_maps: [] };
  const newPlan = { total_sheets: 8, total_waste_percent: 9, panels: [], templates: [], assembly_maps: [] };
  it.each([
    ['stock applied', { status: 'READY_FOR_CUT', stockSync: applied }, 'stock', 7],
    ['in cutting', { status: 'IN_CUTTING', stockSync: null }, 'status', 7],
    ['cut done', { status: 'CUT_DONE', stockSync: null }, 'status', 7],
    ['delivered', { status: 'DELIVERED', stockSync: null }, 'status', 7],
    ['ready, no stock taken', { status: 'READY_FOR_CUT', stockSync: null }, null, 8],
    ['on hold, no stock taken', { status: 'ON_HOLD', stockSync: null }, null, 8],
  ] as const)('the auto-save of a tab on a saved job that is %s leaves its locked plan alone', (_name, over, lock, sheets) => {
    const existing = record({ id: 'r9', ...over, result: oldPlan, areas: [area('a1', 3000, 2500)], seedInput: '1' });
    expect(planLock(existing)).toBe(lock);
    const built = buildJobRecordFromTab(tab({ recordId: 'r9', projectName: 'Renamed', status: over.status, result: newPlan, seedInput: '2' }), 'now', {
      records: [existing],
      material: null,
      author: { userName: null, roleName: null, stationName: null },
      t: english,
    });
    expect(built.record.result?.total_sheets).toBe(sheets);
    expect(built.record.seedInput).toBe(sheets === 7 ? '1' : '2');
    expect(built.record.areas).toHaveLength(sheets === 7 ? 1 : 0);
    expect(built.record.name).toBe('Renamed');
  });

  it('falls back to the station name and "Office" for who set the status', () => {
    const by = (author: { userName: string | null; roleName: string | null; stationName: string | null }) =>
      buildJobRecordFromTab(tab(), 'now', { records: [], material: null, author, t: english }).record.statusUpdatedBy;
    expect(by({ userName: null, roleName: null, stationName: 'Bench-1' })).toBe('Bench-1');
    expect(by({ userName: null, roleName: null, stationName: null })).toBe('Office');
  });
});

describe('edits', () => {
  const withResult = tab({
    result: { total_sheets: 1, total_waste_percent: 0, panels: [], templates: [], assembly_maps: [] },
    offcutKeepQtyById: { o: 1 },
  });

  it.each([
    [{ kind: 'cuttingMode', value: 'FREE_CUT' }, true],
    [{ kind: 'areas', value: [] }, true],
    [{ kind: 'maxTimeMs', value: 500 }, false],
    [{ kind: 'seedInput', value: '7' }, false],
    [{ kind: 'projectName', value: 'x' }, false],
  ] as [TabEdit, boolean][])('%j clears the result: %s', (edit, clears) => {
    const next = applyTabEdit(withResult, edit);
    expect(next.result === null).toBe(clears);
    expect(next.dirty).toBe(true);
  });

  it('the area editor also drops the kept offcuts; clearing the result leaves the tab clean', () => {
    expect(applyTabEdit(withResult, { kind: 'areaEditor', value: [] }).offcutKeepQtyById).toBeUndefined();
    expect(applyTabEdit(withResult, { kind: 'clearResult' })).toMatchObject({ result: null, dirty: false });
  });

  // What the tab shows changes without touching the result or the unsaved mark.
  it.each([
    [{ kind: 'view', value: { subTab: 'areas' } }, { subTab: 'areas' }],
    [{ kind: 'view', value: { activeResultTab: 'sheet', selectedTemplateIdx: 2 } }, { activeResultTab: 'sheet', selectedTemplateIdx: 2 }],
    [{ kind: 'view', value: { selectedPanelId: 'p7' } }, { selectedPanelId: 'p7' }],
    [{ kind: 'offcutKeepQty', value: { o: 3 } }, { offcutKeepQtyById: { o: 3 } }],
  ] as [TabEdit, Partial<ProjectTab>][])('%j shows %j and keeps the result', (edit, shown) => {
    const clean = { ...withResult, dirty: false };
    const next = applyTabEdit(clean, edit);
    expect(next).toMatchObject({ ...shown, dirty: false });
    expect(next.result).toBe(clean.result);
  });

  it.each([
    ['table', 'sheet'],
    ['sheet', 'sheet'],
    ['area', 'area'],
  ] as const)('the plan step from the %s view shows the %s view', (from, to) => {
    const next = applyTabEdit(tab({ subTab: 'areas', activeResultTab: from }), { kind: 'showPlan' });
    expect(next).toMatchObject({ subTab: 'optimize', activeResultTab: to });
  });

  it('choosing a material selects its enabled plates and sets edge trim from them', () => {
    const m = material('m', [plate('a', 1, 1), plate('b', 1, 1, { edge_trim: 3 }), plate('c', 1, 1, { enabled: false, edge_trim: 9 })]);
    expect(selectTabMaterial(tab(), m, 'm')).toMatchObject({ selectedPlateIds: ['a', 'b'], applyEdgeTrim: true, dirty: true });
    expect(selectTabMaterial(tab({ applyEdgeTrim: true }), null, 'x')).toMatchObject({ selectedPlateIds: [], applyEdgeTrim: true });
  });

  it.each([
    [{}, false],
    [{ projectName: '  ' }, false],
    [{ projectName: 'a' }, true],
    [{ areas: [area('a', 1, 1)] }, true],
    [{ activeMaterialId: 'm' }, true],
    [{ customerId: 'c' }, true],
  ])('content of %j: %s', (extra, has) => {
    expect(tabHasContent(tab(extra))).toBe(has);
  });
});

describe('tab lists', () => {
  const perms = (modules: string[], visible_statuses: string[]) => ({ modules, visible_statuses, allowed_transitions: [], actions: [] });
  it.each([
    ['a cut-done tab for an operator who sees only cutting', 'CUT_DONE', perms(['projects'], ['READY_FOR_CUT', 'IN_CUTTING']), false],
    ['a ready tab for the same operator', 'READY_FOR_CUT', perms(['projects'], ['READY_FOR_CUT', 'IN_CUTTING']), true],
    ['a draft for a role without drafts', 'DRAFT', perms(['projects'], ['READY_FOR_CUT']), false],
    ['any tab for a role without the projects module', 'READY_FOR_CUT', perms(['stock'], ['READY_FOR_CUT']), false],
  ] as const)('after a sign-in, %s stays open: %s', (_name, status, p, open) => {
    expect(tabOpenFor({ status }, { ...p, modules: [...p.modules], visible_statuses: [...p.visible_statuses] })).toBe(open);
  });

  it.each([
    ['the middle active one gives way to its right neighbour', ['a', 'b', 'c'], 'b', 'b', 'c'],
    ['the last active one gives way to the new last', ['a', 'b', 'c'], 'c', 'c', 'b'],
    ['an inactive one leaves the active one', ['a', 'b', 'c'], 'a', 'c', 'c'],
    ['the only one leaves home', ['a'], 'a', 'a', 'home'],
  ])('%s', (_name, ids, closed, active, next) => {
    expect(activeAfterClose(ids, closed, active)).toBe(next);
  });

  it.each([
    ['third onto first', 'c', 'a', ['c', 'a', 'b']],
    ['first onto third', 'a', 'c', ['b', 'c', 'a']],
    ['onto itself', 'b', 'b', ['a', 'b', 'c']],
    ['unknown target', 'a', 'home', ['a', 'b', 'c']],
  ])('%s', (_name, dragged, target, order) => {
    expect(reorderList(['a', 'b', 'c'], (x) => x, dragged, target)).toEqual(order);
  });

  it.each([
    ['the first of four onto the third', 'a', 'c', ['b', 'c', 'a', 'd']],
    ['the fourth of four onto the second', 'd', 'b', ['a', 'd', 'b', 'c']],
  ])('%s', (_name, dragged, target, order) => {
    expect(reorderList(['a', 'b', 'c', 'd'], (x) => x, dragged, target)).toEqual(order);
  });
});
