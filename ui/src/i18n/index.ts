export { I18nProvider } from './I18nProvider';
export { useI18n } from './i18nContext';
export { translate } from './translate';
export type { TranslateParams } from './types';
export { LanguagePacksDialog } from './LanguagePacksDialog';
