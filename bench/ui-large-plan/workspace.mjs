// The benchmark's workspace: the large plan made by the engine and stored as a saved project, a
// project of many areas, offcuts and activity entries, two small plans for the label and report
// steps, and an administrator who signs in with a PIN.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { adminRole, document, probePath, user } from '../../ui/browser-tests/workspace.mjs';
import { largePlanRequest } from './plan.mjs';

export const PIN = '1234';

const NOW = '2026-01-01T00:00:00.000Z';

// `still`: on a clock that never moves, so the plan, and the files made from it, are the same on
// every run and build (`--keep`).
const optimize = (req, threads, still = false) =>
  JSON.parse(
    execFileSync(probePath(), ['optimize', '--threads', String(threads), ...(still ? ['--clock-step-us', '0'] : [])], {
      input: JSON.stringify(req),
      encoding: 'utf8',
      maxBuffer: 1 << 28,
    }),
  );

export function benchWorkspace({ walls, parts, offcutCount, auditCount, areaCount, labelCounts }) {
  const pinHash = createHash('sha256').update(`${process.env.KORVA_PIN_HASH_PREFIX ?? 'QUBEX-KEY-R8:'}${PIN}`).digest('hex');
  const request = largePlanRequest({ walls, parts, budgetMs: 1000 });
  const started = Date.now();
  const result = optimize(request, 3);
  const engineMs = Date.now() - started;
  const pieces = result.templates.reduce((sum, t) => sum + t.placements.length * t.repeat_count, 0);

  // Small plans for the label and report steps: cabinet parts of one piece each, a label each,
  // the same on every run.
  const labelPlans = labelCounts.map((count) => {
    const base = largePlanRequest({ walls: 0, parts: count, budgetMs: 300 });
    const req = { ...base, areas: base.areas.map((a) => ({ ...a, quantity: 1 })) };
    const planned = optimize(req, 2, true);
    const labels = planned.templates.reduce((sum, t) => sum + t.placements.length * t.repeat_count, 0);
    return { count: labels, request: req, result: planned };
  });

  const record = {
    id: 'job-large', name: 'Large plan', createdAt: NOW, updatedAt: NOW, status: 'OPTIMIZED', statusHistory: [],
    customerId: null, customerName: null, materialId: 'mat-ply', materialName: 'Plywood 18', selectedPlateIds: ['ply-2440'],
    sheet: request.sheet, extraSheets: [], areas: request.areas, cuttingMode: 'GUILLOTINE', balance: 25,
    applyEdgeTrim: false, allowNotchedPanels: false, stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT', courseAlignment: 'NONE',
    useOffcuts: false, autoTuneSolver: false, maxTimeMs: 1000, seedInput: '7', availableOffcutsSnapshot: [], stockSync: null,
    warehouseDispatchedAt: null, warehouseDispatchedBy: null, warehouseReturnCompletedAt: null, warehouseReturnCompletedBy: null,
    result,
  };
  const jobRow = (rec, res) => ({
    id: rec.id, name: rec.name, created_at: NOW, material_id: 'mat-ply', material_name: 'Plywood 18', cutting_mode: 'GUILLOTINE',
    total_sheets: res?.total_sheets ?? 0, used_offcuts_count: 0, waste_percent: res?.total_waste_percent ?? 0, record_json: JSON.stringify(rec),
    status: rec.status, customer_id: null, customer_name: null, updated_at: NOW,
  });
  // A second project with only its areas, for typing in the area editor.
  const areasRecord = {
    ...record, id: 'job-areas', name: 'Fifty areas', status: 'DRAFT', result: null,
    areas: request.areas.slice(0, areaCount).map((a, i) => ({ ...a, id: `area-${i + 1}`, name: `Room ${i + 1}` })),
  };
  const labelRecords = labelPlans.map((plan, i) => ({
    ...record, id: `job-labels-${i}`, name: `Labels ${plan.count}`, sheet: plan.request.sheet, areas: plan.request.areas, result: plan.result,
  }));
  const admin = { ...user('u-admin', 'role-admin', 'Ada Admin'), pin_hash: pinHash };
  const doc = {
    ...document({ roles: [adminRole], users: [admin] }),
    materials_table: [{ id: 'mat-ply', name: 'Plywood 18', kerf: 4, has_grain: false, grain_direction: 'NONE', min_usable_offcut: 60, sort_order: 0 }],
    plates_table: [{ id: 'ply-2440', material_id: 'mat-ply', label: '2440×1220', width: 2440, height: 1220, edge_trim: 0, cost: 1450, max_quantity: null, enabled: true, sort_order: 0 }],
    offcuts_table: Array.from({ length: offcutCount }, (_, i) => ({
      id: `off-${i}`, material_id: 'mat-ply', width: 300 + ((i * 37) % 1500), height: 200 + ((i * 53) % 900), quantity: 1 + (i % 4),
      has_grain: false, grain_direction: 'NONE', note: i % 5 === 0 ? `Rack ${1 + (i % 9)}` : null, source_label: 'Manual Stock Entry',
      created_at: '2026-02-01T09:00:00.000Z',
    })),
    jobs_table: [jobRow(record, result), jobRow(areasRecord, null), ...labelRecords.map((r) => jobRow(r, r.result))],
    audit_log_table: Array.from({ length: auditCount }, (_, i) => ({
      id: `aud-${i}`, timestamp_ms: Date.parse('2026-03-01T08:00:00.000Z') - i * 60000, user_id: 'u-admin', user_name: 'Ada Admin',
      role_name: 'Administrator', machine_label: 'Saw-PC', action: ['JOB_OPTIMIZED', 'STOCK_UPDATED', 'LOGIN', 'JOB_SAVED'][i % 4],
      target_type: 'JOB', target_id: 'job-large', target_name: 'Large plan', summary: `edit ${i} of the large plan`,
    })),
  };
  return { doc, result, pieces, engineMs, labelCounts: labelPlans.map((p) => p.count) };
}
