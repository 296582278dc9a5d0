import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../i18n/I18nProvider.tsx';
import { defaultAppSettings, type AppSettings } from '../settings/appSettings';
import { LabelsDialog, type LabelsDialogProps } from './LabelsDialog';
import { sampleLabel } from '../testSupport/testLabels';

const csv = vi.hoisted(() => vi.fn(async (..._args: unknown[]) => 'serial\nA1-01\n'));
vi.mock('../ipc/ipcClient', async (original) => {
  const real = await original<typeof import('../ipc/ipcClient')>();
  return { ...real, ipcClient: { ...real.ipcClient, exportLabelsCsv: csv } };
});

const client = {
  getSystemLocale: async () => null,
  listInstalledLangPacks: async () => [],
  saveInstalledLangPack: async () => undefined,
  removeInstalledLangPack: async () => undefined,
};

function open(over: Partial<LabelsDialogProps> = {}) {
  const props: LabelsDialogProps = {
    open: true,
    onClose: vi.fn(),
    result: null,
    sheet: null,
    labels: [sampleLabel({ serial_code: 'A1-01', panel_id: 'WIN-LEFT' }), sampleLabel({ serial_code: 'A1-02', panel_id: 'DOOR' }), sampleLabel({ serial_code: 'X-T-1-3', area_code: 'X' })],
    materialName: 'MDF 18',
    projectName: '  ',
    appSettings: defaultAppSettings(),
    onUpdateAppSettings: vi.fn(),
    onSaveExportBytes: vi.fn(async () => undefined),
    ...over,
  };
  render(
    <I18nProvider client={client}>
      <LabelsDialog {...props} />
    </I18nProvider>,
  );
  return props;
}

const buttons = () => ['Download CSV', 'Download PDF', 'Print Directly'].map((name) => screen.getByRole('button', { name }));

beforeEach(() => {
  localStorage.clear();
  csv.mockClear();
});
afterEach(cleanup);

describe('LabelsDialog', () => {
  it('without labels the actions are disabled and the preview says there is nothing to label', () => {
    open({ labels: [] });
    expect(buttons().every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    expect(within(screen.getByTestId('labels-preview')).getByText('No parts found to label.')).toBeTruthy();
    expect(screen.getByTestId('labels-summary').textContent).toBe('Thermal Label 100 × 50 mm • 0 labels • 1 pages');
  });

  it('a search keeps the matching rows and clearing it brings them back; the title falls back to the material', () => {
    open();
    expect((screen.getByPlaceholderText('e.g. Kitchen Renovation — Block B') as HTMLInputElement).value).toBe('MDF 18');
    const search = screen.getByRole('searchbox');
    fireEvent.change(search, { target: { value: 'win-l' } });
    expect(within(screen.getByTestId('labels-rows')).getAllByRole('row')).toHaveLength(1);
    fireEvent.change(search, { target: { value: '' } });
    expect(within(screen.getByTestId('labels-rows')).getAllByRole('row')).toHaveLength(3);
  });

  it('assembly order puts the workshop label last only when asked', () => {
    open({ labels: [sampleLabel({ serial_code: 'X-T-1-3', area_code: 'X' }), sampleLabel({ serial_code: 'A1-01' })] });
    const first = () => within(screen.getByTestId('labels-rows')).getAllByRole('row')[0].textContent;
    expect(first()).toContain('X-T-1-3');
    fireEvent.click(screen.getByRole('radio', { name: /Assembly Order/ }));
    expect(first()).toContain('A1-01');
  });

  it('the barcode choice is stored; the CSV is asked for in the label language and saved under its name', async () => {
    const props = open();
    fireEvent.click(screen.getByLabelText('Include Code-128 barcode'));
    expect((props.onUpdateAppSettings as ReturnType<typeof vi.fn>).mock.calls[0][0]).toMatchObject<Partial<AppSettings>>({ defaultShowBarcode: true });
    fireEvent.click(buttons()[0]);
    await vi.waitFor(() => expect(props.onSaveExportBytes).toHaveBeenCalled(), { timeout: 15_000 });
    const options = csv.mock.calls[0][2] as Record<string, unknown>;
    expect(options).toMatchObject({ preset: 'THERMAL100X50', sort_order: 'CUTTING_ORDER', unit_system: 'MM_AND_INCH', language: 'EN', include_barcode: true, project_title: 'MDF 18' });
    const [kind, name, bytes, type] = (props.onSaveExportBytes as ReturnType<typeof vi.fn>).mock.calls[0];
    expect([kind, name, type]).toEqual(['labels', 'labels_EN_3pcs.csv', 'text/csv;charset=utf-8']);
    expect(new TextDecoder().decode(bytes)).toBe('serial\nA1-01\n');
  });

  it('a failed export shows its message and frees the buttons', async () => {
    csv.mockRejectedValueOnce(new Error('disk full'));
    open();
    fireEvent.click(buttons()[0]);
    expect((await screen.findByTestId('labels-error')).textContent).toBe('disk full');
    expect(buttons().every((b) => !(b as HTMLButtonElement).disabled)).toBe(true);
  });
});
