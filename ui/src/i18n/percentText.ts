// A percentage as the language writes it: the sign before the number in Turkish, after it with a
// no-break space in German and French, straight after it elsewhere (the message tables' own
// "{pct}" texts follow the same rule).
const SIGN_FIRST = new Set(['tr']);
const SPACED = new Set(['de', 'fr']);

export function percentText(languageCode: string, value: string): string {
  const base = languageCode.toLowerCase().split(/[-_]/)[0];
  if (SIGN_FIRST.has(base)) return `%${value}`;
  if (SPACED.has(base)) return `${value}\u00a0%`;
  return `${value}%`;
}
