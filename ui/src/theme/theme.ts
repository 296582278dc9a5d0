export type Theme = 'light' | 'dark';
export type UiScale = 'normal' | 'lg' | 'xl';

export const THEME_STORAGE_KEY = 'korva.theme.v1';
export const UI_SCALE_STORAGE_KEY = 'korva.ui_scale.v1';

export const UI_SCALE_OPTIONS: ReadonlyArray<{ value: UiScale; label: string }> = [
  { value: 'normal', label: 'A' },
  { value: 'lg', label: 'A+' },
  { value: 'xl', label: 'A++' },
];

export interface CanvasPalette {
  canvasBg: string;
  sheetFill: string;
  sheetStroke: string;
  gridMinor: string;
  gridMajor: string;
  trimStroke: string;
  grainStroke: string;
  cutLine: string;
  cutTag: string;
  cutTagBg: string;
  offcutFill: string;
  offcutStroke: string;
  offcutText: string;
  scrapFill: string;
  scrapStroke: string;
  scrapHatch: string;
  voidFill: string;
  voidStroke: string;
  voidText: string;
  joistStroke: string;
  joistText: string;
  selectedStroke: string;
  ghostStroke: string;
  currentStepStroke: string;
}

export const darkCanvasPalette: CanvasPalette = {
  canvasBg: '#11151E',
  sheetFill: '#171D29',
  sheetStroke: '#7689A6',
  gridMinor: 'rgba(245,248,252,0.045)',
  gridMajor: 'rgba(245,248,252,0.095)',
  trimStroke: '#F0B929',
  grainStroke: '#F0B929',
  cutLine: '#F87171',
  cutTag: '#FFE8E8',
  cutTagBg: '#2A161B',
  offcutFill: 'rgba(94,229,173,0.15)',
  offcutStroke: '#5EE5AD',
  offcutText: '#95F0C9',
  scrapFill: '#141923',
  scrapStroke: '#465672',
  scrapHatch: 'rgba(190,204,224,0.25)',
  voidFill: 'rgba(248,113,113,0.19)',
  voidStroke: '#FA8E8E',
  voidText: '#FFE8E8',
  joistStroke: '#F0B929',
  joistText: '#FFE184',
  selectedStroke: '#FFE184',
  ghostStroke: '#64748B',
  currentStepStroke: '#FFE184',
};

export const lightCanvasPalette: CanvasPalette = {
  canvasBg: '#EEF2F6',
  sheetFill: '#FFFFFF',
  sheetStroke: '#475569',
  gridMinor: 'rgba(15,23,42,0.05)',
  gridMajor: 'rgba(15,23,42,0.11)',
  trimStroke: '#9A4D00',
  grainStroke: '#B88600',
  cutLine: '#DC2626',
  cutTag: '#991B1B',
  cutTagBg: '#FFFFFF',
  offcutFill: 'rgba(13,148,104,0.12)',
  offcutStroke: '#0D9468',
  offcutText: '#0A6043',
  scrapFill: '#E2E8F0',
  scrapStroke: '#64748B',
  scrapHatch: 'rgba(51,65,85,0.30)',
  voidFill: 'rgba(185,28,28,0.12)',
  voidStroke: '#B91C1C',
  voidText: '#7F1D1D',
  joistStroke: '#9A4D00',
  joistText: '#6B4D00',
  selectedStroke: '#0F172A',
  ghostStroke: '#64748B',
  currentStepStroke: '#C88806',
};

interface ThemeSwitchLabels {
  light: string;
  dark: string;
  textSize: string;
}

const themeSwitchLabels: Readonly<Record<string, ThemeSwitchLabels>> = {
  tr: { light: 'Aydınlık', dark: 'Koyu', textSize: 'Yazı Boyutu' },
  en: { light: 'Light', dark: 'Dark', textSize: 'Text Size' },
  de: { light: 'Hell', dark: 'Dunkel', textSize: 'Schriftgröße' },
  fr: { light: 'Clair', dark: 'Sombre', textSize: 'Taille' },
  ru: { light: 'Светлая', dark: 'Тёмная', textSize: 'Шрифт' },
  ar: { light: 'فاتح', dark: 'داكن', textSize: 'حجم الخط' },
};

export function themeLabelsFor(languageCode: string): ThemeSwitchLabels {
  const primary = languageCode.split('-')[0].toLowerCase();
  return Object.hasOwn(themeSwitchLabels, primary) ? themeSwitchLabels[primary] : themeSwitchLabels.en;
}

export function canvasFontScaleFor(scale: UiScale): number {
  if (scale === 'xl') return 1.24;
  if (scale === 'lg') return 1.12;
  return 1;
}

export function nextTheme(theme: Theme): Theme {
  return theme === 'dark' ? 'light' : 'dark';
}

function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A full or forbidden storage only costs the choice at the next start.
  }
}

export function readStoredTheme(): Theme {
  const stored = readStored(THEME_STORAGE_KEY);
  return stored === 'light' || stored === 'dark' ? stored : 'dark';
}

export function readStoredUiScale(): UiScale {
  const stored = readStored(UI_SCALE_STORAGE_KEY);
  return stored === 'normal' || stored === 'lg' || stored === 'xl' ? stored : 'normal';
}
