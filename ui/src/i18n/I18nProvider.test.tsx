import { act, render, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from './I18nProvider';
import { useI18n } from './i18nContext';
import { encodeLangPack, encodePackBase64, languageTagError } from './langPackCodec';
import { CURRENCY_SIGN_STORAGE_KEY, EXT_LANG_PACKS_STORAGE_KEY, LOCALE_PREF_STORAGE_KEY } from './languageStorage';

vi.mock('./messageTables', async () => (await import('../testSupport/testTables')).testMessageTables());

function fakeClient(installed: { code: string; bytes: number[] }[] = [], locale: string | null = null) {
  return {
    getSystemLocale: vi.fn(async () => locale),
    listInstalledLangPacks: vi.fn(async () => installed),
    saveInstalledLangPack: vi.fn(async () => undefined),
    removeInstalledLangPack: vi.fn(async () => undefined),
  };
}

const spanish = encodeLangPack({ code: 'es', name: 'Spanish', nativeName: 'Español', bcp47: 'es-ES', messages: { 'common.close': 'Cerrar' } });
const hebrew = encodeLangPack({ code: 'he', nativeName: 'עברית', bcp47: 'he-IL', dir: 'rtl' });

const mount = (client: ReturnType<typeof fakeClient>) =>
  renderHook(() => useI18n(), {
    wrapper: ({ children }: { children: ReactNode }) => <I18nProvider client={client}>{children}</I18nProvider>,
  });

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(['fr-CA']);
});

describe('I18nProvider', () => {
  it('useI18n outside the provider throws its text', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const Bare = () => <>{useI18n().t('common.close')}</>;
    expect(() => render(<Bare />)).toThrow('useI18n must be used within I18nProvider.');
  });

  it('chooses automatically and sets lang, dir and the title', async () => {
    const { result } = mount(fakeClient());
    expect(result.current.preference).toBe('auto');
    expect(result.current.activePack.code).toBe('fr');
    expect(result.current.detectedSystemLocale).toBe('fr-CA');
    expect(document.documentElement.lang).toBe('fr-FR');
    expect(document.documentElement.dir).toBe('ltr');
    expect(document.title).toBe('Korva — by Velmar');
    act(() => result.current.setPreference('ar'));
    expect(document.documentElement.dir).toBe('rtl');
    expect(localStorage.getItem(LOCALE_PREF_STORAGE_KEY)).toBe('ar');
  });

  it.each([
    ['a first start in French keeps €', null, 'fr', '€'],
    ['a station first run in Turkish keeps ₺', '₺', 'fr', '₺'],
  ])('%s in every language; the number format follows the language', async (_name, stored, first, sign) => {
    if (stored) localStorage.setItem(CURRENCY_SIGN_STORAGE_KEY, stored);
    const client = fakeClient();
    const { result } = mount(client);
    await waitFor(() => expect(client.listInstalledLangPacks).toHaveBeenCalled());
    expect(result.current.activePack.code).toBe(first);
    await waitFor(() => expect(localStorage.getItem(CURRENCY_SIGN_STORAGE_KEY)).toBe(sign));
    for (const code of ['en', 'de', 'ru', 'ar', 'tr']) {
      act(() => result.current.setPreference(code));
      expect(result.current.t('currency.symbol')).toBe(sign);
    }
    expect(result.current.activePack.bcp47).toBe('tr-TR');
  });

  it('installs a pack, makes it the preference, replaces one of the same code at the end', async () => {
    const client = fakeClient();
    const { result } = mount(client);
    await act(() => result.current.installExternalPack(spanish));
    await act(() => result.current.installExternalPack(hebrew));
    expect(result.current.preference).toBe('he');
    await act(() => result.current.installExternalPack(spanish));
    expect(client.saveInstalledLangPack).toHaveBeenLastCalledWith('es', spanish);
    expect(result.current.externalPacks.map((pack) => pack.code)).toEqual(['he', 'es']);
    expect(result.current.activePack.code).toBe('es');
    expect(result.current.t('common.close')).toBe('Cerrar');
    expect(result.current.t('logsModal.title')).toBe('Diagnostic Logs');
    const stored = JSON.parse(localStorage.getItem(EXT_LANG_PACKS_STORAGE_KEY)!);
    expect(stored).toEqual([
      { code: 'he', b64: encodePackBase64(hebrew) },
      { code: 'es', b64: encodePackBase64(spanish) },
    ]);
  });

  it('a refused install changes nothing and carries the reason', async () => {
    const client = fakeClient();
    client.saveInstalledLangPack.mockRejectedValueOnce('Invalid language pack code.');
    const { result } = mount(client);
    await expect(result.current.installExternalPack(spanish)).rejects.toThrow('Invalid language pack code.');
    await expect(result.current.installExternalPack(encodeLangPack({ code: 'fr' }))).rejects.toThrow('built-in language');
    expect(result.current.externalPacks).toEqual([]);
    expect(result.current.preference).toBe('auto');
  });

  it('removing the preferred pack returns to automatic; removing another keeps it', async () => {
    const { result } = mount(fakeClient());
    await act(() => result.current.installExternalPack(hebrew));
    await act(() => result.current.installExternalPack(spanish));
    await act(() => result.current.removeExternalPack('he'));
    expect(result.current.preference).toBe('es');
    await act(() => result.current.removeExternalPack('es'));
    expect(result.current.preference).toBe('auto');
    expect(localStorage.getItem(LOCALE_PREF_STORAGE_KEY)).toBe('auto');
    expect(JSON.parse(localStorage.getItem(EXT_LANG_PACKS_STORAGE_KEY)!)).toEqual([]);
  });

  it("the back end's folder wins at start-up; the code inside the file decides", async () => {
    localStorage.setItem(EXT_LANG_PACKS_STORAGE_KEY, JSON.stringify([{ code: 'he', b64: encodePackBase64(hebrew) }]));
    localStorage.setItem(LOCALE_PREF_STORAGE_KEY, 'es');
    const client = fakeClient(
      [
        { code: 'renamed', bytes: Array.from(spanish) },
        { code: 'broken', bytes: [1, 2, 3] },
      ],
      'de_DE',
    );
    const { result } = mount(client);
    expect(result.current.externalPacks.map((pack) => pack.code)).toEqual(['he']);
    expect(result.current.activePack.code).toBe('en');
    await waitFor(() => expect(result.current.externalPacks.map((pack) => pack.code)).toEqual(['es']));
    expect(result.current.activePack.code).toBe('es');
    expect(JSON.parse(localStorage.getItem(EXT_LANG_PACKS_STORAGE_KEY)!)).toEqual([
      { code: 'es', b64: encodePackBase64(spanish) },
    ]);
  });

  it('a pack with a tag the browser refuses is not installed, and a stored one falls back to English at start-up', async () => {
    const badTag = encodeLangPack({ code: 'kl', bcp47: 'Invalid language tag', messages: { 'common.close': 'Matu' } });
    const client = fakeClient();
    const { result } = mount(client);
    await expect(result.current.installExternalPack(badTag)).rejects.toThrow(languageTagError('Invalid language tag'));
    expect(client.saveInstalledLangPack).not.toHaveBeenCalled();
    expect(result.current.externalPacks).toEqual([]);

    // Stored before this check existed, and chosen: the page starts in English, with a usable lang.
    localStorage.setItem(EXT_LANG_PACKS_STORAGE_KEY, JSON.stringify([{ code: 'kl', b64: encodePackBase64(badTag) }]));
    localStorage.setItem(LOCALE_PREF_STORAGE_KEY, 'kl');
    const started = mount(fakeClient([{ code: 'kl', bytes: Array.from(badTag) }]));
    expect(started.result.current.activePack.code).toBe('en');
    expect(started.result.current.t('common.close')).toBe('Close');
    expect(document.documentElement.lang).toBe('en-US');
    await waitFor(() => expect(started.result.current.externalPacks).toEqual([]));
    expect(started.result.current.activePack.code).toBe('en');
  });

  it('an unreadable local copy gives no packs; an empty back-end list keeps the local copy', async () => {
    localStorage.setItem(EXT_LANG_PACKS_STORAGE_KEY, JSON.stringify([{ code: 'he', b64: encodePackBase64(hebrew) }, { code: 'x', b64: '!!' }]));
    const { result } = mount(fakeClient());
    await waitFor(() => expect(result.current.externalPacks.map((pack) => pack.code)).toEqual(['he']));
    localStorage.setItem(EXT_LANG_PACKS_STORAGE_KEY, '{not json');
    expect(mount(fakeClient()).result.current.externalPacks).toEqual([]);
  });
});
