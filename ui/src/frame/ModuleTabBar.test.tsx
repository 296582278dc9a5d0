import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../i18n/I18nProvider.tsx';
import { ThemeProvider } from '../theme/ThemeProvider';
import { ModuleTabBar, type ModuleTabBarProps } from './ModuleTabBar';

// jsdom has neither; the web view has both.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;
Element.prototype.scrollIntoView ??= () => {};

const client = {
  getSystemLocale: async () => null,
  listInstalledLangPacks: async () => [],
  saveInstalledLangPack: async () => undefined,
  removeInstalledLangPack: async () => undefined,
};

const tabs = [
  { id: 'home', label: 'Projects', pinned: true },
  { id: 'a', label: 'Kitchen' },
];

function mount(props: Partial<ModuleTabBarProps>) {
  const all: ModuleTabBarProps = { tabs, activeTabId: 'a', onSelectTab: vi.fn(), onOpenMobileMenu: vi.fn(), ...props };
  render(
    <ThemeProvider>
      <I18nProvider client={client}>
        <ModuleTabBar {...all} />
      </I18nProvider>
    </ThemeProvider>,
  );
  return all;
}

afterEach(cleanup);

describe('ModuleTabBar', () => {
  it('without a close callback shows no close buttons and ignores the middle button', () => {
    const props = mount({});
    expect(screen.queryByRole('button', { name: 'Close tab' })).toBeNull();
    // Nothing can close: the press keeps its default (the web view's own middle-button use),
    // selects nothing and leaves the tab where it is.
    expect(fireEvent.mouseDown(screen.getByText('Kitchen'), { button: 1 })).toBe(true);
    expect(props.onSelectTab).not.toHaveBeenCalled();
    expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual(['Projects', 'Kitchen']);
    expect(document.querySelector('[draggable=true]')).toBeNull();
  });

  it('closes unpinned tabs by button and middle press, without selecting them', () => {
    const onCloseTab = vi.fn();
    const props = mount({ onCloseTab, onReorderTabs: vi.fn() });
    expect(screen.getAllByRole('button', { name: 'Close tab' })).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Close tab' }));
    fireEvent.mouseDown(screen.getByText('Kitchen'), { button: 1 });
    fireEvent.mouseDown(screen.getByText('Projects'), { button: 1 });
    expect(onCloseTab.mock.calls).toEqual([['a'], ['a']]);
    expect(props.onSelectTab).not.toHaveBeenCalled();
    expect(document.querySelectorAll('[draggable=true]')).toHaveLength(1);
    expect(screen.queryByRole('button', { name: '>' })).toBeNull();
    expect(screen.getByRole('tab', { selected: true }).textContent).toBe('Kitchen');
  });

  // A tab observed again reports again; its report measures the bar, whose drawing observed the
  // tabs again: the bar measured every frame for as long as it was shown.
  it('observes each tab once however often the bar is drawn', () => {
    const observed: Element[] = [];
    const real = globalThis.ResizeObserver;
    globalThis.ResizeObserver = class {
      observe(target: Element) {
        observed.push(target);
      }
      unobserve() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
    try {
      const props: ModuleTabBarProps = { tabs, activeTabId: 'home', onSelectTab: vi.fn(), onOpenMobileMenu: vi.fn() };
      const tree = (p: ModuleTabBarProps) => (
        <ThemeProvider>
          <I18nProvider client={client}>
            <ModuleTabBar {...p} />
          </I18nProvider>
        </ThemeProvider>
      );
      const { rerender, container } = render(tree(props));
      const tabOf = (id: string) => container.querySelector(`[data-tab-id="${id}"]`)!;
      const count = (id: string) => observed.filter((e) => e === tabOf(id)).length;
      const before = count('a');
      for (let i = 0; i < 3; i += 1) rerender(tree({ ...props, onSelectTab: vi.fn() }));
      expect(count('a')).toBe(before);
    } finally {
      globalThis.ResizeObserver = real;
    }
  });
});
