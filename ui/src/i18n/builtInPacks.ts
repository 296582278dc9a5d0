import { messageTable, type BuiltInCode } from './messageTables';
import type { LanguagePack, TextDirection } from './types';

const BUILT_IN_VERSION = '2.7.0';

const builtIn = (code: BuiltInCode, name: string, nativeName: string, bcp47: string, dir: TextDirection): LanguagePack => ({
  code,
  name,
  nativeName,
  bcp47,
  dir,
  builtIn: true,
  version: BUILT_IN_VERSION,
  messages: messageTable(code),
});

export const BUILT_IN_PACKS: readonly LanguagePack[] = [
  builtIn('en', 'English', 'English', 'en-US', 'ltr'),
  builtIn('tr', 'Turkish', 'Türkçe', 'tr-TR', 'ltr'),
  builtIn('de', 'German', 'Deutsch', 'de-DE', 'ltr'),
  builtIn('fr', 'French', 'Français', 'fr-FR', 'ltr'),
  builtIn('ru', 'Russian', 'Русский', 'ru-RU', 'ltr'),
  builtIn('ar', 'Arabic (UAE / Dubai)', 'العربية (الإمارات)', 'ar-AE', 'rtl'),
];
