import { describe, expect, it } from 'vitest';
import type { OptimizationResult } from '../ipc/engineRecords.ts';
import { tab } from '../testSupport/testFixtures';
import type { ProjectTab } from './projectTab';
import { areaOfMap, jumpToPanelInArea, jumpToPanelInSheet, panelTemplateMap, saveIndicator, workspaceView } from './projectWorkspaceModel';

const template = (id: string, panels: string[]) => ({
  template_id: id,
  repeat_count: 1,
  waste_percent: 0,
  placements: panels.map((panel_id) => ({ panel_id, x: 0, y: 0, width: 1, height: 1 })),
});
const result: OptimizationResult = {
  total_sheets: 4,
  total_waste_percent: 0,
  panels: [
    { id: 'P1', quantity: 1, width: 1, height: 1 },
    { id: 'P2', quantity: 1, width: 1, height: 1 },
  ],
  templates: [template('T1', ['P1', 'P1']), template('T2', ['P2']), template('T3', ['P1']), template('T4', ['P1'])],
  assembly_maps: [
    { area_id: 'a', area_name: 'A', width: 1, height: 1, placements: [{ panel_id: 'P2' }] },
    { area_id: 'b', area_name: 'B', width: 1, height: 1, placements: [{ panel_id: 'P1' }] },
  ],
};

describe('project workspace', () => {
  it('gives a map its own area, and none when that area is gone', () => {
    const walls = [
      { id: 'a', name: 'A', width: 1, height: 1, quantity: 1, joist_spacing: 400, joist_axis: 'HORIZONTAL' },
      { id: 'c', name: 'C', width: 1, height: 1, quantity: 1, joist_spacing: 600, joist_axis: 'VERTICAL' },
    ] as unknown as ProjectTab['areas'];
    const [mapA, mapB] = result.assembly_maps as Parameters<typeof areaOfMap>[1][];
    expect(areaOfMap(tab({ areas: walls }), mapA)?.id).toBe('a');
    expect(areaOfMap(tab({ areas: walls }), mapB)).toBeNull();
    expect(areaOfMap(tab({ areas: walls }), null)).toBeNull();
  });

  it('maps each panel to its templates once, in order', () => {
    expect(panelTemplateMap(result)).toEqual({ P1: ['T1', 'T3', 'T4'], P2: ['T2'] });
    expect(panelTemplateMap(null)).toEqual({});
  });

  it('repeating the jump to a panel on three templates cycles through them', () => {
    let current = tab({ result, subTab: 'areas', selectedTemplateIdx: 1 });
    const seen: number[] = [];
    for (let i = 0; i < 4; i++) {
      current = jumpToPanelInSheet(current, 'P1');
      seen.push(current.selectedTemplateIdx);
    }
    expect(seen).toEqual([0, 2, 3, 0]);
    expect(current).toMatchObject({ subTab: 'optimize', activeResultTab: 'sheet', selectedPanelId: 'P1' });
  });

  it('jumps into the area view, and keeps the index for a panel that lies nowhere', () => {
    expect(jumpToPanelInArea(tab({ result }), 'P1')).toMatchObject({ selectedAreaIdx: 1, activeResultTab: 'area' });
    expect(jumpToPanelInSheet(tab({ result, selectedTemplateIdx: 2 }), 'nope').selectedTemplateIdx).toBe(2);
  });

  it.each([
    [{ subTab: 'areas' as const }, 'setup'],
    [{ subTab: 'optimize' as const, activeResultTab: 'table' as const }, 'plan'],
    [{ subTab: 'optimize' as const, activeResultTab: 'table' as const, result }, 'list'],
    [{ subTab: 'optimize' as const, activeResultTab: 'area' as const, result }, 'plan'],
  ])('view of %j is %s', (extra, view) => {
    expect(workspaceView(tab(extra))).toBe(view);
  });

  it.each([
    [{ dirty: true }, false, null, 'tabs.saving'],
    [{ lastAutoSavedAt: 'x' }, true, null, 'tabs.saving'],
    [{ lastAutoSavedAt: 'x' }, false, { mode: 'LAN_CLIENT', reachable: true, pending_offline_count: 1 }, 'tabs.savedPendingServer'],
    [{ lastAutoSavedAt: 'x' }, false, { mode: 'LAN_HOST' }, 'tabs.autoSaved'],
    [{}, false, { mode: 'LAN_CLIENT', reachable: false }, null],
  ])('save state of %j', (extra, manual, status, key) => {
    expect(saveIndicator(tab(extra), manual, status)?.key ?? null).toBe(key);
  });
});
