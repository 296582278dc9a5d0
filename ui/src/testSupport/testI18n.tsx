import { render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { BUILT_IN_PACKS } from '../i18n/builtInPacks';
import { I18nContext, type I18nValue } from '../i18n/i18nContext';
import { translate } from '../i18n/translate';

// Screens under test in a fixed language, without the provider's storage and back-end calls.
export function renderIn(ui: ReactElement, code = 'en') {
  const pack = BUILT_IN_PACKS.find((p) => p.code === code) ?? BUILT_IN_PACKS[0];
  const value: I18nValue = {
    preference: code,
    activePack: pack,
    builtInPacks: BUILT_IN_PACKS,
    externalPacks: [],
    allPacks: BUILT_IN_PACKS,
    detectedSystemLocale: pack.bcp47,
    resolvedSystemCode: code,
    setPreference: () => undefined,
    installExternalPack: async () => pack,
    removeExternalPack: async () => undefined,
    t: (key, params) => translate(pack, key, params),
  };
  // As a wrapper, so a rerender with new props keeps the language.
  return render(ui, { wrapper: ({ children }) => <I18nContext.Provider value={value}>{children}</I18nContext.Provider> });
}
