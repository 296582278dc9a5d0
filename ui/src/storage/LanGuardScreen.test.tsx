import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../i18n/I18nProvider.tsx';
import { LanGuardScreen } from './LanGuardScreen';
import type { StorageStatus } from '../ipc/contract';

const biometric = vi.hoisted(() => ({
  status: { available: false } as Record<string, unknown>,
  result: null as null | (() => Promise<unknown>),
}));

vi.mock('../ipc/ipcClient.ts', () => ({
  ipcClient: {
    getSuperadminBiometricStatus: () => Promise.resolve(biometric.status),
    authenticateSuperadminBiometric: () => biometric.result!(),
  },
}));

const client = {
  getSystemLocale: async () => null,
  listInstalledLangPacks: async () => [],
  saveInstalledLangPack: async () => undefined,
  removeInstalledLangPack: async () => undefined,
};

function mount(status: StorageStatus, extra: Partial<Parameters<typeof LanGuardScreen>[0]> = {}) {
  const props = {
    storageStatus: status,
    retrying: false,
    activatingOffline: false,
    offlineError: null,
    onRetryNow: vi.fn(),
    onContinueOffline: vi.fn(),
    onSuperadminAuthenticated: vi.fn(),
    ...extra,
  };
  render(
    <I18nProvider client={client}>
      <LanGuardScreen {...props} />
    </I18nProvider>,
  );
  return props;
}

const away = (extra: Partial<StorageStatus> = {}): StorageStatus => ({
  mode: 'LAN_CLIENT',
  reachable: false,
  remote_host: '192.168.1.42:47820',
  ...extra,
});

afterEach(() => {
  cleanup();
  biometric.status = { available: false };
});

describe('LanGuardScreen', () => {
  it('names the host, and without a cached snapshot gives the hint instead of the offline button', () => {
    mount(away({ error: 'Connection refused' }));
    expect(screen.getByText(/Cannot reach the central server \(192\.168\.1\.42:47820\)/)).toBeTruthy();
    expect(screen.queryByTestId('lan-guard-offline')).toBeNull();
    expect(screen.getByText(/No local snapshot exists on this station yet/)).toBeTruthy();
    expect(screen.getByText('Connection refused')).toBeTruthy();
    expect(screen.queryByTestId('lan-guard-queue')).toBeNull();
  });

  it('with a snapshot and queued saves offers offline work and counts the queue', () => {
    const props = mount(away({ offline_cache_available: true, pending_offline_count: 2 }), { offlineError: 'No cache' });
    expect(screen.getByTestId('lan-guard-queue').textContent).toMatch(/^✓ 2 offline transaction/);
    fireEvent.click(screen.getByTestId('lan-guard-offline'));
    expect(props.onContinueOffline).toHaveBeenCalledOnce();
    expect(screen.getByRole('alert').textContent).toBe('No cache');
  });

  it('while retrying the retry button reads "Connecting..." and the offline button is locked', () => {
    mount(away({ offline_cache_available: true }), { retrying: true });
    expect((screen.getByTestId('lan-guard-retry') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId('lan-guard-retry').textContent).toBe('Connecting...');
    expect((screen.getByTestId('lan-guard-offline') as HTMLButtonElement).disabled).toBe(true);
  });

  it('has no superadmin button without the system check', async () => {
    mount(away());
    await waitFor(() => expect(screen.getByTestId('lan-guard-retry')).toBeTruthy());
    expect(screen.queryByText(/Superadmin/)).toBeNull();
  });

  it.each([
    [{ authenticated: true, provider: 'polkit' }, null],
    [{ authenticated: false, code: 'CANCELED' }, 'Biometric prompt was canceled.'],
    [{ authenticated: false, code: 'FAILED', message: 'no agent' }, 'Biometric verification failed. (no agent)'],
  ])('the superadmin button: %j', async (result, error) => {
    biometric.status = { available: true, provider: 'polkit' };
    biometric.result = () => Promise.resolve(result);
    const props = mount(away());
    fireEvent.click(await screen.findByText(/Superadmin/));
    if (error) expect((await screen.findByRole('alert')).textContent).toBe(error);
    else await waitFor(() => expect(props.onSuperadminAuthenticated).toHaveBeenCalledWith('polkit'));
  });
});
