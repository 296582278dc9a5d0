// The document's rows as the save's worker receives them: a row the worker holds from the last
// document goes as its number, a new or changed row as the row itself, so each save posts only
// what changed. The worker keeps each row's JSON and puts the document's text together; the text
// is the very one `documentJson` gives for the same document.
import type { KavDbDocument } from '../ipc/records.ts';

type ShippedEntry = number | { id: number; row: object } | { text: string };
export type ShippedDocument = ([key: string, text: string] | [key: string, rows: ShippedEntry[]])[];

// A list entry written as a kept row: what `documentJson` keeps by row.
const isRow = (value: unknown): value is object =>
  typeof value === 'object' && value !== null && !Array.isArray(value) && !('toJSON' in value);

export class RowShipper {
  private readonly ids = new WeakMap<object, number>();
  private nextId = 1;
  // The row numbers of each list as the worker holds them since the last document.
  private held = new Map<string, Set<number>>();

  ship(document: KavDbDocument): ShippedDocument {
    const shipped: ShippedDocument = [];
    const held = new Map<string, Set<number>>();
    for (const [key, value] of Object.entries(document)) {
      if (!Array.isArray(value)) {
        const text: string | undefined = JSON.stringify(value);
        if (text !== undefined) shipped.push([key, text]);
        continue;
      }
      const before = this.held.get(key);
      const now = new Set<number>();
      const entries = value.map((element: unknown): ShippedEntry => {
        // What JSON.stringify writes for a list entry it cannot write (undefined, a function).
        if (!isRow(element)) return { text: JSON.stringify(element) ?? 'null' };
        let id = this.ids.get(element);
        if (id === undefined) this.ids.set(element, (id = this.nextId++));
        const wasHeld = before?.has(id) === true;
        now.add(id);
        return wasHeld ? id : { id, row: element };
      });
      held.set(key, now);
      shipped.push([key, entries]);
    }
    this.held = held;
    return shipped;
  }

  // The worker holds nothing (it failed, or a save went another way): the next document goes whole.
  forget(): void {
    this.held = new Map();
  }
}

// New rows handed to the worker ahead of their document, a part per task: copying some ten
// thousand rows to a worker at once (a first save of a large workspace) holds the page for tens
// of milliseconds, a part of them a few.
export type RowPart = { rows: [id: number, row: object][] };
const PART_ROWS = 2000;

// The parts of a shipped document's new rows, and the document that then names them by number.
// A document with no more new rows than one part goes as it is.
export function inParts(shipped: ShippedDocument, partRows = PART_ROWS): { parts: RowPart[]; document: ShippedDocument } {
  let count = 0;
  for (const [, value] of shipped) if (typeof value !== 'string') for (const entry of value) if (typeof entry === 'object' && 'row' in entry) count += 1;
  if (count <= partRows) return { parts: [], document: shipped };
  let part: RowPart = { rows: [] };
  const parts = [part];
  const document: ShippedDocument = shipped.map(([key, value]) => {
    if (typeof value === 'string') return [key, value];
    return [
      key,
      value.map((entry) => {
        if (typeof entry !== 'object' || !('row' in entry)) return entry;
        if (part.rows.length === partRows) parts.push((part = { rows: [] }));
        part.rows.push([entry.id, entry.row]);
        return entry.id;
      }),
    ];
  });
  return { parts, document };
}

export class RowTexts {
  private held = new Map<string, Map<number, string>>();
  // Rows given ahead of the next document.
  private ahead = new Map<number, string>();

  take(part: RowPart): void {
    for (const [id, row] of part.rows) this.ahead.set(id, JSON.stringify(row));
  }

  documentText(shipped: ShippedDocument): string {
    const ahead = this.ahead;
    this.ahead = new Map();
    const held = new Map<string, Map<number, string>>();
    const parts: string[] = [];
    for (const [key, value] of shipped) {
      if (typeof value === 'string') {
        parts.push(`${JSON.stringify(key)}:${value}`);
        continue;
      }
      const before = this.held.get(key);
      const now = new Map<number, string>();
      const texts = value.map((entry) => {
        if (typeof entry === 'number') {
          const text = before?.get(entry) ?? ahead.get(entry);
          if (text === undefined) throw new Error(`the save's worker does not hold row ${entry} of ${key}`);
          now.set(entry, text);
          return text;
        }
        if ('text' in entry) return entry.text;
        const text = JSON.stringify(entry.row);
        now.set(entry.id, text);
        return text;
      });
      held.set(key, now);
      parts.push(`${JSON.stringify(key)}:[${texts.join(',')}]`);
    }
    this.held = held;
    return `{${parts.join(',')}}`;
  }
}
