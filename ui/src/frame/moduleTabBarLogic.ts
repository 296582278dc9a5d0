// The tab bar's decisions, apart from the DOM: when the scroll buttons show, how the wheel
// scrolls and which drops reorder.

export interface TabEntry {
  id: string;
  label: string;
  pinned?: boolean;
  icon?: React.ReactNode;
  dotColorClass?: string;
  badge?: string;
}

export const SCROLL_STEP_PX = 220;
const EDGE_SLACK_PX = 2;

// `offset` is how far the strip is scrolled from its start, whichever the writing direction.
export function scrollButtons(offset: number, contentWidth: number, visibleWidth: number) {
  const overflow = Math.max(0, contentWidth - visibleWidth);
  return {
    start: offset > EDGE_SLACK_PX,
    end: overflow > EDGE_SLACK_PX && offset < overflow - EDGE_SLACK_PX,
  };
}

// The wheel turns into horizontal scrolling only while the strip overflows; null lets the page
// scroll as usual.
export function wheelScrollDelta(deltaX: number, deltaY: number, contentWidth: number, visibleWidth: number) {
  if (contentWidth <= visibleWidth + 1) return null;
  const delta = Math.abs(deltaY) >= Math.abs(deltaX) ? deltaY : deltaX;
  return delta === 0 ? null : delta;
}

export const isDraggableTab = (tab: TabEntry, reorderable: boolean) => reorderable && !tab.pinned;

// The pair handed to the reorder callback for a drop on `target`, or null when nothing moves.
export function dropReorder(dragged: string | null, dragData: string, target: TabEntry, reorderable: boolean) {
  if (!isDraggableTab(target, reorderable)) return null;
  const from = dragged ?? dragData;
  return from && from !== target.id ? ([from, target.id] as const) : null;
}
