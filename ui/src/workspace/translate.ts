import { translate, type TranslateParams } from '../i18n';

// The message lookup the models take (the `t` of `useI18n`).
export type Translate = (key: string, params?: TranslateParams) => string;

// Without a translator a model names things in English, from the English table.
export const englishText: Translate = (key, params) => translate(null, key, params);

// A translator over one given table, filled the same way (tests pass a table of their own).
export function englishTranslator(texts: Readonly<Record<string, string>>): Translate {
  return (key, params) => {
    let text = texts[key] ?? key;
    for (const [name, value] of Object.entries(params ?? {})) text = text.split(`{${name}}`).join(String(value));
    return text;
  };
}
