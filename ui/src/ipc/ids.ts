const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

function randomBase36(count: number): string {
  const bytes = new Uint8Array(count);
  crypto.getRandomValues(bytes);
  let out = '';
  // 252 is the largest multiple of 36 below 256: bytes above it are drawn again, so every
  // character is equally likely.
  for (let i = 0; i < count; i += 1) {
    let b = bytes[i];
    while (b >= 252) {
      const again = new Uint8Array(1);
      crypto.getRandomValues(again);
      b = again[0];
    }
    out += BASE36[b % 36];
  }
  return out;
}

// "<prefix><ms>-<random>", the form of every id the interface makes.
export function makeId(prefix: string, randomChars: number, nowMs: number = Date.now()): string {
  return `${prefix}${nowMs}-${randomBase36(randomChars)}`;
}

export function isoNow(nowMs: number = Date.now()): string {
  return new Date(nowMs).toISOString();
}
