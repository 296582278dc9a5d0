import { createContext } from 'react';
import type { CanvasPalette, Theme, UiScale } from './theme';

export interface ThemeContextValue {
  theme: Theme;
  setTheme: (theme: Theme) => void;
  toggleTheme: () => void;
  uiScale: UiScale;
  setUiScale: (scale: UiScale) => void;
  canvasFontScale: number;
  canvasPalette: CanvasPalette;
}

export const ThemeContext = createContext<ThemeContextValue | null>(null);
