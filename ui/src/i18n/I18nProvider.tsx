import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { ipcClient, type IpcClient } from '../ipc/ipcClient';
import { BUILT_IN_PACKS } from './builtInPacks';
import { I18nContext, type I18nValue } from './i18nContext';
import { decodeLangPack } from './langPackCodec';
import {
  readCurrencySign,
  readLocalePreference,
  readStoredExternalPacks,
  readStoredPackFiles,
  writeCurrencySign,
  writeLocalePreference,
  writeStoredExternalPacks,
  type PackFile,
} from './languageStorage';
import { resolveSystemLanguage } from './systemLanguage';
import { translate } from './translate';
import type { LanguagePack, TranslateParams } from './types';
import { errorMessage } from '../ipc/commandError';
import type { InstalledLangPack } from '../ipc/contract';

type LanguageClient = Pick<
  IpcClient,
  'getSystemLocale' | 'listInstalledLangPacks' | 'saveInstalledLangPack' | 'removeInstalledLangPack'
>;

const CURRENCY_KEY = 'currency.symbol';
const asError = (error: unknown) => (error instanceof Error ? error : new Error(errorMessage(error)));

function activePackFor(allPacks: readonly LanguagePack[], wanted: string): LanguagePack {
  return allPacks.find((pack) => pack.code === wanted) ?? allPacks.find((pack) => pack.code === 'en') ?? BUILT_IN_PACKS[0];
}

function installedFiles(listed: readonly InstalledLangPack[]): { packs: LanguagePack[]; files: PackFile[] } {
  const packs: LanguagePack[] = [];
  const files: PackFile[] = [];
  for (const entry of listed) {
    try {
      const bytes = Uint8Array.from(entry.bytes);
      const pack = decodeLangPack(bytes);
      packs.push(pack);
      files.push({ code: pack.code, bytes });
    } catch {
      // A file the reader refuses is left on disk and out of the list.
    }
  }
  return { packs, files };
}

export function I18nProvider({ children, client = ipcClient }: { children: ReactNode; client?: LanguageClient }) {
  const [preference, setPreferenceState] = useState(readLocalePreference);
  const [externalPacks, setExternalPacks] = useState<LanguagePack[]>(readStoredExternalPacks);
  const [systemLocale, setSystemLocale] = useState<string | null>(null);
  // The language is settled once the back end's locale is known (or a language was chosen).
  const [localeAsked, setLocaleAsked] = useState(false);
  const [currencySign, setCurrencySign] = useState<string | null>(readCurrencySign);
  const packFiles = useRef<PackFile[] | null>(null);
  if (packFiles.current === null) packFiles.current = readStoredPackFiles();

  useEffect(() => {
    let live = true;
    void (async () => {
      const locale = await client.getSystemLocale().catch(() => null);
      if (!live) return;
      if (typeof locale === 'string' && locale !== '') setSystemLocale(locale);
      setLocaleAsked(true);
      const listed = await client.listInstalledLangPacks().catch(() => []);
      if (!live || !Array.isArray(listed) || listed.length === 0) return;
      const { packs, files } = installedFiles(listed);
      setExternalPacks(packs);
      packFiles.current = files;
      writeStoredExternalPacks(files);
    })();
    return () => {
      live = false;
    };
  }, [client]);

  const allPacks = useMemo(() => [...BUILT_IN_PACKS, ...externalPacks], [externalPacks]);
  const { matchedCode, detectedRaw } = useMemo(
    () => resolveSystemLanguage(allPacks, systemLocale),
    [allPacks, systemLocale],
  );
  const activePack = activePackFor(allPacks, preference === 'auto' ? matchedCode : preference);

  useEffect(() => {
    if (currencySign !== null || (preference === 'auto' && !localeAsked)) return;
    const sign = translate(activePack, 'currency.symbol');
    writeCurrencySign(sign);
    setCurrencySign(sign);
  }, [currencySign, preference, localeAsked, activePack]);

  useLayoutEffect(() => {
    const root = document.documentElement;
    root.setAttribute('lang', activePack.bcp47);
    root.setAttribute('dir', activePack.dir);
    document.title = translate(activePack, 'app.windowTitle');
  }, [activePack]);

  const setPreference = useCallback((code: string) => {
    setPreferenceState(code);
    writeLocalePreference(code);
  }, []);

  const installExternalPack = useCallback(
    async (bytes: Uint8Array) => {
      const pack = decodeLangPack(bytes);
      try {
        await client.saveInstalledLangPack(pack.code, bytes);
      } catch (error) {
        throw asError(error);
      }
      setExternalPacks((packs) => [...packs.filter((other) => other.code !== pack.code), pack]);
      const files = [...packFiles.current!.filter((file) => file.code !== pack.code), { code: pack.code, bytes }];
      packFiles.current = files;
      writeStoredExternalPacks(files);
      setPreference(pack.code);
      return pack;
    },
    [client, setPreference],
  );

  const removeExternalPack = useCallback(
    async (code: string) => {
      try {
        await client.removeInstalledLangPack(code);
      } catch (error) {
        throw asError(error);
      }
      setExternalPacks((packs) => packs.filter((pack) => pack.code !== code));
      const files = packFiles.current!.filter((file) => file.code !== code);
      packFiles.current = files;
      writeStoredExternalPacks(files);
      setPreferenceState((current) => {
        if (current !== code) return current;
        writeLocalePreference('auto');
        return 'auto';
      });
    },
    [client],
  );

  // Prices keep the station's sign; the language changes only how their numbers are written.
  const t = useCallback(
    (key: string, params?: TranslateParams) =>
      key === CURRENCY_KEY && currencySign !== null ? currencySign : translate(activePack, key, params),
    [activePack, currencySign],
  );

  const value = useMemo<I18nValue>(
    () => ({
      preference,
      activePack,
      builtInPacks: BUILT_IN_PACKS,
      externalPacks,
      allPacks,
      detectedSystemLocale: detectedRaw,
      resolvedSystemCode: matchedCode,
      setPreference,
      installExternalPack,
      removeExternalPack,
      t,
    }),
    [preference, activePack, externalPacks, allPacks, detectedRaw, matchedCode, setPreference, installExternalPack, removeExternalPack, t],
  );

  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}
