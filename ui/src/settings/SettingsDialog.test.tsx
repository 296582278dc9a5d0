import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../i18n/I18nProvider.tsx';
import { ThemeProvider } from '../theme/ThemeProvider';
import { defaultAppSettings, EXPORT_CATEGORIES, type AppSettings } from './appSettings';
import { SettingsDialog, type SettingsDialogProps } from './SettingsDialog';

const browse = vi.hoisted(() => vi.fn());
vi.mock('../ipc/ipcClient', async (original) => {
  const real = await original<typeof import('../ipc/ipcClient')>();
  return { ...real, ipcClient: { ...real.ipcClient, listBrowseLocations: browse } };
});

const client = {
  getSystemLocale: async () => null,
  listInstalledLangPacks: async () => [],
  saveInstalledLangPack: async () => undefined,
  removeInstalledLangPack: async () => undefined,
};

// The dialog holds no settings: each change hands a whole record up, which the harness keeps.
function mount(props: Partial<SettingsDialogProps> = {}) {
  let settings: AppSettings = props.settings ?? defaultAppSettings();
  const onUpdateSettings = vi.fn((next: AppSettings) => {
    settings = next;
    view.rerender(tree());
  });
  const all = (): SettingsDialogProps => ({
    open: true,
    storageStatus: null,
    errorLogCount: 0,
    appVersion: '',
    updateCheckResult: null,
    updateChecking: false,
    activeUserId: 'u1',
    onOpenLanguage: vi.fn(),
    onOpenStorageSync: vi.fn(),
    onOpenLogs: vi.fn(),
    onOpenAbout: vi.fn(),
    onCheckForUpdates: vi.fn(),
    onClose: vi.fn(),
    ...props,
    settings,
    onUpdateSettings,
  });
  const fixed = all();
  const tree = () => (
    <I18nProvider client={client}>
      <ThemeProvider>
        <SettingsDialog {...fixed} settings={settings} />
      </ThemeProvider>
    </I18nProvider>
  );
  const view = render(tree());
  return { props: fixed, onUpdateSettings, current: () => settings };
}

const tabNames = () => screen.getAllByRole('tab').map((tab) => tab.getAttribute('data-tab'));

afterEach(() => {
  cleanup();
  browse.mockReset();
});

describe('SettingsDialog', () => {
  it('a user without system rights sees the general and offcut tabs, a read-only rule editor', () => {
    mount({ canManageSystem: false, initialTab: 'paths' });
    expect(tabNames()).toEqual(['general', 'offcuts']);
    expect(screen.queryByTestId('settings-system')).toBeNull();
    expect(screen.queryByTestId('settings-updates')).toBeNull();
    expect(screen.queryByTestId('settings-reminder-days')).toBeNull();
    expect(screen.getByText('Appearance, Theme & Text Scale')).toBeTruthy();
    expect(screen.getByTestId('settings-disclaimer')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Offcut & Waste Rules' }));
    const fields = [...document.querySelectorAll('input[data-testid^="offcut-rule-"]')] as HTMLInputElement[];
    expect(fields.length).toBeGreaterThan(0);
    expect(fields.every((field) => field.disabled)).toBe(true);
  });

  it('without storage status the database card reads as the local default with a muted dot', () => {
    mount();
    const card = screen.getByTestId('settings-storage');
    expect(card.textContent).toBe('Encrypted DB / LAN');
    expect(card.querySelector('[data-tone]')?.getAttribute('data-tone')).toBe('muted');
    expect(screen.getByText('Current desktop version: v0.1.1')).toBeTruthy();
  });

  it('a failed check without a message says so with nothing after it', () => {
    mount({ updateCheckResult: { status: 'ERROR', message: null } });
    expect(screen.getByTestId('settings-update-status').textContent).toBe('Check failed: ');
  });

  it('stores the channel, the reminder frequency and a raised confirmation epoch', () => {
    const { current } = mount();
    fireEvent.change(screen.getByTestId('settings-update-channel'), { target: { value: 'beta' } });
    fireEvent.change(screen.getByTestId('settings-reminder-days'), { target: { value: '30' } });
    fireEvent.click(screen.getByTestId('settings-force-all'));
    expect(current().updateChannel).toBe('beta');
    expect(current().disclaimer.reminderDays).toBe(30);
    expect(current().disclaimer.reminderEpoch).toBe(2);
    expect(screen.getByText(/Confirmation epoch reset/)).toBeTruthy();
  });

  it('a button to another dialog closes the modal form first, and Escape does not close it', () => {
    const { props } = mount();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('settings-open-logs'));
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(props.onOpenLogs).toHaveBeenCalledTimes(1);
  });

  it('the page form has no close buttons, carries the tour anchor and stays when a dialog opens', () => {
    const { props } = mount({ inline: true });
    expect(screen.queryByTestId('settings-close')).toBeNull();
    expect(document.querySelector('[data-tour="settings-module"]')).toBeTruthy();
    fireEvent.click(screen.getByTestId('settings-open-about'));
    expect(props.onOpenAbout).toHaveBeenCalled();
    expect(props.onClose).not.toHaveBeenCalled();
  });

  it('one folder for all: the picker pins all seven categories as fixed', async () => {
    browse.mockResolvedValue({ current_dir: '/srv/out', parent_dir: '/srv', quick_locations: [], entries: [{ name: 'a', path: '/srv/out/a', is_dir: true }] });
    const { current } = mount({ initialTab: 'paths' });
    fireEvent.click(screen.getByTestId('settings-apply-all'));
    await screen.findByTestId('folder-picker');
    expect(browse).toHaveBeenCalledWith(null);
    expect(screen.getByText('Select folder for: All Outputs')).toBeTruthy();
    fireEvent.click(screen.getByTestId('folder-use'));
    expect(EXPORT_CATEGORIES.every((c) => current().exportRules[c].directory === '/srv/out' && current().exportRules[c].dontAskAgain)).toBe(true);
    expect(screen.getAllByText('Fixed (Do not ask)')).toHaveLength(7);
    expect(screen.queryByTestId('folder-picker')).toBeNull();

    const dxf = screen.getByTestId('export-rules').querySelector('[data-category="dxf"]') as HTMLElement;
    fireEvent.click(within(dxf).getByText('Clear'));
    expect(current().exportRules.dxf).toEqual({ directory: '', dontAskAgain: false });
    const box = within(screen.getByTestId('export-rules').querySelector('[data-category="dxf"]') as HTMLElement).getByRole('checkbox') as HTMLInputElement;
    expect(box.checked).toBe(false);
    expect(box.disabled).toBe(true);
  });

  it('a listing that fails leaves the picker hidden', async () => {
    browse.mockRejectedValue(new Error('gone'));
    mount({ initialTab: 'paths' });
    fireEvent.click(screen.getByTestId('settings-apply-all'));
    await waitFor(() => expect(browse).toHaveBeenCalled());
    expect(screen.queryByTestId('folder-picker')).toBeNull();
  });

  it('company fields are stored untrimmed on every keystroke', () => {
    const { current } = mount({ initialTab: 'company' });
    fireEvent.change(screen.getByTestId('settings-company-name'), { target: { value: ' Velmar ' } });
    fireEvent.click(screen.getByTestId('settings-default-barcode'));
    expect(current().company.companyName).toBe(' Velmar ');
    expect(current().defaultShowBarcode).toBe(true);
    expect(screen.getByText('No logo uploaded')).toBeTruthy();
  });
});
