// Typed numbers in the active language: the language's decimal separator, its digit grouping,
// Arabic-Indic digits. A text the field cannot hold is refused with the reason, never replaced.

export interface NumberRule {
  // Whole numbers only (millimetres, counts).
  whole: boolean;
  min?: number;
  max?: number;
  // An empty field means "none" (null) instead of being refused.
  emptyIsNull?: boolean;
}

type NumberErrorKey =
  | 'numberInput.errEmpty'
  | 'numberInput.errNotNumber'
  | 'numberInput.errSeparator'
  | 'numberInput.errWhole'
  | 'numberInput.errNegative'
  | 'numberInput.errMin'
  | 'numberInput.errMax';

type NumberReading =
  | { ok: true; value: number | null }
  | { ok: false; error: NumberErrorKey; params: Record<string, string> };

interface Separators {
  decimal: string;
  group: string;
}

const separatorCache = new Map<string, Separators>();

function numberSeparators(bcp47: string): Separators {
  const cached = separatorCache.get(bcp47);
  if (cached) return cached;
  let parts: Intl.NumberFormatPart[] = [];
  try {
    parts = new Intl.NumberFormat(bcp47, { numberingSystem: 'latn' }).formatToParts(12345.6);
  } catch {
    parts = new Intl.NumberFormat('en-US').formatToParts(12345.6);
  }
  const seps: Separators = {
    decimal: parts.find((p) => p.type === 'decimal')?.value ?? '.',
    group: parts.find((p) => p.type === 'group')?.value ?? ',',
  };
  separatorCache.set(bcp47, seps);
  return seps;
}

// How the field shows a stored number: the language's decimal separator, Latin digits, no grouping.
export function showNumber(value: number | null | undefined, bcp47: string): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return '';
  return new Intl.NumberFormat(bcp47, { numberingSystem: 'latn', useGrouping: false, maximumFractionDigits: 6 }).format(value);
}

const SPACES = /[\s\u00a0\u202f\u2009]/g;
const MINUS = /^[-\u2212\u2012\u2013]/;

function latinDigits(text: string): string {
  return text
    .replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660))
    .replace(/[\u06f0-\u06f9]/g, (d) => String(d.charCodeAt(0) - 0x06f0))
    .replace(/\u066b/g, '\u0000')
    .replace(/\u066c/g, '\u0001');
}

const fail = (error: NumberErrorKey, params: Record<string, string> = {}): NumberReading => ({ ok: false, error, params });

const trimNumber = (n: number) => String(Math.round(n * 1e6) / 1e6);

// The number a text means in the language, checked against the field's rule.
export function readNumber(raw: string, bcp47: string, rule: NumberRule): NumberReading {
  const { decimal, group } = numberSeparators(bcp47);
  const shown = raw.trim();
  const example = (rule.whole ? '12' : `3${decimal}2`);
  if (shown === '') return rule.emptyIsNull ? { ok: true, value: null } : fail('numberInput.errEmpty');
  // Arabic separators stand in as placeholders until the language's own are known.
  let s = latinDigits(shown).replace('\u0000', decimal).replace(/\u0001/g, group);
  let negative = false;
  if (MINUS.test(s)) {
    negative = true;
    s = s.slice(1).trimStart();
  } else if (s.startsWith('+')) {
    s = s.slice(1).trimStart();
  }
  const groupIsSpace = group.replace(SPACES, '') === '';
  if (groupIsSpace) s = s.replace(SPACES, '');
  if (!/^[0-9.,]+$/.test(s) || !/[0-9]/.test(s)) return fail('numberInput.errNotNumber', { text: shown });

  const groupPattern = new RegExp(`^\\d{1,3}(?:${escape(group)}\\d{3})+(?:${escape(decimal)}\\d*)?$`);
  let plain: string;
  if (!groupIsSpace && s.includes(group)) {
    // The grouping sign is taken only in well-formed thousands ("1.500" in German); "3.2" is not one.
    if (!groupPattern.test(s)) {
      const looksDecimal = /^\d*[.,]\d+$/.test(s);
      if (looksDecimal && rule.whole) return fail('numberInput.errWhole', { text: shown });
      return fail('numberInput.errSeparator', { sep: decimal, example });
    }
    plain = s.split(group).join('');
  } else {
    plain = s;
  }
  // A separator that is neither this language's decimal nor its grouping sign can only mean a
  // decimal point ("3.2" typed in French).
  const other = decimal === ',' ? '.' : ',';
  if (other !== group) plain = plain.split(other).join(decimal);
  if (plain.split(decimal).length > 2) return fail('numberInput.errSeparator', { sep: decimal, example });
  const [intPart, fracPart = ''] = plain.split(decimal);
  if (intPart === '' && fracPart === '') return fail('numberInput.errNotNumber', { text: shown });
  if (!/^\d*$/.test(intPart) || !/^\d*$/.test(fracPart)) return fail('numberInput.errSeparator', { sep: decimal, example });
  const magnitude = Number(`${intPart || '0'}.${fracPart || '0'}`);
  if (!Number.isFinite(magnitude)) return fail('numberInput.errNotNumber', { text: shown });
  const value = negative ? -magnitude : magnitude;
  if (rule.whole && !Number.isInteger(value)) return fail('numberInput.errWhole', { text: shown });
  const min = rule.min;
  if (min !== undefined && value < min) {
    if (min >= 0 && value < 0) return fail('numberInput.errNegative');
    return fail('numberInput.errMin', { min: showNumber(min, bcp47) });
  }
  if (rule.max !== undefined && value > rule.max) return fail('numberInput.errMax', { max: showNumber(rule.max, bcp47) });
  return { ok: true, value: value === 0 ? 0 : Number(trimNumber(value)) };
}

function escape(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// A form's typed texts read at once: the canonical texts ("1500", "3.2", "" for none) that the
// form's own builders take, or the first refusal.
export function readFormNumbers<T extends object>(
  texts: T,
  rules: { [K in keyof T]?: NumberRule },
  bcp47: string,
): { ok: true; texts: T } | { ok: false; error: NumberErrorKey; params: Record<string, string> } {
  const out = { ...texts } as Record<string, unknown>;
  for (const [key, rule] of Object.entries(rules) as [string, NumberRule | undefined][]) {
    if (!rule) continue;
    const reading = readNumber(String(out[key] ?? ''), bcp47, rule);
    if (!reading.ok) return reading;
    out[key] = reading.value === null ? '' : String(reading.value);
  }
  return { ok: true, texts: out as T };
}
