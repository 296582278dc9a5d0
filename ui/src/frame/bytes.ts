const BASE64_CHUNK_BYTES = 8192;

// One character per byte, a chunk at a time so no single conversion step grows with the file;
// then one Base64 step over the whole text, which equals the Base64 of the whole byte string.
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let start = 0; start < bytes.length; start += BASE64_CHUNK_BYTES) {
    binary += String.fromCharCode(...bytes.subarray(start, start + BASE64_CHUNK_BYTES));
  }
  return btoa(binary);
}

export function bytesToArray(bytes: Uint8Array): number[] {
  return Array.from(bytes);
}

// Standard Base64 with padding; anything else (wrong alphabet, bad length) is refused.
export function base64ToBytes(text: string): Uint8Array {
  const clean = text.trim();
  if (clean.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(clean)) throw new Error('invalid Base64 text');
  const binary = atob(clean);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
