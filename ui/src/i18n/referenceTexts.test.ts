import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

// Texts the product's own wording fixes per language (referenceTexts.json): the message tables
// must carry them word for word, so a re-translation cannot drift away from them unnoticed.

const HERE = dirname(fileURLToPath(import.meta.url));
const reference = JSON.parse(readFileSync(join(HERE, 'referenceTexts.json'), 'utf8')) as Record<string, Record<string, string>>;

describe('reference texts', () => {
  it.each(Object.keys(reference))('the %s table says what the reference says', (code) => {
    const table = JSON.parse(readFileSync(join(HERE, 'tables', `${code}.json`), 'utf8')) as Record<string, string>;
    const differing = Object.entries(reference[code])
      .filter(([key, text]) => table[key] !== text)
      .map(([key, text]) => `${key}: "${table[key]}" instead of "${text}"`);
    expect(differing).toEqual([]);
  });

});
