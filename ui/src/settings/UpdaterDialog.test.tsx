import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AppUpdateStatus as UpdateCheckResult } from '../ipc/contract';
import { I18nProvider } from '../i18n/I18nProvider.tsx';
import { UpdaterDialog, type UpdaterDialogProps } from './UpdaterDialog';

const client = {
  getSystemLocale: async () => null,
  listInstalledLangPacks: async () => [],
  saveInstalledLangPack: async () => undefined,
  removeInstalledLangPack: async () => undefined,
};

const info: UpdateCheckResult = {
  status: 'AVAILABLE',
  current_version: '0.1.1',
  latest_version: '0.2.0',
  channel: 'beta',
  notes: 'Line one\nLine two',
  pub_date: null,
  message: null,
};

function mount(props: Partial<UpdaterDialogProps> = {}) {
  const all: UpdaterDialogProps = { open: true, updateInfo: info, installing: false, progress: null, error: null, onInstall: vi.fn(), onClose: vi.fn(), ...props };
  render(
    <I18nProvider client={client}>
      <UpdaterDialog {...all} />
    </I18nProvider>,
  );
  return all;
}

afterEach(cleanup);

describe('UpdaterDialog', () => {
  it('shows the release and installs or closes from its buttons and Escape', () => {
    const props = mount();
    const dialog = screen.getByRole('dialog', { name: /Software Update Available/ });
    expect(dialog.getAttribute('aria-labelledby')).toBe('update-modal-title');
    expect(screen.getByTestId('update-channel-badge').textContent).toBe('BETA');
    expect(screen.getByText('v0.1.1 → v0.2.0')).toBeTruthy();
    expect(screen.getByTestId('update-notes').textContent).toBe('Line one\nLine two');
    expect(screen.queryByTestId('update-progress')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Update & Restart' }));
    expect(props.onInstall).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    fireEvent.click(screen.getByRole('button', { name: '✕ Close' }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(props.onClose).toHaveBeenCalledTimes(3);
  });

  it('while installing shows the progress and nothing closes it', () => {
    const props = mount({ installing: true, progress: { phase: 'downloading', downloaded_bytes: 1_048_576, total_bytes: 4_194_304, percent: 25, message: null } });
    expect(screen.getByTestId('update-progress').textContent).toContain('Downloading verified update package...');
    expect(screen.getByTestId('update-progress').textContent).toContain('25% (1.0 / 4.0 MB)');
    for (const name of ['Updating...', 'Later', '✕ Close']) expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(props.onClose).not.toHaveBeenCalled();
  });

  it('shows the failure text and the stable badge; draws nothing for an up-to-date record', () => {
    mount({ updateInfo: { ...info, channel: 'stable', notes: '  \n ' }, error: 'The update package does not match its signature; it was not installed.' });
    expect(screen.getByTestId('update-channel-badge').textContent).toBe('STABLE');
    expect(screen.getByTestId('update-notes').textContent).toBe('No release notes provided for this version.');
    expect(screen.getByRole('alert').textContent).toContain('Update Installation Failed');
    expect(screen.getByRole('alert').textContent).toContain('does not match its signature');
    cleanup();
    mount({ updateInfo: { ...info, status: 'UP_TO_DATE' } });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
