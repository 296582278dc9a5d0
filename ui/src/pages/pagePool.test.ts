import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  answerPageRequests,
  drawerPageSession,
  drawPagesInWorkers,
  keptWorkers,
  pageWorkerCount,
  sessionOrElse,
  workerPageSession,
  type PageAnswer,
  type PageRequest,
  type PageSession,
  type PageSessionRequest,
  type PageWorker,
} from './pagePool';

type DistributiveOmit<T, K extends PropertyKey> = T extends unknown ? Omit<T, K> : never;

afterEach(() => vi.useRealTimers());

// Workers that answer only when the test says, so their answers can come in any order.
function fakeWorkers() {
  const made: (PageWorker & { asked: PageRequest<string> | null; all: unknown[]; ended: boolean })[] = [];
  const make = () => {
    const worker = {
      asked: null as PageRequest<string> | null,
      all: [] as unknown[],
      ended: false,
      onmessage: null as PageWorker['onmessage'],
      onerror: null as PageWorker['onerror'],
      postMessage(request: unknown) {
        worker.all.push(request);
        if (!('draw' in (request as object)) && !('end' in (request as object))) worker.asked = request as PageRequest<string>;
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
  const page = (i: number, n: number) => say(i, { page: n, bytes: new Uint8Array([n]) });
  return { made, kept: keptWorkers(make, 1000), say, page };
}

// Which page a fake worker drew: its one byte.
const drawnNo = (page: { bytes: Uint8Array }) => page.bytes[0];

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
    expect(pages.map(drawnNo)).toEqual([0, 1, 2, 3, 4, 5, 6]);
    // The data URL is made from the bytes when read.
    expect(pages[1].dataUrl).toBe('data:image/jpeg;base64,AQ==');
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
    expect((await second).map(drawnNo)).toEqual([0, 1]);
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
    expect(pages.map((p) => [p.page, [...p.bytes]])).toEqual([[1, [1, 7]], [3, [3, 7]]]);
    // The data URL is left to the page, which makes it only where it is read.
    expect(pages.some((p) => 'dataUrl' in p)).toBe(false);
    for (const [i, { message, transfer }] of posted.slice(1).entries()) {
      const page = message as Extract<PageAnswer, { page: number }>;
      expect(transfer).toEqual([page.bytes.buffer]);
      expect(page.blob?.type).toBe('image/jpeg');
      expect([...new Uint8Array(await page.blob!.arrayBuffer())]).toEqual([pages[i].page, 7]);
    }
  });

  // A preview's pages: laid out once by one worker, drawn as they are asked for, each once.
  it('a session asks its worker for each page once, in the order asked, and gives the worker back at its end', async () => {
    const w = fakeWorkers();
    const session = workerPageSession('job', w.kept, 1.5);
    const [worker] = w.made;
    const id = (worker.all[0] as { id: number }).id;
    expect(worker.all).toEqual([{ id, open: 'job', scale: 1.5 }]);
    w.say(0, { total: 9 });
    expect(await session.total).toBe(9);
    const last = session.page(8);
    const first = session.page(0);
    void session.page(8);
    expect(worker.all.slice(1)).toEqual([{ id, draw: 8 }, { id, draw: 0 }]);
    w.page(0, 0);
    w.page(0, 8);
    expect([drawnNo(await first), drawnNo(await last)]).toEqual([0, 8]);
    session.end();
    expect(worker.all.at(-1)).toEqual({ id, end: true });
    expect(worker.ended).toBe(false);
    // The kept worker serves the next job; the ended session's late answer is not heard.
    const next = workerPageSession('two', w.kept);
    expect(w.made).toHaveLength(1);
    const late = next.page(0);
    w.say(0, { page: 0, bytes: new Uint8Array([1]) }, id);
    w.say(0, { total: 2 });
    w.say(0, { page: 0, bytes: new Uint8Array([2]) });
    expect(await next.total).toBe(2);
    expect(drawnNo(await late)).toBe(2);
  });

  it('a session whose worker fails rejects what it was asked and ends the worker; the page then draws in its place', async () => {
    const w = fakeWorkers();
    const failing = workerPageSession('job', w.kept);
    const asked = failing.page(2);
    w.say(0, { error: 'no 2D context' });
    await expect(failing.total).rejects.toThrow('no 2D context');
    await expect(asked).rejects.toThrow('no 2D context');
    expect(w.made[0].ended).toBe(true);

    const drawn: number[] = [];
    const onPage = drawerPageSession(Promise.resolve({ total: 3, draw: async (page: number) => (drawn.push(page), { bytes: new Uint8Array([page]), dataUrl: `d${page}` }) }));
    const fallback = vi.fn((_error: unknown): PageSession => onPage);
    const failed = workerPageSession('job', w.kept);
    const session = sessionOrElse(failed, fallback);
    w.say(1, { error: 'no 2D context' });
    expect(await session.total).toBe(3);
    expect((await session.page(1)).dataUrl).toBe('d1');
    expect(fallback).toHaveBeenCalledTimes(1);
    expect(String(fallback.mock.calls[0][0])).toContain('no 2D context');
  });

  it("a session on the page's thread draws one page at a time, each once, and nothing once it has ended", async () => {
    let drawing = 0;
    const drawn: number[] = [];
    const session = drawerPageSession(
      Promise.resolve({
        total: 4,
        draw: async (page: number) => {
          drawing += 1;
          expect(drawing).toBe(1);
          await new Promise((r) => setTimeout(r, 1));
          drawing -= 1;
          drawn.push(page);
          return { bytes: new Uint8Array([page]), dataUrl: `d${page}` };
        },
      }),
    );
    const pages = await Promise.all([session.page(3), session.page(1), session.page(3)]);
    expect(pages.map((p) => p.dataUrl)).toEqual(['d3', 'd1', 'd3']);
    expect(drawn).toEqual([3, 1]);
    session.end();
    await expect(session.page(2)).rejects.toThrow();
    expect(drawn).toEqual([3, 1]);
  });

  it('a worker lays a session out once at its scale and draws the pages asked, until it ends or another begins', async () => {
    const posted: PageAnswer[] = [];
    const laidOut: [string, number | undefined][] = [];
    const scope = globalThis as unknown as { onmessage: ((e: { data: PageSessionRequest<string> }) => Promise<void>) | null; postMessage: unknown };
    const kept = { onmessage: scope.onmessage, postMessage: scope.postMessage };
    scope.postMessage = (message: PageAnswer) => posted.push(message);
    const settle = () => new Promise((r) => setTimeout(r, 5));
    try {
      answerPageRequests<string>(async (job, scale) => {
        laidOut.push([job, scale]);
        return { total: 3, draw: async (page) => ({ bytes: new Uint8Array([page]), dataUrl: `${job}${page}` }) };
      });
      const say = (data: PageSessionRequest<string>) => void scope.onmessage!({ data });
      say({ id: 4, open: 'a', scale: 1.25 });
      say({ id: 4, draw: 2 });
      say({ id: 4, draw: 0 });
      say({ id: 4, draw: 7 });
      await settle();
      say({ id: 4, end: true });
      say({ id: 4, draw: 1 });
      say({ id: 5, open: 'b' });
      say({ id: 4, draw: 1 });
      say({ id: 5, draw: 1 });
      await settle();
    } finally {
      Object.assign(scope, kept);
    }
    expect(laidOut).toEqual([['a', 1.25], ['b', undefined]]);
    expect(posted.map((m) => ('page' in m ? [m.id, m.page] : [m.id, m]))).toEqual([
      [4, { id: 4, total: 3 }],
      [4, 2],
      [4, 0],
      [5, { id: 5, total: 3 }],
      [5, 1],
    ]);
  });
});
