import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

// The message tables are plain data files; this test is what keeps the six of them in step:
// same keys in the same order, same placeholders per key, no empty texts.

const TABLES_DIR = join(dirname(fileURLToPath(import.meta.url)), 'tables');

const LANGUAGE_CODES = ['en', 'tr', 'de', 'fr', 'ru', 'ar'] as const;
type LanguageCode = (typeof LANGUAGE_CODES)[number];

const KEY_COUNT = 1496;
const PLACEHOLDER_NAME_COUNT = 126;
const WINDOW_TITLE = 'Korva — by Velmar';
const CURRENCY_SIGNS: Record<LanguageCode, string> = { en: '$', tr: '₺', de: '€', fr: '€', ru: '₽', ar: 'AED' };

// Number of keys per prefix in the English table.
const PREFIX_KEY_COUNTS: Record<string, number> = {
  app: 5, currency: 1, common: 19, header: 40, sidebar: 72, grain: 2, strategy: 12, usageOrder: 6,
  phase: 6, kpi: 52, main: 24, sheetCanvas: 31, areaCanvas: 12, panelTable: 17, stock: 78,
  areas: 61, saveModal: 35, savedModal: 38, logsModal: 17, labelsModal: 47, storageModal: 101,
  langModal: 22, seedData: 19, pdf: 57, sticker: 13, reportPreview: 13, exportDest: 25,
  dxfModal: 24, settingsModal: 52, survey: 46, aboutModal: 16, updater: 27, nav: 18, tabs: 17,
  status: 12, projects: 29, warehouse: 34, customers: 15, rbac: 150, offcutPanel: 13,
  offcutRules: 37, disclaimer: 63, lanGuard: 21, tour: 45, vaultSave: 15,
  numberInput: 7, keptAside: 30,
};

const KEY_PATTERN = /^[A-Za-z]+\.[A-Za-z0-9_.\->]+$/;
const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

interface LoadedTable {
  keys: string[];
  messages: Record<string, unknown>;
  raw: string;
}

function tablePath(code: LanguageCode): string {
  return join(TABLES_DIR, `${code}.json`);
}

function loadTable(code: LanguageCode): LoadedTable {
  const raw = readFileSync(tablePath(code), 'utf8');
  const messages = JSON.parse(raw) as Record<string, unknown>;
  return { keys: Object.keys(messages), messages, raw };
}

function placeholderNames(text: string): string[] {
  return [...new Set([...text.matchAll(PLACEHOLDER)].map((m) => m[1]))].sort();
}

// JSON.parse keeps only the last of two equal keys, so duplicates are counted in the raw text.
function rawKeyCount(raw: string): number {
  return raw.split('\n').filter((line) => /^ {2}"(?:[^"\\]|\\.)*": /.test(line)).length;
}

const en = loadTable('en');
const presentCodes = LANGUAGE_CODES.filter((code) => existsSync(tablePath(code)));

describe('message tables', () => {
  it('has all six tables', () => {
    expect(presentCodes).toEqual([...LANGUAGE_CODES]);
  });

  it('English table holds the full key list', () => {
    expect(en.keys).toHaveLength(KEY_COUNT);
    expect(rawKeyCount(en.raw)).toBe(KEY_COUNT);
    for (const key of en.keys) expect(key, 'key shape').toMatch(KEY_PATTERN);

    const perPrefix: Record<string, number> = {};
    for (const key of en.keys) {
      const prefix = key.slice(0, key.indexOf('.'));
      perPrefix[prefix] = (perPrefix[prefix] ?? 0) + 1;
    }
    expect(perPrefix).toEqual(PREFIX_KEY_COUNTS);

    const names = new Set(Object.values(en.messages).flatMap((text) => placeholderNames(String(text))));
    expect(names.size).toBe(PLACEHOLDER_NAME_COUNT);
    expect(en.keys[0]).toBe('app.windowTitle');
  });

  describe.each(presentCodes)('%s table', (code) => {
    const table = loadTable(code);

    it('has the English keys in the English order', () => {
      expect(rawKeyCount(table.raw), 'duplicate keys').toBe(table.keys.length);
      const missing = en.keys.filter((key) => !(key in table.messages));
      const extra = table.keys.filter((key) => !(key in en.messages));
      expect(missing, 'missing keys').toEqual([]);
      expect(extra, 'extra keys').toEqual([]);
      const firstOutOfOrder = table.keys.findIndex((key, i) => key !== en.keys[i]);
      expect(firstOutOfOrder === -1 ? null : table.keys[firstOutOfOrder], 'first key out of order').toBeNull();
    });

    it('gives every key a non-empty text with the English placeholders', () => {
      const faults: string[] = [];
      for (const key of en.keys) {
        const text = table.messages[key];
        if (typeof text !== 'string' || text.trim() === '') {
          faults.push(`${key}: empty or not a text`);
          continue;
        }
        const expected = placeholderNames(String(en.messages[key]));
        const actual = placeholderNames(text);
        if (actual.join(',') !== expected.join(',')) faults.push(`${key}: {${actual.join('},{')}} instead of {${expected.join('},{')}}`);
        if (text.replace(PLACEHOLDER, '').match(/[{}]/)) faults.push(`${key}: stray brace`);
      }
      expect(faults).toEqual([]);
    });

    it('keeps the window title and its own currency sign', () => {
      expect(table.messages['app.windowTitle']).toBe(WINDOW_TITLE);
      expect(table.messages['currency.symbol']).toBe(CURRENCY_SIGNS[code]);
    });

    it('is written as UTF-8 JSON with two-space indentation', () => {
      expect(table.raw).toBe(`${JSON.stringify(table.messages, null, 2)}\n`);
    });
  });
});
