import { useCallback, useEffect, useRef, useState } from 'react';
import { BUTTON_ZOOM_STEP, clampZoom, containerSize, fitScale, fitView, zoomAbout } from './canvasShapes';

interface CanvasView {
  zoom: number;
  offsetX: number;
  offsetY: number;
}

// The size of a drawing area, and the zoom and pan of the drawing inside it; the view is fitted
// again whenever the drawing's or the area's size changes. `padLeft` screen pixels are kept free
// left of the drawing when it is fitted (for labels drawn outside it), and the bottom strip the
// zoom buttons cover.
const CONTROLS_PX = 40;

export function useCanvasView(drawnWidth: number, drawnHeight: number, zoomMin: number, zoomMax: number, wheelStep: number, padLeft = 0) {
  const boxRef = useRef<HTMLDivElement | null>(null);
  const [size, setSize] = useState({ width: 760, height: 500 });
  const [view, setView] = useState<CanvasView>({ zoom: 1, offsetX: 24, offsetY: 24 });

  useEffect(() => {
    const box = boxRef.current;
    if (!box || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(([entry]) => {
      const next = containerSize(entry.contentRect.width, entry.contentRect.height);
      setSize((s) => (s.width === next.width && s.height === next.height ? s : next));
    });
    observer.observe(box);
    return () => observer.disconnect();
  }, []);

  const fit = useCallback(() => {
    const v = fitView(size.width - padLeft, size.height - CONTROLS_PX, drawnWidth, drawnHeight);
    setView({ ...v, offsetX: v.offsetX + padLeft });
  }, [size, drawnWidth, drawnHeight, padLeft]);
  useEffect(fit, [fit]);

  const base = fitScale(size.width - padLeft, size.height - CONTROLS_PX, drawnWidth, drawnHeight);
  const scale = base * view.zoom;

  const zoomAt = useCallback(
    (factor: number, x: number, y: number) =>
      setView((v) => zoomAbout(v, base, clampZoom(v.zoom * factor, zoomMin, zoomMax), x, y)),
    [base, zoomMin, zoomMax],
  );
  const onWheel = useCallback(
    (deltaY: number, x: number, y: number) => zoomAt(deltaY < 0 ? wheelStep : 1 / wheelStep, x, y),
    [zoomAt, wheelStep],
  );
  const zoomIn = () => zoomAt(BUTTON_ZOOM_STEP, size.width / 2, size.height / 2);
  const zoomOut = () => zoomAt(1 / BUTTON_ZOOM_STEP, size.width / 2, size.height / 2);
  const panTo = (offsetX: number, offsetY: number) => setView((v) => ({ ...v, offsetX, offsetY }));

  return { boxRef, size, view, scale, fit, onWheel, zoomIn, zoomOut, panTo };
}
