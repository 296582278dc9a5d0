import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderIn } from '../testSupport/testI18n';
import { ThemeProvider } from '../theme/ThemeProvider';
import type { OptimizationResult, PanelSpec, StockSheet } from '../ipc/engineRecords';
import { OffcutPanel, type OffcutPanelProps } from './OffcutPanel';
import { CutListTable, type CutListTableProps } from './CutListTable';
import { defaultOffcutRule } from './resultModel';

afterEach(cleanup);

const SHEET: StockSheet = { id: 'PLY', width: 2440, height: 1220, kerf: 4, edge_trim: 0, has_grain: false, cost: 100, min_usable_offcut: 60 };
// Two leftovers: a wide one the 60 mm rule keeps, a 40 mm strip it scraps.
const result: OptimizationResult = {
  total_sheets: 1,
  panels: [],
  templates: [
    {
      template_id: 'T-1',
      repeat_count: 1,
      placements: [{ panel_id: 'P', x: 0, y: 0, width: 1000, height: 1220 } as never],
      sheet_width: 2440,
      sheet_height: 1220,
      generated_offcuts: [
        { id: 'a', width: 1400, height: 1220, quantity: 2, has_grain: false },
        { id: 'b', width: 40, height: 1220, quantity: 1, has_grain: false },
      ],
    },
  ],
  generated_offcuts: [
    { id: 'a', width: 1400, height: 1220, quantity: 2, has_grain: false },
    { id: 'b', width: 40, height: 1220, quantity: 1, has_grain: false },
  ],
};

function offcutPanel(over: Partial<OffcutPanelProps> = {}) {
  const props: OffcutPanelProps = {
    result,
    effectivePrimarySheet: SHEET,
    offcutRule: defaultOffcutRule(60),
    onChangeKeepQtyMap: vi.fn(),
    onJumpToTemplate: vi.fn(),
    onClose: vi.fn(),
    ...over,
  };
  renderIn(<OffcutPanel {...props} />);
  return props;
}

describe('OffcutPanel', () => {
  it('keeps what the rule keeps, and a row click stores the choice against the rule', () => {
    const props = offcutPanel();
    const rows = screen.getAllByTestId('offcut-row');
    expect(rows.map((row) => (within(row).getByRole('checkbox') as HTMLInputElement).checked)).toEqual([true, false]);
    // Dropping the kept offcut: all of it goes.
    fireEvent.click(rows[0]);
    expect(props.onChangeKeepQtyMap).toHaveBeenLastCalledWith({ a: 0, b: 0 });
    // Keeping the strip the rule scraps.
    fireEvent.click(within(rows[1]).getByRole('checkbox'));
    expect(props.onChangeKeepQtyMap).toHaveBeenLastCalledWith({ a: 2, b: 1 });
  });

  it('counts one of two pieces with "−" and shows the live scrap notice for what is dropped', () => {
    const props = offcutPanel({ offcutKeepQtyById: { a: 1, b: 0 } });
    expect(screen.getByText('1/2')).toBeTruthy();
    expect(screen.getByText(/moved to scrap/).textContent).toMatch(/^2 pcs/);
    fireEvent.click(screen.getByRole('button', { name: '−' }));
    expect(props.onChangeKeepQtyMap).toHaveBeenLastCalledWith({ a: 0, b: 0 });
    fireEvent.click(screen.getByRole('button', { name: /Reset Calc/ }));
    expect(props.onChangeKeepQtyMap).toHaveBeenLastCalledWith({});
  });

  // The live figures beside the notice follow the language's way of writing a percentage.
  it.each([
    ['en', 'Cut 0.00% · Gross 100.00%'],
    ['tr', 'Kesim %0,00 · Brüt %100,00'],
    ['de', 'Schnitt 0,00\u00a0% · Gesamt 100,00\u00a0%'],
  ])('%s: the live cutting and gross figures read "%s"', (code, text) => {
    renderIn(<OffcutPanel result={result} effectivePrimarySheet={SHEET} offcutRule={defaultOffcutRule(60)} offcutKeepQtyById={{ a: 0 }} onChangeKeepQtyMap={vi.fn()} onClose={vi.fn()} />, code);
    const figures = screen.getByText((_, element) => element?.tagName === 'SPAN' && element.className === 'font-mono');
    expect(figures.textContent).toBe(text);
  });

  it('"Scrap All" clears every keep; the rules button and close call back', () => {
    const props = offcutPanel({ onOpenOffcutRulesSettings: vi.fn() });
    fireEvent.click(screen.getByRole('button', { name: 'Scrap All' }));
    expect(props.onChangeKeepQtyMap).toHaveBeenLastCalledWith({ a: 0, b: 0 });
    fireEvent.click(screen.getByRole('button', { name: '⚙ Offcut Rules' }));
    expect(props.onOpenOffcutRulesSettings).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(props.onClose).toHaveBeenCalledTimes(1);
    cleanup();
    offcutPanel();
    expect(screen.queryByRole('button', { name: '⚙ Offcut Rules' })).toBeNull();
  });
});

const panels: PanelSpec[] = [
  { id: 'W-1', width: 600, height: 2500, quantity: 3, rotatable: true },
  { id: 'W-2', width: 800, height: 1200, quantity: 1, rotatable: false, cutout: { x: 0, y: 0, width: 200, height: 200 } } as PanelSpec,
];

function panelTable(over: Partial<CutListTableProps> = {}) {
  const props: CutListTableProps = {
    panels,
    selectedPanelId: null,
    onSelectPanel: vi.fn(),
    panelTemplateMap: { 'W-1': ['T-1', 'T-2'] },
    mountCodesByPanelId: { 'W-1': ['A1-01'] },
    onJumpToPanelInSheet: vi.fn(),
    onJumpToPanelInArea: vi.fn(),
    ...over,
  };
  renderIn(
    <ThemeProvider>
      <CutListTable {...props} />
    </ThemeProvider>,
  );
  return props;
}

describe('CutListTable', () => {
  it('lists each panel with its net area, rotation and jumps, and selects by click', () => {
    const props = panelTable();
    const row = (id: string) => document.querySelector(`[data-panel-id="${id}"]`) as HTMLElement;
    expect(screen.getAllByTestId('cut-list-qty').map((q) => q.textContent)).toEqual(['3', '1']);
    // 0.8 × 1.2 less the 0.2 × 0.2 cut-out.
    expect(row('W-2').textContent).toContain('0.92');
    expect(row('W-1').textContent).toContain('4.50');
    fireEvent.click(within(row('W-1')).getByRole('button', { name: 'T-2' }));
    expect(props.onJumpToPanelInSheet).toHaveBeenCalledWith('W-1');
    fireEvent.click(within(row('W-1')).getByRole('button', { name: 'A1-01' }));
    expect(props.onJumpToPanelInArea).toHaveBeenCalledWith('W-1');
    expect(props.onSelectPanel).not.toHaveBeenCalled();
    fireEvent.click(row('W-2'));
    expect(props.onSelectPanel).toHaveBeenCalledWith('W-2');
  });

  it('a click on the selected row or on the clear button drops the selection', () => {
    const props = panelTable({ selectedPanelId: 'W-1' });
    const selected = document.querySelector('[aria-selected="true"]') as HTMLElement;
    expect(selected.dataset.panelId).toBe('W-1');
    fireEvent.click(selected);
    expect(props.onSelectPanel).toHaveBeenLastCalledWith(null);
    fireEvent.click(screen.getByRole('button', { name: /W-1/ }));
    expect(props.onSelectPanel).toHaveBeenCalledTimes(2);
  });

  it('draws nothing for a plan without panels', () => {
    panelTable({ panels: [] });
    expect(screen.queryByTestId('cut-list')).toBeNull();
  });
});
