export { BUILT_IN_PACKS } from './builtInPacks';
export { I18nProvider } from './I18nProvider';
export { useI18n, type I18nValue } from './i18nContext';
export { translate } from './translate';
export { resolveSystemLanguage } from './systemLanguage';
export type { LanguagePack, TextDirection, TranslateParams } from './types';
export { LanguagePacksDialog } from './LanguagePacksDialog';
