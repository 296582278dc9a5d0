import { useCallback, useLayoutEffect, useMemo, useState, type ReactNode } from 'react';
import {
  THEME_STORAGE_KEY,
  UI_SCALE_STORAGE_KEY,
  canvasFontScaleFor,
  darkCanvasPalette,
  lightCanvasPalette,
  nextTheme,
  readStoredTheme,
  readStoredUiScale,
  writeStored,
  type Theme,
  type UiScale,
} from './theme';
import { ThemeContext } from './themeContext';

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [theme, setTheme] = useState<Theme>(readStoredTheme);
  const [uiScale, setUiScale] = useState<UiScale>(readStoredUiScale);

  useLayoutEffect(() => {
    writeStored(THEME_STORAGE_KEY, theme);
    document.documentElement.setAttribute('data-theme', theme);
  }, [theme]);

  useLayoutEffect(() => {
    writeStored(UI_SCALE_STORAGE_KEY, uiScale);
    document.documentElement.setAttribute('data-ui-scale', uiScale);
  }, [uiScale]);

  const toggleTheme = useCallback(() => setTheme(nextTheme), []);
  const canvasFontScale = canvasFontScaleFor(uiScale);

  const value = useMemo(
    () => ({
      theme,
      setTheme,
      toggleTheme,
      uiScale,
      setUiScale,
      canvasFontScale,
      canvasPalette: theme === 'dark' ? darkCanvasPalette : lightCanvasPalette,
    }),
    [theme, uiScale, canvasFontScale, toggleTheme],
  );

  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}
