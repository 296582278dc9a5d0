export type TextDirection = 'ltr' | 'rtl';

// One interface language: a built-in pack or one the user installed from a .kavlang file.
export interface LanguagePack {
  code: string;
  name: string;
  nativeName: string;
  bcp47: string;
  dir: TextDirection;
  builtIn: boolean;
  version: string;
  author?: string;
  messages: Record<string, string>;
}

export type TranslateParams = Record<string, unknown> | null | undefined;
