import { describe, expect, it } from 'vitest';
import { percentText } from './percentText';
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
