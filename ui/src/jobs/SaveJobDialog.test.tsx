import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { OffcutSheet } from '../ipc/engineRecords';
import { renderIn } from '../testSupport/testI18n';
import { initialKeepChoices, keepFromText } from './saveJob';
import { SaveJobDialog, type SaveJobDialogProps } from './SaveJobDialog';
import { job, material } from '../testSupport/testRecords';

afterEach(cleanup);
// A whole screen mounts per case; under a full parallel run the first one can take seconds.
vi.setConfig({ testTimeout: 30_000 });

const five: OffcutSheet = { id: 'g5', width: 600, height: 400, quantity: 5, has_grain: false };
const zero: OffcutSheet = { id: 'g0', width: 900, height: 500, quantity: 2, has_grain: false };

describe('keep choices', () => {
  it('a keep entry of 0 starts unchecked with the full count; 2 of 5 starts checked at 2', () => {
    expect(initialKeepChoices([five, zero], false, false, null, { g5: 2, g0: 0 })).toEqual({
      g5: { checked: true, keep: 2 },
      g0: { checked: false, keep: 2 },
    });
  });

  it.each([
    ['9', 4, 4],
    ['', 4, 1],
    ['0', 4, 1],
    ['3', 4, 3],
  ])('typing %j into a keep field of %i pieces keeps %i', (text, quantity, kept) => {
    expect(keepFromText(text, quantity)).toBe(kept);
  });
});

function mount(over: Partial<SaveJobDialogProps> = {}) {
  const props: SaveJobDialogProps = {
    open: true,
    onClose: vi.fn(),
    defaultName: 'Kitchen',
    materialName: 'Birch 18',
    activeMaterial: material(),
    existingRecord: null,
    currentTemplates: [],
    usedOffcutsCount: 0,
    generatedOffcuts: [five],
    alreadySynced: false,
    offcutRule: null,
    initialKeepQtyById: null,
    onConfirmSave: vi.fn(),
    ...over,
  };
  renderIn(<SaveJobDialog {...props} />);
  return props;
}

describe('save dialog', () => {
  it('a new run saves as new with deduct on; an already synced one starts with deduct off, nothing kept and the warning', () => {
    const props = mount();
    fireEvent.click(screen.getByRole('button', { name: 'Save & Update Stock' }));
    expect(props.onConfirmSave).toHaveBeenCalledWith({ name: 'Kitchen', deductUsedFromStock: true, selectedOffcuts: [five], saveMode: 'create_new' });
    cleanup();
    const synced = mount({ alreadySynced: true });
    expect(screen.getByRole('alert').textContent).toMatch(/already/);
    fireEvent.click(screen.getByRole('button', { name: 'Save & Update Stock' }));
    expect(synced.onConfirmSave).toHaveBeenCalledWith(expect.objectContaining({ deductUsedFromStock: false, selectedOffcuts: [] }));
  });

  it('a name of blanks saves under the default name; a linked job opens in update mode', () => {
    const props = mount({ existingRecord: job() });
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Update Record');
    fireEvent.change(screen.getByLabelText('Record Name'), { target: { value: '   ' } });
    fireEvent.submit(screen.getByRole('dialog'));
    expect(props.onConfirmSave).toHaveBeenCalledWith(expect.objectContaining({ name: 'Kitchen', saveMode: 'update' }));
  });
});
