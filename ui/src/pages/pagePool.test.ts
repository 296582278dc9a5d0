import { afterEach, describe, expect, it, vi } from 'vitest';
import { answerPageRequests, drawPagesInWorkers, keptWorkers, pageWorkerCount, type PageAnswer, type PageRequest, type PageWorker } from './pagePool';

type DistributiveOmit<T, K extends PropertyKey> = T extends unknown ? Omit<T, K> : never;

afterEach(() => vi.useRealTimers());

// Workers that answer only when the test says, so their answers can come in any order.
function fakeWorkers() {
  const made: (PageWorker & { asked: PageRequest<string> | null; ended: boolean })[] = [];
  const make = () => {
    const worker = {
      asked: null as PageRequest<string> | null,
      ended: false,
      onmessage: null as PageWorker['onmessage'],
      onerror: null as PageWorker['onerror'],
      postMessage(request: unknown) {
        worker.asked = request as PageRequest<string>;
      },
      terminate() {
        worker.ended = true;
      },
    };
    made.push(worker);
    return worker;
  };
  // Answers carry the id of the request the worker was last asked.
  const say = (i: number, data: DistributiveOmit<PageAnswer, 'id'>, id = made[i].asked!.id) => made[i].onmessage?.({ data: { id, ...data } as PageAnswer });
  const page = (i: number, n: number) => say(i, { page: n, bytes: new Uint8Array([n]), dataUrl: `p${n}` });
  return { made, kept: keptWorkers(make, 1000), say, page };
}

describe('pages drawn by workers', () => {
  it.each([
    [undefined, 1],
    [1, 1],
    [2, 1],
    [4, 3],
    [16, 4],
  ])('%s cores draw with %s workers', (cores, workers) => {
    expect(pageWorkerCount(cores)).toBe(workers);
  });

  it('each worker draws every third page; the pages come back in their order whatever order they are drawn in', async () => {
    const w = fakeWorkers();
    const told: [number, number][] = [];
    const drawn = drawPagesInWorkers('job', 3, w.kept, (done, total) => told.push([done, total]));
    expect(w.made.map((m) => m.asked)).toEqual([0, 1, 2].map((first) => ({ id: w.made[0].asked!.id, job: 'job', first, step: 3 })));
    w.made.forEach((_, i) => w.say(i, { total: 7 }));
    for (const [worker, page] of [[2, 2], [1, 1], [1, 4], [0, 0], [2, 5], [0, 3], [0, 6]]) w.page(worker, page);
    const pages = await drawn;
    expect(pages.map((p) => p.dataUrl)).toEqual(['p0', 'p1', 'p2', 'p3', 'p4', 'p5', 'p6']);
    expect(told).toEqual([1, 2, 3, 4, 5, 6, 7].map((n) => [n, 7]));
    expect(w.made.some((m) => m.ended)).toBe(false);
  });

  it('workers are kept for the next job, which hears nothing of the last; idle ones end', async () => {
    vi.useFakeTimers();
    const w = fakeWorkers();
    const first = drawPagesInWorkers('one', 2, w.kept);
    w.made.forEach((_, i) => w.say(i, { total: 1 }));
    w.page(0, 0);
    await first;
    const second = drawPagesInWorkers('two', 3, w.kept);
    // Two kept and one more; the old job's late answer is not the new job's.
    expect(w.made.map((m) => m.asked!.job)).toEqual(['two', 'two', 'two']);
    w.say(1, { total: 1 }, w.made[0].asked!.id - 1);
    w.made.forEach((_, i) => w.say(i, { total: 2 }));
    w.page(0, 0);
    w.page(1, 1);
    expect((await second).map((p) => p.dataUrl)).toEqual(['p0', 'p1']);
    vi.advanceTimersByTime(999);
    expect(w.made.some((m) => m.ended)).toBe(false);
    vi.advanceTimersByTime(1);
    expect(w.made.every((m) => m.ended)).toBe(true);
  });

  it('a job of no pages ends at its count', async () => {
    const w = fakeWorkers();
    const drawn = drawPagesInWorkers('job', 2, w.kept);
    w.say(0, { total: 0 });
    expect(await drawn).toEqual([]);
  });

  it.each<[string, (w: ReturnType<typeof fakeWorkers>) => void, string]>([
    ['a worker that fails', (w) => w.say(1, { error: 'no 2D context' }), 'no 2D context'],
    ['a worker that dies', (w) => w.made[0].onerror?.({ message: 'script error' }), 'script error'],
    ['a page another worker was asked for', (w) => w.page(0, 1), 'page 1 came unasked'],
    ['a page twice', (w) => [0, 0].forEach((p) => w.page(0, p)), 'page 0 came unasked'],
    ['workers that count differently', (w) => w.say(1, { total: 5 }), 'the page workers counted different pages'],
  ])('%s ends the drawing with its error and every worker', async (_name, fault, message) => {
    const w = fakeWorkers();
    const drawn = drawPagesInWorkers('job', 2, w.kept);
    w.say(0, { total: 4 });
    fault(w);
    await expect(drawn).rejects.toThrow(message);
    expect(w.made.every((m) => m.ended)).toBe(true);
  });

  // The worker's side: its share of the pages, each with its bytes handed over and a blob of
  // them the page can show without copying.
  it('a worker posts its share of the pages, each with its JPEG as bytes and as a blob', async () => {
    const posted: { message: PageAnswer; transfer?: Transferable[] }[] = [];
    const scope = globalThis as unknown as { onmessage: ((e: { data: PageRequest<string> }) => Promise<void>) | null; postMessage: unknown };
    const kept = { onmessage: scope.onmessage, postMessage: scope.postMessage };
    scope.postMessage = (message: PageAnswer, transfer?: Transferable[]) => posted.push({ message, transfer });
    try {
      answerPageRequests<string>(async () => ({ total: 5, draw: async (page) => ({ bytes: new Uint8Array([page, 7]), dataUrl: `p${page}` }) }));
      await scope.onmessage!({ data: { id: 9, job: 'job', first: 1, step: 2 } });
    } finally {
      Object.assign(scope, kept);
    }
    expect(posted[0].message).toEqual({ id: 9, total: 5 });
    const pages = posted.slice(1).map(({ message }) => message as Extract<PageAnswer, { page: number }>);
    expect(pages.map((p) => [p.page, p.dataUrl])).toEqual([[1, 'p1'], [3, 'p3']]);
    for (const [i, { message, transfer }] of posted.slice(1).entries()) {
      const page = message as Extract<PageAnswer, { page: number }>;
      expect(transfer).toEqual([page.bytes.buffer]);
      expect(page.blob?.type).toBe('image/jpeg');
      expect([...new Uint8Array(await page.blob!.arrayBuffer())]).toEqual([pages[i].page, 7]);
    }
  });
});
