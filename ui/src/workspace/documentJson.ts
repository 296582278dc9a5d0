// The document's JSON: the very text JSON.stringify gives, with each table row's JSON kept while
// the row object is unchanged (rows are replaced, never changed in place), so a save after one
// edit writes only the rows that changed.
import { JsonText } from '../ipc/jsonText.ts';
import type { KavDbDocument } from '../ipc/records.ts';

const rowJson = new WeakMap<object, string>();

function elementJson(value: unknown): string {
  if (typeof value === 'object' && value !== null && !Array.isArray(value) && !('toJSON' in value)) {
    let text = rowJson.get(value);
    if (text === undefined) {
      text = JSON.stringify(value);
      rowJson.set(value, text);
    }
    return text;
  }
  // What JSON.stringify writes for a list entry it cannot write (undefined, a function).
  return JSON.stringify(value) ?? 'null';
}

export function documentJson(document: KavDbDocument): string {
  const parts: string[] = [];
  for (const [key, value] of Object.entries(document)) {
    const text = Array.isArray(value) ? `[${value.map(elementJson).join(',')}]` : JSON.stringify(value);
    if (text !== undefined) parts.push(`${JSON.stringify(key)}:${text}`);
  }
  return `{${parts.join(',')}}`;
}

// The document as the vault save sends it: its rows' kept text instead of a second serialisation.
export function documentJsonText(document: KavDbDocument): JsonText<KavDbDocument> {
  return new JsonText(documentJson(document));
}
