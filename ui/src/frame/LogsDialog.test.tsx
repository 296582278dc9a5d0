import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../i18n/I18nProvider.tsx';
import { uiVersionLabel, type DiagnosticLogEntry } from '../ipc/diagnosticLogStore';
import type { EngineInfo } from '../ipc/contract';
import { LogsDialog, type LogsDialogProps } from './LogsDialog';

const download = vi.hoisted(() => vi.fn());
vi.mock('../ipc/ipcClient', async (original) => ({ ...(await original<typeof import('../ipc/ipcClient')>()), downloadTextFile: download }));

const client = {
  getSystemLocale: async () => null,
  listInstalledLangPacks: async () => [],
  saveInstalledLangPack: async () => undefined,
  removeInstalledLangPack: async () => undefined,
};

const entry = (id: number | string, level: string, extra: Partial<DiagnosticLogEntry> = {}): DiagnosticLogEntry => ({
  id,
  timestamp_unix_ms: 1_700_000_000_000 - Number(String(id).replace(/\D/g, '')) * 1000,
  level,
  source: 'RUST',
  engine_version: uiVersionLabel,
  summary: `summary ${id}`,
  details: '',
  duration_ms: null,
  ...extra,
});

const info: EngineInfo = { engine_version: uiVersionLabel, build_id: 'b42', profile: 'release', log_file_path: '/data/k.log', cpu_threads: 4 };
const log = [entry(1, 'WARN'), entry(2, 'ERROR', { duration_ms: 37, details: 'trace' }), entry(3, 'WARN'), entry(4, 'INFO'), entry(5, 'ERROR'), entry('ui-6', 'WARN')];

let writeText: ReturnType<typeof vi.fn>;
beforeEach(() => {
  localStorage.clear();
  writeText = vi.fn(async () => undefined);
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  download.mockClear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function mount(props: Partial<LogsDialogProps> = {}) {
  const all: LogsDialogProps = { open: true, onClose: vi.fn(), engineInfo: info, logs: log, onRefresh: vi.fn(), onClear: vi.fn(), ...props };
  const view = render(
    <I18nProvider client={client}>
      <LogsDialog {...all} />
    </I18nProvider>,
  );
  return { all, view };
}

describe('LogsDialog', () => {
  it('renders nothing while closed', () => {
    mount({ open: false });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('filters to problems with the error count on the button', () => {
    mount();
    expect(screen.getAllByTestId('log-entry')).toHaveLength(6);
    fireEvent.click(screen.getByRole('button', { name: 'Errors / Warnings (2)' }));
    expect(screen.getAllByTestId('log-entry')).toHaveLength(5);
    expect(screen.queryByText('summary 4')).toBeNull();
    expect(screen.getByRole('button', { name: 'Errors / Warnings (2)' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'All (6)' }));
    expect(screen.getAllByTestId('log-entry')).toHaveLength(6);
  });

  it('shows the duration and details only where present', () => {
    mount();
    expect(screen.getByText('trace').tagName).toBe('PRE');
    // A stack trace keeps its lines: the block scrolls sideways instead of wrapping them.
    expect(screen.getByTestId('log-details').className.split(' ')).toEqual(expect.arrayContaining(['whitespace-pre', 'overflow-x-auto']));
    expect(screen.getAllByText(/· 37 ms/)).toHaveLength(1);
  });

  it.each([
    [info, 'text-status-success', `v${uiVersionLabel}`],
    [{ ...info, engine_version: '2.9.0-some-other-buil' }, 'text-status-warning', 'v2.9.0-some-other-buil'],
    [null, 'text-status-success', '...'],
  ])('engine version look for %j', (engineInfo, look, text) => {
    mount({ engineInfo });
    const badge = screen.getByTestId('logs-engine-version');
    expect(badge.className).toContain(look);
    expect(badge.textContent).toBe(text);
  });

  it('copies the whole log, every entry whatever the filter, and the notice clears after 2 s', async () => {
    vi.useFakeTimers();
    mount();
    fireEvent.click(screen.getByRole('button', { name: /Errors/ }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy All' })));
    const text = writeText.mock.calls[0][0] as string;
    expect(text.startsWith(`Engine: v${uiVersionLabel} (expected v${uiVersionLabel})\n\nProfile: b42 (release)\n\nLog: /data/k.log\n\n${'-'.repeat(60)}`)).toBe(true);
    expect(text).toContain('summary 4');
    expect(screen.getByRole('status').textContent).toBe('All logs copied');
    act(() => vi.advanceTimersByTime(2000));
    expect(screen.getByRole('status').textContent).toBe('');
  });

  it('reports a clipboard failure and changes nothing else', async () => {
    writeText.mockRejectedValueOnce(new Error('denied'));
    mount();
    await act(async () => fireEvent.click(screen.getAllByRole('button', { name: 'Copy' })[1]));
    expect(screen.getByRole('status').textContent).toBe('Failed to copy to clipboard');
    expect(screen.getAllByTestId('log-entry')).toHaveLength(6);
  });

  it('copies one entry and the log path', async () => {
    mount({ engineInfo: null });
    expect(screen.queryByRole('button', { name: 'Copy Log Path' })).toBeNull();
    await act(async () => fireEvent.click(screen.getAllByRole('button', { name: 'Copy' })[1]));
    expect(writeText.mock.calls[0][0]).toMatch(/\[ERROR\] \[RUST v.+\] \(37 ms\) summary 2\ntrace$/);
    expect(screen.getByRole('status').textContent).toBe('Log entry copied');
    cleanup();
    mount();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy Log Path' })));
    expect(writeText).toHaveBeenLastCalledWith('/data/k.log');
  });

  it('downloads the whole log as korva-diagnostics.log', () => {
    mount({ engineInfo: null });
    fireEvent.click(screen.getByRole('button', { name: 'Download .log' }));
    expect(download).toHaveBeenCalledTimes(1);
    const [name, text, type] = download.mock.calls[0];
    expect(name).toBe('korva-diagnostics.log');
    expect(type).toBe('text/plain;charset=utf-8');
    expect((text as string).startsWith('[')).toBe(true);
  });

  it('refreshes, clears at once, closes, and shows the empty state', () => {
    const { all, view } = mount();
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(all.onRefresh).toHaveBeenCalledTimes(1);
    expect(all.onClear).toHaveBeenCalledTimes(1);
    expect(all.onClose).toHaveBeenCalledTimes(1);
    view.rerender(
      <I18nProvider client={client}>
        <LogsDialog {...all} logs={[]} />
      </I18nProvider>,
    );
    expect(screen.getByText('No diagnostic log entries recorded yet.')).toBeTruthy();
  });
});
