import { describe, expect, it } from 'vitest';
import type { StockSheet, TargetArea } from '../ipc/engineRecords.ts';
import type { MaterialNode } from '../workspace/workspaceModel.ts';
import {
  buildRunRequest,
  machineFigures,
  mergeProgress,
  placeholderProgress,
  progressPercent,
} from './runRequest.ts';
import type { OptimizationProgress } from '../ipc/contract.ts';
import type { SolverParams } from './solverParams.ts';

const params: SolverParams = {
  cuttingMode: 'GUILLOTINE',
  strategyProfile: 'min_cuts',
  allowNotchedPanels: true,
  stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT',
  courseAlignment: 'NONE',
  applyEdgeTrim: false,
  useOffcuts: true,
  autoTuneSolver: false,
  maxTimeMs: 5000,
  seedInput: '',
};

const material: MaterialNode = {
  id: 'm1',
  name: 'Ply',
  kerf: 4,
  has_grain: false,
  grain_direction: 'NONE',
  min_usable_offcut: 60,
  plates: [
    { id: 'p1', label: 'A', width: 2440, height: 1220, edge_trim: 10, cost: 100, max_quantity: null, enabled: true },
    { id: 'p2', label: 'B', width: 2500, height: 1250, edge_trim: 15, cost: 120, max_quantity: 3, enabled: true },
  ],
  offcuts: [
    { id: 'o1', width: 800, height: 600, quantity: 2, has_grain: false },
    { id: 'o2', width: 500, height: 400, quantity: 0, has_grain: false },
  ],
};

const wall: TargetArea = {
  id: 'w',
  name: 'Wall',
  quantity: 1,
  width: 3600,
  height: 2500,
  min_piece_width: 200,
  allow_l_shapes: false,
  joist_spacing: 600,
  joist_axis: 'VERTICAL',
  lay_direction: 'AUTO',
  voids: [{ id: 'v', x: 3500, y: 900, width: 1200, height: 1000 }],
};

const machine = machineFigures(8);
const sheet = (id: string, max_quantity: number | null): StockSheet => ({
  id, width: 2440, height: 1220, kerf: 4, edge_trim: 0, has_grain: false, grain_direction: 'NONE', cost: 1, min_usable_offcut: 15, max_quantity,
});
const sheets = [sheet('p1', null), sheet('p2', 3)];
const request = (change: Partial<SolverParams>) =>
  buildRunRequest({ params: { ...params, ...change }, sheets, areas: [wall], material, machine, random: () => 0.5 })!;

describe('run request', () => {
  it.each([
    ['GUILLOTINE never sends notched panels', { cuttingMode: 'GUILLOTINE' as const }, 'allow_notched_panels', false],
    ['FREE_CUT sends the tab value', { cuttingMode: 'FREE_CUT' as const }, 'allow_notched_panels', true],
    ['a budget of 250000 is sent as 60000', { maxTimeMs: 250000 }, 'max_time_ms', 60000],
    ['Max+ on 8 threads runs 45 s', { autoTuneSolver: true, maxTimeMs: 1000 }, 'max_time_ms', 45000],
    ['the seed text 42 sends 42', { seedInput: '42' }, 'seed', 42],
    ['an empty seed sends a nine-digit one', { seedInput: '' }, 'seed', 550000000],
    ['Max+ ignores a typed seed', { autoTuneSolver: true, seedInput: '42' }, 'seed', 550000000],
  ])('%s', (_name, change, key, want) => {
    expect(request(change).config[key as keyof ReturnType<typeof request>['config']]).toEqual(want);
  });

  it('sends the other plates as extra sheets', () => {
    const r = request({});
    expect(r.sheet.id).toBe('p1');
    expect(r.config.extra_sheets.map((s: StockSheet) => [s.id, s.max_quantity])).toEqual([['p2', 3]]);
  });

  it('sends offcuts with a quantity only and counts them', () => {
    const r = request({});
    expect(r.config.available_offcuts.map((o) => o.id)).toEqual(['o1']);
    expect(r.preRunOffcutCount).toBe(2);
    expect(request({ useOffcuts: false }).config.available_offcuts).toEqual([]);
  });

  it('fits voids into their areas before sending', () => {
    const r = request({});
    expect(r.areasChanged).toBe(true);
    expect(r.areas[0].voids![0]).toMatchObject({ x: 2400, width: 1200 });
  });

  it('sends nothing without a sheet or areas', () => {
    expect(buildRunRequest({ params, sheets: [], areas: [wall], material, machine })).toBeNull();
    expect(buildRunRequest({ params, sheets, areas: [], material, machine })).toBeNull();
  });
});

describe('machine figures', () => {
  it.each([
    [4, 30000, 16],
    [8, 45000, 16],
    [12, 45000, 24],
    [32, 45000, 32],
  ])('%s threads → %s ms and %s waves', (threads, time, waves) => {
    expect(machineFigures(threads)).toEqual({ threads, recommendedTimeMs: time, parallelWaves: waves });
  });

  it('falls back to the browser and then to 8', () => {
    expect(machineFigures(0, 6).threads).toBe(6);
    expect(machineFigures(null, 0).threads).toBe(8);
  });
});

describe('progress', () => {
  const ev = (phase: string, completed: number, total: number): OptimizationProgress => ({
    ...placeholderProgress(),
    phase,
    completed_units: completed,
    total_units: total,
  });

  it('never moves backwards on out-of-order search events', () => {
    let p: OptimizationProgress | null = placeholderProgress();
    for (const e of [ev('panelizing', 1, 5), ev('searching', 40, 100), ev('searching', 38, 100), ev('searching', 41, 100), ev('coupling', 2, 5)]) {
      p = mergeProgress(p, e);
    }
    expect([p!.phase, p!.completed_units]).toEqual(['searching', 41]);
    expect(mergeProgress(p, ev('completed', 5, 5)).phase).toBe('completed');
  });

  it.each([
    [null, 0],
    [ev('searching', 3, 0), 0],
    [ev('searching', 1, 3), 33],
    [ev('searching', 7, 5), 100],
  ])('shows %o as %s %%', (p, want) => {
    expect(progressPercent(p)).toBe(want);
  });
});
