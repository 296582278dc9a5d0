import { cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderIn } from '../testSupport/testI18n';
import { LoginScreen } from './LoginScreen';

vi.mock('../ipc/ipcClient', async (original) => {
  const real = await original<typeof import('../ipc/ipcClient')>();
  const getSuperadminBiometricStatus = () => new Promise(() => undefined);
  return { ...real, ipcClient: { ...real.ipcClient, getSuperadminBiometricStatus } };
});

afterEach(cleanup);

const MIB = 1024 * 1024;

describe('LoginScreen with no users', () => {
  // A file that is there but too large holds the workspace's users: offering to create the first
  // administrator would start a new workspace beside it.
  it.each([
    ['a fresh station', { mode: 'APP_DATA_DEFAULT' }, null],
    ['a vault too large to open', { mode: 'APP_DATA_DEFAULT', file_size_bytes: 32 * MIB + 1, vault_limit_bytes: 32 * MIB, vault_too_large: true },
      'The workspace file is 32.0 MiB, more than the 32.0 MiB a station can open. Its users and records are still in it: do not create a new workspace. Sign in as Superadmin and open Storage to use an earlier backup; the large file is kept.'],
  ])('%s', (_name, storageStatus, told) => {
    renderIn(
      <LoginScreen users={[]} roles={[]} storageStatus={storageStatus} onAuthenticated={vi.fn()} onSuperadminAuthenticated={vi.fn()} />,
      'en',
    );
    const notice = screen.queryByTestId('vault-too-large-notice');
    expect(notice?.textContent ?? null).toBe(told === null ? null : `The workspace is too large to open${told}`);
    expect(screen.queryByTestId('first-run-notice') === null).toBe(told !== null);
    expect(screen.queryAllByText(/No active users yet/).length === 0).toBe(told !== null);
  });
});
