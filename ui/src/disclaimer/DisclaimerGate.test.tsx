import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderIn } from '../testSupport/testI18n';
import { ThemeProvider } from '../theme/ThemeProvider';
import { DisclaimerGate } from './DisclaimerGate';
import type { DisclaimerEvaluation } from './disclaimerPolicy';

afterEach(cleanup);

const evaluation: DisclaimerEvaluation = { required: true, reason: 'INITIAL', daysElapsed: 0, actionsElapsed: 0, actionThreshold: 25, lastRecord: null };

function mount(mode: 'gate' | 'voluntary') {
  const onClose = vi.fn();
  renderIn(
    <ThemeProvider>
      <DisclaimerGate open mode={mode} evaluation={evaluation} userName="Ayla" roleName="Admin" onAccept={vi.fn()} onClose={onClose} />
    </ThemeProvider>,
  );
  return onClose;
}

describe('DisclaimerGate', () => {
  it.each([
    ['gate', 0],
    ['voluntary', 1],
  ] as const)('Escape in mode %s closes it %i times', (mode, closes) => {
    const onClose = mount(mode);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(closes);
    expect(screen.getByTestId('disclaimer-gate')).toBeTruthy();
    // The mandatory gate offers no way out but accepting.
    expect(screen.queryByRole('button', { name: /Close/ }) !== null).toBe(mode === 'voluntary');
  });
});
