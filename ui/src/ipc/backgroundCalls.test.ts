import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BodyRoad } from './bridge';

const road = vi.hoisted(() => ({ current: null as unknown }));
vi.mock('./bridge', async (importOriginal) => ({ ...(await importOriginal<typeof import('./bridge')>()), getBodyRoad: () => road.current }));

const { backgroundCalls } = await import('./backgroundCalls');
const { serveCalls } = await import('./backgroundCallHost');
const { requestBody } = await import('./jsonText');
const { CommandError } = await import('./commandError');

// A worker in the test's own thread: messages are cloned as a worker's are, and the far end runs
// the real host.
// Whether the fake worker writes its bodies as UTF-8 bytes, as a file's call does.
let bodiesAsBytes = false;

class FakeWorker {
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: { preventDefault(): void }) => void) | null = null;
  private readonly port = {
    onmessage: null as ((event: MessageEvent) => void) | null,
    postMessage: (data: unknown) => queueMicrotask(() => this.onmessage?.({ data: structuredClone(data) })),
  };
  // What the page sent ahead of a call: the call's body shows it.
  private readonly ahead: unknown[] = [];
  // Every message the page gave, as it gave it.
  readonly got: unknown[] = [];
  constructor() {
    serveCalls(
      this.port,
      (m: { n: number }) => {
        const text = requestBody('count', this.ahead.length ? { ...m, ahead: this.ahead.splice(0) } : m);
        return bodiesAsBytes ? new TextEncoder().encode(text) : text;
      },
      (result) => ({ result }),
      (part) => this.ahead.push(part),
    );
  }
  postMessage(data: unknown) {
    const copy = structuredClone(data);
    this.got.push(copy);
    queueMicrotask(() => void this.port.onmessage?.({ data: copy } as MessageEvent));
  }
  fail() {
    this.onerror?.({ preventDefault: () => undefined });
  }
}

describe('commands made by a worker', () => {
  let worker: FakeWorker | null;
  const call = (calls: ReturnType<typeof backgroundCalls<{ n: number }, unknown>>, n: unknown, failed = vi.fn(), handedOver = vi.fn()) =>
    calls({ message: { n } as { n: number }, onPage: async () => ({ onPage: n }), failed, handedOver });
  const calls = () => backgroundCalls<{ n: number }, unknown>('count', () => (worker = new FakeWorker()) as unknown as Worker);
  beforeEach(() => vi.stubGlobal('Worker', FakeWorker));
  afterEach(() => {
    vi.unstubAllGlobals();
    worker = null;
    bodiesAsBytes = false;
  });

  // A file's body written as bytes is posted as those bytes; a road that takes text gets its text.
  it('post a body written as bytes as it is, and give its text to the page where the page sends it', async () => {
    bodiesAsBytes = true;
    const posted: unknown[] = [];
    vi.stubGlobal('fetch', async (_url: string, init: { body: unknown }) => (posted.push(init.body), new Response('{"ok":2}')));
    road.current = { kind: 'fetch', url: '/ipc/invoke', headers: {} } satisfies BodyRoad;
    expect(await call(calls(), 2)).toEqual({ result: 2 });
    expect(posted).toEqual([new TextEncoder().encode('{"cmd":"count","args":{"n":2}}')]);

    const sent: string[] = [];
    vi.stubGlobal('fetch', async () => Promise.reject(new TypeError('Load failed')));
    road.current = { kind: 'fetch', url: '/ipc/invoke', headers: {}, fallback: async (body) => (sent.push(body), '{"ok":6}') } satisfies BodyRoad;
    expect(await call(calls(), 5)).toEqual({ result: 6 });
    road.current = { kind: 'page', send: async (body) => (sent.push(body), '{"ok":4}') } satisfies BodyRoad;
    expect(await call(calls(), 4)).toEqual({ result: 4 });
    expect(sent).toEqual(['{"cmd":"count","args":{"n":5}}', '{"cmd":"count","args":{"n":4}}']);
  });

  it('are posted by the worker on the loopback transport, and sent by the page where the page itself is the bridge, told once on their way', async () => {
    const posted: { url: string; headers: Record<string, string>; body: string }[] = [];
    vi.stubGlobal('fetch', async (url: string, init: { headers: Record<string, string>; body: string }) => {
      posted.push({ url, headers: init.headers, body: init.body });
      return new Response('{"ok":{"saved":3}}');
    });
    road.current = { kind: 'fetch', url: '/ipc/invoke', headers: { 'X-Korva-Token': 't' } } satisfies BodyRoad;
    const posting = vi.fn();
    expect(await call(calls(), 3, vi.fn(), posting)).toEqual({ result: { saved: 3 } });
    expect(posting).toHaveBeenCalledOnce();
    expect(posted).toEqual([{ url: '/ipc/invoke', headers: { 'X-Korva-Token': 't', 'Content-Type': 'application/json' }, body: '{"cmd":"count","args":{"n":3}}' }]);

    const sent: string[] = [];
    const handedOver = vi.fn(() => expect(sent).toEqual([]));
    road.current = { kind: 'page', send: async (body) => (sent.push(body), '{"ok":4}') } satisfies BodyRoad;
    expect(await call(calls(), 4, vi.fn(), handedOver)).toEqual({ result: 4 });
    expect(sent).toEqual(['{"cmd":"count","args":{"n":4}}']);
    expect(handedOver).toHaveBeenCalledOnce();
  });

  // The window's workers post to the app scheme; only a body the engine would not post at all goes
  // through the page's bridge, never one the back end has answered.
  it.each([
    ['posts it', async () => new Response('{"ok":5}'), [], { result: 5 }],
    ['will not post it', async () => Promise.reject(new TypeError('Load failed')), ['{"cmd":"count","args":{"n":5}}'], { result: 6 }],
    ['answers an error', async () => new Response('{"error":"Disk full"}'), [], new CommandError('count', 'Disk full')],
    ['loses the answer', async () => ({ ok: true, text: () => Promise.reject(new TypeError('cut off')) }), [], new CommandError('count', 'the answer could not be read: TypeError: cut off')],
  ])('in the window are posted by the worker, and sent by the page only when the engine %s', async (_name, post, sentByPage, outcome) => {
    vi.stubGlobal('fetch', post);
    const sent: string[] = [];
    road.current = { kind: 'fetch', url: '/ipc/invoke', headers: {}, fallback: async (body) => (sent.push(body), '{"ok":6}') } satisfies BodyRoad;
    const handedOver = vi.fn();
    const answer = call(calls(), 5, vi.fn(), handedOver);
    if (outcome instanceof CommandError) await expect(answer).rejects.toEqual(outcome);
    else expect(await answer).toEqual(outcome);
    expect(sent).toEqual(sentByPage);
    expect(handedOver).toHaveBeenCalledOnce();
  });

  it.each([
    ['the back end refuses', new Response('{"error":"Disk full"}'), 'Disk full'],
    ['the transport refuses', new Response('boom', { status: 500 }), 'HTTP 500: boom'],
  ])('fail with the back end\'s words when %s', async (_name, response, message) => {
    vi.stubGlobal('fetch', async () => response);
    road.current = { kind: 'fetch', url: '/ipc/invoke', headers: {} } satisfies BodyRoad;
    const failed = vi.fn();
    await expect(call(calls(), 1, failed)).rejects.toEqual(new CommandError('count', message));
    expect(failed).toHaveBeenCalledOnce();
  });

  it('give what goes ahead of a call a task per part, the calls made meanwhile after it, and one that cannot go ahead is made on the page', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    try {
      const sent: string[] = [];
      road.current = { kind: 'page', send: async (body) => (sent.push(body), '{"ok":"done"}') } satisfies BodyRoad;
      const some = calls();
      const onPage = async () => 'on the page';
      const failed = vi.fn();
      const first = some({ message: { n: 1 }, ahead: ['a', 'b'], onPage });
      const second = call(some, 2);
      const third = some({ message: { n: 3 }, ahead: [() => 0], onPage, failed });
      const fourth = call(some, 4);
      // The parts and calls the worker was given, in order (the answers left out).
      const got = () =>
        (worker!.got as { kind: string; message?: string | { n: number } }[])
          .filter((m) => m.kind !== 'answer')
          .map(({ message }) => (typeof message === 'string' ? message : message!.n));
      await Promise.resolve();
      expect(got()).toEqual([]);
      for (const expected of [['a'], ['a', 'b'], ['a', 'b', 1], ['a', 'b', 1, 2]]) {
        await vi.runOnlyPendingTimersAsync();
        expect(got()).toEqual(expected);
      }
      await vi.runAllTimersAsync();
      expect(await Promise.all([first, second, third, fourth])).toEqual([{ result: 'done' }, { result: 'done' }, 'on the page', { result: 'done' }]);
      expect(got()).toEqual(['a', 'b', 1, 2, 4]);
      expect(failed).toHaveBeenCalledOnce();
      expect(sent).toEqual(['{"cmd":"count","args":{"n":1,"ahead":["a","b"]}}', '{"cmd":"count","args":{"n":2}}', '{"cmd":"count","args":{"n":4}}']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('give a message\'s long strings ahead in slices, a task each, and drop those of a call that never came', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    try {
      const sent: string[] = [];
      road.current = { kind: 'page', send: async (body) => (sent.push(body), '{"ok":"done"}') } satisfies BodyRoad;
      const some = calls();
      const text = 'plan '.repeat(500_000); // 2.5 M characters: three slices
      const message = { n: 1, text };
      const first = some({ message: message as { n: number }, onPage: async () => 'on the page' });
      // Its slices go, then it cannot be given the worker: made on the page.
      const second = some({ message: { n: 2, text, f: () => 0 } as { n: number }, onPage: async () => 'on the page' });
      const third = call(some, 3);
      const kinds = () => (worker!.got as { kind: string }[]).filter((m) => m.kind !== 'answer').map((m) => m.kind);
      for (const expected of [['slice'], ['slice', 'slice'], ['slice', 'slice', 'slice'], ['slice', 'slice', 'slice', 'call']]) {
        await vi.runOnlyPendingTimersAsync();
        expect(kinds()).toEqual(expected);
      }
      await vi.runAllTimersAsync();
      expect(await Promise.all([first, second, third])).toEqual([{ result: 'done' }, 'on the page', { result: 'done' }]);
      expect(kinds()).toEqual(['slice', 'slice', 'slice', 'call', 'slice', 'slice', 'slice', 'call']);
      const posted = worker!.got as { kind: string; text?: string; message?: { text?: string } }[];
      expect(Math.max(...posted.map((m) => m.text?.length ?? 0))).toBe(1 << 20);
      expect(posted.find((m) => m.kind === 'call')).toMatchObject({ texts: [[['text'], 3]] });
      expect(sent).toEqual([requestBody('count', { n: 1, text }), '{"cmd":"count","args":{"n":3}}']);
      expect(message.text).toBe(text);
    } finally {
      vi.useRealTimers();
    }
  });

  it('are made on the page when the worker cannot start or cannot be given the message', async () => {
    road.current = { kind: 'page', send: () => new Promise<string>(() => undefined) } satisfies BodyRoad;
    const some = calls();
    const waiting = call(some, 1);
    await Promise.resolve();
    worker!.fail();
    expect(await waiting).toEqual({ onPage: 1 });
    expect(await call(some, 2)).toEqual({ onPage: 2 });

    const failed = vi.fn();
    expect(await call(calls(), () => 0, failed)).toEqual({ onPage: expect.any(Function) });
    expect(failed).toHaveBeenCalledOnce();
  });
});
