import { useState, type InputHTMLAttributes } from 'react';

type Props = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'onBlur'> & {
  value: number | string | null;
  // Called with the raw text on every keystroke; the owner decides what it applies.
  onText: (text: string) => void;
  onLeave?: (text: string) => void;
};

// A field that shows what is being typed while it has focus, and the stored value otherwise.
export function NumberField({ value, onText, onLeave, ...rest }: Props) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input
      {...rest}
      inputMode={rest.inputMode ?? 'numeric'}
      dir="ltr"
      value={typed ?? (value === null ? '' : String(value))}
      onChange={(e) => {
        setTyped(e.target.value);
        onText(e.target.value);
      }}
      onBlur={(e) => {
        onLeave?.(e.target.value);
        setTyped(null);
      }}
    />
  );
}
