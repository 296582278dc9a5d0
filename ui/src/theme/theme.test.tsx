import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import faviconSvg from '../../public/favicon.svg?raw';
import { AppearanceSwitch } from './AppearanceSwitch';
import { LogoMark } from './LogoMark';
import { MONOGRAM_SHAPES } from './logoGeometry';
import { ThemeProvider } from './ThemeProvider';
import { canvasFontScaleFor, darkCanvasPalette, lightCanvasPalette, themeLabelsFor } from './theme';
import { useTheme } from './useTheme';

const root = document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root.removeAttribute('data-theme');
  root.removeAttribute('data-ui-scale');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const wrapper = ({ children }: { children: React.ReactNode }) => <ThemeProvider>{children}</ThemeProvider>;

describe('ThemeProvider', () => {
  it('an empty storage starts dark at normal and writes both keys and attributes', () => {
    const { result } = renderHook(() => useTheme(), { wrapper });
    expect(result.current.theme).toBe('dark');
    expect(result.current.uiScale).toBe('normal');
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(root.getAttribute('data-ui-scale')).toBe('normal');
    expect(localStorage.getItem('korva.theme.v1')).toBe('dark');
    expect(localStorage.getItem('korva.ui_scale.v1')).toBe('normal');
    expect(result.current.canvasPalette).toBe(darkCanvasPalette);
  });

  it.each([
    ['light', 'xl', 'light', 'xl'],
    ['Dark', 'large', 'dark', 'normal'],
    // Only the exact word is read: a reader that folded case would start this one light.
    ['Light', 'normal', 'dark', 'normal'],
    ['system', 'lg', 'dark', 'lg'],
  ])('stored %s / %s starts as %s / %s', (storedTheme, storedScale, theme, scale) => {
    localStorage.setItem('korva.theme.v1', storedTheme);
    localStorage.setItem('korva.ui_scale.v1', storedScale);
    const { result } = renderHook(() => useTheme(), { wrapper });
    expect([result.current.theme, result.current.uiScale]).toEqual([theme, scale]);
    expect(root.getAttribute('data-theme')).toBe(theme);
  });

  it('toggles, sets and keeps function identity across renders', () => {
    const { result } = renderHook(() => useTheme(), { wrapper });
    const { toggleTheme, setUiScale } = result.current;
    act(() => toggleTheme());
    expect(result.current.theme).toBe('light');
    expect(result.current.canvasPalette).toBe(lightCanvasPalette);
    act(() => setUiScale('xl'));
    expect(result.current.canvasFontScale).toBe(1.24);
    expect(root.getAttribute('data-ui-scale')).toBe('xl');
    expect(localStorage.getItem('korva.theme.v1')).toBe('light');
    expect(result.current.toggleTheme).toBe(toggleTheme);
    expect(result.current.setUiScale).toBe(setUiScale);
  });

  it('works for the page lifetime when every storage access throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const { result } = renderHook(() => useTheme(), { wrapper });
    expect(result.current.theme).toBe('dark');
    act(() => result.current.setTheme('light'));
    expect(root.getAttribute('data-theme')).toBe('light');
  });

  it('useTheme outside the provider throws', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useTheme())).toThrow('useTheme must be used inside ThemeProvider');
  });
});

describe('labels and factors', () => {
  it.each([
    ['tr-TR', 'Aydınlık'],
    ['EN', 'Light'],
    ['pt-BR', 'Light'],
    ['ar', 'فاتح'],
    ['ru', 'Светлая'],
  ])('%s gives %s', (code, light) => expect(themeLabelsFor(code).light).toBe(light));

  it('canvas font factors', () => {
    expect([canvasFontScaleFor('normal'), canvasFontScaleFor('lg'), canvasFontScaleFor('xl')]).toEqual([1, 1.12, 1.24]);
  });
});

describe('AppearanceSwitch', () => {
  it('reports the active choices and switches them', () => {
    render(<AppearanceSwitch languageCode="de" />, { wrapper });
    const dark = screen.getByRole('button', { name: 'Dunkel' });
    const light = screen.getByRole('button', { name: 'Hell' });
    expect(screen.getByRole('group', { name: 'Hell / Dunkel' })).toBeTruthy();
    expect(dark.getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(light);
    expect(light.getAttribute('aria-pressed')).toBe('true');
    expect(root.getAttribute('data-theme')).toBe('light');
    fireEvent.click(screen.getByRole('button', { name: 'A++' }));
    expect(screen.getByRole('button', { name: 'A++' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('group', { name: 'Schriftgröße' })).toBeTruthy();
  });
});

describe('LogoMark', () => {
  it('two marks on one page have their own gradient ids', () => {
    const { container } = render(
      <>
        <LogoMark />
        <LogoMark size={48} />
      </>,
    );
    const svgs = container.querySelectorAll('svg');
    expect(svgs[0].getAttribute('width')).toBe('24');
    expect(svgs[0].getAttribute('viewBox')).toBe('64 64 896 896');
    const ids = [...container.querySelectorAll('linearGradient')].map((g) => g.id);
    expect(new Set(ids).size).toBe(4);
    for (const id of ids) expect(id).toMatch(/^kv(Bezel|Base)-[A-Za-z0-9_-]+$/);
    expect(svgs[1].querySelector('rect')!.getAttribute('fill')).toBe(`url(#${ids[2]})`);
  });

  it('the document icon draws the same monogram', () => {
    const svg = faviconSvg;
    const points = [...svg.matchAll(/<polygon points="([^"]+)"/g)].map((m) => m[1]);
    expect(points).toEqual(MONOGRAM_SHAPES.map((s) => s.points));
    expect(svg).toContain('viewBox="0 0 1024 1024"');
    expect(svg).toContain('id="kvBezel"');
  });
});
