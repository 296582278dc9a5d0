import { describe, expect, it } from 'vitest';
import type { AssemblyMap, AssemblyPlacement } from '../areas/assemblyScene.ts';
import type { CuttingTemplate, PlacedPiece, StockSheet } from '../ipc/engineRecords.ts';
import { buildLabelData, resolvedSheetGrain, type PartLabel } from './labelData.ts';

const sheet: StockSheet = { id: 'S', width: 2800, height: 2070, kerf: 4, edge_trim: 10, has_grain: true, grain_direction: 'AUTO', cost: 0, min_usable_offcut: 0 };
const at = (panel_id: string, x: number, y: number, over: Partial<AssemblyPlacement> = {}): AssemblyPlacement => ({ panel_id, x, y, width: 100, height: 50, ...over });
const map = (area_id: string, placements: AssemblyPlacement[], quantity?: number): AssemblyMap => ({ area_id, area_name: `Room ${area_id}`, width: 1000, height: 1000, quantity, placements });
const piece = (panel_id: string, cut_order: number, over: Partial<PlacedPiece> = {}): PlacedPiece => ({ panel_id, x: cut_order * 10, y: 0, width: 100, height: 50, cut_order, ...over });
const tpl = (template_id: string, placements: PlacedPiece[], repeat_count = 1, over: Partial<CuttingTemplate> = {}): CuttingTemplate => ({ template_id, repeat_count, placements, cut_count: 3, ...over });
const pick = (labels: PartLabel[], ...keys: (keyof PartLabel)[]) => labels.map((l) => keys.map((k) => l[k]));

describe('buildLabelData, labels built here', () => {
  it('numbers one area by y, x, then panel id; serial codes equal mount codes', () => {
    const data = buildLabelData(
      { assembly_maps: [map('R1', [at('B', 0, 100), at('C', 200, 0), at('A', 0, 0), at('D', 0, 0)])], templates: [tpl('T1', [piece('A', 1), piece('B', 2), piece('C', 3), piece('D', 4)])] },
      [{ id: 'R1', quantity: 1 }],
      sheet,
    );
    expect(pick(data.labels, 'panel_id', 'serial_code', 'mount_code', 'area_code')).toEqual([
      ['A', 'A1-01', 'A1-01', 'A1'],
      ['B', 'A1-04', 'A1-04', 'A1'],
      ['C', 'A1-03', 'A1-03', 'A1'],
      ['D', 'A1-02', 'A1-02', 'A1'],
    ]);
    expect({ ...data.mountByAreaPlacement }).toEqual({ 'R1::0': 'A1-04', 'R1::1': 'A1-03', 'R1::2': 'A1-01', 'R1::3': 'A1-02' });
    expect({ ...data.codesByTemplatePiece }).toEqual({ 'T1::1': ['A1-01'], 'T1::2': ['A1-04'], 'T1::3': ['A1-03'], 'T1::4': ['A1-02'] });
    expect(data.labels[0]).toMatchObject({ area_name: 'Room R1', area_x: 0, area_y: 0, sheet_width: 2800, sheet_height: 2070, grain_direction: 'HORIZONTAL', is_uncut_full_sheet: false });
  });

  it('hands the copies of an area out over the copies of a sheet', () => {
    // The target area's quantity wins over the map's.
    const data = buildLabelData(
      { assembly_maps: [map('R1', [at('P', 0, 0)], 1)], templates: [tpl('T1', [piece('P', 1)], 3)] },
      [{ id: 'R1', quantity: 3 }],
      sheet,
    );
    expect(pick(data.labels, 'sheet_copy', 'sheet_repeat_count', 'serial_code', 'mount_code', 'area_copy', 'area_total_copies')).toEqual([
      [1, 3, 'A1.1-01', 'A1-01', 1, 3],
      [2, 3, 'A1.2-01', 'A1-01', 2, 3],
      [3, 3, 'A1.3-01', 'A1-01', 3, 3],
    ]);
    expect(data.codesByTemplatePiece['T1::1']).toEqual(['A1.1-01', 'A1.2-01', 'A1.3-01']);
    expect(data.mountCodesByPanelId.P).toEqual(['A1-01']);
  });

  it('a map of 100 placements pads to three digits; without target areas the map quantity counts', () => {
    const placements = Array.from({ length: 100 }, (_, i) => at(`P${i}`, 0, i));
    const data = buildLabelData({ assembly_maps: [map('R1', [at('Q', 0, 0)], 2), map('R2', placements)], templates: [] }, null, sheet);
    expect(data.mountByAreaPlacement['R2::0']).toBe('A2-001');
    expect(data.mountByAreaPlacement['R2::99']).toBe('A2-100');
    expect(data.areaIdxByPanelId.P5).toBe(1);
    expect(data.areaIdxByPanelId.Q).toBe(0);
    const q = buildLabelData({ assembly_maps: [map('R1', [at('Q', 0, 0)], 2)], templates: [tpl('T', [piece('Q', 1)], 2)] }, null, sheet);
    expect(q.labels.map((l) => l.serial_code)).toEqual(['A1.1-01', 'A1.2-01']);
  });

  it('pieces without a slot are workshop labels; used-up queues and repeat 0 as the engine does', () => {
    const data = buildLabelData(
      { assembly_maps: [map('R1', [at('P', 0, 0)])], templates: [tpl('T7', [piece('P', 2), piece('Z', 1)], 0), tpl('T8', [piece('P', 5)])] },
      [],
      null,
    );
    expect(pick(data.labels, 'template_id', 'panel_id', 'serial_code', 'mount_code', 'area_code', 'area_id', 'area_name', 'sheet_repeat_count')).toEqual([
      ['T7', 'Z', 'X-T7-1', 'X-T7-1', 'X', '', 'Atölye', 1],
      ['T7', 'P', 'A1-01', 'A1-01', 'A1', 'R1', 'Room R1', 1],
      ['T8', 'P', 'X-T8-5', 'X-T8-5', 'X', '', 'Atölye', 1],
    ]);
    // Without a sheet: the default sheet size and no grain.
    expect(pick(data.labels, 'sheet_width', 'sheet_height', 'grain_direction')[0]).toEqual([2440, 1220, 'NONE']);
  });

  it('cut-outs come from the piece, else from its slot', () => {
    const notch = { id: 'n', x: 0, y: 0, width: 20, height: 20 };
    const other = { id: 'o', x: 5, y: 5, width: 10, height: 10 };
    const data = buildLabelData(
      {
        assembly_maps: [map('R1', [at('A', 0, 0, { cutouts: [notch], cutout: notch }), at('B', 0, 10, { cutouts: [notch] })])],
        templates: [tpl('T', [piece('A', 1), piece('B', 2, { cutouts: [other], cutout: other }), piece('C', 3, { cutout: other })])],
      },
      [],
      sheet,
    );
    expect(data.labels.map((l) => [l.cutout?.id ?? null, l.cutouts.map((c) => c.id)])).toEqual([
      ['n', ['n']],
      ['o', ['o']],
      ['o', []],
    ]);
  });

  it('marks an uncut full sheet', () => {
    const full = tpl('F', [piece('W', 1, { width: 2070, height: 2800, x: 0 })], 2, { cut_count: 0 });
    const data = buildLabelData({ templates: [full] }, [], sheet);
    expect(data.labels.map((l) => l.is_uncut_full_sheet)).toEqual([true, true]);
  });

  it('an absent result gives empty lists and maps', () => {
    const data = buildLabelData(null, null, null);
    expect(data.labels).toEqual([]);
    expect(Object.keys(data.mountByAreaPlacement)).toEqual([]);
  });

  it('panel ids that name object members stay plain keys', () => {
    const data = buildLabelData({ assembly_maps: [map('R1', [at('__proto__', 0, 0), at('constructor', 0, 5)])], templates: [] }, [], sheet);
    expect(data.mountCodesByPanelId['__proto__']).toEqual(['A1-01']);
    expect(data.areaIdxByPanelId['constructor']).toBe(0);
  });
});

describe('buildLabelData, stored labels', () => {
  const stored = (over: Partial<PartLabel & { is_uncut_full_sheet?: boolean }>): PartLabel => ({
    serial_code: 'A1-01', mount_code: 'A1-01', area_code: 'A1', area_id: 'R1', area_name: 'Kitchen', area_copy: 1, area_total_copies: 1,
    area_x: 0, area_y: 0, template_id: 'T1', sheet_copy: 1, sheet_repeat_count: 1, cut_order: 1, is_offcut: false,
    sheet_width: 2800, sheet_height: 2070, panel_id: 'P', width: 100, height: 50, rotated: false, grain_direction: 'VERTICAL', cutouts: [],
    ...over,
  });

  it('shows them unchanged, filling the uncut flag from their templates', () => {
    const labels = [stored({}), stored({ template_id: 'F', serial_code: 'ENG-9', panel_id: 'W' }), stored({ template_id: 'T1', is_uncut_full_sheet: true, serial_code: 'S3' })];
    const result = {
      assembly_maps: [map('R1', [at('P', 0, 0, { mount_code: 'M-7' })])],
      templates: [
        tpl('T1', [{ ...piece('P', 1), assigned_codes: ['ENG-1', 'ENG-2'] } as PlacedPiece]),
        tpl('F', [{ ...piece('W', 1, { width: 2800, height: 2070 }), assigned_codes: [] } as PlacedPiece], 1, { cut_count: 0 }),
      ],
      part_labels: labels,
    };
    const data = buildLabelData(result, [], sheet);
    const uncut = [false, true, true];
    expect(data.labels).toEqual(labels.map((l, i) => ({ ...l, is_uncut_full_sheet: uncut[i] })));
    expect({ ...data.codesByTemplatePiece }).toEqual({ 'T1::1': ['ENG-1', 'ENG-2'] });
    // The placement's own mount code is kept in the look-up tables.
    expect(data.mountByAreaPlacement['R1::0']).toBe('M-7');
    expect(data.mountCodesByPanelId.P).toEqual(['M-7']);
  });
});

describe('resolvedSheetGrain', () => {
  it.each([
    [{ has_grain: true, grain_direction: 'AUTO', width: 1220, height: 2440 }, 'VERTICAL'],
    [{ has_grain: true, grain_direction: 'AUTO', width: 2440, height: 1220 }, 'HORIZONTAL'],
    [{ has_grain: true, grain_direction: 'AUTO', width: 1000, height: 1000 }, 'HORIZONTAL'],
    [{ has_grain: false, grain_direction: 'AUTO', width: 1220, height: 2440 }, 'NONE'],
    [{ has_grain: false, grain_direction: 'VERTICAL', width: 1220, height: 2440 }, 'VERTICAL'],
    [{ has_grain: true, grain_direction: 'NONE', width: 1220, height: 2440 }, 'NONE'],
    [null, 'NONE'],
  ] as const)('%j is %s', (s, want) => {
    expect(resolvedSheetGrain(s)).toBe(want);
  });
});

describe('buildLabelData, records on demand', () => {
  // A template whose sheet width is read only when a label record is made.
  const watched = () => {
    const reads = { count: 0 };
    const t = tpl('T1', [piece('P', 1), piece('Q', 2)], 2);
    Object.defineProperty(t, 'sheet_width', { get: () => ((reads.count += 1), 2400), enumerable: true });
    return { t, reads };
  };

  it('counts the labels and fills the look-ups without making the records', () => {
    const { t, reads } = watched();
    const data = buildLabelData({ assembly_maps: [map('R1', [at('P', 0, 0)])], templates: [t] }, [{ id: 'R1', quantity: 1 }], sheet);
    expect(data.labelCount).toBe(4);
    expect({ ...data.codesByTemplatePiece }).toEqual({ 'T1::1': ['A1-01', 'X-T1-1'], 'T1::2': ['X-T1-2', 'X-T1-2'] });
    expect(reads.count).toBe(0);
    expect(data.labels.map((l) => [l.serial_code, l.sheet_width])).toEqual([
      ['A1-01', 2400],
      ['X-T1-2', 2400],
      ['X-T1-1', 2400],
      ['X-T1-2', 2400],
    ]);
    // Made once: a second read hands back the same records.
    const count = reads.count;
    expect(data.labels).toBe(data.labels);
    expect(reads.count).toBe(count);
  });

  it('counts stored labels the same way', () => {
    const data = buildLabelData({ templates: [], part_labels: [{ serial_code: 'S1' }, { serial_code: 'S2' }] }, [], sheet);
    expect(data.labelCount).toBe(2);
    expect(data.labels.map((l) => l.serial_code)).toEqual(['S1', 'S2']);
    expect(buildLabelData(null, [], sheet)).toMatchObject({ labelCount: 0, labels: [] });
  });
});
