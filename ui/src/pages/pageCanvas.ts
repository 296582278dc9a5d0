// The canvas the interface draws its pages and images on, and what drawing waits for: the
// fonts and the company logo. Pages are drawn in device pixels and taken as JPEG bytes.
// Tests hand in their own surface so the drawing runs without a browser canvas.

import type { Ctx2D, SizedImage } from './canvasText';
import { base64ToBytes, bytesToBase64 } from '../ipc/bytes';

export interface JpegPicture {
  dataUrl: string;
  bytes: Uint8Array;
}

// A JPEG's bytes, and its data URL made only when something reads it (a print through the web
// view's pages): an export needs the bytes alone.
export function jpegPicture(bytes: Uint8Array): JpegPicture {
  let url: string | null = null;
  return {
    bytes,
    get dataUrl() {
      return (url ??= `data:image/jpeg;base64,${bytesToBase64(bytes)}`);
    },
  };
}

interface DrawingSurface {
  ctx: Ctx2D;
  toJpeg: (quality: number) => Promise<JpegPicture>;
}

export interface DrawingEnv {
  // None when no 2D context can be had. `onProcessor`: a canvas the engine draws on the processor
  // rather than through GL (`willReadFrequently`), as the pages of files and previews are: through
  // GL a picture's pixels depend on the station's graphics driver, and where the GL is software
  // it is several times slower and first waits for its shaders to be built.
  createSurface: (width: number, height: number, onProcessor?: boolean) => DrawingSurface | null;
  loadImage: (dataUrl: string) => Promise<SizedImage | null>;
  fontsReady: () => Promise<void>;
}

export function dataUrlBytes(dataUrl: string): Uint8Array {
  return base64ToBytes(dataUrl.slice(dataUrl.indexOf(',') + 1));
}

// A canvas's 2D context and its JPEG pictures; none when no 2D context can be had.
function surfaceOn(canvas: HTMLCanvasElement | OffscreenCanvas, encode: (quality: number) => Promise<Blob | null>, onProcessor = false): DrawingSurface | null {
  let ctx: Ctx2D | null = null;
  try {
    // The drawing calls are the same on both kinds of canvas.
    ctx = (canvas as HTMLCanvasElement).getContext('2d', onProcessor ? { willReadFrequently: true } : undefined);
  } catch {
    ctx = null;
  }
  if (!ctx) return null;
  return {
    ctx,
    toJpeg: async (quality) => {
      const blob = await encode(quality);
      if (!blob || blob.type !== 'image/jpeg') throw new Error('JPEG encoding unavailable');
      return jpegPicture(new Uint8Array(await blob.arrayBuffer()));
    },
  };
}

function documentSurface(width: number, height: number, onProcessor?: boolean): DrawingSurface | null {
  if (typeof document === 'undefined') return null;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  // The asynchronous encoder is several times faster than toDataURL on a page-sized canvas.
  return surfaceOn(canvas, (quality) => new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', quality)), onProcessor);
}

// A logo that cannot be read is left out rather than failing the whole page.
function loadDocumentImage(dataUrl: string): Promise<SizedImage | null> {
  if (!dataUrl || typeof Image === 'undefined') return Promise.resolve(null);
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img.naturalWidth > 0 && img.naturalHeight > 0 ? img : null);
    img.onerror = () => resolve(null);
    img.src = dataUrl;
  });
}

async function documentFontsReady(): Promise<void> {
  if (typeof document !== 'undefined' && document.fonts?.ready) await document.fonts.ready;
}

export const documentDrawingEnv: DrawingEnv = {
  createSurface: documentSurface,
  loadImage: loadDocumentImage,
  fontsReady: documentFontsReady,
};

// The same drawing in a worker: an offscreen canvas, its own encoder, and images read from their
// data URLs.
function offscreenSurface(width: number, height: number, onProcessor?: boolean): DrawingSurface | null {
  if (typeof OffscreenCanvas === 'undefined') return null;
  const canvas = new OffscreenCanvas(width, height);
  return surfaceOn(canvas, (quality) => canvas.convertToBlob({ type: 'image/jpeg', quality }), onProcessor);
}

async function loadOffscreenImage(dataUrl: string): Promise<SizedImage | null> {
  if (!dataUrl || typeof createImageBitmap === 'undefined') return null;
  try {
    // Read here: the page's rules let no script fetch a data URL.
    const comma = dataUrl.indexOf(',');
    const head = dataUrl.slice(0, comma);
    if (!head.startsWith('data:') || comma < 0) return null;
    const bytes = head.endsWith(';base64')
      ? dataUrlBytes(dataUrl)
      : new TextEncoder().encode(decodeURIComponent(dataUrl.slice(comma + 1)));
    const image = await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: head.slice(5).split(';')[0] }));
    return image.width > 0 && image.height > 0 ? image : null;
  } catch {
    return null;
  }
}

export const offscreenDrawingEnv: DrawingEnv = {
  createSurface: offscreenSurface,
  loadImage: loadOffscreenImage,
  // A worker's font set that loads nothing may never settle its `ready`: it is waited for only
  // while something loads.
  fontsReady: async () => {
    const fonts = (globalThis as { fonts?: FontFaceSet }).fonts;
    if (fonts?.status === 'loading') await fonts.ready;
  },
};
