import { describe, expect, it } from 'vitest';
import { readNumber, showNumber, type NumberRule } from './numberText';

const WHOLE_MM: NumberRule = { whole: true, min: 0 };
const PRICE: NumberRule = { whole: false, min: 0 };
const COUNT: NumberRule = { whole: true, min: 1, max: 9999, emptyIsNull: true };

const ok = (value: number | null) => ({ ok: true, value });
const err = (error: string) => expect.objectContaining({ ok: false, error: `numberInput.${error}` });

describe('readNumber', () => {
  it.each([
    // language, rule, typed, expected
    ['en-US', PRICE, '3.2', ok(3.2)],
    ['en-US', PRICE, '3,2', err('errSeparator')],
    ['en-US', WHOLE_MM, '3,2', err('errWhole')],
    ['en-US', PRICE, '1,500.25', ok(1500.25)],
    ['en-US', PRICE, '1 500', err('errNotNumber')],
    ['de-DE', WHOLE_MM, '3,2', err('errWhole')],
    ['de-DE', PRICE, '3,2', ok(3.2)],
    ['de-DE', PRICE, '3.2', err('errSeparator')],
    ['de-DE', WHOLE_MM, '3.2', err('errWhole')],
    ['de-DE', PRICE, '10.500', ok(10500)],
    ['de-DE', PRICE, '10.500,75', ok(10500.75)],
    ['tr-TR', PRICE, '2,5', ok(2.5)],
    ['tr-TR', PRICE, '1.250', ok(1250)],
    ['fr-FR', PRICE, '3,2', ok(3.2)],
    ['fr-FR', PRICE, '3.2', ok(3.2)],
    ['fr-FR', PRICE, '10\u202f500,5', ok(10500.5)],
    ['ru-RU', PRICE, '10 500,5', ok(10500.5)],
    ['ru-RU', PRICE, '0,05', ok(0.05)],
    ['ar-AE', PRICE, '3.2', ok(3.2)],
    ['ar-AE', PRICE, '\u0663\u066b\u0662', ok(3.2)],
    ['ar-AE', WHOLE_MM, '\u0661\u0662', ok(12)],
    ['ar-AE', PRICE, '3,2', err('errSeparator')],
    ['en-US', WHOLE_MM, '-3', err('errNegative')],
    ['de-DE', WHOLE_MM, '\u22123', err('errNegative')],
    ['en-US', WHOLE_MM, 'abc', err('errNotNumber')],
    ['de-DE', WHOLE_MM, '3mm', err('errNotNumber')],
    ['en-US', PRICE, '1e3', err('errNotNumber')],
    ['en-US', WHOLE_MM, '', err('errEmpty')],
    ['en-US', COUNT, '', ok(null)],
    ['en-US', COUNT, '  7 ', ok(7)],
    ['en-US', COUNT, '0', err('errMin')],
    ['en-US', COUNT, '10000', err('errMax')],
    ['de-DE', PRICE, '1,2,3', err('errSeparator')],
    ['en-US', PRICE, '.', err('errNotNumber')],
    ['en-US', PRICE, '+4', ok(4)],
    ['de-DE', WHOLE_MM, '4,0', ok(4)],
  ] as const)('%s %o reads %j', (lang, rule, text, expected) => {
    expect(readNumber(text, lang, rule)).toEqual(expected);
  });

  it('names the separator the language wants', () => {
    expect(readNumber('3.2', 'de-DE', PRICE)).toEqual({ ok: false, error: 'numberInput.errSeparator', params: { sep: ',', example: '3,2' } });
    expect(readNumber('3,2', 'en-US', PRICE)).toEqual({ ok: false, error: 'numberInput.errSeparator', params: { sep: '.', example: '3.2' } });
  });
});

describe('showNumber', () => {
  it.each([
    ['en-US', 3.2, '3.2'],
    ['de-DE', 3.2, '3,2'],
    ['de-DE', 10500, '10500'],
    ['ru-RU', 0.05, '0,05'],
    ['ar-AE', 12.5, '12.5'],
    ['tr-TR', null, ''],
  ] as const)('%s shows %s as %j and reads it back', (lang, value, text) => {
    expect(showNumber(value, lang)).toBe(text);
    if (value !== null) expect(readNumber(text, lang, PRICE)).toEqual({ ok: true, value });
  });
});
