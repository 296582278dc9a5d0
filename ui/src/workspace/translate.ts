import { translate } from '../i18n/translate.ts';
import type { TranslateParams } from '../i18n/types.ts';

// The message lookup the models take (the `t` of `useI18n`).
export type Translate = (key: string, params?: TranslateParams) => string;

// Without a translator a model names things in English, from the English table.
export const englishText: Translate = (key, params) => translate(null, key, params);
