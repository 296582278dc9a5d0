import { useEffect, useRef } from 'react';

// While `open`, a press outside (as `isInside` tells) or Escape calls `dismiss`. The latest
// callbacks are used, so a caller may pass fresh closures on every render.
export function useDismiss(open: boolean, isInside: (target: EventTarget | null) => boolean, dismiss: () => void): void {
  const latest = useRef({ isInside, dismiss });
  latest.current = { isInside, dismiss };
  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      if (!latest.current.isInside(event.target)) latest.current.dismiss();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') latest.current.dismiss();
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);
}
