// Long strings of a message for a worker, taken out and handed over in slices, a slice per task.
// A structured clone copies a string in the task that posts it: a plan's text of some megabytes,
// posted whole, holds the page for tens of milliseconds on a busy station; a slice, a few.

const SLICE_CHARS = 1 << 20;

// Where a string stood in the message, and into how many slices it went.
type TextPath = (string | number)[];
export type LiftedText = [path: TextPath, slices: number];

const isPlain = (value: unknown): value is Record<string, unknown> | unknown[] => {
  if (typeof value !== 'object' || value === null) return false;
  if (Array.isArray(value)) return true;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
};

// The message with each string over `limit` characters left empty, the slices to send ahead in
// order, and where they go. The message given is not changed: only the objects on the way to a
// long string are copied.
export function liftLongTexts<T>(message: T, limit = SLICE_CHARS): { message: T; texts: LiftedText[]; slices: string[] } {
  const texts: LiftedText[] = [];
  const slices: string[] = [];
  const path: TextPath = [];
  const walk = (value: unknown): unknown => {
    if (typeof value === 'string') {
      if (value.length <= limit) return value;
      let count = 0;
      for (let at = 0; at < value.length; at += limit) {
        slices.push(value.slice(at, at + limit));
        count += 1;
      }
      texts.push([path.slice(), count]);
      return '';
    }
    if (!isPlain(value)) return value;
    let copy: Record<string | number, unknown> | null = null;
    const visit = (key: string | number, inner: unknown) => {
      path.push(key);
      const lifted = walk(inner);
      path.pop();
      if (lifted === inner) return;
      copy ??= (Array.isArray(value) ? value.slice() : { ...value }) as Record<string | number, unknown>;
      copy[key] = lifted;
    };
    if (Array.isArray(value)) for (let i = 0; i < value.length; i += 1) visit(i, value[i]);
    else for (const key of Object.keys(value)) visit(key, value[key]);
    return copy ?? value;
  };
  const lifted = walk(message) as T;
  return { message: lifted, texts, slices };
}

// The worker's side: the message as it was sent, its long strings put together again from the
// slices received ahead of it (`next` gives them in order). The message is the worker's own copy
// and is changed in place.
export function putLongTexts<T>(message: T, texts: readonly LiftedText[], next: () => string | undefined): T {
  let whole = message as unknown;
  for (const [path, count] of texts) {
    const parts: string[] = [];
    for (let i = 0; i < count; i += 1) {
      const slice = next();
      if (slice === undefined) throw new Error('a long text of the message did not come whole');
      parts.push(slice);
    }
    const text = parts.join('');
    if (path.length === 0) {
      whole = text;
      continue;
    }
    let at = whole as Record<string | number, unknown>;
    for (const key of path.slice(0, -1)) at = at[key] as Record<string | number, unknown>;
    at[path[path.length - 1]] = text;
  }
  return whole as T;
}

// A worker's slices, kept by the message they are for until it comes. Messages are numbered in
// the order they are sent, so the slices of one that never came go with the next that does.
export class HeldSlices {
  private readonly held = new Map<number, string[]>();

  add(of: number, slice: string): void {
    const list = this.held.get(of) ?? [];
    list.push(slice);
    this.held.set(of, list);
  }

  // Message `of` with its long strings put back (see `putLongTexts`).
  put<T>(message: T, texts: readonly LiftedText[], of: number): T {
    const mine = this.held.get(of) ?? [];
    for (const key of [...this.held.keys()]) if (key <= of) this.held.delete(key);
    return putLongTexts(message, texts, () => mine.shift());
  }
}
