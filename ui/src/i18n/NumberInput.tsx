import { useId, useState, type InputHTMLAttributes, type KeyboardEvent, type Ref } from 'react';
import { useI18n } from './i18nContext';
import { readNumber, showNumber, type NumberRule } from './numberText';

type Props = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'onBlur' | 'type' | 'defaultValue'> & {
  value: number | null;
  rule: NumberRule;
  onValue: (value: number | null) => void;
  // Hand the value up once, on leaving the field or on Enter, instead of on every keystroke.
  commit?: boolean;
  onLeave?: () => void;
  wrapClassName?: string;
};

// Every typed number goes through here: it is read in the active language, and a text the field
// cannot hold stays in the field with the reason under it; the stored value is left as it was.
export function NumberInput({ value, rule, onValue, commit = false, onLeave, wrapClassName, className, onKeyDown, ...rest }: Props) {
  const { activePack, t } = useI18n();
  const lang = activePack.bcp47;
  const [typed, setTyped] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const messageId = useId();
  const text = typed ?? showNumber(value, lang);

  const read = (s: string) => {
    const reading = readNumber(s, lang, rule);
    setError(reading.ok ? null : t(reading.error, reading.params));
    return reading;
  };
  const finish = (s: string) => {
    const reading = read(s);
    if (!reading.ok) return false;
    if (commit && reading.value !== value) onValue(reading.value);
    setTyped(null);
    return true;
  };

  return (
    <span className={wrapClassName ?? 'relative inline-flex flex-col'}>
      <input
        {...rest}
        type="text"
        inputMode={rule.whole ? 'numeric' : 'decimal'}
        dir="ltr"
        className={`${className ?? ''} aria-invalid:border-status-danger aria-invalid:ring-1 aria-invalid:ring-status-danger`}
        value={text}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? messageId : rest['aria-describedby']}
        onChange={(event) => {
          const s = event.target.value;
          setTyped(s);
          const reading = read(s);
          if (!commit && reading.ok && reading.value !== value) onValue(reading.value);
        }}
        onBlur={() => {
          if (typed !== null) finish(typed);
          onLeave?.();
        }}
        onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
          if (event.key === 'Enter' && typed !== null) finish(typed);
          if (event.key === 'Escape' && typed !== null) {
            setTyped(null);
            setError(null);
          }
          onKeyDown?.(event);
        }}
      />
      {error && <FieldMessage id={messageId} text={error} />}
    </span>
  );
}

type TextProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type' | 'defaultValue'> & {
  text: string;
  rule: NumberRule;
  onText: (text: string) => void;
  wrapClassName?: string;
  ref?: Ref<HTMLInputElement>;
};

// A form's number field: the form keeps the typed text and reads it on submit with `readFormNumbers`;
// the field shows the reason as soon as the text cannot be read.
export function NumberTextInput({ text, rule, onText, wrapClassName, className, ...rest }: TextProps) {
  const { activePack, t } = useI18n();
  const messageId = useId();
  const reading = text.trim() === '' ? null : readNumber(text, activePack.bcp47, rule);
  const error = reading && !reading.ok ? t(reading.error, reading.params) : null;
  return (
    <span className={wrapClassName ?? 'relative inline-flex flex-col'}>
      <input
        {...rest}
        type="text"
        inputMode={rule.whole ? 'numeric' : 'decimal'}
        dir="ltr"
        className={`${className ?? ''} aria-invalid:border-status-danger aria-invalid:ring-1 aria-invalid:ring-status-danger`}
        value={text}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? messageId : rest['aria-describedby']}
        onChange={(event) => onText(event.target.value)}
      />
      {error && <FieldMessage id={messageId} text={error} />}
    </span>
  );
}

// The reason sits under the field, in the flow, as wide as the field (at least 8rem), so no
// container clips it.
function FieldMessage({ id, text }: { id: string; text: string }) {
  return (
    <span
      id={id}
      role="alert"
      data-testid="number-error"
      className="mt-0.5 w-0 min-w-[max(100%,8rem)] text-2xs font-medium whitespace-normal text-status-danger"
    >
      {text}
    </span>
  );
}
