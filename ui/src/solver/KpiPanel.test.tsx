import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { OptimizationResult, StockSheet } from '../ipc/engineRecords';
import { defaultOffcutRule } from '../result/resultModel';
import { renderIn } from '../testSupport/testI18n';
import { KpiPanel, type KpiPanelProps } from './KpiPanel';

afterEach(cleanup);

const SHEET: StockSheet = { id: 'PLY', width: 2440, height: 1220, kerf: 4, edge_trim: 0, has_grain: false, cost: 100, min_usable_offcut: 60 };
const result: OptimizationResult = {
  total_sheets: 2,
  panels: [{ id: 'P', width: 1000, height: 1220, quantity: 3, rotatable: true }],
  templates: [{ template_id: 'T-1', repeat_count: 2, placements: [], sheet_width: 2440, sheet_height: 1220, sheet_cost: 75, cut_count: 4 }],
  generated_offcuts: [{ id: 'g1', width: 1400, height: 1220, quantity: 2, has_grain: false }],
};

function mount(over: Partial<KpiPanelProps> = {}, code = 'en') {
  const props: KpiPanelProps = {
    running: false,
    cancelling: false,
    elapsedMs: 0,
    detectedThreads: 8,
    progress: null,
    error: null,
    result: null,
    effectivePrimarySheet: SHEET,
    offcutRule: defaultOffcutRule(60),
    onCancelOptimize: vi.fn(),
    onToggleOffcutsPanel: vi.fn(),
    ...over,
  };
  renderIn(<KpiPanel {...props} />, code);
  return props;
}

describe('KpiPanel', () => {
  it('shows a run in progress with its share done and a stop button that says when it is stopping', () => {
    const progress = { phase: 'packing', completed_units: 3, total_units: 4, best_sheets: 5, best_waste_percent: 7.5, unique_templates: 2 } as KpiPanelProps['progress'];
    const props = mount({ running: true, elapsedMs: 2500, progress });
    expect(screen.getByTestId('run-elapsed').textContent).toBe('2.5s · 75% (3/4)');
    expect(screen.getByTestId('run-best').textContent).toContain('5');
    fireEvent.click(screen.getByRole('button', { name: 'Stop & Use Best' }));
    expect(props.onCancelOptimize).toHaveBeenCalledTimes(1);
    cleanup();
    mount({ running: true, cancelling: true, progress });
    expect((screen.getByRole('button', { name: 'Stopping...' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('gives a finished plan its sheets, cost, parts and cuts, and the offcut chip opens the panel', () => {
    const props = mount({ result });
    expect(screen.getByTestId('kpi-sheets').textContent).toContain('2');
    expect(screen.getByTestId('kpi-cost').textContent).toContain('150');
    expect(screen.getByTestId('kpi-parts').textContent).toMatch(/3.*8/);
    fireEvent.click(screen.getByRole('button', { name: /^Offcuts/ }));
    expect(props.onToggleOffcutsPanel).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: /^Offcuts/ }).textContent).toContain('+2 (3.42 m²)');
  });

  it.each([
    ['en', '8 cuts'],
    ['de', '8 Schnitte'],
    ['ru', 'резов: 8'],
  ])('writes the cut count as the %s count text, its noun in its own case', (code, cuts) => {
    mount({ result }, code);
    const words = [...screen.getByTestId('kpi-parts').children].map((child) => child.textContent);
    expect(words.join(' ')).toMatch(new RegExp(`· ${cuts}$`));
  });

  it('counts a partly kept choice against all offcuts and hides the cost without prices', () => {
    mount({ result, offcutKeepQtyById: { g1: 1 }, showPrices: false });
    expect(screen.getByRole('button', { name: /^Offcuts/ }).textContent).toContain('+1/2 (1.71 m²)');
    expect(screen.queryByTestId('kpi-cost')).toBeNull();
  });

  // The plan's decimals as the project card writes them: a comma in German, French, Turkish and
  // Russian, the sign where the language puts it.
  it.each([
    ['en', /\d+\.\d\d%$/, '+2 (3.42 m²)'],
    ['tr', /%\d+,\d\d$/, '+2 (3,42 m²)'],
    ['de', /\d+,\d\d\u00a0%$/, '+2 (3,42 m²)'],
    ['fr', /\d+,\d\d\u00a0%$/, '+2 (3,42 m²)'],
    ['ru', /\d+,\d\d%$/, '+2 (3,42 m²)'],
  ])('writes the figures in %s with its number and percent form', (code, scrap, gain) => {
    mount({ result }, code);
    expect(screen.getByTestId('kpi-scrap').textContent).toMatch(scrap);
    expect(screen.getByTestId('result-figures').textContent).toContain(gain);
  });

  it('shows the back end\'s error as it came', () => {
    mount({ error: 'Plaka ölçüsü geçersiz.' });
    expect(screen.getByRole('alert').textContent).toContain('Plaka ölçüsü geçersiz.');
  });
});
