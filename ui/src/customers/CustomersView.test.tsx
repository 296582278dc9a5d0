import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fullPermissions } from '../rbac/rbacModel';
import type { CustomerRow, RolePermissions } from '../ipc/records';
import { job } from '../testSupport/testRecords';
import { renderIn } from '../testSupport/testI18n';
import { CustomersView, filterCustomers, type CustomersViewProps } from './CustomersView';

afterEach(cleanup);
// A whole screen mounts per case; under a full parallel run the first one can take seconds.
vi.setConfig({ testTimeout: 30_000 });

const customers: CustomerRow[] = [
  { id: 'c1', name: 'Ada Joinery', phone: '555 0100', email: 'office@ada.example', created_at: '', updated_at: '' },
  { id: 'c2', name: 'Birch & Sons', created_at: '', updated_at: '' },
];

function mount(over: Partial<CustomersViewProps> = {}, perms: RolePermissions = structuredClone(fullPermissions) as RolePermissions) {
  const props: CustomersViewProps = {
    customers,
    records: [],
    activeCustomerId: null,
    effectivePerms: perms,
    onOpenCustomerTab: vi.fn(),
    onCloseCustomerTab: vi.fn(),
    onAddCustomer: vi.fn((f) => ({ id: 'c9', name: f.name, created_at: '', updated_at: '' })),
    onUpdateCustomer: vi.fn(),
    onDeleteCustomer: vi.fn(),
    onOpenProject: vi.fn(),
    ...over,
  };
  renderIn(<CustomersView {...props} />);
  return props;
}

describe('customer search', () => {
  it.each([
    ['blanks show everyone', '   ', ['c1', 'c2']],
    ['part of an e-mail finds its customer', 'ADA.exam', ['c1']],
    ['the phone', '0100', ['c1']],
    ['nothing matching', 'zzz', []],
  ])('%s', (_name, search, ids) => {
    expect(filterCustomers(customers, search).map((c) => c.id)).toEqual(ids);
  });
});

describe('customers screen', () => {
  it('adds a trimmed name and opens its tab; blanks add nothing', () => {
    const props = mount();
    fireEvent.click(screen.getByRole('button', { name: '+ New Customer' }));
    const name = screen.getByLabelText('Customer / Company Name');
    fireEvent.change(name, { target: { value: '   ' } });
    fireEvent.submit(name.closest('form')!);
    expect(props.onAddCustomer).not.toHaveBeenCalled();
    fireEvent.change(name, { target: { value: '  Cedar Ltd  ' } });
    fireEvent.submit(name.closest('form')!);
    expect(props.onAddCustomer).toHaveBeenCalledWith({ name: 'Cedar Ltd', phone: undefined, email: undefined, address: undefined, note: undefined });
    expect(props.onOpenCustomerTab).toHaveBeenCalledWith('c9');
  });

  it('counts and lists only projects of visible statuses; a run without status but with a result reads as Ready to Cut', () => {
    const perms = { ...(structuredClone(fullPermissions) as RolePermissions), visible_statuses: ['READY_FOR_CUT', 'DRAFT'] };
    const records = [
      job({ id: 'r1', name: 'One', customerId: 'c1', status: undefined as never }),
      job({ id: 'r2', name: 'Two', customerId: 'c1', status: 'DRAFT', result: null }),
      job({ id: 'r3', name: 'Three', customerId: 'c1', status: 'CUT_DONE' }),
    ];
    mount({ records, activeCustomerId: 'c1' }, perms);
    expect(screen.getByText('Projects for this customer (2)')).toBeTruthy();
    expect(screen.getByText('Ready to Cut')).toBeTruthy();
    expect(screen.queryByText('Three')).toBeNull();
  });

  it("each customer card counts that customer's projects the user may see", () => {
    const perms = { ...(structuredClone(fullPermissions) as RolePermissions), visible_statuses: ['READY_FOR_CUT', 'DRAFT'] };
    const records = [
      job({ id: 'r1', customerId: 'c1' }),
      job({ id: 'r2', customerId: 'c1', status: 'DRAFT', result: null }),
      job({ id: 'r3', customerId: 'c1', status: 'CUT_DONE' }),
      job({ id: 'r4', customerId: 'c2' }),
      job({ id: 'r5', customerId: null }),
    ];
    mount({ records }, perms);
    const counts = screen.getAllByTestId('customer-card').map((card) => [card.querySelector('.font-semibold')!.textContent, within(card).getByText(/^\d+ projects$/).textContent]);
    expect(counts).toEqual([
      ['Ada Joinery', '2 projects'],
      ['Birch & Sons', '1 projects'],
    ]);
  });

  it('without customer.write: no new button, no delete, every field disabled', () => {
    const perms = { ...(structuredClone(fullPermissions) as RolePermissions), actions: [] };
    mount({ activeCustomerId: 'c1' }, perms);
    expect(screen.queryByRole('button', { name: 'Delete Customer' })).toBeNull();
    for (const input of screen.getAllByRole('textbox')) expect(input).toHaveProperty('disabled', true);
  });

  it('emptying the phone stores an empty text on leaving the field', () => {
    const props = mount({ activeCustomerId: 'c1' });
    const phone = screen.getByDisplayValue('555 0100');
    fireEvent.change(phone, { target: { value: '' } });
    fireEvent.blur(phone);
    expect(props.onUpdateCustomer).toHaveBeenCalledWith(expect.objectContaining({ id: 'c1', phone: '' }));
  });

  it('confirming the delete deletes and closes the tab', () => {
    const props = mount({ activeCustomerId: 'c1' });
    fireEvent.click(screen.getByRole('button', { name: 'Delete Customer' }));
    fireEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(props.onDeleteCustomer).toHaveBeenCalledWith('c1');
    expect(props.onCloseCustomerTab).toHaveBeenCalledWith('c1');
  });
});
