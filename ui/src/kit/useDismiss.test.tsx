import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useDismiss } from './useDismiss';

function Popover(props: { open: boolean; dismiss: () => void }) {
  useDismiss(props.open, (target) => target instanceof Element && target.closest('[data-inside]') !== null, props.dismiss);
  return (
    <div>
      <div data-inside="">
        <button type="button">inside</button>
      </div>
      <button type="button">outside</button>
    </div>
  );
}

afterEach(cleanup);

describe('useDismiss', () => {
  it.each([
    ['a press outside', (get: (name: string) => HTMLElement) => fireEvent.mouseDown(get('outside')), 1],
    ['a press inside', (get: (name: string) => HTMLElement) => fireEvent.mouseDown(get('inside')), 0],
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' }), 1],
    ['another key', () => fireEvent.keyDown(document, { key: 'Enter' }), 0],
  ])('%s while open', (_name, act, calls) => {
    const dismiss = vi.fn();
    const view = render(<Popover open dismiss={dismiss} />);
    act((name) => view.getByRole('button', { name }));
    expect(dismiss).toHaveBeenCalledTimes(calls);
  });

  it('does nothing while closed, and stops listening once closed', () => {
    const dismiss = vi.fn();
    const view = render(<Popover open={false} dismiss={dismiss} />);
    fireEvent.keyDown(document, { key: 'Escape' });
    view.rerender(<Popover open dismiss={dismiss} />);
    view.rerender(<Popover open={false} dismiss={dismiss} />);
    fireEvent.mouseDown(view.getByRole('button', { name: 'outside' }));
    expect(dismiss).not.toHaveBeenCalled();
  });
});
