import { describe, expect, it } from 'vitest';
import type { AuditLogEntry } from '../ipc/records.ts';
import type { JobRecord } from '../workspace/workspaceModel.ts';
import { appendAuditEntry, auditLogWith, soleTextEdit, textEditOf, type HandlerContext, type RecordChange, type TextFieldEdit } from './recordChange.ts';
import {
  addCustomer,
  addMaterial,
  changeJobStatus,
  deleteMaterial,
  deleteRole,
  deleteUser,
  saveRole,
  saveUser,
  updateCustomer,
  updateMaterial,
} from './recordHandlers.ts';
import { closeReturn, confirmDispatch, confirmOffcutReturn, reopenReturn, warehouseLists, warehousePendingCount } from './warehouse.ts';
import { confirmSave, revertStock, undoStockUpdate, type SaveInput, type StockUndo } from './saveJob.ts';
import { deleteJob, duplicateJob, exportJob, importJob, standingDirectory, withLastDirectory } from './jobFiles.ts';
import { defaultAppSettings } from '../settings/appSettings.ts';
import { context, deepFreeze, job, material, result, tables, template } from '../testSupport/testRecords.ts';
import { fullPermissions } from '../rbac/rbacModel.ts';
import type { RoleRow } from '../ipc/records.ts';

// Applies a change the way the root does, so several handlers can run in a row.
function apply(ctx: HandlerContext, change: RecordChange<unknown>): HandlerContext {
  return { ...ctx, tables: { ...ctx.tables, ...change.tables }, revision: ctx.revision + (change.pendingDelta ? 1 : 0) };
}

const plateStock = (ctx: HandlerContext, id = 'plate-a') =>
  ctx.tables.stockTree[0].plates.find((p) => p.id === id)?.max_quantity;
const offcutPieces = (ctx: HandlerContext) => ctx.tables.stockTree[0].offcuts.map((o) => `${o.width}x${o.height}:${o.quantity}`);

describe('materials', () => {
  it('names a new material after the count and audits it', () => {
    const ctx = context({ tables: tables({ stockTree: [1, 2, 3, 4].map((i) => material({ id: `m${i}` })) }) });
    const change = addMaterial(ctx);
    const added = change.tables!.stockTree!.at(-1)!;
    expect(added.name).toBe('New Material 5');
    expect(added.plates[0]).toMatchObject({ label: '2440×1220 Standard Sheet', width: 2440, height: 1220, max_quantity: null });
    expect(change.result).toBe(added.id);
    expect(change.audit!.map((a) => a.action)).toEqual(['STOCK_CREATED']);
  });

  it('audits an update with plates and offcut pieces in fixed words, and never writes into its input', () => {
    const ctx = deepFreeze(context());
    const m = deepFreeze(material({ offcuts: [{ id: 'o', width: 500, height: 300, quantity: 4, has_grain: false }] }));
    const change = updateMaterial(ctx, m);
    expect(change.audit![0]).toMatchObject({ action: 'STOCK_UPDATED', target_type: 'MATERIAL', summary: '2 plaka / 4 artan' });
    expect(change.tables!.stockTree![0]).not.toBe(m);
  });

  it('keeps the plates and offcuts an update did not change as they were, so their saved rows are kept', () => {
    const offcuts = [1, 2, 3].map((i) => ({ id: `o${i}`, width: 500, height: 300, quantity: i, has_grain: false }));
    const ctx = context({ tables: tables({ stockTree: [material({ offcuts })] }) });
    const before = ctx.tables.stockTree[0];
    const plus = { ...before, offcuts: before.offcuts.map((o) => (o.id === 'o2' ? { ...o, quantity: 3 } : o)) };
    const after = updateMaterial(ctx, plus).tables!.stockTree![0];
    expect(after.offcuts.map((o) => o.quantity)).toEqual([1, 3, 3]);
    expect(after.offcuts[0]).toBe(before.offcuts[0]);
    expect(after.offcuts[2]).toBe(before.offcuts[2]);
    expect(after.plates[0]).toBe(before.plates[0]);
  });

  it('deletes and closes its tab; an unknown id changes nothing', () => {
    const ctx = context();
    expect(deleteMaterial(ctx, 'nope')).toEqual({});
    const change = deleteMaterial(ctx, 'mat-1');
    expect(change.tables!.stockTree).toEqual([]);
    expect(change.closeMaterialTab).toBe('mat-1');
  });
});

describe('customers, roles and users', () => {
  it('adds a trimmed customer in front and audits the phone', () => {
    const change = addCustomer(context(), { name: '  Ada Works ', phone: '555' });
    expect(change.tables!.customers![0]).toMatchObject({ name: 'Ada Works', phone: '555' });
    expect(change.audit![0]).toMatchObject({ action: 'CUSTOMER_CREATED', summary: '555' });
  });

  it('renames a customer in every job and tab that carries it, without an audit entry', () => {
    const ctx = context({
      tables: tables({
        customers: [{ id: 'c1', name: 'Old', created_at: '', updated_at: '' }],
        savedRuns: [job({ customerId: 'c1', customerName: 'Old' }), job({ id: 'run-2', customerId: 'c2', customerName: 'Other' })],
      }),
    });
    const change = updateCustomer(ctx, { id: 'c1', name: 'New', created_at: '', updated_at: 'x' });
    expect(change.tables!.savedRuns!.map((r) => r.customerName)).toEqual(['New', 'Other']);
    expect(change.tabPatches).toEqual([{ customerId: 'c1', patch: { customerName: 'New' } }]);
    expect(change.audit).toBeUndefined();
  });

  it.each([
    ['a system-admin role', { is_system_admin: true }, []],
    ['a role a user holds', {}, [{ id: 'u1', role_id: 'r1' }]],
  ])('keeps %s', (_name, role, users) => {
    const ctx = context({
      tables: tables({ roles: [{ id: 'r1', name: 'R', is_system_admin: false, ...role } as never], users: users as never }),
    });
    expect(deleteRole(ctx, 'r1')).toEqual({});
  });

  it.each([
    ['the signed-in user logs out', 'u2', true],
    ['another user keeps the session', 'u1', false],
  ])('deleting a user: %s', (_name, signedIn, logsOut) => {
    const admin = { id: 'r-admin', name: 'Admin', description: '', is_system_admin: true, permissions: structuredClone(fullPermissions), created_at: '', updated_at: '' };
    const users = ['u1', 'u2'].map((id) => ({ id, name: id, role_id: 'r-admin', active: true, pin_hash: 'x', created_at: '', updated_at: '' }));
    const change = deleteUser(context({ tables: tables({ roles: [admin as never], users: users as never }) }), 'u2', signedIn);
    expect(change.tables!.users!.map((u) => u.id)).toEqual(['u1']);
    expect(Boolean(change.logOut)).toBe(logsOut);
  });

  it('audits a user whose role is unknown with "-"', () => {
    const change = saveUser(context(), { id: 'u9', name: 'Bo', role_id: 'ghost', active: true } as never);
    expect(change.audit![0].summary).toBe('- · active=true');
  });
});

describe('job status', () => {
  it('refuses DRAFT → READY_FOR_CUT without a result, with its text, even when the role lists it', () => {
    const draft = job({ status: 'DRAFT', result: null });
    const change = changeJobStatus(context(), draft, 'READY_FOR_CUT');
    expect(change).toEqual({ error: 'Run optimization before marking Ready to Cut.' });
  });

  it('moves a run with a result, audits first and leaves a status delta for the next save', () => {
    const ctx = deepFreeze(context({ tables: tables({ savedRuns: [job({ status: 'DRAFT' })] }) }));
    const change = changeJobStatus(ctx, ctx.tables.savedRuns[0], 'READY_FOR_CUT');
    expect(change.audit![0]).toMatchObject({ action: 'JOB_STATUS_CHANGED', summary: 'DRAFT → READY_FOR_CUT' });
    expect(change.countDisclaimerAction).toBe(true);
    const delta = change.pendingDelta!;
    expect(delta.ledger_entry).toMatchObject({ event_kind: 'JOB_STATUS', revision: 8, consumed_plates: 0 });
    expect(delta.audit_entry).toBe(change.audit![0]);
    expect(delta.updated_job?.status).toBe('READY_FOR_CUT');
    expect(change.tables!.savedRuns![0].statusHistory).toEqual([
      { status: 'READY_FOR_CUT', at: '2026-03-01T08:00:00.000Z', by: 'Ayla', role: 'Admin', machine: 'Saw-PC' },
    ]);
    expect(change.tabPatches).toEqual([{ recordId: 'run-1', patch: { status: 'READY_FOR_CUT', dirty: false } }]);
    expect(change.info).toBe('Kitchen: Ready to Cut');
    expect(change.tables!.stockLedger).toBeUndefined();
  });
});

describe('audit coalescing', () => {
  const entry = (action: string, target: string, at: number) =>
    ({ id: `a${at}`, action, target_type: 'MATERIAL', target_id: target, timestamp_ms: at }) as AuditLogEntry;
  it.each([
    ['typing in one field within 2 s replaces', entry('STOCK_UPDATED', 'm1', 1000), entry('STOCK_UPDATED', 'm1', 2500), true, ['a2500']],
    ['the same action on the same target that is not typing adds', entry('STOCK_UPDATED', 'm1', 1000), entry('STOCK_UPDATED', 'm1', 1200), false, ['a1200', 'a1000']],
    ['2 s or more apart adds', entry('STOCK_UPDATED', 'm1', 1000), entry('STOCK_UPDATED', 'm1', 3000), true, ['a3000', 'a1000']],
    ['another target adds', entry('STOCK_UPDATED', 'm1', 1000), entry('STOCK_UPDATED', 'm2', 1200), true, ['a1200', 'a1000']],
    ['another action adds', entry('STOCK_CREATED', 'm1', 1000), entry('STOCK_UPDATED', 'm1', 1200), true, ['a1200', 'a1000']],
  ])('%s', (_name, older, newer, typing, ids) => {
    expect(appendAuditEntry([older], newer, typing).map((e) => e.id)).toEqual(ids);
  });

  it.each<[string, unknown, unknown, string | null]>([
    ['a renamed material', material(), material({ name: 'Birch 18 mm' }), 'name'],
    ['a relabelled plate', material(), (() => { const m = material(); m.plates[1].label = 'Half'; return m; })(), 'plates.1.label'],
    ['a plate count', material(), (() => { const m = material(); m.plates[0].max_quantity = 9; return m; })(), null],
    ['two texts at once', { name: 'a', note: 'b' }, { name: 'A', note: 'B' }, null],
    ['a toggled box', { name: 'a', active: true }, { name: 'a', active: false }, null],
    ['a text and its change stamp', { name: 'a', updated_at: '1' }, { name: 'ab', updated_at: '2' }, 'name'],
    ['a permission list', { permissions: { modules: ['a'] } }, { permissions: { modules: ['a', 'b'] } }, null],
  ])('%s: its typed field, if any', (_name, before, after, field) => {
    expect(soleTextEdit(before, after)).toBe(field);
  });

  const role = (): RoleRow => ({ id: 'role-cut', name: 'Cutter', description: '', is_system_admin: false, permissions: structuredClone(fullPermissions) as RoleRow['permissions'], created_at: '', updated_at: '' });

  // The changes a person makes in a row, each taken into the log as the root does.
  function logOf(steps: ((ctx: HandlerContext) => RecordChange<unknown>)[]) {
    let ctx = context({ tables: tables({ roles: [role()] }) });
    let log: AuditLogEntry[] = [];
    let previous: TextFieldEdit | null = null;
    steps.forEach((step, i) => {
      const at = Date.parse('2026-03-01T08:00:00.000Z') + i * 300;
      const change = step(context({ ...ctx, nowMs: at, audit: (...args) => ({ ...context({ nowMs: at }).audit(...args), id: `e${i}` }) }));
      log = auditLogWith(log, change, previous);
      previous = textEditOf(change);
      ctx = apply(ctx, change);
    });
    return log.map((e) => e.summary);
  }
  const renamed = (name: string) => (ctx: HandlerContext) => updateMaterial(ctx, { ...ctx.tables.stockTree[0], name });
  const counted = (n: number) => (ctx: HandlerContext) =>
    updateMaterial(ctx, { ...ctx.tables.stockTree[0], plates: ctx.tables.stockTree[0].plates.map((p, i) => (i === 0 ? { ...p, max_quantity: n } : p)) });

  it('keeps one line for a typed name, and one per status move, click or toggle', () => {
    expect(logOf([renamed('B'), renamed('Bi'), renamed('Bir')])).toHaveLength(1);
    expect(logOf([counted(4), counted(5), counted(6)])).toHaveLength(3);
    expect(logOf([renamed('B'), counted(4), renamed('Bi')])).toHaveLength(3);
    expect(logOf([(ctx) => changeJobStatus(ctx, ctx.tables.savedRuns[0], 'IN_CUTTING'), (ctx) => changeJobStatus(ctx, ctx.tables.savedRuns[0], 'CUT_DONE')])).toEqual([
      'IN_CUTTING → CUT_DONE',
      'READY_FOR_CUT → IN_CUTTING',
    ]);
    const described = (description: string) => (ctx: HandlerContext) => saveRole(ctx, { ...ctx.tables.roles[0], description });
    const toggled = (ctx: HandlerContext) => saveRole(ctx, { ...ctx.tables.roles[0], permissions: { ...ctx.tables.roles[0].permissions, actions: [...ctx.tables.roles[0].permissions.actions, 'x'] } });
    expect(logOf([described('S'), described('Sa'), toggled, toggled])).toHaveLength(3);
  });
});

describe('warehouse', () => {
  const withResult = (over: Partial<JobRecord>) => job({ result: result([template('plate-a', 1)], [{ id: 'g1', width: 500, height: 400, quantity: 2, has_grain: false }]), ...over });
  const applied = { applied: true, appliedAt: 'x', materialId: 'mat-1', deductedPlates: [], deductedOffcuts: [], addedOffcuts: [] };

  it.each<[string, Partial<JobRecord>, number]>([
    ['ready, not dispatched', { status: 'READY_FOR_CUT' }, 1],
    ['in cutting, dispatched', { status: 'IN_CUTTING', warehouseDispatchedAt: 'x' }, 0],
    ['ready, stock applied', { status: 'READY_FOR_CUT', stockSync: applied }, 0],
    ['cut done with offcuts to take back', { status: 'CUT_DONE', stockSync: applied }, 1],
    ['cut done, return completed', { status: 'CUT_DONE', warehouseReturnCompletedAt: 'x' }, 0],
    ['delivered, nothing generated, stock applied', { status: 'DELIVERED', stockSync: applied, result: result([]) }, 0],
    ['delivered, nothing generated, stock not applied', { status: 'DELIVERED', result: result([]) }, 1],
    ['on hold', { status: 'ON_HOLD' }, 0],
    ['draft without a result', { status: 'DRAFT', result: null }, 0],
  ])('pending count: %s', (_name, over, count) => {
    expect(warehousePendingCount([withResult(over)])).toBe(count);
  });

  it('counts jobs the user may not see, while the lists leave them out', () => {
    const runs = [withResult({ status: 'CUT_DONE' })];
    const perms = { ...context().perms, visible_statuses: ['READY_FOR_CUT'] };
    expect(warehousePendingCount(runs)).toBe(1);
    expect(warehouseLists(runs, perms)).toEqual({ outgoing: [], returns: [], completed: [] });
  });

  it('refuses a job whose material is not in the stock tree', () => {
    const ctx = context({ tables: tables({ stockTree: [material({ id: 'other', name: 'Other' })] }) });
    expect(confirmDispatch(ctx, job())).toEqual({ error: 'Matching material not found in stock tree.' });
    expect(confirmOffcutReturn(ctx, job())).toEqual({ error: 'Matching material not found in stock tree.' });
  });

  it('dispatches from unlimited plates without moving stock but marks the job dispatched', () => {
    const ctx = context();
    const change = confirmDispatch(ctx, job({ result: result([template('plate-b', 3)]) }));
    const run = change.tables!.savedRuns![0];
    expect(run.warehouseDispatchedAt).toBe('2026-03-01T08:00:00.000Z');
    expect(run.warehouseDispatchedBy).toBe('Ayla');
    expect(run.stockSync?.applied).toBe(false);
    expect(change.tables!.stockTree![0]).toEqual(ctx.tables.stockTree[0]);
    expect(change.pendingDelta).toMatchObject({ new_job: null, deduct_plates: [] });
    expect(change.pendingDelta!.updated_job?.id).toBe('run-1');
  });

  it('dispatch takes the plates once; the return after it only adds the offcuts; a revert gives all back', () => {
    let ctx = context({ tables: tables({ savedRuns: [withResult({})] }) });
    const d = confirmDispatch(ctx, ctx.tables.savedRuns[0]);
    expect(d.audit![0]).toMatchObject({ action: 'WAREHOUSE_DISPATCH', summary: '-1 plaka, -0 artan' });
    expect(d.info).toBe('Dispatched: Kitchen (-1 pcs)');
    ctx = apply(ctx, d);
    expect(plateStock(ctx)).toBe(9);
    expect(ctx.tables.stockLedger[0].event_kind).toBe('JOB_COMMIT');

    const r = confirmOffcutReturn(ctx, { ...ctx.tables.savedRuns[0], status: 'CUT_DONE' });
    expect(r.pendingDelta!.deduct_plates).toEqual([]);
    expect(r.audit![0]).toMatchObject({ action: 'WAREHOUSE_OFFCUT_RETURN', summary: '+2 artan iade' });
    ctx = apply(ctx, r);
    expect(plateStock(ctx)).toBe(9);
    expect(offcutPieces(ctx)).toEqual(['800x600:3', '500x400:2']);
    const returned = ctx.tables.savedRuns[0];
    expect(returned.stockSync).toMatchObject({ applied: true, deductedPlates: [{ plateId: 'plate-a', count: 1 }] });
    expect(returned.warehouseReturnCompletedBy).toBe('Ayla');

    const back = revertStock(ctx, returned, null);
    ctx = apply(ctx, back);
    expect(plateStock(ctx)).toBe(10);
    expect(offcutPieces(ctx)).toEqual(['800x600:3']);
    expect(ctx.tables.savedRuns[0]).toMatchObject({ warehouseDispatchedAt: null, warehouseReturnCompletedAt: null });
  });

  it('close and reopen touch no stock and send a status delta', () => {
    const ctx = context({ tables: tables({ savedRuns: [withResult({ status: 'CUT_DONE' })] }) });
    const closed = closeReturn(ctx, ctx.tables.savedRuns[0]);
    expect(closed.tables!.stockTree).toBeUndefined();
    expect(closed.pendingDelta!.ledger_entry.event_kind).toBe('JOB_STATUS');
    expect(closed.info).toBe('Completed: Kitchen');
    const reopened = reopenReturn(apply(ctx, closed), closed.tables!.savedRuns![0]);
    expect(reopened.tables!.savedRuns![0].warehouseReturnCompletedAt).toBeNull();
    expect(reopened.audit![0].action).toBe('WAREHOUSE_RETURN_REOPENED');
  });
});

describe('save, revert and undo', () => {
  const tab = {
    tabId: 'tab-1',
    recordId: null,
    projectName: 'Kitchen',
    status: 'DRAFT' as const,
    result: result([template('plate-a', 2), template('off-1', 1, true, 800, 600)], [{ id: 'g1', width: 700, height: 300, quantity: 3, has_grain: false }]),
    customerId: null,
    customerName: null,
    selectedPlateIds: ['plate-a'],
    areas: [],
    cuttingMode: 'GUILLOTINE' as const,
    strategyProfile: 'min_cuts' as const,
    applyEdgeTrim: true,
    allowNotchedPanels: false,
    stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT' as const,
    courseAlignment: 'NONE' as const,
    useOffcuts: true,
    autoTuneSolver: true,
    maxTimeMs: 2000,
    seedInput: '42',
  };
  const input = (ctx: HandlerContext, linked: JobRecord | null = null): SaveInput => ({
    tab: { ...tab, recordId: linked?.id ?? null },
    material: ctx.tables.stockTree[0],
    linked,
    effectiveSheets: [{ id: 'plate-a', width: 2440, height: 1220 } as never],
    balance: 25,
  });
  const keep = { name: 'Kitchen', deductUsedFromStock: true, selectedOffcuts: [{ id: 'g1', width: 700, height: 300, quantity: 2, has_grain: false }], saveMode: 'create_new' as const };

  it('does nothing without a result or a primary sheet', () => {
    const ctx = context();
    expect(confirmSave(ctx, keep, { ...input(ctx), effectiveSheets: [] })).toEqual({});
    expect(confirmSave(ctx, keep, { ...input(ctx), tab: { ...tab, result: null } })).toEqual({});
  });

  it('saves a new job: deducts, keeps the chosen offcuts, one ledger row, and undo gives it back exactly once', () => {
    let ctx = context({ tables: tables({ savedRuns: [] }) });
    const saved = confirmSave(ctx, keep, input(ctx));
    const run = saved.tables!.savedRuns![0];
    expect(run.status).toBe('READY_FOR_CUT');
    expect(saved.pendingDelta).toMatchObject({ deduct_plates: [{ plate_id: 'plate-a', count: 2 }], deduct_offcuts: [{ offcut_id: 'off-1', count: 1 }] });
    expect(saved.pendingDelta!.new_job?.id).toBe(run.id);
    expect(saved.pendingDelta!.audit_entry?.action).toBe('JOB_SAVED_STOCK_SYNC');
    expect(saved.info).toBe('Save: "Kitchen" (-3 / +2 pcs)');
    expect(saved.tabUpdate).toMatchObject({ recordId: run.id, currentResultSynced: true, dirty: false });
    ctx = apply(ctx, saved);
    expect(plateStock(ctx)).toBe(8);
    expect(offcutPieces(ctx)).toEqual(['800x600:2', '700x300:2']);
    expect(ctx.tables.stockLedger).toHaveLength(1);

    const undo = saved.stockUndo as StockUndo;
    const first = undoStockUpdate(ctx, undo, null);
    expect(first.info).toBe('Undo Last Stock Update');
    expect(first.pendingDelta!.ledger_entry.event_kind).toBe('JOB_REVERT');
    expect(first.stockUndo).toBeNull();
    ctx = apply(ctx, first);
    expect(plateStock(ctx)).toBe(10);
    expect(offcutPieces(ctx)).toEqual(['800x600:3']);
    expect(ctx.tables.savedRuns[0].stockSync).toMatchObject({ applied: false, revertedAt: '2026-03-01T08:00:00.000Z' });

    const second = undoStockUpdate(ctx, undo, null);
    expect(second.tables).toBeUndefined();
    expect(second.pendingDelta).toBeUndefined();
    expect(revertStock(ctx, ctx.tables.savedRuns[0], null)).toEqual({ error: 'Bu kayıt için geri alınacak stok hareketi bulunmuyor.' });
  });

  it.each([
    ['two of three kept', keep.selectedOffcuts, ['800x600:2', '700x300:2'], true],
    ['none kept', [], ['800x600:2'], false],
  ])('the warehouse return after save, undo and dispatch brings back only what the save kept (%s)', (_name, selectedOffcuts, pieces, listed) => {
    let ctx = context({ tables: tables({ savedRuns: [] }) });
    const saved = confirmSave(ctx, { ...keep, selectedOffcuts }, input(ctx));
    ctx = apply(ctx, saved);
    if (saved.stockUndo) ctx = apply(ctx, undoStockUpdate(ctx, saved.stockUndo, null));
    ctx = apply(ctx, confirmDispatch(ctx, ctx.tables.savedRuns[0]));
    const cut = { ...ctx.tables.savedRuns[0], status: 'CUT_DONE' as const };
    expect(warehouseLists([cut], ctx.perms).returns.length > 0).toBe(listed);
    const back = confirmOffcutReturn(ctx, cut);
    expect(back.pendingDelta!.deduct_plates).toEqual([]);
    ctx = apply(ctx, back);
    expect(offcutPieces(ctx)).toEqual(pieces);
  });

  it('saving with deduct off and nothing kept still sends a zero JOB_COMMIT and leaves the stock', () => {
    const ctx = context({ tables: tables({ savedRuns: [] }) });
    const saved = confirmSave(ctx, { ...keep, deductUsedFromStock: false, selectedOffcuts: [] }, input(ctx));
    expect(saved.tables!.stockTree).toBeUndefined();
    expect(saved.stockUndo).toBeUndefined();
    expect(saved.pendingDelta!.ledger_entry).toMatchObject({ event_kind: 'JOB_COMMIT', consumed_plates: 0, added_offcuts: 0 });
    expect(saved.info).toBe('Save: "Kitchen"');
  });

  it('an update on another material restores the old one and sends that restore with the delta', () => {
    const a = material({ id: 'mat-a', name: 'A', plates: [{ ...material().plates[0], id: 'pa', max_quantity: 3 }] });
    const b = material({ id: 'mat-1' });
    const linked = job({
      stockSync: { applied: true, appliedAt: 'x', materialId: 'mat-a', deductedPlates: [{ plateId: 'pa', width: 2440, height: 1220, count: 2 }], deductedOffcuts: [], addedOffcuts: [] },
    });
    const ctx = context({ tables: tables({ stockTree: [a, b], savedRuns: [linked] }) });
    const saved = confirmSave(ctx, { ...keep, saveMode: 'update', selectedOffcuts: [] }, { ...input(ctx, linked), material: b });
    expect(saved.tables!.stockTree![0].plates[0].max_quantity).toBe(5);
    expect(saved.pendingDelta!.ledger_entry.event_kind).toBe('JOB_UPDATE');
    expect(saved.pendingDelta!.restore_plates).toEqual([{ plate_id: 'pa', count: 2 }]);
    expect(saved.tables!.savedRuns).toHaveLength(1);
  });
});

describe('export folders', () => {
  it('the last folder chosen for a kind is where its dialog starts next time; other kinds and the asking stay', () => {
    const base = defaultAppSettings();
    const after = withLastDirectory(base, 'labels', ' /srv/labels ');
    expect(after.exportRules.labels).toEqual({ directory: '/srv/labels', dontAskAgain: false });
    expect(after.exportRules.dxf).toEqual(base.exportRules.dxf);
    expect(standingDirectory(after, 'labels')).toBeNull();
    expect(withLastDirectory(after, 'labels', '/srv/labels')).toBe(after);
    expect(withLastDirectory(after, 'labels', '  ')).toBe(after);
  });
});

describe('job files', () => {
  it('duplicates with a copy suffix, a ready status and no stock or warehouse state', () => {
    const change = duplicateJob(context(), job({ status: 'CUT_DONE', warehouseDispatchedAt: 'x', stockSync: { applied: true } as never }));
    expect(change.result).toMatchObject({ name: 'Kitchen (Copy)', status: 'READY_FOR_CUT', stockSync: null, warehouseDispatchedAt: null });
    expect(change.tables!.savedRuns![0]).toBe(change.result);
  });

  it('deletes with an audit entry; an unknown id changes nothing', () => {
    expect(deleteJob(context(), 'none')).toEqual({ result: null });
    expect(deleteJob(context(), 'run-1').audit![0].action).toBe('JOB_DELETED');
  });

  it('round-trips a job file into another workspace, where its stock sync is not applied', () => {
    const run = job({ name: 'Kitchen / Cabinet #2', stockSync: { applied: true, appliedAt: 'x', materialId: 'mat-1', deductedPlates: [{ plateId: 'plate-a', width: 2440, height: 1220, count: 2 }], deductedOffcuts: [], addedOffcuts: [] } });
    const out = exportJob(context(), run);
    expect(out.fileName).toBe('Kitchen_Cabinet_2.kavjob');
    expect(out.change.audit![0].summary).toBe('Kitchen_Cabinet_2.kavjob');
    // An unnamed job's summary names the file it really wrote.
    const unnamed = exportJob(context(), { ...run, name: '' });
    expect(unnamed.change.audit![0].summary).toBe(unnamed.fileName);
    expect(unnamed.fileName).toBe('optimization.kavjob');
    const fresh = context({ tables: tables({ savedRuns: [] }) });
    const imported = importJob(fresh, out.bytes, 'x.kavjob');
    const back = imported.result!;
    expect(back.id).not.toBe(run.id);
    expect(back.name).toBe(run.name);
    expect(back.result).toEqual(run.result);
    expect(back.stockSync?.applied).toBe(false);
    expect(revertStock(apply(fresh, imported), back, null).error).toBe('Bu kayıt için geri alınacak stok hareketi bulunmuyor.');
    expect(() => importJob(fresh, new Uint8Array(10), 'bad')).toThrow();
  });
});
