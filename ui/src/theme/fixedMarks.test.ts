import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';

// Every sign the screens draw (✓, ⚙, ❐, 📦 ...) must come from a font the window really has: the
// faces the interface bundles, within the ranges its style sheet gives them, or a font installed on
// the system (what WebKit falls back on). A sign that neither holds shows as an empty box.

const SRC = dirname(dirname(fileURLToPath(import.meta.url)));
const UI = dirname(SRC);

type Ranges = [number, number][];
const within = (ranges: Ranges, cp: number) => ranges.some(([lo, hi]) => cp >= lo && cp <= hi);

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.(tsx?|json)$/.test(entry.name) && !/\.test\./.test(entry.name) ? [path] : [];
  });
}

const withoutComments = (text: string) => text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '').replace(/\s\/\/ .*$/gm, '');

// Signs, not words: symbols and punctuation beyond ASCII; letters, digits, spaces and the joiners
// and selectors of emoji sequences are left to the text faces.
const MARK = /[^\p{L}\p{M}\p{N}\p{Z}\p{C}\u0000-\u007f]/gu;

function marksIn(files: string[]): Map<number, string> {
  const found = new Map<number, string>();
  for (const file of files) {
    for (const [mark] of withoutComments(readFileSync(file, 'utf8')).matchAll(MARK)) {
      const cp = mark.codePointAt(0)!;
      if (!found.has(cp)) found.set(cp, file.slice(SRC.length + 1));
    }
  }
  return found;
}

// The code points a WOFF file's character map covers.
function woffCoverage(path: string): Ranges {
  const data = readFileSync(path);
  const tables = data.readUInt16BE(12);
  for (let i = 0; i < tables; i += 1) {
    const at = 44 + i * 20;
    if (data.toString('latin1', at, at + 4) !== 'cmap') continue;
    const offset = data.readUInt32BE(at + 4);
    const compressed = data.readUInt32BE(at + 8);
    const original = data.readUInt32BE(at + 12);
    const raw = data.subarray(offset, offset + compressed);
    return cmapRanges(compressed < original ? inflateSync(raw) : raw);
  }
  return [];
}

function cmapRanges(cmap: Buffer): Ranges {
  const ranges: Ranges = [];
  const count = cmap.readUInt16BE(2);
  for (let i = 0; i < count; i += 1) {
    const sub = cmap.readUInt32BE(4 + i * 8 + 4);
    const format = cmap.readUInt16BE(sub);
    if (format === 4) {
      const segments = cmap.readUInt16BE(sub + 6) / 2;
      for (let s = 0; s < segments; s += 1) {
        const end = cmap.readUInt16BE(sub + 14 + s * 2);
        const start = cmap.readUInt16BE(sub + 16 + segments * 2 + s * 2);
        if (start !== 0xffff) ranges.push([start, end]);
      }
    } else if (format === 12) {
      const groups = cmap.readUInt32BE(sub + 12);
      for (let g = 0; g < groups; g += 1) ranges.push([cmap.readUInt32BE(sub + 16 + g * 12), cmap.readUInt32BE(sub + 20 + g * 12)]);
    }
  }
  return ranges;
}

const hexRanges = (text: string, separator: RegExp): Ranges =>
  text
    .split(separator)
    .map((part) => part.trim().replace(/^U\+/i, ''))
    .filter(Boolean)
    .map((part) => {
      const [lo, hi = lo] = part.split('-');
      return [parseInt(lo, 16), parseInt(hi, 16)] as [number, number];
    });

// Each bundled face: what its file holds, cut to the unicode-range the style sheet gives it.
function bundledFaces(): { name: string; holds: (cp: number) => boolean }[] {
  const sheet = readFileSync(join(SRC, 'theme', 'index.css'), 'utf8');
  const imports = [...sheet.matchAll(/@import '(@fontsource\/[^']+\.css)'/g)].map((m) => join(UI, 'node_modules', m[1]));
  return imports.flatMap((css) =>
    [...readFileSync(css, 'utf8').matchAll(/url\(\.\/files\/([^)]+)\.woff2\)[^;]*;\s*unicode-range: ([^;]+);/g)].map((m) => {
      const covered = woffCoverage(join(dirname(css), 'files', `${m[1]}.woff`));
      const range = hexRanges(m[2], /,/);
      return { name: m[1], holds: (cp: number) => within(range, cp) && within(covered, cp) };
    }),
  );
}

function installedCoverage(): Ranges {
  const listing = execFileSync('fc-list', ['--format', '%{charset}\n'], { encoding: 'utf8' });
  return listing.split('\n').flatMap((line) => hexRanges(line, /\s+/));
}

describe('fixed marks', () => {
  const faces = bundledFaces();
  const installed = installedCoverage();
  const marks = marksIn([...sourceFiles(SRC)]);

  it('finds the bundled faces and the installed fonts', () => {
    expect(faces.length).toBeGreaterThan(0);
    expect(installed.length).toBeGreaterThan(0);
    // The scan sees the signs the screens use.
    for (const sign of ['✓', '⚙', '❐', '→']) expect(marks.has(sign.codePointAt(0)!)).toBe(true);
  });

  it('are each held by a bundled face or an installed font', () => {
    const missing = [...marks]
      .filter(([cp]) => !faces.some((face) => face.holds(cp)) && !within(installed, cp))
      .map(([cp, file]) => `${String.fromCodePoint(cp)} U+${cp.toString(16).toUpperCase().padStart(4, '0')} (${file})`);
    expect(missing).toEqual([]);
  });
});
