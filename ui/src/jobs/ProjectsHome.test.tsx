import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fullPermissions } from '../rbac/rbacModel';
import type { RolePermissions } from '../ipc/records';
import { renderIn } from '../testSupport/testI18n';
import { cardActions, cardSheetSizes, projectCounts, shownProjects } from './projectsHomeModel';
import { ProjectsHome, type ProjectsHomeProps } from './ProjectsHome';
import { job, result, template } from '../testSupport/testRecords';

afterEach(cleanup);
// A whole screen mounts per case; under a full parallel run the first one can take seconds.
vi.setConfig({ testTimeout: 30_000 });

const all = () => structuredClone(fullPermissions) as RolePermissions;

function mount(over: Partial<ProjectsHomeProps> = {}, perms = all()) {
  const props: ProjectsHomeProps = {
    records: [job(), job({ id: 'run-2', name: 'Hallway', status: 'DRAFT', result: null, customerId: 'c1', customerName: 'Ada' })],
    openRecordIds: [],
    customers: [{ id: 'c1', name: 'Ada', created_at: '', updated_at: '' }],
    effectivePerms: perms,
    onOpenProjectTab: vi.fn(),
    onCreateNewProject: vi.fn(),
    onChangeStatus: vi.fn(),
    onDuplicateProject: vi.fn(),
    onExportJob: vi.fn(),
    onImportJobFile: vi.fn(async () => undefined),
    onRevertStock: vi.fn(),
    onDeleteProject: vi.fn(),
    ...over,
  };
  renderIn(<ProjectsHome {...props} />);
  return props;
}

describe('projects home model', () => {
  it('a job without status counts as ready with a result and as draft without', () => {
    const runs = [job({ status: undefined as never }), job({ id: 'b', status: undefined as never, result: null })];
    expect(projectCounts(runs, all())).toMatchObject({ ALL: 2, READY_FOR_CUT: 1, DRAFT: 1 });
  });

  it('without visibility.customers a customer name finds nothing and a chosen customer filter does nothing', () => {
    const perms = { ...all(), actions: [] };
    const runs = [job({ customerId: 'c1', customerName: 'Ada' }), job({ id: 'b' })];
    expect(shownProjects(runs, perms, { status: 'ALL', customerId: 'c1', search: 'ada' })).toEqual([]);
    expect(shownProjects(runs, perms, { status: 'ALL', customerId: 'c1', search: '' })).toHaveLength(2);
  });

  it.each([
    ['a delivered job has no advance', job({ status: 'DELIVERED' }), null],
    ['a draft without result never offers ready', job({ status: 'DRAFT', result: null }), null],
    ['on hold goes back to ready with a result', job({ status: 'ON_HOLD' }), 'READY_FOR_CUT'],
  ])('%s', (_name, r, advance) => {
    const a = cardActions(r, all());
    expect(a.advance).toBe(advance);
    if (!r.result) expect(a.targets).not.toContain('READY_FOR_CUT');
  });

  it('shows a costed job\'s price only with visibility.prices', () => {
    const costed = job({ result: { ...job().result!, total_cost: 1234.5 } });
    mount({ records: [costed] });
    expect(screen.getByText(/1,234\.50 \$|1234\.50 \$|\$/)).toBeTruthy();
    cleanup();
    const perms = all();
    perms.actions = perms.actions.filter((a) => a !== 'visibility.prices');
    mount({ records: [costed] }, perms);
    expect(screen.queryByText(/\$/)).toBeNull();
  });

  const firstChoice = { id: 'p-2500', width: 2500, height: 1250, kerf: 3, edge_trim: 0, has_grain: false, cost: 1, min_usable_offcut: 60 };
  it.each([
    ['a job cut entirely on its second plate', [template('p-2440', 3)], ['2440×1220']],
    ['most used size first, offcuts left out', [template('p-2500', 1, false, 2500, 1250), template('p-2440', 4), template('off', 2, true, 900, 600)], ['2440×1220', '2500×1250']],
    ['a job cut only from offcuts names its plate', [template('off', 1, true, 900, 600)], ['2500×1250']],
  ])('a card names the plate sizes of %s', (_name, templates, sizes) => {
    expect(cardSheetSizes(job({ sheet: firstChoice, result: result(templates) }))).toEqual(sizes);
  });

  it('a role with no actions and no transitions gets no menu', () => {
    const perms = { ...all(), actions: [], allowed_transitions: [] };
    expect(cardActions(job(), perms).menu).toBe(false);
  });
});

describe('projects home screen', () => {
  it('a role that sees no status gets All 0 and the empty message', () => {
    mount({}, { ...all(), visible_statuses: [] });
    expect(screen.getByRole('button', { name: /All/ }).textContent).toContain('0');
    expect(screen.getByText('No projects yet.')).toBeTruthy();
  });

  it('the counts stay while typing a search', () => {
    mount();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'hall' } });
    expect(screen.getAllByTestId('project-card')).toHaveLength(1);
    expect(screen.getByRole('button', { name: /^All/ }).textContent).toContain('2');
  });

  it('shows Dispatched only while the stock is not marked applied', () => {
    mount({ records: [job({ warehouseDispatchedAt: '2026-01-01T00:00:00Z' }), job({ id: 'b', name: 'B', warehouseDispatchedAt: 'x', stockSync: { applied: true } as never })] });
    expect(screen.getAllByText(/Dispatched/)).toHaveLength(1);
    expect(screen.getAllByText(/Stock Deducted/)).toHaveLength(1);
  });

  it('Escape closes the menu and reopening shows Delete, not the confirmation', () => {
    mount();
    const more = screen.getAllByRole('button', { name: 'More Actions' })[0];
    fireEvent.click(more);
    fireEvent.click(screen.getByRole('menuitem', { name: /Delete/ }));
    expect(screen.getByRole('button', { name: 'Confirm Delete' })).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(more);
    expect(screen.getByRole('menuitem', { name: /Delete/ })).toBeTruthy();
  });

  it('picking the same file twice imports twice; a failure shows its text', async () => {
    const onImportJobFile = vi.fn(async () => {
      throw new Error('Invalid .kavjob file structure.');
    });
    mount({ onImportJobFile });
    const input = screen.getByTestId('kavjob-input') as HTMLInputElement;
    const file = new File([new Uint8Array([1])], 'a.kavjob');
    for (let i = 0; i < 2; i += 1) fireEvent.change(input, { target: { files: [file] } });
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Invalid .kavjob file structure.'));
    expect(onImportJobFile).toHaveBeenCalledTimes(2);
  });
});
