// Presets and the one-line summary of an offcut rule, and the keep quantities the result's
// offcut panel stores.

import type { OffcutSheet } from '../ipc/engineRecords.ts';
import { ruleKeepQuantity, type KeepOverrides, type OffcutRule } from './resultModel.ts';
import type { Translate } from '../i18n/translate.ts';

interface OffcutRulePreset {
  id: 'workshop' | 'furniture' | 'factory' | 'max_save';
  labelKey: string;
  rule: OffcutRule;
}

const preset = (
  id: OffcutRulePreset['id'],
  labelKey: string,
  [useMinShortSide, minShortSideMm]: [boolean, number],
  [useMinLongSide, minLongSideMm]: [boolean, number],
  [useMinArea, minAreaM2]: [boolean, number],
): OffcutRulePreset => ({
  id,
  labelKey,
  rule: { useMinShortSide, minShortSideMm, useMinLongSide, minLongSideMm, useMinArea, minAreaM2, combinator: 'ALL' },
});

export const offcutRulePresets: readonly OffcutRulePreset[] = [
  preset('workshop', 'offcutRules.presetWorkshop', [true, 60], [false, 300], [false, 0.1]),
  preset('furniture', 'offcutRules.presetFurniture', [true, 100], [false, 300], [true, 0.1]),
  preset('factory', 'offcutRules.presetFactory', [true, 150], [true, 400], [true, 0.15]),
  preset('max_save', 'offcutRules.presetMaxSave', [true, 40], [false, 300], [false, 0.05]),
];

function offcutRuleChips(rule: OffcutRule, t: Translate): string[] {
  const chips: string[] = [];
  if (rule.useMinShortSide) chips.push(t('offcutRules.summaryShortChip', { mm: rule.minShortSideMm }));
  if (rule.useMinLongSide) chips.push(t('offcutRules.summaryLongChip', { mm: rule.minLongSideMm }));
  if (rule.useMinArea) chips.push(t('offcutRules.summaryAreaChip', { area: rule.minAreaM2.toFixed(2) }));
  return chips;
}

export function offcutRuleSummary(rule: OffcutRule, t: Translate): string {
  const chips = offcutRuleChips(rule, t);
  if (chips.length === 0) return t('offcutRules.summaryNoRule');
  const join = rule.combinator === 'ANY' ? t('offcutRules.joinOr') : t('offcutRules.joinAnd');
  return chips.join(` ${join} `);
}

// Choices equal to what the rule keeps are stored as no choice at all.
export function normalizeKeepOverrides(
  overrides: KeepOverrides | null | undefined,
  offcuts: readonly OffcutSheet[],
  rule?: OffcutRule | null,
): KeepOverrides {
  if (offcuts.length === 0) return {};
  const out: KeepOverrides = {};
  let differs = false;
  for (const offcut of offcuts) {
    const d = ruleKeepQuantity(offcut, rule);
    const own = overrides && Object.prototype.hasOwnProperty.call(overrides, offcut.id) ? overrides[offcut.id] : undefined;
    const u = typeof own === 'number' && Number.isFinite(own) ? own : d;
    const c = Math.min(offcut.quantity, Math.max(0, Math.floor(u + 0.5)));
    out[offcut.id] = c;
    if (c !== d) differs = true;
  }
  return differs ? out : {};
}

// Width and height of the simulator's test piece as typed: not a number, or below 1, is 1.
export function simulatorSide(text: string): number {
  const n = Number(text);
  if (text.trim() === '' || !Number.isFinite(n) || n < 1) return 1;
  return Math.min(20000, n);
}

// A rule field as typed: not a number, or empty, is 0.
export function ruleFieldValue(text: string): number {
  const n = Number(text);
  return text.trim() === '' || !Number.isFinite(n) ? 0 : n;
}

export const simulatorSamples = [
  { key: 'offcutRules.sampleStrip', width: 45, height: 1200 },
  { key: 'offcutRules.sampleBlock', width: 120, height: 180 },
  { key: 'offcutRules.sampleMedium', width: 110, height: 950 },
  { key: 'offcutRules.sampleHalf', width: 420, height: 1220 },
] as const;
