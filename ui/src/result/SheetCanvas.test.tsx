import { cleanup, fireEvent, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderIn } from '../testSupport/testI18n';
import { ThemeProvider } from '../theme/ThemeProvider';
import type { PieceHit, Shape } from './canvasShapes';
import type { CuttingTemplate, StockSheet } from '../ipc/engineRecords';
import type { PieceHandlers } from './ShapeLayer';

// jsdom draws no canvas: the stage becomes a box, and each piece a button that gives its hit.
vi.mock('./CanvasStage', () => ({
  CanvasStage: (props: { children: ReactNode; controls?: ReactNode; onClearSelection: () => void }) => (
    <div>
      <button type="button" onClick={props.onClearSelection}>
        background
      </button>
      {props.children}
      {props.controls}
    </div>
  ),
}));
vi.mock('./ShapeLayer', () => ({
  ShapeList: ({ shapes, handlers }: { shapes: Shape[]; handlers: PieceHandlers }) => (
    <>
      {shapes
        .filter((s) => s.hit && s.kind === 'rect')
        .map((s) => (
          <button
            type="button"
            key={s.key}
            data-piece={s.hit!.panelId}
            onMouseEnter={() => handlers.onEnter?.(s.hit as PieceHit)}
            onMouseLeave={() => handlers.onLeave?.(s.hit as PieceHit)}
            onClick={() => handlers.onClick?.(s.hit as PieceHit)}
            onDoubleClick={() => handlers.onDoubleClick?.(s.hit as PieceHit)}
          >
            {s.hit!.panelId}
          </button>
        ))}
    </>
  ),
}));

const { SheetCanvas } = await import('./SheetCanvas');

afterEach(cleanup);

const SHEET: StockSheet = { id: 'PLY', width: 2440, height: 1220, kerf: 4, edge_trim: 0, has_grain: false, cost: 100, min_usable_offcut: 60 };
const template: CuttingTemplate = {
  template_id: 'T-3',
  repeat_count: 2,
  sheet_width: 2440,
  sheet_height: 1220,
  placements: [
    { panel_id: 'A', x: 0, y: 0, width: 1000, height: 1220, cut_order: 1 } as CuttingTemplate['placements'][number],
    { panel_id: 'B', x: 1004, y: 0, width: 800, height: 600, cut_order: 2 } as CuttingTemplate['placements'][number],
  ],
};

function mount(over: Partial<Parameters<typeof SheetCanvas>[0]> = {}, code = 'en') {
  const props = { sheet: SHEET, template, selectedPanelId: null as string | null, onSelectPanel: vi.fn(), onJumpToPanelInArea: vi.fn(), ...over };
  renderIn(
    <ThemeProvider>
      <SheetCanvas {...props} />
    </ThemeProvider>,
    code,
  );
  return props;
}

describe('SheetCanvas', () => {
  it('heads the pattern with its repeat, size and waste in the language\'s percent form', () => {
    mount({}, 'tr');
    const canvas = screen.getByTestId('sheet-canvas');
    expect(canvas.textContent).toContain('T-3 ×2');
    expect(canvas.textContent).toContain('2440×1220 mm');
    expect(canvas.textContent).toMatch(/Fire: %\d+,\d\d/);
  });

  it('a click selects a piece, a second click on it clears, and the background clears', () => {
    const props = mount();
    fireEvent.click(document.querySelector('[data-piece="B"]')!);
    expect(props.onSelectPanel).toHaveBeenLastCalledWith('B');
    cleanup();
    const selected = mount({ selectedPanelId: 'B' });
    fireEvent.click(document.querySelector('[data-piece="B"]')!);
    expect(selected.onSelectPanel).toHaveBeenLastCalledWith(null);
    fireEvent.click(screen.getByRole('button', { name: 'background' }));
    expect(selected.onSelectPanel).toHaveBeenCalledTimes(2);
  });

  it('the footer describes the selected or hovered piece and jumps to its area', () => {
    const props = mount({ selectedPanelId: 'B' });
    const footer = screen.getByTestId('sheet-footer');
    expect(footer.textContent).toContain('B');
    expect(footer.textContent).toMatch(/800.*600/);
    fireEvent.mouseEnter(document.querySelector('[data-piece="A"]')!);
    expect(footer.textContent).toMatch(/1000.*1220/);
    fireEvent.doubleClick(document.querySelector('[data-piece="A"]')!);
    expect(props.onJumpToPanelInArea).toHaveBeenCalledWith('A');
  });

  it('without a sheet of positive size it shows the placeholder', () => {
    mount({ sheet: { ...SHEET, width: 0 } });
    expect(screen.queryByTestId('sheet-canvas')).toBeNull();
  });
});
