import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../i18n/I18nProvider.tsx';
import type { KeptAside, StorageStatus } from '../ipc/contract';
import { StorageDialog, type StorageDialogProps } from './StorageDialog';

const { listKeptAside } = vi.hoisted(() => ({ listKeptAside: vi.fn() }));

vi.mock('../ipc/ipcClient.ts', () => ({
  ipcClient: {
    listKeptAside,
    listBrowseLocations: () =>
      Promise.resolve({
        current_dir: '/home/shop/Documents',
        parent_dir: '/home/shop',
        quick_locations: [{ label: 'Dropbox', kind: 'cloud', path: '/home/shop/Dropbox' }],
        entries: [
          { name: 'Shared', path: '/home/shop/Documents/Shared', is_dir: true, size_bytes: null },
          { name: 'shop.kavdb', path: '/home/shop/Documents/shop.kavdb', is_dir: false, size_bytes: 2048 },
        ],
      }),
  },
}));

const client = {
  getSystemLocale: async () => null,
  listInstalledLangPacks: async () => [],
  saveInstalledLangPack: async () => undefined,
  removeInstalledLangPack: async () => undefined,
};

const host: StorageStatus = {
  mode: 'LAN_HOST',
  reachable: true,
  machine_label: 'Office',
  host_running: true,
  host_port: 47820,
  host_pin: '482913',
  host_endpoints: ['192.168.1.10:47820'],
  connected_clients: [{ machine_label: 'Saw 1', remote_addr: '192.168.1.21', last_revision: 14 }],
  active_vault_path: '/data/workspace.kavdb',
  current_revision: 14,
};

function mount(props: Partial<StorageDialogProps>) {
  const all: StorageDialogProps = { open: true, onClose: vi.fn(), stockLedger: [], ...props };
  const view = render(
    <I18nProvider client={client}>
      <StorageDialog {...all} />
    </I18nProvider>,
  );
  const rerender = (next: Partial<StorageDialogProps>) =>
    view.rerender(
      <I18nProvider client={client}>
        <StorageDialog {...all} {...next} />
      </I18nProvider>,
    );
  return { props: all, rerender };
}

const button = (testId: string) => screen.getByTestId(testId) as HTMLButtonElement;

afterEach(() => {
  cleanup();
  listKeptAside.mockReset();
});

describe('StorageDialog', () => {
  it('says the LAN link is unencrypted and shows the host PIN only with the right to manage the system', () => {
    mount({ storageStatus: host });
    expect(screen.getByTestId('storage-http-notice').textContent).toMatch(/unencrypted HTTP/);
    expect(screen.queryByTestId('storage-host-pin')).toBeNull();
    expect(screen.queryByText('482913')).toBeNull();
    expect(screen.getByTestId('storage-host-pin-hidden')).toBeTruthy();
    cleanup();
    mount({ storageStatus: host, canSeeHostPin: true });
    expect(screen.getByTestId('storage-host-pin').textContent).toBe('482913');
    expect(screen.getByText('Connected Stations (1)')).toBeTruthy();
    expect(screen.getByText('192.168.1.21 • Rev #14')).toBeTruthy();
  });

  it('keeps connect disabled while this station hosts, even with a valid address and PIN', () => {
    mount({ storageStatus: host });
    fireEvent.change(screen.getByTestId('storage-client-address'), { target: { value: '192.168.1.50:47820' } });
    fireEvent.change(screen.getByTestId('storage-client-pin'), { target: { value: '12-34-56' } });
    expect((screen.getByTestId('storage-client-pin') as HTMLInputElement).value).toBe('123456');
    expect(button('storage-client-connect').disabled).toBe(true);
  });

  it('a LAN client cannot start a host, its fields are locked and a disconnect with queued commits asks first', async () => {
    const onDisconnectLanClient = vi.fn().mockResolvedValue(undefined);
    mount({
      storageStatus: { mode: 'LAN_CLIENT', reachable: false, remote_host: '10.0.0.5:47820', pending_offline_count: 3, host_running: false },
      onDisconnectLanClient,
    });
    expect(button('storage-host-start').disabled).toBe(true);
    expect((screen.getByTestId('storage-client-address') as HTMLInputElement).disabled).toBe(true);
    expect(screen.getByTestId('storage-dot').dataset.reachable).toBe('false');
    expect(screen.getByTestId('storage-queue-banner').textContent).toMatch(/3 queued operation/);
    fireEvent.click(button('storage-client-disconnect'));
    expect(screen.getByTestId('storage-confirm-disconnect').textContent).toMatch(/3 queued operation\(s\) have not reached/);
    expect(onDisconnectLanClient).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Cancel'));
    expect(screen.queryByTestId('storage-confirm-disconnect')).toBeNull();
    fireEvent.click(button('storage-client-disconnect'));
    fireEvent.click(screen.getByText('Disconnect anyway'));
    await waitFor(() => expect(screen.getByTestId('storage-message').textContent).toBe('Disconnected from LAN Shop Server.'));
    expect(onDisconnectLanClient).toHaveBeenCalledOnce();
  });

  it('a replace-import is confirmed first; a merge is not', async () => {
    // An import that takes a moment, as the real one does.
    const onImportVaultFile = vi.fn(() => new Promise<undefined>((done) => setTimeout(() => done(undefined), 20)));
    mount({ storageStatus: { mode: 'APP_DATA_DEFAULT' }, onImportVaultFile });
    const file = new File([new Uint8Array([1])], 'other.kavdb');
    fireEvent.change(screen.getByTestId('storage-import-file'), { target: { files: [file] } });
    // The message comes once the import's promise has settled: wait for it, not for the call.
    await waitFor(() => expect(screen.getByTestId('storage-message').textContent).toBe('Encrypted database "other.kavdb" merged into workspace.'));
    expect(onImportVaultFile).toHaveBeenCalledWith(file, 'merge');

    fireEvent.click(screen.getByLabelText('Replace Existing Database'));
    fireEvent.change(screen.getByTestId('storage-import-file'), { target: { files: [file] } });
    expect(screen.getByTestId('storage-confirm-replace').textContent).toMatch(/"other\.kavdb"/);
    expect(onImportVaultFile).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByText('Replace database'));
    await waitFor(() => expect(screen.getByTestId('storage-message').textContent).toBe('Encrypted database "other.kavdb" replaced local workspace.'));
    expect(onImportVaultFile).toHaveBeenLastCalledWith(file, 'replace');
    expect(onImportVaultFile).toHaveBeenCalledTimes(2);
  });

  it('a failing action shows its text and keeps the fields; the status box shows the error even when reachable', async () => {
    const onConnectCustomPath = vi.fn().mockRejectedValue(new Error('Invalid path.'));
    mount({ storageStatus: { mode: 'APP_DATA_DEFAULT', reachable: true, error: 'Disk nearly full' }, onConnectCustomPath });
    expect(screen.getByTestId('storage-error').textContent).toBe('Disk nearly full');
    expect(screen.queryByTestId('storage-size')).toBeNull();
    fireEvent.change(screen.getByTestId('storage-shared-path'), { target: { value: '  relative.kavdb ' } });
    fireEvent.click(button('storage-link'));
    await waitFor(() => expect(screen.getByTestId('storage-message').dataset.kind).toBe('err'));
    expect(onConnectCustomPath).toHaveBeenCalledWith('relative.kavdb');
    expect(screen.getByTestId('storage-message').textContent).toBe('Invalid path.');
    expect((screen.getByTestId('storage-shared-path') as HTMLInputElement).value).toBe('  relative.kavdb ');
  });

  it('a workspace file too large to open offers its newest backup, except to a LAN client', async () => {
    const tooLarge: StorageStatus = {
      mode: 'APP_DATA_DEFAULT',
      file_exists: true,
      file_size_bytes: 33554433,
      vault_limit_bytes: 33554432,
      vault_near_full: true,
      vault_too_large: true,
    };
    const onOpenNewestBackup = vi.fn().mockResolvedValue(undefined);
    const { rerender } = mount({ storageStatus: tooLarge, onOpenNewestBackup });
    expect(screen.getByTestId('vault-room').textContent).toBe(
      'The workspace file is 32.0 MiB, more than the 32.0 MiB a station can open, so it was not opened. Nothing was deleted or changed.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Open newest backup' }));
    await waitFor(() => expect(screen.getByTestId('storage-message').textContent).toBe('The newest backup that opens is the workspace now.'));
    expect(onOpenNewestBackup).toHaveBeenCalledTimes(1);

    rerender({ storageStatus: { ...tooLarge, vault_too_large: false } });
    expect(screen.queryByTestId('open-newest-backup')).toBeNull();
    rerender({ storageStatus: { ...tooLarge, mode: 'LAN_CLIENT' } });
    expect(screen.queryByTestId('open-newest-backup')).toBeNull();
  });

  it('the folder browser fills the path; a linked file shows in the field when the dialog opens again', async () => {
    const { rerender } = mount({ storageStatus: { mode: 'APP_DATA_DEFAULT' } });
    fireEvent.click(await screen.findByText(/shop\.kavdb/));
    expect((screen.getByTestId('storage-shared-path') as HTMLInputElement).value).toBe('/home/shop/Documents/shop.kavdb');
    expect(screen.getByText('2.0 KB')).toBeTruthy();
    rerender({ open: false });
    rerender({ open: true, storageStatus: { mode: 'CUSTOM_FILE_PATH', active_vault_path: '/mnt/nas/shop.kavdb', file_size_bytes: 3072 } });
    expect((screen.getByTestId('storage-shared-path') as HTMLInputElement).value).toBe('/mnt/nas/shop.kavdb');
    expect(screen.getByTestId('storage-size').textContent).toMatch(/3\.0 KB/);
    expect(screen.getByTestId('storage-reset-local')).toBeTruthy();
  });

  it('the port field is read on start and held to its range', async () => {
    const onStartLanHost = vi.fn().mockResolvedValue(undefined);
    mount({ storageStatus: { mode: 'APP_DATA_DEFAULT', host_running: false }, onStartLanHost });
    fireEvent.change(screen.getByTestId('storage-port'), { target: { value: '80' } });
    fireEvent.click(button('storage-host-start'));
    await waitFor(() => expect(screen.getByTestId('storage-message').textContent).toBe('LAN Shop Server started and listening on port 1024.'));
    expect(onStartLanHost).toHaveBeenCalledWith(1024, false);
  });

  it('the client-only form shows only the status, the station bar and the client card', () => {
    mount({ inline: true, clientOnlyMode: true, storageStatus: { mode: 'LAN_CLIENT', reachable: true } });
    expect(screen.queryByTestId('storage-host-card')).toBeNull();
    expect(screen.queryByTestId('storage-import')).toBeNull();
    expect(screen.getByTestId('storage-client-card')).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the kept copies section', () => {
  const kept = (station: string, made: number): KeptAside => ({
    kind: 'newer_copy',
    reason: '',
    path: `/share/workshop-shared.kavdb.kept-7-${made}`,
    station,
    made_at_ms: made,
    revision: 7,
    found_revision: 5,
    commits: 0,
    customers: 1,
    jobs: 0,
    stock_changes: 0,
    job_names: [],
    own_changes_applied: false,
  });
  const own = kept('Saw-A', 200);
  const other = kept('Saw-B', 100);
  const shared: StorageStatus = { mode: 'CUSTOM_FILE_PATH', reachable: true, machine_label: 'Saw-A', active_vault_path: '/share/workshop-shared.kavdb' };
  const stations = () => screen.getAllByTestId('kept-aside-entry').map((entry) => (entry.textContent?.includes('Saw-B') ? 'Saw-B' : 'Saw-A'));

  it("lists what the back end lists, another station's copy too, and asks again after a delete", async () => {
    listKeptAside.mockResolvedValueOnce([other, own]).mockResolvedValueOnce([own]);
    const onDeleteKeptAside = vi.fn(async () => shared);
    mount({ storageStatus: { ...shared, kept_aside: [own], kept_aside_count: 2 }, canManageKeptAside: true, onDeleteKeptAside });
    await waitFor(() => expect(stations()).toEqual(['Saw-B', 'Saw-A']));
    fireEvent.click(screen.getAllByTestId('kept-aside-delete')[0]);
    fireEvent.click(screen.getByTestId('kept-aside-confirm').querySelector('button') as HTMLButtonElement);
    await waitFor(() => expect(stations()).toEqual(['Saw-A']));
    expect(onDeleteKeptAside).toHaveBeenCalledWith(other.path);
    expect(listKeptAside).toHaveBeenCalledTimes(2);
  });

  it("asks again when a status tells of a change, and shows the status's own entries until the first answer", async () => {
    let answer: (entries: KeptAside[]) => void = () => undefined;
    listKeptAside.mockReturnValueOnce(new Promise((resolve) => (answer = resolve))).mockResolvedValueOnce([other, own, kept('Saw-A', 300)]);
    const { rerender } = mount({ storageStatus: { ...shared, kept_aside: [own], kept_aside_count: 2 } });
    expect(stations()).toEqual(['Saw-A']);
    answer([other, own]);
    await waitFor(() => expect(stations()).toEqual(['Saw-B', 'Saw-A']));
    rerender({ storageStatus: { ...shared, kept_aside: [own, kept('Saw-A', 300)], kept_aside_count: 3 } });
    await waitFor(() => expect(stations()).toEqual(['Saw-B', 'Saw-A', 'Saw-A']));
    expect(listKeptAside).toHaveBeenCalledTimes(2);
  });
});
