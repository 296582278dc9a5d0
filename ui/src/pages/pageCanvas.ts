// The canvas the interface draws its pages and images on, and what drawing waits for: the
// fonts and the company logo. Pages are drawn in device pixels and taken as JPEG bytes.
// Tests hand in their own surface so the drawing runs without a browser canvas.

import type { Ctx2D, SizedImage } from './canvasText';
import { base64ToBytes, bytesToBase64 } from '../ipc/bytes';

interface JpegPicture {
  dataUrl: string;
  bytes: Uint8Array;
}

interface DrawingSurface {
  ctx: Ctx2D;
  toJpeg: (quality: number) => Promise<JpegPicture>;
}

export interface DrawingEnv {
  // None when no 2D context can be had.
  createSurface: (width: number, height: number) => DrawingSurface | null;
  loadImage: (dataUrl: string) => Promise<SizedImage | null>;
  fontsReady: () => Promise<void>;
}

export function dataUrlBytes(dataUrl: string): Uint8Array {
  return base64ToBytes(dataUrl.slice(dataUrl.indexOf(',') + 1));
}

function documentSurface(width: number, height: number): DrawingSurface | null {
  if (typeof document === 'undefined') return null;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = canvas.getContext('2d');
  } catch {
    ctx = null;
  }
  if (!ctx) return null;
  return {
    ctx,
    // The asynchronous encoder is several times faster than toDataURL on a page-sized canvas.
    toJpeg: async (quality) => {
      const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', quality));
      if (!blob || blob.type !== 'image/jpeg') throw new Error('JPEG encoding unavailable');
      const bytes = new Uint8Array(await blob.arrayBuffer());
      return { dataUrl: `data:image/jpeg;base64,${bytesToBase64(bytes)}`, bytes };
    },
  };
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
