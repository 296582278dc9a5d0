import { useCallback, useEffect, useRef, useState } from 'react';

// Rows of a fixed height inside a scrolling box: only those in view (and a few around them)
// are drawn, so a list of hundreds scrolls and filters without a stall.
function rowWindow(count: number, rowHeight: number, scrollTop: number, viewport: number, overscan = 6) {
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const last = Math.min(count, Math.ceil((scrollTop + viewport) / rowHeight) + overscan);
  return { first, last, before: first * rowHeight, after: Math.max(0, (count - last) * rowHeight) };
}

export function useRowWindow(count: number, rowHeight: number, fallbackViewport = 480) {
  const ref = useRef<HTMLDivElement | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState(fallbackViewport);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setViewport(el.clientHeight || fallbackViewport);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [fallbackViewport]);
  const onScroll = useCallback(() => setScrollTop(ref.current?.scrollTop ?? 0), []);
  return { ref, onScroll, ...rowWindow(count, rowHeight, scrollTop, viewport) };
}
