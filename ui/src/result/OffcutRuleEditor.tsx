import { useState } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { fixedNumber } from '../i18n/percentText.ts';
import { NumberInput, NumberTextInput } from '../i18n/NumberInput';
import type { Translate } from '../i18n/translate.ts';
import {
  offcutRulePresets,
  offcutRuleSummary,
  simulatorSamples,
  simulatorSide,
} from './offcutRules.ts';
import { evaluateOffcut, normalizeOffcutRule, offcutRulesEqual, type OffcutRule } from './resultModel.ts';

interface OffcutRuleEditorProps {
  rule: OffcutRule;
  onChange: (rule: OffcutRule) => void;
  readOnly?: boolean;
  compact?: boolean;
}

type Test = {
  switchKey: 'useMinShortSide' | 'useMinLongSide' | 'useMinArea';
  valueKey: 'minShortSideMm' | 'minLongSideMm' | 'minAreaM2';
  title: string;
  desc: string;
  unit: string;
  max: number;
  step: number;
};

const tests: readonly Test[] = [
  { switchKey: 'useMinShortSide', valueKey: 'minShortSideMm', title: 'offcutRules.shortSideTitle', desc: 'offcutRules.shortSideDesc', unit: 'mm', max: 10000, step: 5 },
  { switchKey: 'useMinLongSide', valueKey: 'minLongSideMm', title: 'offcutRules.longSideTitle', desc: 'offcutRules.longSideDesc', unit: 'mm', max: 20000, step: 10 },
  { switchKey: 'useMinArea', valueKey: 'minAreaM2', title: 'offcutRules.areaTitle', desc: 'offcutRules.areaDesc', unit: 'm²', max: 20, step: 0.01 },
];

// What a stored rule can hold (its reader clamps to these).
const RULE_MAX_SIDE_MM = 20000;
const RULE_MAX_AREA_M2 = 50;

const pressed = (on: boolean) =>
  on ? 'border-gold bg-gold-tint text-gold-text' : 'border-subtle bg-surface text-ink-secondary hover:text-ink';

function RuleNumberField(props: {
  test: Test;
  rule: OffcutRule;
  disabled: boolean;
  onValue: (value: number) => void;
}) {
  const { test, rule, disabled, onValue } = props;
  return (
    <NumberInput
      wrapClassName="relative flex w-full min-w-0 flex-col"
      className="w-full min-w-0 rounded border border-subtle bg-canvas px-2 py-1 font-mono text-sm text-ink disabled:opacity-60"
      rule={{ whole: test.valueKey !== 'minAreaM2', min: 0, max: test.valueKey === 'minAreaM2' ? RULE_MAX_AREA_M2 : RULE_MAX_SIDE_MM }}
      disabled={disabled}
      value={rule[test.valueKey]}
      onValue={(value) => onValue(value ?? 0)}
      data-testid={`offcut-rule-${test.valueKey}`}
    />
  );
}

function SideField(props: { value: string; onChange: (text: string) => void; testId: string }) {
  return (
    <NumberTextInput
      rule={{ whole: true, min: 1, max: 20000 }}
      className="w-24 rounded border border-subtle bg-canvas px-2 py-1 font-mono text-sm"
      text={props.value}
      onText={props.onChange}
      data-testid={props.testId}
    />
  );
}

function Badge({ usable, t }: { usable: boolean; t: Translate }) {
  return (
    <span
      className={`inline-block whitespace-nowrap rounded border px-1.5 py-0.5 text-xs font-semibold ${
        usable ? 'border-status-success bg-status-success-bg text-status-success' : 'border-status-warning bg-status-warning-bg text-status-warning'
      }`}
    >
      {usable ? t('offcutRules.badgeUsable') : t('offcutRules.badgeScrap')}
    </span>
  );
}

export function OffcutRuleEditor({ rule, onChange, readOnly = false, compact = false }: OffcutRuleEditorProps) {
  const { t, activePack } = useI18n();
  const [pieceWidth, setPieceWidth] = useState('85');
  const [pieceHeight, setPieceHeight] = useState('900');
  const change = (patch: Partial<OffcutRule>) => {
    if (!readOnly) onChange(normalizeOffcutRule({ ...rule, ...patch }, 60));
  };
  const onCount = tests.filter((test) => rule[test.switchKey]).length;
  const width = simulatorSide(pieceWidth);
  const height = simulatorSide(pieceHeight);
  const area = (w: number, h: number) => fixedNumber(activePack.bcp47, (w * h) / 1_000_000, 3);

  return (
    // Sized by its own width: the stock tree shows it in a narrow column.
    <div className="@container flex flex-col gap-3 text-sm text-ink" data-testid="offcut-rule-editor">
      <div className="flex flex-wrap items-center gap-2">
        <span className="text-xs font-semibold text-ink-secondary">{t('offcutRules.presetsLabel')}</span>
        {offcutRulePresets.map((p) => {
          const active = offcutRulesEqual(p.rule, rule);
          return (
            <button
              key={p.id}
              type="button"
              disabled={readOnly}
              aria-pressed={active}
              className={`rounded border px-2 py-1 text-xs disabled:opacity-60 ${pressed(active)}`}
              onClick={() => !readOnly && onChange({ ...p.rule })}
            >
              {t(p.labelKey)}
            </button>
          );
        })}
      </div>

      <div className="grid grid-cols-1 gap-2 @xl:grid-cols-3">
        {tests.map((test) => {
          const on = rule[test.switchKey];
          return (
            <div key={test.switchKey} className={`flex flex-col gap-1.5 rounded border border-subtle bg-elevated p-2.5 ${on ? '' : 'opacity-60'}`}>
              <label className="flex items-start gap-2 font-semibold">
                <input
                  type="checkbox"
                  className="mt-0.5 accent-[var(--brand-gold)]"
                  checked={on}
                  disabled={readOnly}
                  onChange={(event) => change({ [test.switchKey]: event.target.checked })}
                />
                <span>{t(test.title)}</span>
              </label>
              {!compact && <p className="text-xs leading-snug text-ink-secondary">{t(test.desc)}</p>}
              <div className="mt-auto flex items-center gap-1.5" aria-label={t(test.title)}>
                <RuleNumberField test={test} rule={rule} disabled={readOnly || !on} onValue={(value) => change({ [test.valueKey]: value })} />
                <span className="shrink-0 text-xs text-ink-muted">{test.unit}</span>
              </div>
            </div>
          );
        })}
      </div>

      {onCount >= 2 && (
        <div className="flex flex-col gap-1.5" data-testid="offcut-rule-combinator">
          <span className="text-xs font-semibold text-ink-secondary">{t('offcutRules.combinatorLabel')}</span>
          <div className="flex flex-wrap gap-2">
            {(['ALL', 'ANY'] as const).map((c) => (
              <button
                key={c}
                type="button"
                disabled={readOnly}
                aria-pressed={rule.combinator === c}
                className={`rounded border px-2 py-1 text-start text-xs disabled:opacity-60 ${pressed(rule.combinator === c)}`}
                onClick={() => change({ combinator: c })}
              >
                {c === 'ALL' ? t('offcutRules.combinatorAll') : t('offcutRules.combinatorAny')}
              </button>
            ))}
          </div>
        </div>
      )}

      <div className="rounded border border-subtle bg-surface p-2.5" data-testid="offcut-rule-summary">
        <span className="me-1 text-xs font-semibold text-ink-secondary">{t('offcutRules.summaryTitle')}</span>
        {onCount === 0 ? (
          <span>{offcutRuleSummary(rule, t)}</span>
        ) : (
          <>
            <strong>{offcutRuleSummary(rule, t)}</strong> <span className="text-ink-secondary">{t('offcutRules.summaryTail')}</span>
          </>
        )}
      </div>

      {!compact && (
        <div className="flex flex-col gap-2 rounded border border-subtle bg-elevated p-2.5" data-testid="offcut-rule-simulator">
          <span className="text-xs font-semibold text-ink-secondary">{t('offcutRules.simTitle')}</span>
          <div className="flex flex-wrap items-center gap-2">
            <span className="text-xs">{t('offcutRules.simCustomLabel')}</span>
            <SideField value={pieceWidth} onChange={setPieceWidth} testId="offcut-sim-width" />
            <span aria-hidden="true">×</span>
            <SideField value={pieceHeight} onChange={setPieceHeight} testId="offcut-sim-height" />
            <span className="font-mono text-xs text-ink-muted">({area(width, height)} m²)</span>
            <span data-testid="offcut-sim-badge">
              <Badge usable={evaluateOffcut(width, height, rule).usable} t={t} />
            </span>
          </div>
          <div className="grid grid-cols-1 gap-2 @md:grid-cols-2 @3xl:grid-cols-4">
            {simulatorSamples.map((s) => (
              <div key={s.key} className="flex flex-col gap-1 rounded border border-subtle bg-surface p-2" data-testid={`offcut-sample-${s.width}x${s.height}`}>
                <span className="text-xs font-semibold">{t(s.key)}</span>
                <Badge usable={evaluateOffcut(s.width, s.height, rule).usable} t={t} />
                <span className="font-mono text-xs text-ink-muted" dir="ltr">
                  {s.width} × {s.height} mm · {area(s.width, s.height)} m²
                </span>
              </div>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
