// The language preference and the installed external packs as the web view keeps them.
import { decodeLangPack, decodePackBase64, encodePackBase64 } from './langPackCodec';
import type { LanguagePack } from './types';

export const LOCALE_PREF_STORAGE_KEY = 'kavopt.locale_pref.v1';
export const EXT_LANG_PACKS_STORAGE_KEY = 'kavopt.ext_lang_packs.v1';
export const CURRENCY_SIGN_STORAGE_KEY = 'korva.currency_sign.v1';

// The station's currency sign: fixed once, from the language the station first ran in, so that
// prices entered then keep their currency whatever language shows them later.
export function readCurrencySign(): string | null {
  try {
    const stored = window.localStorage.getItem(CURRENCY_SIGN_STORAGE_KEY)?.trim();
    return stored ? stored : null;
  } catch {
    return null;
  }
}

export function writeCurrencySign(sign: string): void {
  try {
    window.localStorage.setItem(CURRENCY_SIGN_STORAGE_KEY, sign);
  } catch {
    // The sign still holds for this session.
  }
}

export interface PackFile {
  code: string;
  bytes: Uint8Array;
}

export function readLocalePreference(): string {
  try {
    const stored = window.localStorage.getItem(LOCALE_PREF_STORAGE_KEY)?.trim();
    return stored ? stored : 'auto';
  } catch {
    return 'auto';
  }
}

export function writeLocalePreference(value: string): void {
  try {
    window.localStorage.setItem(LOCALE_PREF_STORAGE_KEY, value);
  } catch {
    // The preference still holds for this session.
  }
}

function storedEntries(): unknown[] {
  try {
    const parsed: unknown = JSON.parse(window.localStorage.getItem(EXT_LANG_PACKS_STORAGE_KEY) ?? '');
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

const entryOf = (value: unknown) =>
  typeof value === 'object' && value !== null ? (value as { code?: unknown; b64?: unknown }) : {};

// The stored files, undecoded; a single entry that is not Base64 empties the whole list.
export function readStoredPackFiles(): PackFile[] {
  try {
    return storedEntries().flatMap((value) => {
      const { code, b64 } = entryOf(value);
      return typeof code === 'string' && typeof b64 === 'string' ? [{ code, bytes: decodePackBase64(b64) }] : [];
    });
  } catch {
    return [];
  }
}

export function readStoredExternalPacks(): LanguagePack[] {
  return storedEntries().flatMap((value) => {
    const { b64 } = entryOf(value);
    if (typeof b64 !== 'string') return [];
    try {
      return [decodeLangPack(decodePackBase64(b64))];
    } catch {
      return [];
    }
  });
}

export function writeStoredExternalPacks(files: readonly PackFile[]): void {
  try {
    const entries = files.map((file) => ({ code: file.code, b64: encodePackBase64(file.bytes) }));
    window.localStorage.setItem(EXT_LANG_PACKS_STORAGE_KEY, JSON.stringify(entries));
  } catch {
    // The back end's folder stays the durable copy.
  }
}
