// The .kavlang language pack file: its writer, its reader, and the JSON authoring template.
//
// Layout (integers unsigned, little-endian):
//   0   8  magic "KAVLANG1"
//   8   1  format version, 1
//   9   1  flags; bit 0 = right-to-left
//   10  4  FNV-1a (32-bit) of the plain payload
//   14  4  payload length n
//   18  n  payload: compact UTF-8 JSON {code,name,nativeName,bcp47,dir,version,author?,messages},
//          XORed with a xorshift32 keystream seeded from the checksum
//
// The keystream's two constants are part of the format: every writer and reader, in any
// language, must use exactly these values.
//   KAVLANG_SEED_MIX      = 0x4B41564C  ("KAVL" read as big-endian ASCII), XORed into the checksum
//   KAVLANG_FALLBACK_SEED = 0x2545F491, the state when that XOR gives 0 (xorshift never leaves 0)
import { base64ToBytes, bytesToBase64 } from '../ipc/bytes';
import { ENGLISH_KEYS, ENGLISH_TABLE, isEnglishKey } from './messageTables';
import type { LanguagePack, TextDirection } from './types';

const KAVLANG_MAGIC = 'KAVLANG1';
const KAVLANG_VERSION = 1;
const KAVLANG_HEADER_BYTES = 18;
const KAVLANG_SEED_MIX = 0x4b41564c;
const KAVLANG_FALLBACK_SEED = 0x2545f491;
const RESERVED_LANG_CODES: readonly string[] = ['en', 'tr', 'de', 'fr', 'ru', 'ar'];

export const MAX_CODE_LENGTH = 24;
const CODE_ERROR = "Language code must be 1-24 ASCII letters, digits, '-' or '_'.";

// A well-formed BCP 47 language tag (RFC 5646 "langtag" or a private-use tag), without the
// irregular grandfathered forms.
const LANGTAG =
  /^(?:(?:[a-z]{2,3}(?:-[a-z]{3}){0,3}|[a-z]{4}|[a-z]{5,8})(?:-[a-z]{4})?(?:-(?:[a-z]{2}|[0-9]{3}))?(?:-(?:[a-z0-9]{5,8}|[0-9][a-z0-9]{3}))*(?:-[0-9a-wyz](?:-[a-z0-9]{2,8})+)*(?:-x(?:-[a-z0-9]{1,8})+)?|x(?:-[a-z0-9]{1,8})+)$/i;

// Whether the page can use the tag: well-formed BCP 47, and accepted by the browser's Intl,
// whose formatters every screen builds with it.
export function isUsableLanguageTag(tag: string): boolean {
  if (!LANGTAG.test(tag)) return false;
  try {
    return Intl.getCanonicalLocales(tag).length === 1;
  } catch {
    return false;
  }
}

export const languageTagError = (tag: string) =>
  `The language tag "${tag}" of this pack is not a valid BCP 47 tag (for example "es" or "es-MX"); the pack was not installed.`;

interface LangPackDescription {
  code: string;
  name?: string;
  nativeName?: string;
  bcp47?: string;
  dir?: string;
  version?: string;
  author?: string;
  messages?: Record<string, unknown>;
}

export function normalizeLangCode(text: string): string {
  const code = text.trim().toLowerCase().replace(/[^a-z0-9_-]/g, '');
  if (code.length === 0 || code.length > MAX_CODE_LENGTH) throw new Error(CODE_ERROR);
  return code;
}

export function fnv1a32(bytes: Uint8Array): number {
  let hash = 0x811c9dc5;
  for (const byte of bytes) {
    hash ^= byte;
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash >>> 0;
}

function scrambleLangPayload(input: Uint8Array, checksum: number, output: Uint8Array, offset: number): void {
  let state = (checksum ^ KAVLANG_SEED_MIX) >>> 0;
  if (state === 0) state = KAVLANG_FALLBACK_SEED;
  for (let i = 0; i < input.length; i++) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    const key = (state >>> (8 * (i % 4))) & 0xff;
    output[offset + i] = input[i] ^ key;
  }
}

const isText = (value: unknown): value is string => typeof value === 'string';
const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const filled = (value: unknown): string | undefined =>
  isText(value) && value.trim().length > 0 ? value.trim() : undefined;

export function encodeLangPack(description: LangPackDescription): Uint8Array {
  const code = normalizeLangCode(description.code);
  const name = filled(description.name) ?? code;
  const payload: Record<string, unknown> = {
    code,
    name,
    nativeName: filled(description.nativeName) ?? filled(description.name) ?? code,
    bcp47: filled(description.bcp47) ?? code,
    dir: description.dir === 'rtl' ? 'rtl' : 'ltr',
    version: filled(description.version) ?? '1.0.0',
  };
  const author = filled(description.author);
  if (author !== undefined) payload.author = author;
  payload.messages = description.messages ?? {};

  const plain = new TextEncoder().encode(JSON.stringify(payload));
  const checksum = fnv1a32(plain);
  const file = new Uint8Array(KAVLANG_HEADER_BYTES + plain.length);
  file.set(new TextEncoder().encode(KAVLANG_MAGIC), 0);
  const view = new DataView(file.buffer);
  view.setUint8(8, KAVLANG_VERSION);
  view.setUint8(9, payload.dir === 'rtl' ? 1 : 0);
  view.setUint32(10, checksum, true);
  view.setUint32(14, plain.length, true);
  scrambleLangPayload(plain, checksum, file, KAVLANG_HEADER_BYTES);
  return file;
}

export function decodeLangPack(bytes: Uint8Array, options: { allowReservedOverride?: boolean } = {}): LanguagePack {
  if (bytes.length < KAVLANG_HEADER_BYTES) throw new Error('Invalid .kavlang pack: file is too small.');
  for (let i = 0; i < KAVLANG_MAGIC.length; i++) {
    if (bytes[i] !== KAVLANG_MAGIC.charCodeAt(i)) throw new Error('Invalid .kavlang pack: bad magic header.');
  }
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const version = view.getUint8(8);
  if (version !== KAVLANG_VERSION) throw new Error(`Unsupported .kavlang version: ${version}.`);
  const flags = view.getUint8(9);
  const checksum = view.getUint32(10, true);
  const length = view.getUint32(14, true);
  if (KAVLANG_HEADER_BYTES + length !== bytes.length) {
    throw new Error('Corrupted .kavlang pack: payload length mismatch.');
  }
  const plain = new Uint8Array(length);
  scrambleLangPayload(bytes.subarray(KAVLANG_HEADER_BYTES), checksum, plain, 0);
  if (fnv1a32(plain) !== checksum) throw new Error('Corrupted .kavlang pack: checksum verification failed.');

  const payload: unknown = JSON.parse(new TextDecoder('utf-8').decode(plain));
  if (!isObject(payload) || !isText(payload.code) || !isObject(payload.messages)) {
    throw new Error('Invalid .kavlang payload structure.');
  }
  const code = normalizeLangCode(payload.code);
  if (!options.allowReservedOverride && RESERVED_LANG_CODES.includes(code)) {
    throw new Error(`Code "${code}" is a built-in language. Use a regional or custom code (e.g. "${code}-custom" or "es").`);
  }
  const messages: Record<string, string> = {};
  for (const [key, value] of Object.entries(payload.messages)) {
    if (isText(value) && isEnglishKey(key)) messages[key] = value;
  }
  const name = filled(payload.name) ?? code;
  // Every screen formats with the tag: one the browser refuses would leave the page empty.
  const bcp47 = filled(payload.bcp47) ?? code;
  if (!isUsableLanguageTag(bcp47)) throw new Error(languageTagError(bcp47));
  const pack: LanguagePack = {
    code,
    name,
    nativeName: filled(payload.nativeName) ?? name,
    bcp47,
    dir: (flags & 1) === 1 || payload.dir === 'rtl' ? 'rtl' : 'ltr',
    builtIn: false,
    version: filled(payload.version) ?? '1.0.0',
    messages,
  };
  if (isText(payload.author)) pack.author = payload.author;
  return pack;
}

export function makeLangPackTemplate(pack?: LanguagePack | null): string {
  const messages: Record<string, string> = {};
  for (const key of ENGLISH_KEYS) {
    const own = pack && Object.hasOwn(pack.messages, key) ? pack.messages[key] : undefined;
    messages[key] = own ?? ENGLISH_TABLE[key];
  }
  const template = {
    code: 'es',
    name: 'Spanish (Spain / LatAm)',
    nativeName: 'Español',
    bcp47: 'es-ES',
    dir: 'ltr' as TextDirection,
    version: '1.0.0',
    author: 'KORVA by Velmar',
    messages,
  };
  return JSON.stringify(template, null, 2);
}

export function compileLangPackTemplate(text: string): { code: string; pack: LanguagePack; bytes: Uint8Array } {
  const template: unknown = JSON.parse(text);
  if (!isObject(template) || !isText(template.code) || !isObject(template.messages)) {
    throw new Error('Invalid template JSON: missing code or messages.');
  }
  const code = normalizeLangCode(template.code);
  if (RESERVED_LANG_CODES.includes(code)) {
    throw new Error(
      `Code "${code}" is reserved for built-in packs. Use a custom/new language code such as "es", "it", or "${code}-custom".`,
    );
  }
  const name = isText(template.name) ? template.name : code;
  const bytes = encodeLangPack({
    code,
    name,
    nativeName: isText(template.nativeName) ? template.nativeName : name,
    bcp47: isText(template.bcp47) ? template.bcp47 : code,
    dir: template.dir === 'rtl' ? 'rtl' : 'ltr',
    version: isText(template.version) ? template.version : '1.0.0',
    author: isText(template.author) ? template.author : undefined,
    messages: template.messages,
  });
  return { code, pack: decodeLangPack(bytes), bytes };
}

export const encodePackBase64 = bytesToBase64;
export const decodePackBase64 = base64ToBytes;
