import { afterEach, describe, expect, it, vi } from 'vitest';
import { liftLongTexts } from '../ipc/longTexts';
import { base64ToBytes } from '../ipc/bytes';
import { MAGIC_WORKSPACE, openContainer } from './containerCodec';
import { RowShipper } from './shippedRows';
import type { KavDbDocument } from '../ipc/records';

// The worker's own scope is the test's: its answers are collected, its messages given in order.
const answers: unknown[] = [];
vi.stubGlobal('postMessage', (answer: unknown) => answers.push(answer));
await import('./seal.worker');
const give = (data: unknown) => (self.onmessage as (event: MessageEvent) => void)({ data: structuredClone(data) } as MessageEvent);
const opened = (answer: unknown) => new TextDecoder().decode(openContainer(base64ToBytes((answer as { text: string }).text), MAGIC_WORKSPACE));

describe('the sealing worker', () => {
  afterEach(() => void answers.splice(0));
  const plan = 'piece;'.repeat(400_000); // 2.4 M characters: three slices
  const document = { meta: { db_id: 'w' }, jobs_table: [{ id: 'j1', record_json: plan }, { id: 'j2', record_json: '{}' }] } as unknown as KavDbDocument;

  it('puts a row\'s long text together from its slices, as if it had come whole, and drops the slices of a message that never came', () => {
    give(new RowShipper().ship(document));
    const whole = opened(answers.pop());
    expect(whole).toContain(plan);

    const long = liftLongTexts(new RowShipper().ship(document));
    expect(long.slices.length).toBe(3);
    // Slices of a message the page could not give: left behind, never taken into the next one.
    give({ longText: 'stale', of: 1 });
    long.slices.forEach((longText) => give({ longText, of: 2 }));
    give({ texts: long.texts, of: 2, lifted: long.message });
    expect(opened(answers.pop())).toBe(whole);
  });

  it('answers that the document cannot be written when a slice is missing', () => {
    const long = liftLongTexts(new RowShipper().ship(document));
    long.slices.slice(1).forEach((longText) => give({ longText, of: 3 }));
    give({ texts: long.texts, of: 3, lifted: long.message });
    expect(answers).toEqual([{ error: expect.stringContaining('did not come whole') }]);
  });
});
