import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fullPermissions } from '../rbac/rbacModel';
import type { RolePermissions } from '../ipc/records';
import type { JobRecord } from '../workspace/workspaceModel';
import { renderIn } from '../testSupport/testI18n';
import { job, material, result, template } from '../testSupport/testRecords';
import { WarehouseQueue, type WarehouseQueueProps } from './WarehouseQueue';

afterEach(cleanup);

const offcut = { id: 'g1', width: 500, height: 400, quantity: 2, has_grain: false };
const applied = { applied: true, appliedAt: 'x', materialId: 'mat-1', deductedPlates: [], deductedOffcuts: [], addedOffcuts: [] };
const withResult = (id: string, over: Partial<JobRecord>) => job({ id, name: id, result: result([template('plate-a', 1)], [offcut]), ...over });

function mount(records: JobRecord[], perms: RolePermissions = structuredClone(fullPermissions) as RolePermissions) {
  const props: WarehouseQueueProps = {
    records,
    stockTree: [material()],
    effectivePerms: perms,
    onConfirmDispatch: vi.fn(),
    onConfirmOffcutReturn: vi.fn(),
    onCloseReturn: vi.fn(),
    onReopenReturn: vi.fn(),
    onRevertStock: vi.fn(),
    onPrintSlip: vi.fn(),
    onSaveSlipPdf: vi.fn(),
    onOpenProject: vi.fn(),
  };
  renderIn(<WarehouseQueue {...props} />);
  return props;
}

const names = (testId: string) => screen.queryAllByTestId(testId).map((card) => within(card).getByText(/^[A-Z]/, { selector: '.truncate.text-sm' }).textContent);

describe('WarehouseQueue', () => {
  it('lists what leaves and what comes back, and keeps the completed returns behind their button', () => {
    mount([
      withResult('Ready', { status: 'READY_FOR_CUT' }),
      withResult('Cutting', { status: 'IN_CUTTING', warehouseDispatchedAt: '2026-03-01T08:00:00.000Z' }),
      withResult('Cut', { status: 'CUT_DONE', stockSync: applied }),
      withResult('Returned', { status: 'DELIVERED', warehouseReturnCompletedAt: '2026-03-01T09:00:00.000Z', warehouseReturnCompletedBy: 'Ayla' }),
      withResult('Held', { status: 'ON_HOLD' }),
      // Stock taken and nothing left over: nothing comes back.
      withResult('Settled', { status: 'CUT_DONE', stockSync: applied, result: result([template('plate-a', 1)], []) }),
      job({ id: 'Draft', name: 'Draft', status: 'DRAFT', result: null }),
    ]);
    expect(names('warehouse-outgoing')).toEqual(['Ready', 'Cutting']);
    expect(names('warehouse-return')).toEqual(['Cut']);
    expect(screen.queryByTestId('warehouse-completed')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show Completed (1)' }));
    expect(within(screen.getByTestId('warehouse-completed')).getByText('Returned')).toBeTruthy();
  });

  it('offers dispatch until the job is dispatched, then shows it dispatched', () => {
    const props = mount([withResult('Ready', { status: 'READY_FOR_CUT' }), withResult('Sent', { status: 'IN_CUTTING', warehouseDispatchedAt: '2026-03-01T08:00:00.000Z' })]);
    const [ready, sent] = screen.getAllByTestId('warehouse-outgoing');
    fireEvent.click(within(ready).getByRole('button', { name: 'Confirm Warehouse Dispatch' }));
    expect(props.onConfirmDispatch).toHaveBeenCalledWith(expect.objectContaining({ id: 'Ready' }));
    expect(within(sent).queryByRole('button', { name: 'Confirm Warehouse Dispatch' })).toBeNull();
    expect(within(sent).getByText(/Dispatched/)).toBeTruthy();
    expect(within(ready).queryByText(/Dispatched/)).toBeNull();
  });

  it('a return with offcuts to take in offers "Confirm Stock & Finish"; one with nothing left to take only closes', () => {
    const props = mount([
      withResult('Offcuts', { status: 'CUT_DONE', warehouseDispatchedAt: 'x' }),
      withResult('Nothing', { status: 'CUT_DONE', stockSync: { ...applied, addedOffcuts: [{ offcutId: 'o', width: 500, height: 400, has_grain: false, grain_direction: 'NONE', count: 2 }] } }),
    ]);
    const [takes, closes] = screen.getAllByTestId('warehouse-return');
    fireEvent.click(within(takes).getByRole('button', { name: '✓ Confirm Stock & Finish' }));
    expect(props.onConfirmOffcutReturn).toHaveBeenCalledWith(expect.objectContaining({ id: 'Offcuts' }));
    expect(within(closes).queryByRole('button', { name: '✓ Confirm Stock & Finish' })).toBeNull();
    fireEvent.click(within(closes).getByRole('button', { name: '✓ Mark Done' }));
    expect(props.onCloseReturn).toHaveBeenCalledWith(expect.objectContaining({ id: 'Nothing' }));
    expect(props.onConfirmOffcutReturn).toHaveBeenCalledTimes(1);
  });

  // Saved keeping 6 of 12 pieces, the save undone, then dispatched: only the plates are taken, the
  // 6 kept pieces are not in stock yet.
  const kept = { ...offcut, quantity: 12 };
  const keptHalf = (id: string, over: Partial<JobRecord>) =>
    withResult(id, { result: result([template('plate-a', 1)], [kept]), offcutKeep: { g1: 6 }, ...over });
  const addedSix = { ...applied, addedOffcuts: [{ offcutId: 'o', width: 500, height: 400, has_grain: false, grain_direction: 'NONE' as const, count: 6 }] };

  it.each([
    ['dispatched after an undo', { stockSync: applied, warehouseDispatchedAt: 'x' }, { synced: false, footer: '6 pcs to take into stock • 6 pcs discarded as scrap' }],
    ['never saved with stock', {}, { synced: false, footer: '6 pcs to take into stock • 6 pcs discarded as scrap' }],
    ['kept pieces taken in at the save', { stockSync: addedSix }, { synced: true, footer: '6 pcs saved to stock • 6 pcs discarded as scrap' }],
  ])('a return %s says what the stock holds', (_name, over, expected) => {
    mount([keptHalf('Cut', { status: 'CUT_DONE', ...over })]);
    const card = screen.getByTestId('warehouse-return');
    expect(within(card).queryByText(/Stock Synced/) !== null).toBe(expected.synced);
    expect(within(card).getByTestId('warehouse-return-kept').textContent).toBe(expected.footer);
  });

  it('a close that would leave kept pieces out of stock asks first', () => {
    const props = mount([keptHalf('Cut', { status: 'CUT_DONE', stockSync: applied, warehouseDispatchedAt: 'x' })]);
    const card = screen.getByTestId('warehouse-return');
    fireEvent.click(within(card).getByRole('button', { name: 'Mark Done' }));
    expect(props.onCloseReturn).not.toHaveBeenCalled();
    const ask = within(card).getByTestId('warehouse-close-confirm');
    expect(ask.textContent).toContain('Close without taking the 6 kept pcs into stock?');
    fireEvent.click(within(ask).getByRole('button', { name: 'Cancel' }));
    expect(within(card).queryByTestId('warehouse-close-confirm')).toBeNull();
    fireEvent.click(within(card).getByRole('button', { name: 'Mark Done' }));
    fireEvent.click(within(card).getByRole('button', { name: 'Confirm' }));
    expect(props.onCloseReturn).toHaveBeenCalledWith(expect.objectContaining({ id: 'Cut' }));
  });

  it('a close with nothing kept to lose closes at once', () => {
    const props = mount([withResult('Cut', { status: 'CUT_DONE', offcutKeep: { g1: 0 } })]);
    fireEvent.click(within(screen.getByTestId('warehouse-return')).getByRole('button', { name: 'Mark Done' }));
    expect(props.onCloseReturn).toHaveBeenCalledTimes(1);
  });

  it('the outgoing card expects back only the pieces the job keeps', () => {
    mount([keptHalf('Ready', { status: 'READY_FOR_CUT' }), withResult('Scrap', { status: 'READY_FOR_CUT', offcutKeep: { g1: 0 } })]);
    const [keeps, scraps] = screen.getAllByTestId('warehouse-outgoing');
    expect(within(keeps).getByTestId('warehouse-expected').textContent).toBe('Expected offcuts after cut6×500×400');
    expect(within(scraps).queryByTestId('warehouse-expected')).toBeNull();
  });

  it('without the stock action there are no dispatch or return buttons', () => {
    const perms = structuredClone(fullPermissions) as RolePermissions;
    perms.actions = perms.actions.filter((a) => a !== 'stock.commit');
    mount([withResult('Ready', { status: 'READY_FOR_CUT' }), withResult('Cut', { status: 'CUT_DONE' })], perms);
    expect(screen.queryByRole('button', { name: 'Confirm Warehouse Dispatch' })).toBeNull();
    expect(screen.queryByRole('button', { name: /Confirm Stock & Finish|Mark Done/ })).toBeNull();
  });
});
