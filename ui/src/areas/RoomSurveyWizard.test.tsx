import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderIn } from '../testSupport/testI18n';
import { RoomSurveyWizard, type RoomSurveyWizardProps } from './RoomSurveyWizard';

afterEach(cleanup);

function mount() {
  const props: RoomSurveyWizardProps = { open: true, onClose: vi.fn(), onConfirmArea: vi.fn() };
  renderIn(<RoomSurveyWizard {...props} />);
  return props;
}

const type = (el: HTMLElement, text: string) => fireEvent.change(el, { target: { value: text } });
// A 4000 × 3000 room measured true: its diagonal is 5000.
const measure = (values: Record<string, string>) => {
  for (const [key, text] of Object.entries(values)) type(screen.getByTestId(`survey-${key}`), text);
};
const room = { AB: '4000', BC: '3000', CD: '4000', DA: '3000', AC: '5000' };

describe('RoomSurveyWizard: adding the room', () => {
  it('is offered only once every wall and diagonal is measured', () => {
    mount();
    const add = screen.getByTestId('survey-add') as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    measure({ ...room, AC: '' });
    expect(add.disabled).toBe(true);
    measure(room);
    expect(add.disabled).toBe(false);
  });

  it('adds the measured room as one area with its outline and closes', () => {
    const props = mount();
    measure(room);
    fireEvent.click(screen.getByTestId('survey-add'));
    expect(props.onConfirmArea).toHaveBeenCalledTimes(1);
    const area = vi.mocked(props.onConfirmArea).mock.calls[0][0];
    expect(area).toMatchObject({ name: 'Surveyed Room', quantity: 1, min_piece_width: 200, joist_spacing: null, allow_l_shapes: false, survey_allowance_mm: 10, voids: [] });
    expect(area.survey_outline).toHaveLength(4);
    // The envelope reaches the allowance past every side of the measured rectangle.
    expect([area.width, area.height].sort((a, b) => a - b)).toEqual([3020, 4020]);
    expect(area.id).toMatch(/^area-survey-/);
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it('takes its name trimmed and refuses quantities, smallest piece and joists beyond their bounds with the reason', () => {
    const props = mount();
    measure(room);
    type(screen.getByPlaceholderText('e.g. Living Room'), '  Kitchen  ');
    const qty = screen.getByLabelText('Qty');
    const minPiece = screen.getByLabelText('Min. piece (mm)');
    const joists = screen.getByPlaceholderText('None');
    type(qty, '-2');
    type(minPiece, '5');
    type(joists, '30');
    expect(screen.getAllByTestId('number-error').map((e) => e.textContent)).toEqual(['Cannot be negative.', 'Must be at least 20.', 'Must be at least 50.']);
    expect(screen.getByTestId('survey-add')).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByTestId('survey-add'));
    expect(props.onConfirmArea).not.toHaveBeenCalled();
    type(qty, '2');
    type(minPiece, '20');
    type(joists, '50');
    fireEvent.click(screen.getByTestId('survey-add'));
    expect(vi.mocked(props.onConfirmArea).mock.calls[0][0]).toMatchObject({ name: 'Kitchen', quantity: 2, min_piece_width: 20, joist_spacing: 50 });
  });
});
