// The worker's side of a background command: it writes the request's body from what the page
// sent, posts it (or gives it back to the page to send) and reads the answer.
import { bodyText, parseAnswer, postBody, type RequestBody } from './bridge.ts';
import type { CallAnswer, CallJob } from './backgroundCalls.ts';
import { errorMessage } from './commandError.ts';
import { HeldSlices } from './longTexts.ts';

// Where the calls come in: the worker's own scope.
export interface CallPort {
  postMessage(message: unknown): void;
  onmessage: ((event: MessageEvent) => void) | null;
}

// `ahead`: what the page sends before a call, for the call's body to use.
export function serveCalls<M, A>(
  port: CallPort,
  body: (message: M) => RequestBody,
  answerOf: (result: unknown, message: M) => A,
  ahead?: (message: unknown) => void,
): void {
  const asked = new Map<number, M>();
  const reply = (message: CallAnswer<A>) => port.postMessage(message);
  const read = (job: number, text: string) => {
    const message = asked.get(job) as M;
    asked.delete(job);
    try {
      reply({ job, answer: answerOf(parseAnswer(text), message) });
    } catch (error) {
      reply({ job, error: errorMessage(error) });
    }
  };

  // The slices of each call's long strings, which come before it.
  const slices = new HeldSlices();
  port.onmessage = async (event: MessageEvent) => {
    const job = event.data as CallJob<M>;
    if (job.kind === 'answer') {
      read(job.job, job.text);
      return;
    }
    if (job.kind === 'slice') {
      slices.add(job.job, job.text);
      return;
    }
    if (job.kind === 'ahead') {
      try {
        ahead?.(job.message);
      } catch {
        // The call that uses it answers that its body cannot be written.
      }
      return;
    }
    let text: RequestBody;
    try {
      job.message = slices.put(job.message, job.texts ?? [], job.job);
      text = body(job.message);
    } catch (error) {
      reply({ job: job.job, error: errorMessage(error) });
      return;
    }
    asked.set(job.job, job.message);
    if (!job.road) {
      reply({ job: job.job, body: bodyText(text) });
      return;
    }
    let answer: string;
    try {
      answer = await postBody(job.road.url, job.road.headers, text);
    } catch (error) {
      // No answer at all (the engine would not post it): the page's bridge takes it where it can.
      if (job.road.fallback && error instanceof TypeError) {
        reply({ job: job.job, body: bodyText(text) });
        return;
      }
      asked.delete(job.job);
      reply({ job: job.job, error: errorMessage(error) });
      return;
    }
    read(job.job, answer);
  };
}
