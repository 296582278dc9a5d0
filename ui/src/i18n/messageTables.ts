// The six built-in message tables, as data files beside this module. A table that is not there
// yet is an empty one: every lookup then falls back to English, and to the key itself.
type MessageTable = Record<string, string>;

const found = import.meta.glob<MessageTable>('./tables/*.json', { eager: true, import: 'default' });

const BUILT_IN_CODES = ['en', 'tr', 'de', 'fr', 'ru', 'ar'] as const;
export type BuiltInCode = (typeof BUILT_IN_CODES)[number];

export function messageTable(code: BuiltInCode): MessageTable {
  return found[`./tables/${code}.json`] ?? {};
}

// The reference table: the fallback of every lookup and the key set an external pack may carry.
export const ENGLISH_TABLE: MessageTable = messageTable('en');
export const ENGLISH_KEYS: readonly string[] = Object.keys(ENGLISH_TABLE);

export function isEnglishKey(key: string): boolean {
  return Object.hasOwn(ENGLISH_TABLE, key);
}
