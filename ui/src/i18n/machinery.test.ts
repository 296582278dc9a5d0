import { describe, expect, it, vi } from 'vitest';
import { translate } from './translate';
import { resolveSystemLanguage } from './systemLanguage';
import { BUILT_IN_PACKS } from './builtInPacks';
import type { LanguagePack } from './types';

vi.mock('./messageTables', async () => (await import('../testSupport/testTables')).testMessageTables());

const pack = (code: string, bcp47: string, messages: Record<string, string> = {}): LanguagePack => ({
  code,
  name: code,
  nativeName: code,
  bcp47,
  dir: 'ltr',
  builtIn: false,
  version: '1.0.0',
  messages,
});

describe('translate', () => {
  const es = pack('es', 'es-ES', { 'common.close': 'Cerrar', empty: '', greet: 'Hola {name}, {n} {missing} {not-a-name} {}' });

  it.each([
    ['the pack text', 'common.close', undefined, 'Cerrar'],
    ['English when the pack lacks the key', 'logsModal.title', undefined, 'Diagnostic Logs'],
    ['the key when no table holds it', 'no.such.key', undefined, 'no.such.key'],
    ['an empty text stays empty', 'empty', undefined, ''],
    ['no params leaves placeholders', 'greet', undefined, 'Hola {name}, {n} {missing} {not-a-name} {}'],
    ['null params leaves placeholders', 'greet', null, 'Hola {name}, {n} {missing} {not-a-name} {}'],
    ['0 becomes "0", absent stays', 'greet', { name: 'Ana', n: 0 }, 'Hola Ana, 0 {missing} {not-a-name} {}'],
    ['null becomes "null"', 'greet', { name: null, n: 1.5 }, 'Hola null, 1.5 {missing} {not-a-name} {}'],
    ['an undefined param stays', 'greet', { name: undefined }, 'Hola {name}, {n} {missing} {not-a-name} {}'],
    ['inherited names are not params', 'no {constructor}', {}, 'no {constructor}'],
  ])('%s', (_, key, params, expected) => {
    expect(translate(es, key, params as Record<string, unknown> | null | undefined)).toBe(expected);
  });

  it('falls back to English for a key the pack holds as null', () => {
    const odd = pack('xx', 'xx', { 'logsModal.title': null as unknown as string });
    expect(translate(odd, 'logsModal.title')).toBe('Diagnostic Logs');
  });
});

describe('resolveSystemLanguage', () => {
  const ptBr = pack('pt-br', 'pt-BR');
  const pt = pack('pt', 'pt-PT');
  const mx = pack('mx-custom', 'es-MX');
  const builtIns = [...BUILT_IN_PACKS];

  it.each([
    ['primary match of the first candidate beats an exact later one', builtIns, ['de-CH', 'fr-FR'], null, 'de', 'de-CH'],
    ['exact code match', [...builtIns, ptBr], ['pt-BR'], null, 'pt-br', 'pt-BR'],
    ['primary match on the code', [...builtIns, pt], ['pt-BR'], null, 'pt', 'pt-BR'],
    ['exact tag match', [...builtIns, mx], ['es-MX'], null, 'mx-custom', 'es-MX'],
    ['no primary match on the tag', [...builtIns, mx], ['es-AR'], null, 'en', 'es-AR'],
    ['no candidates', builtIns, [], null, 'en', 'en-US'],
    ['blank candidates are skipped', builtIns, ['  ', '', 7], 'tr_TR', 'tr', 'tr_TR'],
    ['the system locale decides only last', builtIns, ['xx-YY'], 'ru-RU', 'ru', 'xx-YY'],
    ['underscores and case', builtIns, ['AR_ae'], null, 'ar', 'AR_ae'],
    ['nothing matches', builtIns, ['ja-JP'], 'ko-KR', 'en', 'ja-JP'],
  ])('%s', (_, packs, languages, locale, matchedCode, detectedRaw) => {
    expect(resolveSystemLanguage(packs, locale, languages)).toEqual({ matchedCode, detectedRaw });
  });
});
