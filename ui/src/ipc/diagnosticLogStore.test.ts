import { beforeEach, describe, expect, it } from 'vitest';
import { appendUiLogEntry, buildRequestSummary, mergeDiagnosticLogs, readUiLog, UI_LOG_CAPACITY, type DiagnosticLogEntry } from './diagnosticLogStore';

beforeEach(() => localStorage.clear());

describe('interface log', () => {
  it('keeps the newest entries, newest first', () => {
    for (let i = 0; i <= UI_LOG_CAPACITY; i++) appendUiLogEntry('INFO', 'UI', `entry ${i}`);
    const entries = readUiLog();
    expect(entries).toHaveLength(UI_LOG_CAPACITY);
    expect(entries[0].summary).toBe(`entry ${UI_LOG_CAPACITY}`);
    expect(entries[UI_LOG_CAPACITY - 1].summary).toBe('entry 1');
    expect(String(entries[0].id)).toMatch(/^ui-\d+-[0-9a-z]{4}$/);
  });

  it('unreadable storage reads as empty', () => {
    localStorage.setItem('kavopt.diag_logs.v1', '{"not":"a list"}');
    expect(readUiLog()).toEqual([]);
    localStorage.setItem('kavopt.diag_logs.v1', 'not json');
    expect(readUiLog()).toEqual([]);
  });

  it('equal times keep back-end entries first', () => {
    const at = (id: number | string, t: number) => ({ id, timestamp_unix_ms: t }) as DiagnosticLogEntry;
    const merged = mergeDiagnosticLogs([at(1, 5), at(2, 9)], [at('ui-a', 5), at('ui-b', 7)]);
    expect(merged.map((e) => e.id)).toEqual([2, 'ui-b', 1, 'ui-a']);
  });
});

describe('buildRequestSummary', () => {
  it('fills the defaults and leaves out sheets capped at zero', () => {
    const sheet = { id: 'MAIN', width: 2500, height: 1250, kerf: 3.5, edge_trim: 10, has_grain: true };
    const config = {
      cutting_mode: 'GUILLOTINE',
      max_time_ms: 2000,
      apply_edge_trim: false,
      extra_sheets: [
        { id: 'ZERO', width: 1, height: 1, kerf: 1, edge_trim: 0, max_quantity: 0 },
        { id: 'X2', width: 3000, height: 1500, kerf: 4, edge_trim: 5, grain_direction: 'ALONG_WIDTH', max_quantity: 2 },
      ],
      available_offcuts: [{}, {}],
    };
    const areas = [{ id: 'A1', name: 'Duvar', width: 4000, height: 2600, quantity: 1, min_piece_width: 300, joist_spacing: 600, allow_l_shapes: false, voids: [{}] }];
    expect(buildRequestSummary(sheet, areas, config).split('\n')).toEqual([
      'mode=GUILLOTINE | usage_order=FULL_THEN_OFFCUTS_THEN_CUT | course_align=NONE | apply_trim=false | allow_notched=auto | max_time_ms=2000 | seed=rastgele',
      'sheets (2):',
      '  - MAIN: 2500x1250 (trim=0, kerf=3.5, grain=AUTO, qty=sınırsız)',
      '  - X2: 3000x1500 (trim=0, kerf=4, grain=ALONG_WIDTH, qty=2)',
      'offcuts: 2 çeşit',
      'areas (1):',
      "  - A1 ('Duvar'): 4000x2600 x1 | dir=AUTO | min_piece=300 | joist=600 (VERTICAL) | l_shape=false | voids=1",
    ]);
  });
});
