// The drawing records of the cutting-pattern and assembly-map canvases: scene builders return
// them from props and view, the Konva layer only draws them. Coordinates are millimetres of the
// drawing; widths and font sizes are already divided by the drawing scale.

export interface PieceHit {
  panelId: string;
  index: number;
}

interface Common {
  key: string;
  opacity?: number;
  dash?: number[];
  hit?: PieceHit;
}

interface RectShape extends Common {
  kind: 'rect';
  x: number;
  y: number;
  width: number;
  height: number;
  fill?: string;
  stroke?: string;
  strokeWidth?: number;
  cornerRadius?: number;
}

interface LineShape extends Common {
  kind: 'line';
  points: number[];
  stroke: string;
  strokeWidth: number;
  closed?: boolean;
  fill?: string;
}

export interface TextShape extends Common {
  kind: 'text';
  x: number;
  y: number;
  text: string;
  fontSize: number;
  fill: string;
  width?: number;
  height?: number;
  lineHeight?: number;
  align?: 'left' | 'center' | 'right';
  verticalAlign?: 'top' | 'middle';
}

// Shapes clipped to a rectangle (the hatching of a scrap zone).
interface ClipShape extends Common {
  kind: 'clip';
  clip: { x: number; y: number; width: number; height: number };
  children: Shape[];
}

export type Shape = RectShape | LineShape | TextShape | ClipShape;

export const WHEEL_STEP_SHEET = 1.12;
export const WHEEL_STEP_AREA = 1.1;
export const BUTTON_ZOOM_STEP = 1.2;

// Zoom about a screen point: the drawing point under it stays under it.
export function zoomAbout(
  view: { zoom: number; offsetX: number; offsetY: number },
  baseScale: number,
  nextZoom: number,
  pointerX: number,
  pointerY: number,
): { zoom: number; offsetX: number; offsetY: number } {
  const old = baseScale * view.zoom;
  const next = baseScale * nextZoom;
  if (!(old > 0) || !(next > 0)) return view;
  const dx = (pointerX - view.offsetX) / old;
  const dy = (pointerY - view.offsetY) / old;
  return { zoom: nextZoom, offsetX: pointerX - dx * next, offsetY: pointerY - dy * next };
}

export function clampZoom(zoom: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, zoom));
}

// The measured size of a drawing area, never below what keeps the drawing usable.
export function containerSize(width: number, height: number): { width: number; height: number } {
  return { width: Math.max(180, Math.floor(width)), height: Math.max(150, Math.floor(height)) };
}

const FIT_MARGIN = 48;

// The scale at which a drawing fills its container less a margin, and the view that centres it.
export function fitScale(containerW: number, containerH: number, drawnW: number, drawnH: number): number {
  return Math.min((containerW - FIT_MARGIN) / Math.max(1, drawnW), (containerH - FIT_MARGIN) / Math.max(1, drawnH));
}

export function fitView(containerW: number, containerH: number, drawnW: number, drawnH: number) {
  const b = fitScale(containerW, containerH, drawnW, drawnH);
  return {
    zoom: 1,
    offsetX: Math.max(16, (containerW - drawnW * b) / 2),
    offsetY: Math.max(16, (containerH - drawnH * b) / 2),
  };
}
