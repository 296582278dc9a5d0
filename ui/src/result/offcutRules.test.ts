import { describe, expect, it } from 'vitest';
import { englishText } from '../i18n/translate.ts';
import { normalizeKeepOverrides, offcutRulePresets, offcutRuleSummary, ruleFieldValue, simulatorSide } from './offcutRules.ts';
import { defaultOffcutRule, evaluateOffcut, offcutRulesEqual } from './resultModel.ts';

const rule = (over = {}) => ({ ...defaultOffcutRule(), ...over });
const preset = (id: string) => offcutRulePresets.find((p) => p.id === id)!.rule;

describe('presets and summary', () => {
  it('the default rule is the workshop preset, and the area test on matches none', () => {
    expect(offcutRulePresets.filter((p) => offcutRulesEqual(p.rule, defaultOffcutRule())).map((p) => p.id)).toEqual(['workshop']);
    expect(offcutRulePresets.some((p) => offcutRulesEqual(p.rule, rule({ useMinArea: true })))).toBe(false);
  });

  it.each([
    ['the default rule', rule(), 'Short side ≥ 60 mm'],
    ['the factory preset', preset('factory'), 'Short side ≥ 150 mm AND Long side ≥ 400 mm AND Area ≥ 0.15 m²'],
    ['ANY', rule({ useMinArea: true, combinator: 'ANY' }), 'Short side ≥ 60 mm OR Area ≥ 0.10 m²'],
    ['all tests off, whatever the combinator', rule({ useMinShortSide: false, combinator: 'ANY' }), 'No minimum thresholds active — all leftover pieces count as Saved Offcuts.'],
  ])('summary of %s', (_name, r, text) => expect(offcutRuleSummary(r, englishText)).toBe(text));

  it('the custom test piece 85 × 900 is kept by default and scrap under the factory preset', () => {
    expect(evaluateOffcut(85, 900, rule()).usable).toBe(true);
    expect(evaluateOffcut(85, 900, preset('factory')).usable).toBe(false);
  });

  it.each([
    ['', 0],
    ['abc', 0],
    ['12000', 12000],
    ['0.123456', 0.123456],
  ])('rule field %j reads as %s', (text, value) => expect(ruleFieldValue(text)).toBe(value));

  it.each([
    ['', 1],
    ['0', 1],
    ['x', 1],
    ['450', 450],
    ['30000', 20000],
  ])('test piece side %j reads as %s', (text, value) => expect(simulatorSide(text)).toBe(value));
});

describe('normalizeKeepOverrides', () => {
  const scrap = { id: 'scrap', width: 40, height: 900, quantity: 2, has_grain: false };
  const keep = { id: 'keep', width: 400, height: 900, quantity: 3, has_grain: false };

  it.each([
    ['a rounded override of a scrapped offcut', { scrap: 2.6 }, { scrap: 2, keep: 3 }],
    ['the same override when the rule keeps it', { keep: 2.6 }, {}],
    ['overrides equal to the rule', { scrap: 0, keep: 3 }, {}],
    ['an id that is not among the offcuts', { other: 1 }, {}],
    ['no overrides', null, {}],
  ])('%s', (_name, overrides, out) => {
    expect(normalizeKeepOverrides(overrides, [scrap, keep], rule())).toEqual(out);
  });

  it('stores nothing without offcuts', () => expect(normalizeKeepOverrides({ a: 1 }, [], rule())).toEqual({}));
});
