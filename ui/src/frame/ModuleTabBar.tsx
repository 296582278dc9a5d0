import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { AppearanceSwitch } from '../theme/AppearanceSwitch';
import {
  SCROLL_STEP_PX,
  dropReorder,
  isDraggableTab,
  scrollButtons,
  wheelScrollDelta,
  wholeTabsWidth,
  type TabEntry,
} from './moduleTabBarLogic';

export interface ModuleTabBarProps {
  tabs: readonly TabEntry[];
  activeTabId: string;
  onSelectTab: (id: string) => void;
  onCloseTab?: (id: string) => void;
  onReorderTabs?: (draggedId: string, targetId: string) => void;
  onOpenMobileMenu: () => void;
  rightActions?: ReactNode;
}

const EDGE_BUTTON =
  'inline-flex h-7 w-6 shrink-0 items-center justify-center rounded border border-subtle bg-surface text-sm text-ink-secondary hover:text-ink';

// How far the strip is scrolled from its start: in right-to-left layouts the offset runs negative.
const offsetOf = (strip: HTMLElement) => Math.abs(strip.scrollLeft);
const towardsEnd = (strip: HTMLElement) => (getComputedStyle(strip).direction === 'rtl' ? -1 : 1);

export function ModuleTabBar({
  tabs,
  activeTabId,
  onSelectTab,
  onCloseTab,
  onReorderTabs,
  onOpenMobileMenu,
  rightActions,
}: ModuleTabBarProps) {
  const { t, activePack } = useI18n();
  const strip = useRef<HTMLDivElement>(null);
  const lane = useRef<HTMLDivElement>(null);
  const [fitWidth, setFitWidth] = useState<number | null>(null);
  const tabElements = useRef(new Map<string, HTMLDivElement>());
  const [edges, setEdges] = useState({ start: false, end: false });
  const [draggedId, setDraggedId] = useState<string | null>(null);
  const [dropTargetId, setDropTargetId] = useState<string | null>(null);
  const dragScroll = useRef({ active: false, startX: 0, startOffset: 0 });
  const reorderable = onReorderTabs !== undefined;

  const measure = useCallback(() => {
    const element = strip.current;
    if (!element) return;
    // The same edges keep the same state: a new object would draw the bar again, whose tabs
    // observed anew would report again, measuring every frame for as long as the bar is shown.
    const next = scrollButtons(offsetOf(element), element.scrollWidth, element.clientWidth);
    setEdges((shown) => (shown.start === next.start && shown.end === next.end ? shown : next));
    // The strip ends after the last tab that shows whole; the scroll buttons reach the rest.
    const tabs = [...element.children] as HTMLElement[];
    const room = lane.current?.clientWidth ?? element.clientWidth;
    setFitWidth(wholeTabsWidth(tabs.map((tab) => tab.getBoundingClientRect().width), parseFloat(getComputedStyle(element).columnGap) || 0, offsetOf(element), room));
  }, []);

  // The active tab is brought into view within the strip only.
  const revealId = useRef<string | null>(activeTabId);
  const reveal = useCallback(() => {
    const id = revealId.current;
    const element = strip.current;
    const tab = id === null ? undefined : tabElements.current.get(id);
    revealId.current = null;
    if (!element || !tab) return;
    const box = element.getBoundingClientRect();
    const own = tab.getBoundingClientRect();
    const by = own.left < box.left ? own.left - box.left : own.right > box.right ? own.right - box.right : 0;
    if (by !== 0) element.scrollBy({ left: by, behavior: 'smooth' });
  }, []);

  // Sizes are read when the observer reports, after the browser's own layout, so the tab bar never
  // forces a layout of the screen beneath it (a screen of hundreds of rows costs a frame or more).
  // A tab that comes or becomes active is observed anew, which reports it once.
  const observer = useRef<ResizeObserver | null>(null);
  useLayoutEffect(() => {
    const element = strip.current;
    if (!element) return;
    const watch = new ResizeObserver(() => {
      measure();
      reveal();
    });
    watch.observe(element);
    if (lane.current) watch.observe(lane.current);
    for (const tab of tabElements.current.values()) watch.observe(tab);
    observer.current = watch;
    return () => {
      watch.disconnect();
      observer.current = null;
    };
  }, [measure, reveal]);

  // A scroll is measured as a resize is, once the browser has laid the page out: the strip observed
  // anew reports once after the next layout. Read in the scroll event itself, the sizes would lay
  // out at once whatever the page beneath has changed since the last frame.
  const remeasure = useCallback(() => {
    const element = strip.current;
    const watch = observer.current;
    if (!element || !watch) return;
    watch.unobserve(element);
    watch.observe(element);
  }, []);

  // One ref callback per tab for as long as it is shown: a new one each render would be called
  // again, and a tab observed again reports again, so every drawing of the bar would measure it.
  const tabRefs = useRef(new Map<string, (element: HTMLDivElement | null) => void>());
  const tabRef = (id: string) => {
    let made = tabRefs.current.get(id);
    if (!made) {
      made = (element) => {
        const known = tabElements.current.get(id);
        if (known && known !== element) observer.current?.unobserve(known);
        if (element) {
          if (element !== known) observer.current?.observe(element);
          tabElements.current.set(id, element);
        } else {
          tabElements.current.delete(id);
          tabRefs.current.delete(id);
        }
      };
      tabRefs.current.set(id, made);
    }
    return made;
  };

  // The wheel listener must be able to keep the page still, so it cannot be a passive one.
  useEffect(() => {
    const element = strip.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      const delta = wheelScrollDelta(event.deltaX, event.deltaY, element.scrollWidth, element.clientWidth);
      if (delta === null) return;
      event.preventDefault();
      element.scrollLeft += delta * towardsEnd(element);
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    return () => element.removeEventListener('wheel', onWheel);
  }, []);

  useEffect(() => {
    revealId.current = activeTabId;
    const tab = tabElements.current.get(activeTabId);
    if (!tab || !observer.current) return;
    observer.current.unobserve(tab);
    observer.current.observe(tab);
  }, [activeTabId, tabs.length]);

  const scrollStep = (direction: 1 | -1) => {
    const element = strip.current;
    if (element) element.scrollBy({ left: direction * SCROLL_STEP_PX * towardsEnd(element), behavior: 'smooth' });
  };

  const endDrag = () => {
    setDraggedId(null);
    setDropTargetId(null);
  };

  return (
    <div
      data-tour="module-tabbar"
      className="flex min-h-[42px] shrink-0 items-center gap-1.5 border-b border-subtle bg-surface px-2"
    >
      <button
        type="button"
        aria-label="Menu"
        onClick={onOpenMobileMenu}
        className="inline-flex h-8 w-8 shrink-0 items-center justify-center rounded border border-subtle text-base text-ink lg:hidden"
      >
        ☰
      </button>
      {edges.start && (
        <button type="button" aria-label="<" onClick={() => scrollStep(-1)} className={EDGE_BUTTON}>
          <span className="inline-block rtl:-scale-x-100">‹</span>
        </button>
      )}
      <div ref={lane} className="flex min-w-0 flex-1">
      <div
        ref={strip}
        role="tablist"
        onScroll={remeasure}
        onMouseDown={(event) => {
          const element = strip.current;
          if (!element || event.button !== 0 || event.target !== element) return;
          if (element.scrollWidth <= element.clientWidth) return;
          dragScroll.current = { active: true, startX: event.clientX, startOffset: element.scrollLeft };
        }}
        onMouseMove={(event) => {
          const element = strip.current;
          if (!element || !dragScroll.current.active) return;
          element.scrollLeft = dragScroll.current.startOffset - (event.clientX - dragScroll.current.startX);
        }}
        onMouseUp={() => (dragScroll.current.active = false)}
        onMouseLeave={() => (dragScroll.current.active = false)}
        style={fitWidth === null ? undefined : { maxWidth: fitWidth }}
        className="flex min-w-0 flex-1 snap-x snap-mandatory items-center gap-1 overflow-x-auto py-1 [scrollbar-width:none] [&::-webkit-scrollbar]:hidden"
      >
        {tabs.map((tab) => {
          const active = tab.id === activeTabId;
          const draggable = isDraggableTab(tab, reorderable);
          const closable = onCloseTab !== undefined && !tab.pinned;
          const look = active
            ? 'border-strong bg-elevated font-bold text-ink shadow-[inset_0_-2px_0_var(--brand-gold)]'
            : 'border-transparent font-medium text-ink-secondary hover:border-subtle hover:bg-elevated/60 hover:text-ink';
          return (
            <div
              key={tab.id}
              ref={tabRef(tab.id)}
              data-tab-id={tab.id}
              draggable={draggable}
              onDragStart={(event) => {
                if (!draggable) return;
                setDraggedId(tab.id);
                event.dataTransfer.setData('text/plain', tab.id);
                event.dataTransfer.effectAllowed = 'move';
              }}
              onDragOver={(event) => {
                if (!draggable || draggedId === null || draggedId === tab.id) return;
                event.preventDefault();
                event.dataTransfer.dropEffect = 'move';
                if (dropTargetId !== tab.id) setDropTargetId(tab.id);
              }}
              onDragLeave={() => dropTargetId === tab.id && setDropTargetId(null)}
              onDrop={(event) => {
                event.preventDefault();
                const pair = dropReorder(draggedId, event.dataTransfer.getData('text/plain'), tab, reorderable);
                if (pair) onReorderTabs?.(pair[0], pair[1]);
                endDrag();
              }}
              onDragEnd={endDrag}
              onMouseDown={(event) => {
                if (event.button !== 1 || !closable) return;
                event.preventDefault();
                onCloseTab?.(tab.id);
              }}
              className={`group flex h-8 max-w-[215px] snap-start items-center rounded-t border ${tab.pinned ? 'shrink-0' : 'min-w-28'} text-xs transition-colors ${look} ${
                draggable ? 'cursor-grab' : ''
              } ${dropTargetId === tab.id ? 'ring-2 ring-inset ring-gold' : ''} ${draggedId === tab.id ? 'opacity-50' : ''}`}
            >
              <button
                type="button"
                role="tab"
                aria-selected={active}
                title={tab.label}
                onClick={() => onSelectTab(tab.id)}
                className="flex h-full min-w-0 items-center gap-1.5 ps-2.5 pe-2 text-start"
              >
                {tab.dotColorClass && <span className={`h-2 w-2 shrink-0 rounded-full ${tab.dotColorClass}`} />}
                {tab.icon && <span className="shrink-0">{tab.icon}</span>}
                <span dir="auto" className="truncate">
                  {tab.label}
                </span>
                {tab.badge && (
                  <span className="shrink-0 rounded bg-canvas px-1 font-mono text-2xs text-ink-muted">{tab.badge}</span>
                )}
              </button>
              {closable && (
                <button
                  type="button"
                  title={t('tabs.closeTab')}
                  aria-label={t('tabs.closeTab')}
                  onClick={(event) => {
                    event.stopPropagation();
                    onCloseTab?.(tab.id);
                  }}
                  className="me-1 inline-flex h-5 w-5 shrink-0 items-center justify-center rounded text-sm text-ink-muted hover:bg-status-danger-bg hover:text-status-danger"
                >
                  ×
                </button>
              )}
            </div>
          );
        })}
      </div>
      </div>
      {edges.end && (
        <button type="button" aria-label=">" onClick={() => scrollStep(1)} className={EDGE_BUTTON}>
          <span className="inline-block rtl:-scale-x-100">›</span>
        </button>
      )}
      <div className="flex shrink-0 items-center gap-1.5">
        {rightActions}
        <AppearanceSwitch compact languageCode={activePack.code} />
      </div>
    </div>
  );
}
