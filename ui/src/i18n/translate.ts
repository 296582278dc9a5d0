import { ENGLISH_TABLE } from './messageTables';
import type { LanguagePack, TranslateParams } from './types';

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

const own = (table: Record<string, string> | undefined, key: string): string | undefined => {
  if (!table || !Object.hasOwn(table, key)) return undefined;
  const text = table[key];
  return text === null ? undefined : text;
};

// The pack's text, else the English one, else the key; placeholders filled only when params
// are given, and only those whose param is there.
export function translate(pack: LanguagePack | null | undefined, key: string, params?: TranslateParams): string {
  const text = own(pack?.messages, key) ?? own(ENGLISH_TABLE, key) ?? key;
  if (params === undefined || params === null) return text;
  return text.replace(PLACEHOLDER, (placeholder, name: string) => {
    if (!Object.hasOwn(params, name) || params[name] === undefined) return placeholder;
    return String(params[name]);
  });
}

// The message lookup the models take (the `t` of `useI18n`).
export type Translate = (key: string, params?: TranslateParams) => string;

// Without a translator a model names things in English, from the English table.
export const englishText: Translate = (key, params) => translate(null, key, params);

// The words on either side of one placeholder, for a text whose figure is drawn apart (in bold).
export function textAround(t: Translate, key: string, name: string): { before: string; after: string } {
  const mark = '\u0000';
  const [before = '', after = ''] = t(key, { [name]: mark }).split(mark);
  return { before: before.trim(), after: after.trim() };
}
