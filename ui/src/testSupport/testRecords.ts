// Small workspaces for the handler and screen tests.

import type { CuttingTemplate, OffcutSheet, OptimizationResult } from '../ipc/engineRecords.ts';
import { buildAuditEntry, fullPermissions } from '../rbac/rbacModel.ts';
import { englishText } from '../i18n/translate.ts';
import type { JobRecord, MaterialNode } from '../workspace/workspaceModel.ts';
import type { HandlerContext, RecordTables } from '../jobs/recordChange.ts';
import { record } from './testFixtures.ts';

export function material(over: Partial<MaterialNode> = {}): MaterialNode {
  return {
    id: 'mat-1',
    name: 'Birch 18',
    kerf: 3,
    has_grain: false,
    grain_direction: 'NONE',
    min_usable_offcut: 60,
    plates: [
      { id: 'plate-a', label: '2440×1220 Sheet', width: 2440, height: 1220, edge_trim: 10, cost: 50, max_quantity: 10, enabled: true },
      { id: 'plate-b', label: '2500×1250 Sheet', width: 2500, height: 1250, edge_trim: 10, cost: 60, max_quantity: null, enabled: true },
    ],
    offcuts: [{ id: 'off-1', width: 800, height: 600, quantity: 3, has_grain: false, grain_direction: 'NONE' }],
    ...over,
  };
}

export function template(source: string, repeat: number, isOffcut = false, w = 2440, h = 1220): CuttingTemplate {
  return { template_id: `t-${source}`, repeat_count: repeat, placements: [], source_sheet_id: source, is_offcut: isOffcut, sheet_width: w, sheet_height: h };
}

export function result(templates: CuttingTemplate[], generated: OffcutSheet[] = []): OptimizationResult {
  return { total_sheets: templates.length, total_waste_percent: 12.5, panels: [], templates, generated_offcuts: generated, total_cost: 0 };
}

export function job(over: Partial<JobRecord> = {}): JobRecord {
  return record({
    name: 'Kitchen',
    createdAt: '2026-01-01T10:00:00.000Z',
    updatedAt: '2026-01-01T10:00:00.000Z',
    status: 'READY_FOR_CUT',
    materialId: 'mat-1',
    materialName: 'Birch 18',
    result: result([template('plate-a', 2)]),
    ...over,
  });
}

export function tables(over: Partial<RecordTables> = {}): RecordTables {
  return { stockTree: [material()], savedRuns: [job()], stockLedger: [], customers: [], roles: [], users: [], ...over };
}

export function context(over: Partial<HandlerContext> = {}): HandlerContext {
  const nowMs = over.nowMs ?? Date.parse('2026-03-01T08:00:00.000Z');
  return {
    tables: tables(),
    perms: structuredClone(fullPermissions) as HandlerContext['perms'],
    userName: 'Ayla',
    roleName: 'Admin',
    machineLabel: 'Saw-PC',
    revision: 7,
    t: englishText,
    audit: (action, targetId, targetName, summary) =>
      buildAuditEntry({ user: { id: 'u1', name: 'Ayla' } as never, role: { name: 'Admin' } as never, stationLabel: 'Saw-PC', action, targetId, targetName, summary, nowMs }),
    nowMs,
    ...over,
  };
}

// Frozen all the way down: a handler that writes into its input throws in the test.
export function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object') {
    for (const v of Object.values(value)) deepFreeze(v);
    Object.freeze(value);
  }
  return value;
}
