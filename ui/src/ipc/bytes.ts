const ALPHABET = new TextEncoder().encode('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/');
const PAD = 61; // '='
const ascii = new TextDecoder();

// Standard Base64 with padding of `bytes`, written as ASCII into `out` from `at` on; gives the end.
export function writeBase64(bytes: Uint8Array, out: Uint8Array, at = 0): number {
  const n = bytes.length;
  let o = at;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o] = ALPHABET[v >>> 18];
    out[o + 1] = ALPHABET[(v >>> 12) & 63];
    out[o + 2] = ALPHABET[(v >>> 6) & 63];
    out[o + 3] = ALPHABET[v & 63];
    o += 4;
  }
  if (i < n) {
    const two = i + 1 < n;
    const v = (bytes[i] << 16) | (two ? bytes[i + 1] << 8 : 0);
    out[o] = ALPHABET[v >>> 18];
    out[o + 1] = ALPHABET[(v >>> 12) & 63];
    out[o + 2] = two ? ALPHABET[(v >>> 6) & 63] : PAD;
    out[o + 3] = PAD;
    o += 4;
  }
  return o;
}

export const base64Length = (byteCount: number) => Math.ceil(byteCount / 3) * 4;

// Standard Base64 with padding in one pass into ASCII bytes: no byte string in between, which
// for a copy of a few megabytes was most of the time spent.
export function bytesToBase64(bytes: Uint8Array): string {
  const out = new Uint8Array(base64Length(bytes.length));
  writeBase64(bytes, out);
  return ascii.decode(out);
}

export function bytesToArray(bytes: Uint8Array): number[] {
  return Array.from(bytes);
}

const DECODE = new Int8Array(128).fill(-1);
ALPHABET.forEach((code, value) => (DECODE[code] = value));

// Standard Base64 with padding; anything else (wrong alphabet, bad length) is refused. One pass
// from the text's characters into bytes, as the encoder does the other way.
export function base64ToBytes(text: string): Uint8Array {
  const clean = text.trim();
  if (clean.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(clean)) throw new Error('invalid Base64 text');
  const padding = clean.endsWith('==') ? 2 : clean.endsWith('=') ? 1 : 0;
  const bytes = new Uint8Array((clean.length / 4) * 3 - padding);
  let o = 0;
  for (let i = 0; i < clean.length; i += 4) {
    // A padding sign reads as -1; its bits fall only into bytes that are not written.
    const v =
      (DECODE[clean.charCodeAt(i)] << 18) |
      (DECODE[clean.charCodeAt(i + 1)] << 12) |
      ((DECODE[clean.charCodeAt(i + 2)] & 63) << 6) |
      (DECODE[clean.charCodeAt(i + 3)] & 63);
    bytes[o] = v >>> 16;
    if (o + 1 < bytes.length) bytes[o + 1] = (v >>> 8) & 255;
    if (o + 2 < bytes.length) bytes[o + 2] = v & 255;
    o += 3;
  }
  return bytes;
}
