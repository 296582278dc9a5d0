import { describe, expect, it } from 'vitest';
import { fixedNumber, percentFigure, percentText } from './percentText';
import { BUILT_IN_PACKS } from './builtInPacks';
import { translate } from './translate';

describe('percentText', () => {
  it.each([
    ['en', '1.20%'],
    ['tr', '%1.20'],
    ['de', '1.20\u00a0%'],
    ['fr', '1.20\u00a0%'],
    ['ru', '1.20%'],
    ['ar', '1.20%'],
    ['tr-TR', '%1.20'],
    ['pt', '1.20%'],
  ])('%s writes %s', (code, text) => {
    expect(percentText(code, '1.20')).toBe(text);
  });

  it('puts the sign where each built-in table puts it', () => {
    const spaces = (text: string) => text.replace(/\s/g, ' ');
    for (const pack of BUILT_IN_PACKS) {
      expect(spaces(translate(pack, 'savedModal.waste', { pct: '1.20' }))).toContain(spaces(percentText(pack.code, '1.20')));
    }
  });
});

describe('fixed decimals', () => {
  // One number format per language: the same figure as the project card writes it.
  it.each(BUILT_IN_PACKS.map((p) => [p.code, p.bcp47, { en: '0.55%', tr: '%0,55', de: '0,55\u00a0%', fr: '0,55\u00a0%', ru: '0,55%', ar: '0.55%' }[p.code]]))(
    '%s (%s) writes 0.548 as %s',
    (code, bcp47, text) => {
      expect(percentFigure({ code: code as string, bcp47: bcp47 as string }, 0.548, 2)).toBe(text);
      expect(fixedNumber(bcp47 as string, 6.44, 1)).toBe(new Intl.NumberFormat(bcp47 as string, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(6.4));
    },
  );
  it.each([
    ['en-US', 1234.5, 3, '1234.500'],
    ['de-DE', 1234.5, 0, '1235'],
    ['xx-not-a-tag!', 2.5, 1, '2.5'],
    ['en-US', Number.NaN, 2, '0.00'],
  ])('%s writes %d with %d decimals as %s', (bcp47, value, digits, text) => {
    expect(fixedNumber(bcp47, value, digits)).toBe(text);
  });
});
