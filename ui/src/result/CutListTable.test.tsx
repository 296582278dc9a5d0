import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderIn } from '../testSupport/testI18n';
import { ThemeProvider } from '../theme/ThemeProvider';
import { CutListTable } from './CutListTable';

afterEach(cleanup);

const codes = (n: number) => Array.from({ length: n }, (_, i) => `A1-${String(i + 1).padStart(2, '0')}`);

describe('CutListTable', () => {
  // A house's piece used twenty times: its row shows two codes and counts the other eighteen.
  it.each([
    [1, ['A1-01']],
    [3, ['A1-01', 'A1-02', 'A1-03']],
    [4, ['A1-01', 'A1-02', '+2']],
    [20, ['A1-01', 'A1-02', '+18']],
  ])('a row of %i mount codes shows %j', (count, shown) => {
    const jump = vi.fn();
    renderIn(
      <ThemeProvider>
        <CutListTable
          panels={[{ id: 'P-600x2500', width: 600, height: 2500, quantity: count, rotatable: false }]}
          selectedPanelId={null}
          onSelectPanel={vi.fn()}
          mountCodesByPanelId={{ 'P-600x2500': codes(count) }}
          onJumpToPanelInArea={jump}
        />
      </ThemeProvider>,
    );
    const cells = screen.getAllByRole('cell');
    const last = within(cells[cells.length - 1]);
    expect(last.getAllByRole('button').map((b) => b.textContent)).toEqual(shown);
    const rest = last.queryByTestId('chip-rest');
    if (count > 3) {
      expect(rest?.getAttribute('title')).toBe(codes(count).slice(2).join(' '));
      fireEvent.click(rest!);
      expect(jump).toHaveBeenCalledWith('P-600x2500');
    } else {
      expect(rest).toBeNull();
    }
  });
});
