// The page's side of the vault save: each save hands the save's worker only the rows that changed
// since the last one and gets back the answer's small fields, so a large workspace costs the page
// no more than a small one. Where no worker runs, the page saves on its own thread as before.
import { getBodyRoad } from '../ipc/bridge';
import { CommandError } from '../ipc/commandError';
import { ipcClient } from '../ipc/ipcClient';
import type { KavDbDocument, StockTransactionDelta } from '../ipc/records';
import { documentJsonText } from '../workspace/documentJson';
import { RowShipper, type ShippedDocument } from '../workspace/shippedRows';
import { saveAnswerOf, type SaveAnswer } from './saveQueue';

const COMMAND = 'save_workspace_vault';

export type SaveJob =
  | {
      kind: 'save';
      job: number;
      document: ShippedDocument;
      meta: KavDbDocument['meta'];
      delta: StockTransactionDelta | null;
      // Where the worker posts the request itself; none: it gives the body back to the page.
      road: { url: string; headers: Record<string, string> } | null;
    }
  | { kind: 'answer'; job: number; text: string };

export type WorkerAnswer = { job: number; body: string } | { job: number; answer: SaveAnswer } | { job: number; error: string };

// On the page's own thread: where no worker runs, and as the page goes away.
export async function saveOnPage(document: KavDbDocument, delta: StockTransactionDelta | null): Promise<SaveAnswer> {
  return saveAnswerOf(await ipcClient.saveWorkspaceVault(documentJsonText(document), delta), document.meta);
}

interface Pending {
  resolve: (answer: SaveAnswer) => void;
  reject: (error: unknown) => void;
  // Saved again on the page when the worker turns out not to run.
  again: () => void;
}

function workerSaver(worker: Worker) {
  const shipper = new RowShipper();
  const pending = new Map<number, Pending>();
  let nextJob = 1;
  let failed = false;
  const road = getBodyRoad();

  const settle = (job: number) => {
    const call = pending.get(job);
    pending.delete(job);
    return call;
  };
  worker.onmessage = (event: MessageEvent<WorkerAnswer>) => {
    const message = event.data;
    if ('body' in message) {
      if (road.kind !== 'page') return;
      road.send(message.body).then(
        (text) => worker.postMessage({ kind: 'answer', job: message.job, text } satisfies SaveJob),
        (error) => settle(message.job)?.reject(new CommandError(COMMAND, String(error))),
      );
      return;
    }
    const call = settle(message.job);
    if (!call) return;
    if ('answer' in message) {
      call.resolve(message.answer);
      return;
    }
    // The worker's rows may no longer be the page's: the next save sends them all.
    shipper.forget();
    call.reject(new CommandError(COMMAND, message.error));
  };
  // A worker that cannot start has taken none of the saves: they are made on the page.
  worker.onerror = (event) => {
    event.preventDefault();
    failed = true;
    for (const job of [...pending.keys()]) settle(job)?.again();
  };

  return {
    get failed() {
      return failed;
    },
    save(document: KavDbDocument, delta: StockTransactionDelta | null) {
      return new Promise<SaveAnswer>((resolve, reject) => {
        const job = nextJob++;
        const again = () => saveOnPage(document, delta).then(resolve, reject);
        const message: SaveJob = {
          kind: 'save',
          job,
          document: shipper.ship(document),
          meta: document.meta,
          delta,
          road: road.kind === 'fetch' ? { url: road.url, headers: road.headers } : null,
        };
        try {
          worker.postMessage(message);
        } catch {
          // A row the worker cannot be given (it holds a function): this save goes on the page.
          shipper.forget();
          again();
          return;
        }
        pending.set(job, { resolve, reject, again });
      });
    },
  };
}

let saver: ReturnType<typeof workerSaver> | null | undefined;

function startWorker(): ReturnType<typeof workerSaver> | null {
  if (typeof Worker === 'undefined' || typeof window === 'undefined') return null;
  try {
    return workerSaver(new Worker(new URL('./vaultSave.worker.ts', import.meta.url), { type: 'module' }));
  } catch {
    return null;
  }
}

// The save of a record change: through the worker where it runs.
export function saveInBackground(document: KavDbDocument, delta: StockTransactionDelta | null): Promise<SaveAnswer> {
  if (saver === undefined) saver = startWorker();
  if (!saver || saver.failed) return saveOnPage(document, delta);
  return saver.save(document, delta);
}
