import { Buffer } from 'node:buffer';
import { describe, expect, it } from 'vitest';
import { base64ToBytes, bytesToBase64 } from './bytes';

// A fixed pseudo-random fill, so a failing case can be repeated.
function filled(length: number, seed: number): Uint8Array {
  const out = new Uint8Array(length);
  let s = seed >>> 0;
  for (let i = 0; i < length; i += 1) {
    s = (Math.imul(s, 1103515245) + 12345) >>> 0;
    out[i] = s >>> 24;
  }
  return out;
}

// The byte-string way the encoder used to go: one character per byte, then the platform's btoa.
function byteStringBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 8192) binary += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return btoa(binary);
}

describe('bytesToBase64', () => {
  it.each([
    ['empty', new Uint8Array(0)],
    ['one byte', Uint8Array.of(0xff)],
    ['two bytes', Uint8Array.of(0x00, 0xfe)],
    ['three bytes', Uint8Array.of(0xfb, 0xff, 0xbf)],
    ['four bytes', Uint8Array.of(1, 2, 3, 4)],
    ['every byte value', Uint8Array.from({ length: 256 }, (_, i) => i)],
    ['every byte value, one off a multiple of three', Uint8Array.from({ length: 257 }, (_, i) => 255 - (i % 256))],
    ['a text', new TextEncoder().encode('Korva · 18 mm Kavrell ✓')],
    ['a page of noise', filled(4099, 7)],
    ['a sealed copy of a workspace', filled(200_001, 11)],
  ])('%s: the same text as Node and as the byte-string way, and reads back', (_name, bytes) => {
    const text = bytesToBase64(bytes);
    expect(text).toBe(Buffer.from(bytes).toString('base64'));
    expect(text).toBe(byteStringBase64(bytes));
    expect(Buffer.from(base64ToBytes(text)).equals(Buffer.from(bytes))).toBe(true);
  });

  it('encodes a view into a larger buffer by its own bytes only', () => {
    const whole = filled(64, 3);
    const view = whole.subarray(5, 22);
    expect(bytesToBase64(view)).toBe(Buffer.from(view).toString('base64'));
  });
});

describe('base64ToBytes', () => {
  it.each([
    ['empty', ''],
    ['one byte', '/w=='],
    ['two bytes', 'AP4='],
    ['three bytes', '+/+/'],
    ['spare bits after the last byte', 'QR=='],
    ['surrounding blanks', '  AQIDBA==\n'],
    ['a page of noise', Buffer.from(filled(4099, 5)).toString('base64')],
  ])('%s: the bytes Node reads', (_name, text) => {
    expect(Buffer.from(base64ToBytes(text)).equals(Buffer.from(text.trim(), 'base64'))).toBe(true);
  });

  it.each([['AQI'], ['AQ=I'], ['AQ-_'], ['A==='], ['AQID BA==']])('refuses %j', (text) => {
    expect(() => base64ToBytes(text)).toThrow('invalid Base64 text');
  });
});
