import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

// Rows of differing heights inside a scrolling box: rows that were drawn keep their measured
// height, the others count as an estimate; only rows within `overscan` pixels of the view are
// drawn, with spacers of the heights of those left out above and below.
export function measuredWindow(heights: readonly number[], scrollTop: number, viewport: number, overscan: number) {
  let first = 0;
  let before = 0;
  while (first < heights.length && before + heights[first] <= scrollTop - overscan) before += heights[first++];
  let last = first;
  let bottom = before;
  while (last < heights.length && bottom < scrollTop + viewport + overscan) bottom += heights[last++];
  let after = 0;
  for (let i = last; i < heights.length; i += 1) after += heights[i];
  return { first, last, before, after };
}

const OVERSCAN_PX = 400;

// The window over `keys` (one per row, in order) for a box of `ref`; `rowRef` marks each drawn row
// so its height is read after it is laid out. Each row's height is read when it is first laid out
// and again when its size changes (the browser tells, so no render forces a layout); all are read
// again when the box changes width.
export function useMeasuredRows(keys: readonly string[], estimate: number, fallbackViewport = 600) {
  const ref = useRef<HTMLDivElement | null>(null);
  const heights = useRef(new Map<string, number>());
  const rows = useRef(new Map<string, HTMLElement>());
  const keyOf = useRef(new WeakMap<Element, string>());
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState(fallbackViewport);
  const [, setMeasured] = useState(0);

  const keep = useCallback((key: string, height: number) => {
    if (!(height > 0) || heights.current.get(key) === height) return false;
    heights.current.set(key, height);
    return true;
  }, []);

  const measure = useCallback(() => {
    let changed = false;
    for (const [key, row] of rows.current) changed = keep(key, row.getBoundingClientRect().height) || changed;
    if (changed) setMeasured((n) => n + 1);
  }, [keep]);

  const rowObserver = useRef<ResizeObserver | null | undefined>(undefined);
  if (rowObserver.current === undefined) {
    rowObserver.current =
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver((entries) => {
            let changed = false;
            for (const entry of entries) {
              const key = keyOf.current.get(entry.target);
              if (key === undefined || rows.current.get(key) !== entry.target) continue;
              const height = entry.borderBoxSize?.[0]?.blockSize ?? entry.target.getBoundingClientRect().height;
              changed = keep(key, height) || changed;
            }
            if (changed) setMeasured((n) => n + 1);
          });
  }
  useEffect(() => () => rowObserver.current?.disconnect(), []);

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    let width = el.clientWidth;
    const resized = () => {
      setViewport(el.clientHeight || fallbackViewport);
      if (el.clientWidth !== width) {
        width = el.clientWidth;
        heights.current.clear();
        measure();
      }
    };
    setViewport(el.clientHeight || fallbackViewport);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(resized);
    observer.observe(el);
    return () => observer.disconnect();
  }, [fallbackViewport, measure]);

  // Without the browser's resize notices, drawn rows are measured before it paints, so a taller
  // row never shows overlapped.
  useLayoutEffect(() => {
    if (!rowObserver.current) measure();
  });

  // A row's callback is new with every render: its element is observed once, while it is drawn.
  const observed = useRef(new Set<HTMLElement>());
  const rowRef = useCallback(
    (key: string) => (row: HTMLElement | null) => {
      if (!row) {
        rows.current.delete(key);
        return;
      }
      rows.current.set(key, row);
      keyOf.current.set(row, key);
      if (rowObserver.current && !observed.current.has(row)) {
        observed.current.add(row);
        rowObserver.current.observe(row);
      }
    },
    [],
  );
  useEffect(() => {
    for (const row of observed.current) {
      const key = keyOf.current.get(row);
      if (key !== undefined && rows.current.get(key) === row) continue;
      rowObserver.current?.unobserve(row);
      observed.current.delete(row);
    }
  });
  const onScroll = useCallback(() => setScrollTop(ref.current?.scrollTop ?? 0), []);
  // Rows not drawn yet count as the drawn ones do on average, so the box's length comes out near
  // its true length and scrolling to its end reaches the last row.
  let sum = 0;
  for (const height of heights.current.values()) sum += height;
  const typical = heights.current.size > 0 ? sum / heights.current.size : estimate;
  const span = measuredWindow(
    keys.map((key) => heights.current.get(key) ?? typical),
    scrollTop,
    viewport,
    OVERSCAN_PX,
  );
  return { ref, onScroll, rowRef, ...span };
}
