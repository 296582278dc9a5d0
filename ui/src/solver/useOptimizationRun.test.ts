import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { tab as projectTab } from '../testSupport/testFixtures';
import { material } from '../testSupport/testRecords';
import type { OptimizationResult, StockSheet, TargetArea } from '../ipc/engineRecords';
import type { OptimizationProgress } from '../ipc/contract';
import { useOptimizationRun, type RunDeps, type RunTab } from './useOptimizationRun';

const SHEET: StockSheet = { id: 'plate-a', width: 2440, height: 1220, kerf: 3, edge_trim: 10, has_grain: false, cost: 50, min_usable_offcut: 60 };
const wall = { id: 'a1', name: 'Wall', width: 3000, height: 2500, quantity: 1, voids: [] } as unknown as TargetArea;
const plan = { total_sheets: 3, total_waste_percent: 12.34, panels: [], templates: [] } as OptimizationResult;

// A run whose answer the test gives when it likes.
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup(over: Partial<RunDeps> = {}, tabOver: Partial<RunTab> = {}) {
  const answer = deferred<unknown>();
  let onProgress: ((payload: unknown) => void) | null = null;
  let progress: OptimizationProgress | null = null;
  const deps: RunDeps = {
    client: {
      runOptimization: vi.fn((_sheet, _areas, _config, listener) => {
        onProgress = listener ?? null;
        return answer.promise as never;
      }),
      cancelOptimization: vi.fn(async () => undefined as never),
    },
    activeTab: { ...(projectTab() as unknown as RunTab), tabId: 'tab-1', recordId: 'run-1', projectName: 'Hall', areas: [wall], activeResultTab: 'table', ...tabOver },
    canOptimize: true,
    material: material(),
    effectiveSheets: [SHEET],
    cpuThreads: 4,
    t: (key) => `[${key}]`,
    runningTabId: null,
    cancelling: false,
    setRunningTabId: vi.fn(),
    setCancelling: vi.fn(),
    setProgress: vi.fn((update) => {
      progress = update(progress);
    }),
    setError: vi.fn(),
    setPreRunOffcutCount: vi.fn(),
    setStatusMessage: vi.fn(),
    replaceAreas: vi.fn(),
    showResult: vi.fn(),
    audit: vi.fn(),
    afterRun: vi.fn(),
    ...over,
  };
  const hook = renderHook((d: RunDeps) => useOptimizationRun(d), { initialProps: deps });
  return { deps, hook, answer, progress: () => progress, emit: (payload: unknown) => onProgress?.(payload) };
}

const settle = () => act(async () => {
  await Promise.resolve();
  await Promise.resolve();
});

describe('useOptimizationRun', () => {
  it('a void larger than its wall is sent fitted, and the person is told which one and how', async () => {
    const big = { ...wall, name: 'Hall wall', width: 1000, height: 1000, voids: [{ id: 'void-x1', x: 900, y: 0, width: 400, height: 1200 }] };
    const { deps, hook, answer } = setup({ t: (key, p) => `[${key}] ${JSON.stringify(p)}` }, { areas: [big] });
    act(() => hook.result.current.runActiveProject());
    const [, areas] = vi.mocked(deps.client.runOptimization).mock.calls[0];
    expect((areas as unknown as TargetArea[])[0].voids?.[0]).toMatchObject({ x: 600, y: 0, width: 400, height: 1000 });
    const told = vi.mocked(deps.setStatusMessage).mock.calls.map((c) => c[0]).find((m) => m?.includes('areas.voidFitted'));
    expect(told).toContain('"name":"Hall wall","index":1');
    expect(told).not.toContain('void-x1');
    answer.resolve(plan);
    await settle();
    expect(deps.setStatusMessage).toHaveBeenLastCalledWith(told);
  });

  it('runs the active tab once, shows its progress and result, and records the run', async () => {
    const { deps, hook, answer, progress, emit } = setup();
    act(() => hook.result.current.runActiveProject());
    act(() => hook.result.current.runActiveProject());
    expect(deps.client.runOptimization).toHaveBeenCalledTimes(1);
    expect(deps.setRunningTabId).toHaveBeenLastCalledWith('tab-1');
    const [sheet, areas] = vi.mocked(deps.client.runOptimization).mock.calls[0];
    expect(sheet).toMatchObject({ id: 'plate-a' });
    expect((areas as unknown as TargetArea[]).map((a) => a.id)).toEqual(['a1']);

    emit({ phase: 'packing', completed_units: 2, total_units: 4, best_sheets: 3 });
    expect(progress()).toMatchObject({ phase: 'packing', completed_units: 2, total_units: 4 });

    answer.resolve(plan);
    await settle();
    const [tabId, update] = vi.mocked(deps.showResult).mock.calls[0];
    expect(tabId).toBe('tab-1');
    // The cut list gives way to the pattern view; the keep choices start over.
    expect(update('table')).toMatchObject({ activeResultTab: 'sheet', result: plan, offcutKeepQtyById: {}, currentResultSynced: false, dirty: true });
    expect(update('area').activeResultTab).toBe('area');
    expect(deps.audit).toHaveBeenCalledWith('JOB_OPTIMIZED', 'run-1', 'Hall', '3 plaka · %12.3 fire');
    expect(deps.setRunningTabId).toHaveBeenLastCalledWith(null);
    expect(deps.afterRun).toHaveBeenCalledTimes(1);
  });

  it('a failed run shows the back end\'s text and ends the run', async () => {
    const { deps, hook, answer } = setup();
    act(() => hook.result.current.runActiveProject());
    answer.reject(new Error('Plaka ölçüsü geçersiz.'));
    await settle();
    expect(deps.setError).toHaveBeenLastCalledWith('Plaka ölçüsü geçersiz.', 'tab-1');
    expect(deps.showResult).not.toHaveBeenCalled();
    expect(deps.setRunningTabId).toHaveBeenLastCalledWith(null);
    // The next press runs again.
    act(() => hook.result.current.runActiveProject());
    expect(deps.client.runOptimization).toHaveBeenCalledTimes(2);
  });

  it.each<[string, Partial<RunDeps>, Partial<RunTab>]>([
    ['an unnamed project asks for its name', {}, { projectName: '  ' }],
    ['a role that may not optimise', { canOptimize: false }, {}],
    ['another tab already running', { runningTabId: 'tab-2' }, {}],
    ['no material chosen', { material: null }, {}],
    ['no areas', {}, { areas: [] }],
  ])('sends nothing for %s', async (_name, over, tabOver) => {
    const field = document.body.appendChild(Object.assign(document.createElement('input'), { id: 'active-tab-project-name' }));
    try {
      const { deps, hook } = setup(over, tabOver);
      act(() => hook.result.current.runActiveProject());
      expect(deps.client.runOptimization).not.toHaveBeenCalled();
      if (tabOver.projectName) {
        expect(deps.setError).toHaveBeenCalledWith('[sidebar.projectNameRequiredErr]', 'tab-1');
        // The name's field takes the focus a moment later, within the test and not after it.
        await waitFor(() => expect(document.activeElement).toBe(field));
      }
    } finally {
      field.remove();
    }
  });

  it('stop asks the back end once while a run goes on, and not at all without one', () => {
    const idle = setup();
    act(() => idle.hook.result.current.cancelActiveRun());
    expect(idle.deps.client.cancelOptimization).not.toHaveBeenCalled();
    const running = setup({ runningTabId: 'tab-1' });
    act(() => running.hook.result.current.cancelActiveRun());
    expect(running.deps.setCancelling).toHaveBeenCalledWith(true);
    expect(running.deps.client.cancelOptimization).toHaveBeenCalledTimes(1);
    running.hook.rerender({ ...running.deps, cancelling: true });
    act(() => running.hook.result.current.cancelActiveRun());
    expect(running.deps.client.cancelOptimization).toHaveBeenCalledTimes(1);
  });
});
