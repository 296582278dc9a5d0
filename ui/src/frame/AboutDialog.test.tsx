import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DisclaimerAcceptance } from '../disclaimer/disclaimerPolicy';
import { I18nProvider } from '../i18n/I18nProvider.tsx';
import { uiVersionLabel } from '../ipc/diagnosticLogStore';
import { AboutDialog, type AboutDialogProps } from './AboutDialog';

const client = {
  getSystemLocale: async () => null,
  listInstalledLangPacks: async () => [],
  saveInstalledLangPack: async () => undefined,
  removeInstalledLangPack: async () => undefined,
};

const acceptance = { version: 'v1', acceptedAtIso: '2026-01-01T00:00:00Z', acceptedAtMs: 0, spotlights: [1, 5] } as unknown as DisclaimerAcceptance;

function mount(props: Partial<AboutDialogProps> = {}) {
  const all: AboutDialogProps = {
    open: true,
    engineInfo: null,
    lastAcceptance: null,
    userName: 'Ayşe',
    roleName: 'Operator',
    onStartTour: vi.fn(),
    onClose: vi.fn(),
    // Always the first candidate: the pair on screen is known exactly.
    random: () => 0,
    ...props,
  };
  render(
    <I18nProvider client={client}>
      <AboutDialog {...all} />
    </I18nProvider>,
  );
  return all;
}

afterEach(cleanup);

const lit = () => [...document.querySelectorAll('[data-spotlight]')].map((el) => Number(el.getAttribute('data-clause')));

describe('AboutDialog', () => {
  it.each([
    [null, uiVersionLabel],
    [{ engine_version: '2.9.0-from-back-end-xx', build_id: 'b', profile: 'release', log_file_path: '', cpu_threads: 1 }, '2.9.0-from-back-end-xx'],
  ])('shows the version of %j', (engineInfo, version) => {
    mount({ engineInfo });
    expect(screen.getByTestId('about-version').textContent).toBe(`Version: v${version}`);
  });

  it('draws a first spotlight pair that avoids the last acceptance', () => {
    mount({ lastAcceptance: acceptance, initialTab: 'disclaimer' });
    // Clauses 1 and 5 were the last pair: the first two others light up.
    expect(lit()).toEqual([2, 3]);
    expect(screen.getByTestId('disclaimer-clauses').textContent).toContain('#2');
  });

  it('closes on Escape but not on a backdrop click', () => {
    const all = mount({ initialTab: 'licenses' });
    fireEvent.click(screen.getByRole('dialog').parentElement!);
    expect(all.onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(all.onClose).toHaveBeenCalledTimes(1);
  });

  it('starts the tour after closing, and draws no tour card without the action', () => {
    const all = mount();
    fireEvent.click(screen.getByRole('button', { name: 'Start Guided Tour' }));
    expect(all.onClose).toHaveBeenCalledTimes(1);
    expect(all.onStartTour).toHaveBeenCalledTimes(1);
    cleanup();
    mount({ onStartTour: undefined });
    expect(screen.queryByTestId('about-tour-card')).toBeNull();
  });

  it('shows the notices sandboxed, with a link that opens without opener or referrer', () => {
    mount();
    fireEvent.click(screen.getByRole('button', { name: 'View Third-Party Notices' }));
    expect(screen.getByRole('tab', { name: 'Third-Party Licenses' }).getAttribute('aria-selected')).toBe('true');
    const frame = screen.getByTitle('Third-Party Licenses');
    expect(frame.getAttribute('src')).toBe('/THIRD-PARTY-NOTICES.html');
    expect(frame.getAttribute('sandbox')).toBe('allow-popups allow-popups-to-escape-sandbox');
    const link = screen.getByRole('link', { name: 'THIRD-PARTY-NOTICES.html ↗' });
    expect(link.getAttribute('rel')).toBe('noopener noreferrer');
    expect(link.getAttribute('target')).toBe('_blank');
  });

  it('choosing the disclaimer tab draws a new pair avoiding the one on screen', () => {
    mount({ lastAcceptance: acceptance });
    fireEvent.click(screen.getByRole('tab', { name: 'Disclaimer & Production Check' }));
    // The pair drawn on opening was 2 and 3; the new one avoids those, not the last acceptance's.
    expect(lit()).toEqual([1, 4]);
    fireEvent.click(screen.getByTestId('shuffle-spotlights'));
    expect(lit()).toEqual([2, 3]);
  });
});
