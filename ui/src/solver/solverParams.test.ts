import { describe, expect, it } from 'vitest';
import { clampTimeBudget, MAX_TIME_MS, MIN_TIME_MS } from '../settings/appSettings.ts';
import { MAX_SEED, parseSeedInput, phaseLabel, profileFromBalance, profileWeights, sanitizeSeedInput, timeBudgetFromText } from './solverParams.ts';

describe('solver parameters', () => {
  it.each([
    [99.4, MIN_TIME_MS],
    [MAX_TIME_MS + 0.6, MAX_TIME_MS],
    [Infinity, MIN_TIME_MS],
    [Number.NaN, MIN_TIME_MS],
    [250000, MAX_TIME_MS],
    [12345.5, 12346],
  ])('clampTimeBudget(%s) = %s', (v, want) => {
    expect(clampTimeBudget(v)).toBe(want);
  });

  it.each([
    ['00a12', '12'],
    ['000', '0'],
    ['9'.repeat(20), String(MAX_SEED)],
    [String(MAX_SEED + 1), String(MAX_SEED)],
    ['', ''],
    ['abc', ''],
  ])('sanitizeSeedInput(%s) = %s', (text, want) => {
    expect(sanitizeSeedInput(text)).toBe(want);
  });

  it.each([
    ['42', 42],
    ['', null],
    ['x', null],
  ])('parseSeedInput(%s) = %s', (text, want) => {
    expect(parseSeedInput(text)).toBe(want);
  });

  it.each([
    [14.9, 'min_waste'],
    [15, 'min_cuts'],
    [39, 'min_cuts'],
    [40, 'balanced'],
    [79, 'balanced'],
    [80, 'workshop_std'],
  ])('profileFromBalance(%s) = %s', (b, want) => {
    expect(profileFromBalance(b)).toBe(want);
  });

  it('sends the weights of the profile', () => {
    expect(profileWeights('balanced')).toEqual({
      sheet_count: 1000,
      waste_ratio: 160,
      unique_panel_count: 6,
      unique_template_count: 14,
      usable_offcut_area: 0.0015,
      cut_count: 4,
      uncut_sheet_bonus: 15,
    });
  });

  it('labels known phases and shows others as they are', () => {
    const t = (k: string) => `<${k}>`;
    expect(phaseLabel('searching', t)).toBe('<phase.searching>');
    expect(phaseLabel('warming-up', t)).toBe('warming-up');
  });

  it.each([
    ['abc', 100],
    ['45000', 45000],
    ['999999', 60000],
  ])('the time field %s gives %s', (text, want) => {
    expect(timeBudgetFromText(text)).toBe(want);
  });
});
