import type { LanguagePack } from './types';

interface SystemLanguageChoice {
  matchedCode: string;
  detectedRaw: string;
}

// The web view's accepted languages, then its primary one.
function webViewLanguages(): string[] {
  if (typeof navigator === 'undefined') return [];
  return [...(navigator.languages ?? []), navigator.language];
}

const primary = (tag: string) => tag.split('-')[0];

// The web view's languages decide first; the back end's locale only when none of them matches.
export function resolveSystemLanguage(
  packs: readonly LanguagePack[],
  systemLocale: string | null | undefined,
  languages: readonly unknown[] = webViewLanguages(),
): SystemLanguageChoice {
  const candidates = languages.filter((value): value is string => typeof value === 'string' && value.trim() !== '');
  if (typeof systemLocale === 'string' && systemLocale !== '') candidates.push(systemLocale);
  const detectedRaw = candidates[0] ?? 'en-US';
  for (const candidate of candidates) {
    const wanted = candidate.toLowerCase().replaceAll('_', '-');
    const exact = packs.find((pack) => pack.code.toLowerCase() === wanted || pack.bcp47.toLowerCase() === wanted);
    if (exact) return { matchedCode: exact.code, detectedRaw };
    const byPrimary = packs.find((pack) => primary(pack.code.toLowerCase()) === primary(wanted));
    if (byPrimary) return { matchedCode: byPrimary.code, detectedRaw };
  }
  return { matchedCode: 'en', detectedRaw };
}
