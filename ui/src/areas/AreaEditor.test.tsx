import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TargetArea } from '../ipc/engineRecords';
import { renderIn } from '../testSupport/testI18n';
import { AreaEditor } from './AreaEditor';

afterEach(cleanup);
vi.setConfig({ testTimeout: 30_000 });

const area = (id: string, width: number): TargetArea =>
  ({ id, name: id, quantity: 1, width, height: 2500, min_piece_width: 200, allow_l_shapes: false, voids: [], joist_spacing: null, joist_axis: 'VERTICAL', lay_direction: 'AUTO' }) as TargetArea;

// The editor as its screen holds it: every published list becomes its areas at once.
function mount(first: TargetArea[]) {
  const published: TargetArea[][] = [];
  function Holder() {
    const [areas, setAreas] = useState(first);
    return (
      <AreaEditor
        areas={areas}
        onChangeAreas={(next) => {
          published.push(next);
          setAreas(next);
        }}
        onGoOptimize={() => undefined}
      />
    );
  }
  renderIn(<Holder />);
  const rows = () => within(screen.getByTestId('areas-table')).getAllByRole('row').slice(1);
  return { published, rows, last: () => published[published.length - 1] };
}

describe('area editor rows', () => {
  it('a long table draws the rows in view, and others as the box scrolls', () => {
    const many = Array.from({ length: 60 }, (_, i) => area(`r${i + 1}`, 1000 + i));
    const { rows } = mount(many);
    const names = () => rows().map((row) => (within(row).getByLabelText('Name') as HTMLInputElement).value);
    expect(names()[0]).toBe('r1');
    expect(names().length).toBeLessThan(40);
    const box = screen.getByTestId('areas-table').parentElement!;
    box.scrollTop = 50 * 41;
    fireEvent.scroll(box);
    expect(names()).toContain('r55');
    expect(names()).not.toContain('r1');
  });

  it('publishes every key, and edits of different rows in turn all stay', () => {
    const { published, rows, last } = mount([area('a', 1000), area('b', 2000), area('c', 3000)]);
    const width = (i: number) => within(rows()[i]).getByLabelText('↔ Width (mm)');
    fireEvent.change(width(1), { target: { value: '20001' } });
    fireEvent.change(width(1), { target: { value: '2000' } });
    fireEvent.change(width(1), { target: { value: '2100' } });
    expect(published.map((list) => list[1].width)).toEqual([20001, 2000, 2100]);
    fireEvent.blur(width(1));
    fireEvent.change(within(rows()[0]).getByLabelText('Name'), { target: { value: 'Kitchen' } });
    fireEvent.change(width(2), { target: { value: '3300' } });
    expect(last().map((a) => [a.name, a.width])).toEqual([['Kitchen', 1000], ['b', 2100], ['c', 3300]]);
  });

  it('duplicate and delete act on the row they stand in, after earlier edits', () => {
    const { rows, last } = mount([area('a', 1000), area('b', 2000), area('c', 3000)]);
    fireEvent.change(within(rows()[2]).getByLabelText('↔ Width (mm)'), { target: { value: '3500' } });
    fireEvent.click(within(rows()[1]).getByRole('button', { name: 'Delete' }));
    expect(last().map((a) => [a.id, a.width])).toEqual([['a', 1000], ['c', 3500]]);
    fireEvent.click(within(rows()[1]).getByRole('button', { name: 'Duplicate' }));
    expect(last().map((a) => a.width)).toEqual([1000, 3500, 3500]);
    expect(rows()[2].getAttribute('aria-selected')).toBe('true');
  });
});
