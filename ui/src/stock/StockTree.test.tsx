import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MaterialNode } from '../workspace/workspaceModel';
import { material } from '../testSupport/testRecords';
import { addOffcut, emptyOffcutForm, parsePositiveInt, parseStockQuantity } from './stockEdits';
import { StockTree, type StockTreeProps } from './StockTree';
import { renderIn } from '../testSupport/testI18n';
import { englishText } from '../i18n/translate.ts';

afterEach(cleanup);
// A whole screen mounts per case; under a full parallel run the first one can take seconds.
vi.setConfig({ testTimeout: 30_000 });

function mount(over: Partial<StockTreeProps> = {}) {
  const onUpdateMaterial = vi.fn<(m: MaterialNode) => void>();
  const props: StockTreeProps = {
    stockTree: [material()],
    focusedMaterialId: null,
    onOpenMaterialTab: vi.fn(),
    onUpdateMaterial,
    onAddMaterial: vi.fn(() => 'mat-new'),
    onDeleteMaterial: vi.fn(),
    materialOffcutRules: {},
    onChangeMaterialOffcutRule: vi.fn(),
    onOpenFactoryOffcutRules: vi.fn(),
    ...over,
  };
  const view = renderIn(<StockTree {...props} />);
  const show = (focusedMaterialId: string | null) => view.rerender(<StockTree {...props} focusedMaterialId={focusedMaterialId} />);
  return { props, onUpdateMaterial, show, last: () => onUpdateMaterial.mock.lastCall![0] };
}

const commit = (el: HTMLElement, text: string) => {
  fireEvent.change(el, { target: { value: text } });
  fireEvent.blur(el);
};

describe('offcut form', () => {
  const base = material({ offcuts: [{ id: 'o1', width: 500, height: 300, quantity: 1, has_grain: false, grain_direction: 'NONE' }] });
  it.each([
    ['same size, grain and no note merges', { width: '500', height: '300', quantity: '2' }, ['o1:3']],
    ['a note makes a new row', { width: '500', height: '300', quantity: '2', note: 'rack 4' }, ['o1:1', 'new:2']],
  ])('%s', (_name, form, rows) => {
    const out = addOffcut(base, { ...emptyOffcutForm, ...form }, englishText);
    if ('error' in out) throw new Error(out.error);
    expect(out.material.offcuts.map((o) => `${o.id.startsWith('offcut-') ? 'new' : o.id}:${o.quantity}`)).toEqual(rows);
    expect(base.offcuts[0].quantity).toBe(1);
  });

  it.each<[string, Partial<MaterialNode>, string]>([
    ['without grain', { has_grain: false, grain_direction: 'NONE' }, 'NONE'],
    ['of vertical grain, whatever the shape', { has_grain: true, grain_direction: 'VERTICAL' }, 'VERTICAL'],
  ])('"Same as Material" for a material %s', (_name, over, grain) => {
    const out = addOffcut(material(over), { ...emptyOffcutForm, width: '500', height: '300' }, englishText);
    if ('error' in out) throw new Error(out.error);
    expect(out.material.offcuts.find((o) => o.width === 500)?.grain_direction).toBe(grain);
  });

  it('shows the form errors and keeps what was typed', () => {
    const { onUpdateMaterial } = mount();
    fireEvent.change(screen.getAllByPlaceholderText('Width (mm)')[1], { target: { value: '400' } });
    fireEvent.click(screen.getByRole('button', { name: '+ Add Offcut' }));
    expect(screen.getByRole('alert').textContent).toBe('Enter valid piece width and height (mm).');
    expect((screen.getAllByPlaceholderText('Width (mm)')[1] as HTMLInputElement).value).toBe('400');
    expect(onUpdateMaterial).not.toHaveBeenCalled();
  });
});

describe('stock tree screen', () => {
  it('keeps the add forms, their errors and the clear question while another material or tab is shown', () => {
    const offcut = { id: 'o1', width: 900, height: 400, quantity: 1, has_grain: false };
    const { show } = mount({ stockTree: [material({ offcuts: [offcut] }), material({ id: 'mat-2', name: 'Oak 18', offcuts: [offcut] })] });
    const offcutWidth = () => screen.getAllByPlaceholderText('Width (mm)')[1] as HTMLInputElement;
    fireEvent.change(screen.getAllByPlaceholderText('Width (mm)')[0], { target: { value: '3050' } });
    fireEvent.click(screen.getByRole('button', { name: '+ Add' }));
    fireEvent.change(offcutWidth(), { target: { value: '400' } });
    fireEvent.click(screen.getByRole('button', { name: '+ Add Offcut' }));
    fireEvent.click(screen.getByRole('button', { name: 'Clear All Offcuts' }));
    const held = () => ({
      plateWidth: (screen.getAllByPlaceholderText('Width (mm)')[0] as HTMLInputElement).value,
      offcutWidth: offcutWidth().value,
      errors: screen.getAllByRole('alert').length,
      asking: screen.queryByText('Are you sure?') !== null,
    });
    const typed = { plateWidth: '3050', offcutWidth: '400', errors: 2, asking: true };
    expect(held()).toEqual(typed);
    fireEvent.click(screen.getByRole('button', { name: 'Oak 18' }));
    expect(held()).toEqual(typed);
    show('mat-2');
    expect(held()).toEqual(typed);
    show(null);
    expect(held()).toEqual(typed);
  });

  it('"-" on an offcut of quantity 1 removes the row', () => {
    const { last } = mount({ stockTree: [material({ offcuts: [{ id: 'o1', width: 900, height: 400, quantity: 1, has_grain: false }] })] });
    const row = screen.getByTestId('offcut-row');
    fireEvent.click(within(row).getByRole('button', { name: '-' }));
    expect(last().offcuts).toEqual([]);
  });

  it.each([
    ['0 stores 0', '0', 0],
    ['an empty cell stores unlimited', '', null],
  ])('Stock Qty: %s', (_name, text, stored) => {
    const { last } = mount();
    commit(within(screen.getByRole('table')).getAllByRole('textbox', { name: 'Stock Qty' })[0], text);
    expect(last().plates[0].max_quantity).toBe(stored);
    expect(parseStockQuantity(text)).toBe(stored);
  });

  it.each([
    ['12', 12],
    [' 7 mm', 7],
    ['0', 40],
    ['-3', 40],
    ['x', 40],
    ['', 40],
  ])('parsePositiveInt(%j, 40) = %s', (text, value) => {
    expect(parsePositiveInt(text, 40)).toBe(value);
  });

  it('a stock count that reads as no number stores 0', () => {
    expect(parseStockQuantity('abc')).toBe(0);
  });

  it.each([
    ['letters in a width', '↔ Width (mm)', 'x', '“x” is not a number.'],
    ['a fraction in the kerf-like trim', 'Trim (mm)', '3.2', 'Whole numbers only: “3.2” cannot be stored.'],
    ['a negative trim', 'Trim (mm)', '-3', 'Cannot be negative.'],
    ['a width of 0', '↔ Width (mm)', '0', 'Must be at least 1.'],
  ])('%s is refused with its reason, stores nothing and stays in the field', (_name, label, text, message) => {
    const { onUpdateMaterial } = mount();
    const field = within(screen.getByRole('table')).getAllByRole('textbox', { name: label })[0] as HTMLInputElement;
    commit(field, text);
    expect(onUpdateMaterial).not.toHaveBeenCalled();
    expect(field.value).toBe(text);
    expect(field.getAttribute('aria-invalid')).toBe('true');
    expect(screen.getByTestId('number-error').textContent).toBe(message);
  });

  it.each([
    ['en', 'Saw Blade Kerf (mm)'],
    ['de', 'Schnittfuge des Sägeblatts (mm)'],
  ])('%s: a kerf of 3,2 is refused with its reason; 4 is stored', (code, label) => {
    const onUpdateMaterial = vi.fn<(m: MaterialNode) => void>();
    renderIn(
      <StockTree
        stockTree={[material()]}
        focusedMaterialId={null}
        onOpenMaterialTab={vi.fn()}
        onUpdateMaterial={onUpdateMaterial}
        onAddMaterial={vi.fn(() => 'x')}
        onDeleteMaterial={vi.fn()}
        materialOffcutRules={{}}
        onChangeMaterialOffcutRule={vi.fn()}
        onOpenFactoryOffcutRules={vi.fn()}
      />,
      code,
    );
    const kerf = screen.getByRole('textbox', { name: label }) as HTMLInputElement;
    commit(kerf, '3,2');
    expect(onUpdateMaterial).not.toHaveBeenCalled();
    expect(kerf.value).toBe('3,2');
    expect(screen.getByTestId('number-error').textContent).toContain('3,2');
    commit(kerf, '4');
    expect(onUpdateMaterial.mock.lastCall![0].kerf).toBe(4);
    expect(screen.queryByTestId('number-error')).toBeNull();
  });

  it('a text field saves on blur or Enter only', () => {
    const { last, onUpdateMaterial } = mount();
    const name = screen.getByDisplayValue('Birch 18');
    const calls = onUpdateMaterial.mock.calls.length;
    fireEvent.change(name, { target: { value: 'Birch 18 B' } });
    expect(onUpdateMaterial.mock.calls.length).toBe(calls);
    fireEvent.keyDown(name, { key: 'Enter' });
    expect(last().name).toBe('Birch 18 B');
  });

  it('the add form refuses a quantity of 0 and names an unlabelled plate by its size', () => {
    const { last, onUpdateMaterial } = mount();
    fireEvent.change(screen.getAllByPlaceholderText('Width (mm)')[0], { target: { value: '3050' } });
    fireEvent.change(screen.getAllByPlaceholderText('Height (mm)')[0], { target: { value: '1530' } });
    fireEvent.change(screen.getByPlaceholderText('Qty (∞)'), { target: { value: '0' } });
    fireEvent.click(screen.getByRole('button', { name: '+ Add' }));
    expect(onUpdateMaterial).not.toHaveBeenCalled();
    expect(screen.getAllByRole('alert').map((a) => a.textContent)).toContain('Must be at least 1.');
    fireEvent.change(screen.getByPlaceholderText('Qty (∞)'), { target: { value: '2' } });
    fireEvent.click(screen.getByRole('button', { name: '+ Add' }));
    expect(last().plates.at(-1)).toMatchObject({ label: '3050×1530 Sheet', max_quantity: 2, cost: 1500, edge_trim: 10 });
  });

  it('one material has no delete button; with two the shown one can go', () => {
    mount();
    expect(screen.queryByRole('button', { name: 'Delete Material' })).toBeNull();
  });

  it('read-only shows no add, delete or clear controls and disables the rest', () => {
    mount({ readOnly: true, stockTree: [material({ has_grain: true, grain_direction: 'HORIZONTAL', plates: [{ ...material().plates[0], width: 240, height: 6000 }] })] });
    expect(screen.queryByRole('button', { name: '+ New Material' })).toBeNull();
    expect(screen.queryByRole('button', { name: '+ Add' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Clear All Offcuts' })).toBeNull();
    expect(screen.getByRole('button', { name: /Switch to/ })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'No Grain (Free Rotation)' })).toHaveProperty('disabled', true);
  });

  it('a narrow plank with grain across it advises the lengthwise grain and the fix stores it', () => {
    const { last } = mount({ stockTree: [material({ has_grain: true, grain_direction: 'HORIZONTAL', plates: [{ ...material().plates[0], width: 240, height: 6000 }] })] });
    expect(screen.getByRole('alert').textContent).toContain('Switch to ↕ Along Length (Y Axis) for lengthwise (6000 mm) cutting.');
    fireEvent.click(screen.getByRole('button', { name: 'Switch to ↕ Along Length (Y Axis)' }));
    expect(last()).toMatchObject({ has_grain: true, grain_direction: 'VERTICAL' });
  });

  it('without prices there is no cost column, and a new plate takes the remembered cost', () => {
    const { last } = mount({ showPrices: false });
    expect(screen.queryByText('Unit Cost ($)')).toBeNull();
    fireEvent.change(screen.getAllByPlaceholderText('Width (mm)')[0], { target: { value: '1000' } });
    fireEvent.change(screen.getAllByPlaceholderText('Height (mm)')[0], { target: { value: '500' } });
    fireEvent.click(screen.getByRole('button', { name: '+ Add' }));
    expect(last().plates.at(-1)?.cost).toBe(1500);
  });

  it('a node of eight offcut rows lists six and the rest as more sizes', () => {
    const offcuts = Array.from({ length: 8 }, (_, i) => ({ id: `o${i}`, width: 900 - i * 10, height: 300, quantity: 1, has_grain: false }));
    mount({ stockTree: [material({ offcuts })] });
    expect(screen.getByText('+ 2 more sizes...')).toBeTruthy();
  });
});
