// A percentage as the language writes it: the sign before the number in Turkish, after it with a
// no-break space in German and French, straight after it elsewhere (the message tables' own
// "{pct}" texts follow the same rule).
const SIGN_FIRST = new Set(['tr']);
const SPACED = new Set(['de', 'fr']);

export function percentText(languageCode: string, value: string): string {
  const base = languageCode.toLowerCase().split(/[-_]/)[0];
  if (SIGN_FIRST.has(base)) return `%${value}`;
  if (SPACED.has(base)) return `${value}\u00a0%`;
  return `${value}%`;
}

const fixedFormats = new Map<string, Intl.NumberFormat>();

// A figure with a fixed number of decimals, written as the language writes numbers: "0,55" in
// German, "0.55" in English. Every screen and export shows its decimals through this.
export function fixedNumber(bcp47: string, value: number, digits: number): string {
  const key = `${bcp47}|${digits}`;
  let format = fixedFormats.get(key);
  if (!format) {
    try {
      format = new Intl.NumberFormat(bcp47, { minimumFractionDigits: digits, maximumFractionDigits: digits, useGrouping: false });
    } catch {
      format = new Intl.NumberFormat('en-US', { minimumFractionDigits: digits, maximumFractionDigits: digits, useGrouping: false });
    }
    fixedFormats.set(key, format);
  }
  return format.format(Number.isFinite(value) ? value : 0);
}

// A percentage with a fixed number of decimals in the language's number and sign order.
export const percentFigure = (pack: { code: string; bcp47: string }, value: number, digits: number): string =>
  percentText(pack.code, fixedNumber(pack.bcp47, value, digits));
