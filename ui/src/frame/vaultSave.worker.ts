// The vault save away from the page's thread: this worker holds the document's rows as text, puts
// the request together from the rows that changed, posts it where it may, and answers the page
// with the answer's small fields.
import { parseAnswer, postBody } from '../ipc/bridge.ts';
import { errorMessage } from '../ipc/commandError.ts';
import type { VaultLoadResult } from '../ipc/contract.ts';
import { JsonText, requestBody } from '../ipc/jsonText.ts';
import { RowTexts } from '../workspace/shippedRows.ts';
import { saveAnswerOf } from './saveQueue.ts';
import type { SaveJob, WorkerAnswer } from './vaultSaver.ts';

const rows = new RowTexts();
const sentMeta = new Map<number, { revision?: number; updated_at_ms?: number }>();
const answer = (message: WorkerAnswer) => self.postMessage(message);

function answerOf(job: number, text: string): void {
  const sent = sentMeta.get(job) ?? {};
  sentMeta.delete(job);
  try {
    answer({ job, answer: saveAnswerOf(parseAnswer(text) as VaultLoadResult, sent) });
  } catch (error) {
    answer({ job, error: errorMessage(error) });
  }
}

self.onmessage = async (event: MessageEvent<SaveJob>) => {
  const message = event.data;
  if (message.kind === 'answer') {
    answerOf(message.job, message.text);
    return;
  }
  let body: string;
  try {
    const document = new JsonText(rows.documentText(message.document));
    body = requestBody('save_workspace_vault', { document, delta: message.delta });
  } catch (error) {
    answer({ job: message.job, error: errorMessage(error) });
    return;
  }
  sentMeta.set(message.job, message.meta);
  if (!message.road) {
    answer({ job: message.job, body });
    return;
  }
  let text: string;
  try {
    text = await postBody(message.road.url, message.road.headers, body);
  } catch (error) {
    sentMeta.delete(message.job);
    answer({ job: message.job, error: errorMessage(error) });
    return;
  }
  answerOf(message.job, text);
};
