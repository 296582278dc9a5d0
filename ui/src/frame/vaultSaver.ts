// The page's side of the vault save: each save hands the save's worker only the rows that changed
// since the last one and gets back the answer's small fields, so a large workspace costs the page
// no more than a small one. Where no worker runs, the page saves on its own thread as before.
import { backgroundCalls } from '../ipc/backgroundCalls';
import { ipcClient } from '../ipc/ipcClient';
import type { KavDbDocument, StockTransactionDelta } from '../ipc/records';
import { documentJsonText } from '../workspace/documentJson';
import { inParts, RowShipper, type ShippedDocument } from '../workspace/shippedRows';
import { saveAnswerOf, type SaveAnswer } from './saveQueue';

export interface VaultSaveMessage {
  document: ShippedDocument;
  meta: KavDbDocument['meta'];
  delta: StockTransactionDelta | null;
}

// On the page's own thread: where no worker runs, and as the page goes away.
export async function saveOnPage(document: KavDbDocument, delta: StockTransactionDelta | null): Promise<SaveAnswer> {
  return saveAnswerOf(await ipcClient.saveWorkspaceVault(documentJsonText(document), delta), document.meta);
}

const shipper = new RowShipper();
const saveCall = backgroundCalls<VaultSaveMessage, SaveAnswer>(
  'save_workspace_vault',
  () => new Worker(new URL('./vaultSave.worker.ts', import.meta.url), { type: 'module' }),
);

// The save of a record change: through the worker where it runs. `handedOver` is told once the
// save is on its way to the back end.
export function saveInBackground(document: KavDbDocument, delta: StockTransactionDelta | null, handedOver: () => void): Promise<SaveAnswer> {
  const { parts, document: shipped } = inParts(shipper.ship(document));
  return saveCall({
    message: { document: shipped, meta: document.meta, delta },
    ahead: parts,
    onPage: () => {
      handedOver();
      return saveOnPage(document, delta);
    },
    handedOver,
    // The worker's rows may no longer be the page's: the next save sends them all.
    failed: () => shipper.forget(),
  });
}
