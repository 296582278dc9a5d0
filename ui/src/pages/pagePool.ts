// Pages drawn by workers in parallel. Worker i of n draws pages i, i + n, i + 2n, … of the job, so
// each lays the job out once and the pages fall evenly; each drawn page comes back as its JPEG
// bytes and their data URL. The page's side hands in how a worker is made; workers are kept for
// the next job a while, so an export does not wait for their start.

interface DrawnPage {
  bytes: Uint8Array;
  dataUrl: string;
  // The JPEG as a blob, made by the worker: the page can show it without copying its bytes.
  blob?: Blob;
}

// What a worker is asked: the job's own data, its first page and the step to its next. Answers
// carry the request's id: a kept worker may still answer a job that has ended.
export interface PageRequest<J> {
  id: number;
  job: J;
  first: number;
  step: number;
}

// What a worker answers: the job's page count first, then one message per page it draws, or one error.
export type PageAnswer = { id: number } & ({ total: number } | ({ page: number } & DrawnPage) | { error: string });

export interface PageWorker {
  postMessage(request: unknown): void;
  terminate(): void;
  onmessage: ((event: { data: PageAnswer }) => void) | null;
  onerror: ((event: { message?: string; preventDefault?: () => void }) => void) | null;
}

// How many workers draw: one per free core, at most four.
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
      pages![data.page] = { bytes: data.bytes, dataUrl: data.dataUrl, ...(data.blob ? { blob: data.blob } : {}) };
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

interface PageDrawer {
  total: number;
  draw(page: number): Promise<DrawnPage>;
}

// The worker's side: every request is laid out by `drawerOf` and its pages posted as they are drawn.
export function answerPageRequests<J>(drawerOf: (job: J) => Promise<PageDrawer>): void {
  const scope = globalThis as unknown as {
    onmessage: ((event: MessageEvent<PageRequest<J>>) => void) | null;
    postMessage(message: PageAnswer, transfer?: Transferable[]): void;
  };
  scope.onmessage = async ({ data: { id, job, first, step } }) => {
    try {
      const drawer = await drawerOf(job);
      scope.postMessage({ id, total: drawer.total });
      for (let page = first; page < drawer.total; page += step) {
        const { bytes, dataUrl } = await drawer.draw(page);
        const blob = typeof Blob === 'undefined' ? undefined : new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'image/jpeg' });
        scope.postMessage({ id, page, bytes, dataUrl, ...(blob ? { blob } : {}) }, [bytes.buffer]);
      }
    } catch (error) {
      scope.postMessage({ id, error: error instanceof Error ? error.message : String(error) });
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
