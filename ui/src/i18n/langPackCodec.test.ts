import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it, vi } from 'vitest';
import {
  compileLangPackTemplate,
  decodeLangPack,
  decodePackBase64,
  encodeLangPack,
  encodePackBase64,
  fnv1a32,
  isUsableLanguageTag,
  languageTagError,
  makeLangPackTemplate,
  MAX_CODE_LENGTH,
  normalizeLangCode,
} from './langPackCodec';
import { TEST_ENGLISH } from '../testSupport/testTables';

vi.mock('./messageTables', async () => (await import('../testSupport/testTables')).testMessageTables());

const REFERENCE = resolve(__dirname, '../../../tools/kavlang/kavlang_reference.py');
const utf8 = (text: string) => new TextEncoder().encode(text);
const errorOf = (run: () => unknown) => {
  try {
    run();
  } catch (error) {
    return (error as Error).message;
  }
  return 'no error';
};

const sample = {
  code: ' Es-MX ',
  name: 'Spanish (Mexico)',
  nativeName: 'Español (México)',
  bcp47: 'es-MX',
  dir: 'ltr',
  version: '1.2.0',
  author: '  Taller Núñez ',
  messages: { 'common.close': 'Cerrar', 'logsModal.title': 'Registros — ñ', 'not.english': 'x', 'app.windowTitle': 42 },
};

describe('codes', () => {
  it.each([
    ['  De-CH ', 'de-ch'],
    ['pt_BR', 'pt_br'],
    ['EN', 'en'],
    ['a b!c', 'abc'],
    ['x'.repeat(MAX_CODE_LENGTH), 'x'.repeat(MAX_CODE_LENGTH)],
  ])('%j → %j', (text, code) => expect(normalizeLangCode(text)).toBe(code));

  it.each([[''], ['  '], ['!!'], ['x'.repeat(MAX_CODE_LENGTH + 1)]])('%j is refused', (text) => {
    expect(errorOf(() => normalizeLangCode(text))).toBe("Language code must be 1-24 ASCII letters, digits, '-' or '_'.");
  });
});

describe('writer and reader', () => {
  it('round-trips, keeping only English keys with text values', () => {
    const pack = decodeLangPack(encodeLangPack(sample));
    expect(pack).toEqual({
      code: 'es-mx',
      name: 'Spanish (Mexico)',
      nativeName: 'Español (México)',
      bcp47: 'es-MX',
      dir: 'ltr',
      builtIn: false,
      version: '1.2.0',
      author: 'Taller Núñez',
      messages: { 'common.close': 'Cerrar', 'logsModal.title': 'Registros — ñ' },
    });
  });

  it('writes the header and the payload exactly', () => {
    const bytes = encodeLangPack({ code: 'xx', dir: 'rtl' });
    const payload = '{"code":"xx","name":"xx","nativeName":"xx","bcp47":"xx","dir":"rtl","version":"1.0.0","messages":{}}';
    const view = new DataView(bytes.buffer);
    expect(new TextDecoder().decode(bytes.subarray(0, 8))).toBe('KAVLANG1');
    expect([bytes[8], bytes[9]]).toEqual([1, 1]);
    expect(view.getUint32(10, true)).toBe(fnv1a32(utf8(payload)));
    expect(view.getUint32(14, true)).toBe(payload.length);
    expect(bytes.length).toBe(18 + payload.length);
  });

  it.each([
    ['', 0x811c9dc5],
    ['a', 0xe40c292c],
    ['foobar', 0xbf9cf968],
  ])('FNV-1a of %j', (text, hash) => expect(fnv1a32(utf8(text))).toBe(hash));

  const good = encodeLangPack(sample);
  const changed = (at: number, value: number) => {
    const copy = good.slice();
    copy[at] = value;
    return copy;
  };
  it.each([
    ['17 bytes', good.slice(0, 17), 'Invalid .kavlang pack: file is too small.'],
    ['a bad magic', changed(0, 0x4c), 'Invalid .kavlang pack: bad magic header.'],
    ['version 2', changed(8, 2), 'Unsupported .kavlang version: 2.'],
    ['an appended byte', Uint8Array.from([...good, 0]), 'Corrupted .kavlang pack: payload length mismatch.'],
    ['a changed payload byte', changed(40, good[40] ^ 1), 'Corrupted .kavlang pack: checksum verification failed.'],
  ])('refuses %s', (_, bytes, message) => expect(errorOf(() => decodeLangPack(bytes))).toBe(message));

  it('an empty payload passes the header and fails in the JSON reader', () => {
    const bytes = new Uint8Array(18);
    bytes.set(utf8('KAVLANG1'));
    bytes[8] = 1;
    new DataView(bytes.buffer).setUint32(10, 0x811c9dc5, true);
    expect(() => decodeLangPack(bytes)).toThrow(SyntaxError);
  });

  it('reads the flags, the reserved codes and the fallbacks', () => {
    const rtlByFlag = encodeLangPack({ code: 'qq', dir: 'ltr' });
    rtlByFlag[9] = 1;
    expect(decodeLangPack(rtlByFlag).dir).toBe('rtl');
    expect(errorOf(() => decodeLangPack(encodeLangPack({ code: 'EN' })))).toBe(
      'Code "en" is a built-in language. Use a regional or custom code (e.g. "en-custom" or "es").',
    );
    expect(decodeLangPack(encodeLangPack({ code: 'fr' }), { allowReservedOverride: true }).code).toBe('fr');
    expect(decodeLangPack(encodeLangPack({ code: ' De-CH ' })).code).toBe('de-ch');
    const spaces = decodeLangPack(encodeLangPack({ code: 'qq', name: '   ', version: ' ' }));
    expect([spaces.name, spaces.nativeName, spaces.bcp47, spaces.version, spaces.author]).toEqual([
      'qq',
      'qq',
      'qq',
      '1.0.0',
      undefined,
    ]);
  });

  it.each([
    ['es', true],
    ['es-MX', true],
    ['zh-Hant-TW', true],
    ['sr-Latn-RS', true],
    ['de-CH-1996', true],
    ['es-419', true],
    ['x-klingon', false], // well-formed BCP 47, yet refused by Intl
    ['es_MX', false],
    ['Invalid language tag', false],
    ['e', false],
    ['en-', false],
    ['en--US', false],
    ['a1', false],
    ['en-US-u', false],
    ['', false],
  ])('the language tag %s is usable: %s', (tag, usable) => expect(isUsableLanguageTag(tag)).toBe(usable));

  it('refuses a pack whose language tag, given or taken from its code, the page cannot use', () => {
    expect(errorOf(() => decodeLangPack(encodeLangPack({ code: 'es-mx', bcp47: 'es_MX' })))).toBe(languageTagError('es_MX'));
    expect(errorOf(() => decodeLangPack(encodeLangPack({ code: 'qq_custom' })))).toBe(languageTagError('qq_custom'));
    expect(decodeLangPack(encodeLangPack({ code: 'qq_custom', bcp47: 'qq' })).bcp47).toBe('qq');
  });

  it('Base64 is the standard alphabet with padding and refuses anything else', () => {
    expect(encodePackBase64(utf8('ab'))).toBe('YWI=');
    expect(Array.from(decodePackBase64('YWI='))).toEqual([97, 98]);
    for (const bad of ['YWI', 'YW I=', 'Y-I=', '====']) expect(() => decodePackBase64(bad)).toThrow();
  });
});

describe('template', () => {
  it('lists every English key, with the given pack where it has a text', () => {
    const template = JSON.parse(makeLangPackTemplate({ ...decodeLangPack(encodeLangPack(sample)) }));
    expect(Object.keys(template)).toEqual(['code', 'name', 'nativeName', 'bcp47', 'dir', 'version', 'author', 'messages']);
    expect(Object.keys(template.messages)).toEqual(Object.keys(TEST_ENGLISH));
    expect(template.messages['common.close']).toBe('Cerrar');
    expect(template.messages['app.windowTitle']).toBe('Korva — by Velmar');
    expect(makeLangPackTemplate(null)).toContain('\n  "code": "es",');
  });

  it('compiles, dropping unknown keys and values that are not text', () => {
    const compiled = compileLangPackTemplate(
      JSON.stringify({ code: 'It', name: 'Italian', dir: 'rtl', messages: { 'common.close': 'Chiudi', 'x.y': 'z', 'logsModal.title': 5 } }),
    );
    expect(compiled.code).toBe('it');
    expect(compiled.pack.messages).toEqual({ 'common.close': 'Chiudi' });
    expect(compiled.pack.dir).toBe('rtl');
    expect(compiled.pack.nativeName).toBe('Italian');
  });

  it.each([
    ['{"code":"de","messages":{}}', 'Code "de" is reserved for built-in packs. Use a custom/new language code such as "es", "it", or "de-custom".'],
    ['{"code":"es"}', 'Invalid template JSON: missing code or messages.'],
    ['[1]', 'Invalid template JSON: missing code or messages.'],
  ])('refuses %s', (text, message) => expect(errorOf(() => compileLangPackTemplate(text))).toBe(message));
});

describe('against the independent reference reader', () => {
  const folder = mkdtempSync(join(tmpdir(), 'kavlang-'));
  afterAll(() => rmSync(folder, { recursive: true, force: true }));
  const python = (args: string[], input?: string) => {
    const run = spawnSync('python3', [REFERENCE, ...args], { input, encoding: 'utf-8' });
    expect(run.status, run.stderr).toBe(0);
    return run.stdout;
  };

  it('reads what the interface writes, and refuses what the interface refuses', { timeout: 60_000 }, () => {
    const good = encodeLangPack({ ...sample, dir: 'rtl' });
    const bad = good.slice();
    bad[30] ^= 0x80;
    writeFileSync(join(folder, 'good.kavlang'), good);
    writeFileSync(join(folder, 'bad.kavlang'), bad);
    const [first, second] = python(['decode', join(folder, 'good.kavlang'), join(folder, 'bad.kavlang')])
      .trim()
      .split('\n')
      .map((line) => JSON.parse(line));
    expect(first.ok.flags).toBe(1);
    expect(first.ok.payload).toEqual({
      code: 'es-mx',
      name: 'Spanish (Mexico)',
      nativeName: 'Español (México)',
      bcp47: 'es-MX',
      dir: 'rtl',
      version: '1.2.0',
      author: 'Taller Núñez',
      messages: sample.messages,
    });
    expect(second.error).toBe(errorOf(() => decodeLangPack(bad)));
  });

  it('writes byte for byte what the interface writes', { timeout: 60_000 }, () => {
    const payload = { code: 'uk', name: 'Ukrainian', nativeName: 'Українська', bcp47: 'uk-UA', dir: 'ltr', version: '1.0.0', messages: { 'common.close': 'Закрити' } };
    const file = join(folder, 'uk.kavlang');
    python(['encode', file], JSON.stringify(payload));
    const written = new Uint8Array(readFileSync(file));
    expect(Array.from(written)).toEqual(Array.from(encodeLangPack(payload)));
    expect(decodeLangPack(written).messages).toEqual({ 'common.close': 'Закрити' });
  });
});
