// A real baseline JPEG of flat mid grey for tests: every block holds only a zero DC
// difference and an end of block, with one-symbol Huffman tables, so any decoder reads it.

export function greyJpeg(width: number, height: number): Uint8Array {
  const bytes: number[] = [0xff, 0xd8];
  const segment = (marker: number, body: number[]) => bytes.push(0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body);
  segment(0xdb, [0x00, ...Array(64).fill(1)]);
  segment(0xc0, [8, height >> 8, height & 0xff, width >> 8, width & 0xff, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0]);
  const oneSymbol = [1, ...Array(15).fill(0), 0x00];
  segment(0xc4, [0x00, ...oneSymbol]);
  segment(0xc4, [0x10, ...oneSymbol]);
  segment(0xda, [3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0]);
  // Two zero bits (DC category 0, then end of block) per component and block, padded with ones.
  const bits = Math.ceil(width / 8) * Math.ceil(height / 8) * 3 * 2;
  const full = Math.floor(bits / 8);
  for (let i = 0; i < full; i += 1) bytes.push(0x00);
  if (bits % 8) bytes.push((1 << (8 - (bits % 8))) - 1);
  bytes.push(0xff, 0xd9);
  return new Uint8Array(bytes);
}
