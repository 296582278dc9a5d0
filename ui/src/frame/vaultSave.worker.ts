// The vault save away from the page's thread: this worker holds the document's rows as text and
// puts the request together from the rows that changed, or from the save's changes alone.
import { serveCalls, type CallPort } from '../ipc/backgroundCallHost.ts';
import type { VaultSaveResult } from '../ipc/contract.ts';
import { JsonText, requestBody } from '../ipc/jsonText.ts';
import { RowTexts, type RowPart } from '../workspace/shippedRows.ts';
import { saveAnswerOf } from './saveQueue.ts';
import type { VaultSaveMessage } from './vaultSaver.ts';

const rows = new RowTexts();

serveCalls<VaultSaveMessage, ReturnType<typeof saveAnswerOf>>(
  self as unknown as CallPort,
  ({ document, delta, changes }) =>
    changes
      ? requestBody('save_workspace_vault', { document: null, delta, changes })
      : requestBody('save_workspace_vault', { document: new JsonText(rows.documentText(document!)), delta }),
  (result, { meta, changes }) => saveAnswerOf(result as VaultSaveResult, meta ?? {}, changes !== null),
  (part) => rows.take(part as RowPart),
);
