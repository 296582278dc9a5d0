// Commands whose request is large (a whole document, a file): a worker puts the request together
// and posts it, so neither writing it nor handing it to the network holds the page. In the desktop
// window the worker gives the body back and the page hands it to the bridge; the answer's text
// goes back to the worker, which reads it and answers with what the page needs.
import { getBodyRoad } from './bridge';
import { CommandError } from './commandError';
import { liftLongTexts, type LiftedText } from './longTexts';

// `fallback`: a body that could not be posted at all is given back to the page to send.
type FetchRoad = { url: string; headers: Record<string, string>; fallback?: boolean };
// `texts`: the message's long strings, sent ahead as `slice`s in order.
export type CallJob<M> =
  | { kind: 'call'; job: number; message: M; road: FetchRoad | null; texts?: LiftedText[] }
  | { kind: 'answer'; job: number; text: string }
  | { kind: 'ahead'; message: unknown }
  | { kind: 'slice'; job: number; text: string };
export type CallAnswer<A> = { job: number; body: string } | { job: number; answer: A } | { job: number; error: string };

interface Pending<A> {
  resolve: (answer: A) => void;
  reject: (error: unknown) => void;
  // Made again on the page when the worker turns out not to run.
  again: () => void;
  failed?: () => void;
  handedOver?: () => void;
}

interface BackgroundCall<M, A> {
  message: M;
  // Given to the worker before the call, one per task, so no one hand-over holds the page long.
  ahead?: unknown[];
  // The same call made on the page's thread.
  onPage: () => Promise<A>;
  // Told when the worker answers with an error.
  failed?: () => void;
  // Told once the request is on its way to the back end: given to the bridge by the page, or to
  // the worker that posts it itself.
  handedOver?: () => void;
}

// Resolves in a task of its own, after what the page has queued meanwhile.
export const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function startedCalls<M, A>(command: string, worker: Worker) {
  const pending = new Map<number, Pending<A>>();
  const road = getBodyRoad();
  let nextJob = 1;
  let broken = false;
  // Calls reach the worker in the order they were made, each after what it sends ahead.
  let posting: Promise<void> | null = null;
  const settle = (job: number) => {
    const call = pending.get(job);
    pending.delete(job);
    return call;
  };

  worker.onmessage = (event: MessageEvent<CallAnswer<A>>) => {
    const message = event.data;
    if ('body' in message) {
      const send = road.kind === 'page' ? road.send : road.fallback;
      if (!send) return;
      // A fetched call was told so as it went to the worker.
      if (road.kind === 'page') pending.get(message.job)?.handedOver?.();
      send(message.body).then(
        (text) => worker.postMessage({ kind: 'answer', job: message.job, text } satisfies CallJob<M>),
        (error) => settle(message.job)?.reject(new CommandError(command, String(error))),
      );
      return;
    }
    const call = settle(message.job);
    if (!call) return;
    if ('answer' in message) {
      call.resolve(message.answer);
      return;
    }
    call.failed?.();
    call.reject(new CommandError(command, message.error));
  };
  // A worker that cannot start has made none of the calls: they are made on the page.
  worker.onerror = (event) => {
    event.preventDefault();
    broken = true;
    for (const job of [...pending.keys()]) settle(job)?.again();
  };

  return {
    get broken() {
      return broken;
    },
    call({ message, ahead = [], onPage, failed, handedOver }: BackgroundCall<M, A>): Promise<A> {
      return new Promise<A>((resolve, reject) => {
        const job = nextJob++;
        const again = () => void onPage().then(resolve, reject);
        const long = liftLongTexts(message);
        const sent: CallJob<M> = {
          kind: 'call',
          job,
          message: long.message,
          road: road.kind === 'fetch' ? { url: road.url, headers: road.headers, ...(road.fallback ? { fallback: true } : {}) } : null,
          ...(long.texts.length > 0 ? { texts: long.texts } : {}),
        };
        const before: CallJob<M>[] = [
          ...ahead.map((part): CallJob<M> => ({ kind: 'ahead', message: part })),
          ...long.slices.map((text): CallJob<M> => ({ kind: 'slice', job, text })),
        ];
        // False when the worker could not be given it: the call is then made on the page.
        const post = (given: CallJob<M>) => {
          if (broken) {
            again();
            return false;
          }
          try {
            worker.postMessage(given);
            return true;
          } catch {
            // Something the worker cannot be given (a function): made on the page.
            failed?.();
            again();
            return false;
          }
        };
        const send = () => {
          if (!post(sent)) return;
          pending.set(job, { resolve, reject, again, failed, handedOver });
          if (road.kind === 'fetch') handedOver?.();
        };
        if (before.length === 0 && posting === null) {
          send();
          return;
        }
        const turn = (posting ?? Promise.resolve()).then(async () => {
          for (const part of before) {
            await nextTask();
            if (!post(part)) return;
          }
          await nextTask();
          send();
        });
        posting = turn;
        void turn.finally(() => {
          if (posting === turn) posting = null;
        });
      });
    },
  };
}

// The worker starts with the first call; where none can run, every call is made on the page.
export function backgroundCalls<M, A>(command: string, start: () => Worker) {
  let calls: ReturnType<typeof startedCalls<M, A>> | null | undefined;
  return (call: BackgroundCall<M, A>): Promise<A> => {
    if (calls === undefined) {
      calls = null;
      if (typeof Worker !== 'undefined' && typeof window !== 'undefined') {
        try {
          calls = startedCalls<M, A>(command, start());
        } catch {
          calls = null;
        }
      }
    }
    if (!calls || calls.broken) return call.onPage();
    return calls.call(call);
  };
}
