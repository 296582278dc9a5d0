import { cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { renderIn } from '../testSupport/testI18n';
import type { EditorArea } from './areaEditorModel';
import { AreaPreview } from './AreaPreview';

afterEach(cleanup);

const area = (over: Partial<EditorArea>): EditorArea =>
  ({ id: 'a', name: 'a', quantity: 1, width: 2000, height: 2500, min_piece_width: 200, allow_l_shapes: false, voids: [], joist_spacing: 600, joist_axis: 'VERTICAL', lay_direction: 'AUTO', ...over }) as EditorArea;

describe('area preview joists', () => {
  it.each([
    ['vertical joists run the full height', area({}), 'M600 0V2500M1200 0V2500M1800 0V2500'],
    ['horizontal joists run the full width', area({ joist_axis: 'HORIZONTAL', height: 1300 }), 'M0 600H2000M0 1200H2000'],
  ])('%s', (_name, shown, d) => {
    renderIn(<AreaPreview area={shown} selectedVoid={-1} onSelectVoid={() => undefined} onMoveVoid={() => undefined} />);
    expect(screen.getByTestId('preview-joists').getAttribute('d')).toBe(d);
  });

  it('draws none without a spacing', () => {
    renderIn(<AreaPreview area={area({ joist_spacing: null })} selectedVoid={-1} onSelectVoid={() => undefined} onMoveVoid={() => undefined} />);
    expect(screen.queryByTestId('preview-joists')).toBeNull();
    expect(screen.getByTestId('area-preview').querySelectorAll('line')).toHaveLength(0);
  });
});
