import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { callsOf, recordingContext } from './recordingContext.ts';
import { code128Modules, code128Pattern, code128Symbols, drawCode128 } from './code128.ts';

describe('code128Symbols', () => {
  // Check symbols worked out by hand: (104 + sum of position × value) mod 103.
  it.each([
    // "A1-01": A 33, 1 17, - 13, 0 16, 1 17 -> 104 + 33 + 34 + 39 + 64 + 85 = 359 -> 50
    ['A1-01', [104, 33, 17, 13, 16, 17, 50, 106]],
    // Empty text stands for "0": 104 + 16 = 120 -> 17
    ['', [104, 16, 17, 106]],
    // Characters outside 32..126 are left out: "ü\tB" is "B" (34) -> 138 -> 35
    ['ü\tB', [104, 34, 35, 106]],
    // Only unusable characters: as the empty text
    ['çş\n', [104, 16, 17, 106]],
    // "~ " : ~ 94, space 0 -> 104 + 94 = 198 -> 95
    ['~ ', [104, 94, 0, 95, 106]],
  ])('%j', (text, symbols) => {
    expect(code128Symbols(text)).toEqual(symbols);
  });

  it('every symbol is 11 modules wide with an even bar sum, Stop 13', () => {
    for (let v = 0; v <= 106; v += 1) {
      const p = code128Pattern(v);
      expect(p.reduce((a, b) => a + b, 0)).toBe(v === 106 ? 13 : 11);
      expect(p.filter((_, i) => i % 2 === 0).reduce((a, b) => a + b, 0) % 2).toBe(0);
    }
    // The 107 patterns are distinct.
    expect(new Set(Array.from({ length: 107 }, (_, v) => code128Pattern(v).join(''))).size).toBe(107);
  });

  it('modules are the widths of the symbols, bar first', () => {
    // Start B 211214, "0" 123122, check 17 123221, Stop 2331112.
    expect(code128Modules('').join('')).toBe('211214' + '123122' + '123221' + '2331112');
  });
});

describe('drawCode128', () => {
  it('fills the bars after a quiet zone of ten modules', () => {
    const { ctx, calls } = recordingContext();
    const total = code128Modules('').reduce((a, b) => a + b, 0); // 35 modules
    drawCode128(ctx, '', 5, 7, total + 20, 16);
    const bars = callsOf(calls, 'fillRect');
    expect(bars).toHaveLength(4 * 3 + 1);
    expect(bars[0].args).toEqual([15, 7, 2, 16]);
    expect(bars[1].args).toEqual([18, 7, 1, 16]);
    expect(bars[0].fillStyle).toBe('#000000');
    const last = bars[bars.length - 1].args as number[];
    expect(last[0] + last[2]).toBeCloseTo(5 + 10 + total, 9);
  });

  it('draws nothing without room', () => {
    for (const [w, h] of [[0, 10], [100, 0], [-1, 5]]) {
      const { ctx, calls } = recordingContext();
      drawCode128(ctx, 'A1', 0, 0, w, h);
      expect(callsOf(calls, 'fillRect')).toEqual([]);
    }
  });
});

// An independent reader decodes what the modules say.
describe('zbarimg reads the modules', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korva-code128-'));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  const pbm = (modules: number[], scale = 3, height = 60): string => {
    const row: number[] = [];
    const quiet = Array(10 * scale).fill(0);
    row.push(...quiet);
    modules.forEach((w, i) => row.push(...Array(w * scale).fill(i % 2 === 0 ? 1 : 0)));
    row.push(...quiet);
    const line = row.join(' ');
    const pad = Array(row.length).fill(0).join(' ');
    const lines = [...Array(10).fill(pad), ...Array(height).fill(line), ...Array(10).fill(pad)];
    return `P1\n${row.length} ${lines.length}\n${lines.join('\n')}\n`;
  };

  // Together these use every character of code set B.
  const printable = Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i)).join('');
  const texts = ['A1-01', 'A12.3-045', 'X-T7-12', printable.slice(0, 32), printable.slice(32, 64), printable.slice(64)];

  it.each(texts)('%j', (text) => {
    const file = join(dir, 'code.pbm');
    writeFileSync(file, pbm(code128Modules(text)));
    const out = execFileSync('zbarimg', ['-q', '--raw', '-Sdisable', '-Scode128.enable', file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    expect(out.replace(/\n$/, '')).toBe(text);
  });
});
