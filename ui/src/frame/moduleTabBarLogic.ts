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

// The width the strip keeps so that its edge never cuts a tab: the tabs from the one at `offset`
// on that fit whole into `room`, or null when every tab fits. `widths` are the tabs' widths in
// order, `gap` the space between them. A strip scrolled to its last tabs keeps their width, so
// that widening it does not pull the scroll back onto a cut tab.
export function wholeTabsWidth(widths: readonly number[], gap: number, offset: number, room: number): number | null {
  const total = widths.reduce((sum, w) => sum + w, 0) + gap * Math.max(0, widths.length - 1);
  if (total <= room + 0.5) return null;
  let start = 0;
  let first = 0;
  while (first < widths.length - 1 && start + widths[first] + gap <= offset + EDGE_SLACK_PX) {
    start += widths[first] + gap;
    first++;
  }
  let used = 0;
  for (let i = first; i < widths.length; i++) {
    const next = used + (i > first ? gap : 0) + widths[i];
    if (next > room + 0.5) return Math.max(used, widths[first]);
    used = next;
  }
  return used;
}
