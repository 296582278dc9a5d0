import { createContext, useContext } from 'react';
import type { LanguagePack, TranslateParams } from './types';

export interface I18nValue {
  preference: string;
  activePack: LanguagePack;
  builtInPacks: readonly LanguagePack[];
  externalPacks: readonly LanguagePack[];
  allPacks: readonly LanguagePack[];
  detectedSystemLocale: string;
  resolvedSystemCode: string;
  setPreference: (code: string) => void;
  installExternalPack: (bytes: Uint8Array) => Promise<LanguagePack>;
  removeExternalPack: (code: string) => Promise<void>;
  t: (key: string, params?: TranslateParams) => string;
}

export const I18nContext = createContext<I18nValue | null>(null);

export function useI18n(): I18nValue {
  const value = useContext(I18nContext);
  if (!value) throw new Error('useI18n must be used within I18nProvider.');
  return value;
}
