import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../i18n/I18nProvider.tsx';
import { ExportDestinationDialog, type BrowseClient, type ExportDestinationDialogProps } from './ExportDestinationDialog';

const langClient = {
  getSystemLocale: async () => null,
  listInstalledLangPacks: async () => [],
  saveInstalledLangPack: async () => undefined,
  removeInstalledLangPack: async () => undefined,
};

const listing = (dir: string, folders: string[] = []) => ({
  current_dir: dir,
  parent_dir: dir === '/' ? null : dir.replace(/\/[^/]+$/, '') || '/',
  quick_locations: [{ label: 'Documents', path: '/home/w/Documents', kind: 'folder' }],
  entries: folders.map((name) => ({ name, path: `${dir}/${name}`, is_dir: true })),
});

function mount(client: BrowseClient, props: Partial<ExportDestinationDialogProps> = {}) {
  const onConfirm = vi.fn(async () => undefined);
  render(
    <I18nProvider client={langClient}>
      <ExportDestinationDialog open title="DXF" mode="folder" defaultName="Job_DXF" onCancel={vi.fn()} onConfirm={onConfirm} client={client} {...props} />
    </I18nProvider>,
  );
  return { onConfirm, folder: () => screen.getByLabelText('Destination Folder', { selector: 'input' }) as HTMLInputElement };
}

afterEach(cleanup);

describe('ExportDestinationDialog', () => {
  it('opens in the stored folder, walks into a sub-folder and saves there under the typed name', async () => {
    const client: BrowseClient = {
      listBrowseLocations: vi.fn(async (dir?: string | null) => (dir === '/srv/cnc' ? listing('/srv/cnc', ['saw']) : listing(dir ?? '/home/w/Documents'))),
      createExportDirectory: vi.fn(async () => ''),
    };
    const { onConfirm, folder } = mount(client, { initialDir: '/srv/cnc' });
    await screen.findByRole('button', { name: /saw/ });
    expect(client.listBrowseLocations).toHaveBeenCalledWith('/srv/cnc');
    fireEvent.click(screen.getByRole('button', { name: /saw/ }));
    await waitFor(() => expect(folder().value).toBe('/srv/cnc/saw'));
    fireEvent.change(screen.getByLabelText('New Subfolder Name'), { target: { value: '  Batch 2 ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Here' }));
    await waitFor(() => expect(onConfirm).toHaveBeenCalledWith({ directory: '/srv/cnc/saw', targetName: 'Batch 2', dontAskAgain: false }));
  });

  it('a typed folder that does not exist yet stays the target instead of the fallback listing', async () => {
    const client: BrowseClient = { listBrowseLocations: vi.fn(async () => listing('/home/w/Documents', ['old'])), createExportDirectory: vi.fn(async () => '') };
    const { onConfirm, folder } = mount(client);
    await screen.findByRole('button', { name: /old/ });
    fireEvent.change(folder(), { target: { value: '/mnt/share/new' } });
    fireEvent.keyDown(folder(), { key: 'Enter' });
    await screen.findByText('This folder has no subfolders.');
    expect(folder().value).toBe('/mnt/share/new');
    fireEvent.click(screen.getByRole('button', { name: 'Save Here' }));
    await waitFor(() => expect(onConfirm).toHaveBeenCalledWith({ directory: '/mnt/share/new', targetName: 'Job_DXF', dontAskAgain: false }));
  });

  it('a listing that fails leaves the folder blank: the error shows and saving is refused', async () => {
    const client: BrowseClient = { listBrowseLocations: vi.fn(async () => Promise.reject(new Error('no desktop back end'))), createExportDirectory: vi.fn(async () => '') };
    const { onConfirm, folder } = mount(client);
    expect((await screen.findByRole('alert')).textContent).toBe('no desktop back end');
    fireEvent.click(screen.getByRole('button', { name: 'Save Here' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Please select a destination folder.');
    expect(folder().getAttribute('aria-invalid')).toBe('true');
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('a refused save keeps the dialog open with the back end text', async () => {
    const client: BrowseClient = { listBrowseLocations: vi.fn(async () => listing('/home/w/Documents')), createExportDirectory: vi.fn(async () => '') };
    const onConfirm = vi.fn(async () => Promise.reject(new Error('Geçersiz dosya veya klasör adı.')));
    mount(client, { onConfirm });
    await waitFor(() => expect(screen.getByLabelText('Destination Folder', { selector: 'input' })).toHaveProperty('value', '/home/w/Documents'));
    fireEvent.click(screen.getByRole('button', { name: 'Save Here' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Geçersiz dosya veya klasör adı.');
    expect(screen.getByRole('button', { name: 'Save Here' })).toHaveProperty('disabled', false);
  });
});
