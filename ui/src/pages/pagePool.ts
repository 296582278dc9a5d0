// Pages drawn by workers in parallel. Worker i of n draws pages i, i + n, i + 2n, … of the job, so
// each lays the job out once and the pages fall evenly; each drawn page comes back as its JPEG
// bytes. The page's side hands in how a worker is made; workers are kept for the next job a while,
// so an export does not wait for their start.
import { jpegPicture, type JpegPicture } from './pageCanvas';
import { timeStage } from '../ipc/stageTimes';

export interface DrawnPage extends JpegPicture {
  // The JPEG as a blob, made by the worker: the page can show it without copying its bytes.
  blob?: Blob;
}

// A page as a worker posts it: its JPEG, and the time its drawing calls and its encoding (with the
// canvas's rasterising) took there.
interface PostedPage {
  page: number;
  bytes: Uint8Array;
  blob?: Blob;
  drawMs?: number;
  encodeMs?: number;
}

// What a worker is asked: the job's own data, its first page and the step to its next, drawn at the
// job's own size unless `scale` says otherwise. Answers carry the request's id: a kept worker may
// still answer a job that has ended.
export interface PageRequest<J> {
  id: number;
  job: J;
  first: number;
  step: number;
  scale?: number;
}

// A job laid out once and kept by its worker, which then draws the pages it is asked for, one at a
// time, until the job is ended.
export type PageSessionRequest<J> = { id: number; open: J; scale?: number } | { id: number; draw: number } | { id: number; end: true };

// What a worker answers: the job's page count first, then one message per page it draws, or one error.
export type PageAnswer = { id: number } & ({ total: number } | PostedPage | { error: string });

export interface PageWorker {
  postMessage(request: unknown): void;
  terminate(): void;
  onmessage: ((event: { data: PageAnswer }) => void) | null;
  onerror: ((event: { message?: string; preventDefault?: () => void }) => void) | null;
}

// How many workers draw: one per core but the page's own, at most four. More drew no faster, on a
// quiet station or a busy one, and in the desktop window's engine slower.
export function pageWorkerCount(cores: number | undefined): number {
  return Math.max(1, Math.min(4, (cores ?? 2) - 1));
}

// Whether this engine draws in workers at all.
const pageWorkersAvailable = () => typeof Worker !== 'undefined' && typeof OffscreenCanvas !== 'undefined';

const KEPT_IDLE_MS = 30000;
let lastId = 0;

// Workers made by `makeWorker`, handed out and taken back; those left idle for 30 s end.
export function keptWorkers(makeWorker: () => PageWorker, idleMs = KEPT_IDLE_MS) {
  const idle: PageWorker[] = [];
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stopTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    take(count: number): PageWorker[] {
      stopTimer();
      const out = idle.splice(0, count);
      while (out.length < count) out.push(makeWorker());
      return out;
    },
    give(workers: PageWorker[]): void {
      idle.push(...workers);
      stopTimer();
      timer = setTimeout(() => {
        timer = null;
        for (const worker of idle.splice(0)) worker.terminate();
      }, idleMs);
    },
  };
}

type KeptWorkers = ReturnType<typeof keptWorkers>;

// Draws every page of `job` over `workers` workers of `kept`; `onPage` is told the pages done and
// the total as each page comes. Rejects with the first error of any worker, and those workers end;
// after a job drawn whole they go back to `kept`.
export function drawPagesInWorkers<J>(
  job: J,
  workers: number,
  kept: KeptWorkers,
  onPage?: (done: number, total: number) => void,
): Promise<DrawnPage[]> {
  const count = Math.max(1, Math.floor(workers));
  const id = (lastId += 1);
  const started: PageWorker[] = [];
  let pages: (DrawnPage | undefined)[] | null = null;
  let done = 0;
  const times = { drawMs: 0, encodeMs: 0 };
  const start = performance.now();
  return new Promise<DrawnPage[]>((resolve, reject) => {
    let over = false;
    const end = (error: string | null) => {
      if (over) return;
      over = true;
      if (error !== null) {
        for (const worker of started) worker.terminate();
        reject(new Error(error));
        return;
      }
      kept.give(started);
      timeStage('pages', start, { workers: count, pages: done, ...times });
      resolve((pages ?? []) as DrawnPage[]);
    };
    const answer = (first: number, data: PageAnswer) => {
      if (data.id !== id) return;
      if ('error' in data) return end(data.error);
      if ('total' in data) {
        if (pages === null) pages = new Array<DrawnPage | undefined>(data.total);
        else if (pages.length !== data.total) return end('the page workers counted different pages');
        return pages.length === 0 ? end(null) : undefined;
      }
      const mine = pages !== null && data.page >= first && data.page < pages.length && (data.page - first) % count === 0;
      if (!mine || pages![data.page]) return end(`page ${data.page} came unasked`);
      pages![data.page] = drawnPage(data);
      times.drawMs += data.drawMs ?? 0;
      times.encodeMs += data.encodeMs ?? 0;
      done += 1;
      onPage?.(done, pages!.length);
      if (done === pages!.length) end(null);
    };
    try {
      started.push(...kept.take(count));
      started.forEach((worker, first) => {
        worker.onmessage = ({ data }) => void (over || answer(first, data));
        worker.onerror = (event) => {
          event.preventDefault?.();
          end(event.message || 'a page worker failed');
        };
        const request: PageRequest<J> = { id, job, first, step: count };
        worker.postMessage(request);
      });
    } catch (error) {
      end(String(error));
    }
  });
}

// Pages of one job drawn as they are asked for, each once: what a preview shows as it comes into view.
export interface PageSession {
  // The job's page count, once it is laid out.
  total: Promise<number>;
  page(page: number): Promise<DrawnPage>;
  end(): void;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  // A page asked for and then not waited for must not count as an unhandled failure.
  promise.catch(() => undefined);
  return { promise, resolve, reject };
}

// A session on one worker of `kept`, which lays the job out once at `scale`; the worker goes back
// to `kept` when the session ends, and ends itself at the first error.
export function workerPageSession<J>(job: J, kept: KeptWorkers, scale?: number): PageSession {
  const id = (lastId += 1);
  const total = deferred<number>();
  const asked = new Map<number, ReturnType<typeof deferred<DrawnPage>>>();
  let failed: Error | null = null;
  let ended = false;
  let worker: PageWorker | null = null;
  const fail = (message: string) => {
    if (failed || ended) return;
    failed = new Error(message);
    total.reject(failed);
    for (const page of asked.values()) page.reject(failed);
    worker?.terminate();
  };
  try {
    [worker] = kept.take(1);
    worker.onmessage = ({ data }) => {
      if (data.id !== id || ended || failed) return;
      if ('error' in data) return fail(data.error);
      if ('total' in data) return total.resolve(data.total);
      asked.get(data.page)?.resolve(drawnPage(data));
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      fail(event.message || 'a page worker failed');
    };
    worker.postMessage({ id, open: job, ...(scale ? { scale } : {}) } satisfies PageSessionRequest<J>);
  } catch (error) {
    fail(String(error));
  }
  return {
    total: total.promise,
    page(page) {
      let drawn = asked.get(page);
      if (!drawn) {
        drawn = deferred<DrawnPage>();
        asked.set(page, drawn);
        if (failed) drawn.reject(failed);
        else if (!ended) worker!.postMessage({ id, draw: page } satisfies PageSessionRequest<J>);
      }
      return drawn.promise;
    },
    end() {
      if (ended) return;
      ended = true;
      if (failed || !worker) return;
      worker.postMessage({ id, end: true } satisfies PageSessionRequest<J>);
      worker.onmessage = null;
      worker.onerror = null;
      kept.give([worker]);
    },
  };
}

// A session on the page's thread: the drawer's pages one after another, each once.
export function drawerPageSession(drawer: Promise<PageDrawer>): PageSession {
  const asked = new Map<number, Promise<DrawnPage>>();
  let queue: Promise<unknown> = drawer;
  let ended = false;
  const total = drawer.then((made) => made.total);
  total.catch(() => undefined);
  return {
    total,
    page(page) {
      let drawn = asked.get(page);
      if (!drawn) {
        drawn = queue.then(async () => {
          if (ended) throw new Error('the pages were closed');
          return (await drawer).draw(page);
        });
        drawn.catch(() => undefined);
        queue = drawn.catch(() => undefined);
        asked.set(page, drawn);
      }
      return drawn;
    },
    end: () => void (ended = true),
  };
}

// `first`, and once it fails `second` in its place.
export function sessionOrElse(first: PageSession, second: (error: unknown) => PageSession): PageSession {
  let other: PageSession | null = null;
  let over = false;
  const instead = (error: unknown) => {
    if (over) throw error;
    return (other ??= second(error));
  };
  const total = first.total.catch((error) => instead(error).total);
  total.catch(() => undefined);
  return {
    total,
    page: (page) => (other ?? first).page(page).catch((error) => instead(error).page(page)),
    end() {
      over = true;
      first.end();
      other?.end();
    },
  };
}

interface PageDrawer {
  total: number;
  draw(page: number): Promise<JpegPicture>;
}

const drawnPage = ({ bytes, blob }: PostedPage): DrawnPage => Object.assign(jpegPicture(bytes), blob ? { blob } : {});

type Post = (message: PageAnswer, transfer?: Transferable[]) => void;

// The drawing calls run before the drawer's first wait; the rest is the encoding.
async function postPage(post: Post, id: number, page: number, drawer: PageDrawer): Promise<void> {
  const start = performance.now();
  const encoded = drawer.draw(page);
  const drawn = performance.now();
  const { bytes } = await encoded;
  const encodeMs = performance.now() - drawn;
  const blob = typeof Blob === 'undefined' ? undefined : new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'image/jpeg' });
  post({ id, page, bytes, ...(blob ? { blob } : {}), drawMs: drawn - start, encodeMs }, [bytes.buffer]);
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The worker's side: every request is laid out by `drawerOf` (at the scale asked, if any) and its
// pages posted as they are drawn; a session's pages are drawn one after another as they are asked.
export function answerPageRequests<J>(drawerOf: (job: J, scale?: number) => Promise<PageDrawer>): void {
  const scope = globalThis as unknown as {
    onmessage: ((event: MessageEvent<PageRequest<J> | PageSessionRequest<J>>) => void) | null;
    postMessage: Post;
  };
  const post: Post = (message, transfer) => scope.postMessage(message, transfer);
  // The one session kept: a new one ends the last. Its draws queue on one canvas.
  let session: { id: number; queue: Promise<PageDrawer | null> } | null = null;
  scope.onmessage = async ({ data }) => {
    const id = data.id;
    if ('open' in data) {
      const drawer = drawerOf(data.open, data.scale).then(
        (made) => (post({ id, total: made.total }), made),
        (error) => (post({ id, error: errorText(error) }), null),
      );
      session = { id, queue: drawer };
      return;
    }
    if ('draw' in data || 'end' in data) {
      if (session?.id !== id) return;
      if ('end' in data) {
        session = null;
        return;
      }
      const page = data.draw;
      const mine = session;
      mine.queue = mine.queue.then(async (drawer) => {
        if (!drawer || session !== mine) return drawer;
        try {
          if (page >= 0 && page < drawer.total) await postPage(post, id, page, drawer);
        } catch (error) {
          post({ id, error: errorText(error) });
        }
        return drawer;
      });
      return;
    }
    const { job, first, step, scale } = data;
    try {
      const drawer = await drawerOf(job, scale);
      post({ id, total: drawer.total });
      for (let page = first; page < drawer.total; page += step) await postPage(post, id, page, drawer);
    } catch (error) {
      post({ id, error: errorText(error) });
    }
  };
}

// Set once workers failed to draw: an engine whose workers have no 2D canvas is not asked again.
let workersFailed = false;
export const pageWorkersFailed = () => void (workersFailed = true);

// A logo the workers can read as the page does: a picture in Base64 (the form a chosen logo is
// kept in). Anything else is drawn on the page's thread.
export function workersCanDraw(logoDataUrl: string | null | undefined): boolean {
  return !workersFailed && pageWorkersAvailable() && (!logoDataUrl || /^data:image\/(png|jpeg|webp);base64,/.test(logoDataUrl));
}
