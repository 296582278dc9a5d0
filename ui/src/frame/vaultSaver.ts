// The page's side of the vault save: each save hands the save's worker only the rows that changed
// since the last one and gets back the answer's small fields, so a large workspace costs the page
// no more than a small one. A save that carries its changes sends them alone. Where no worker
// runs, the page saves on its own thread as before.
import { backgroundCalls } from '../ipc/backgroundCalls';
import { ipcClient } from '../ipc/ipcClient';
import type { Changeset } from '../ipc/contract';
import type { KavDbDocument, StockTransactionDelta } from '../ipc/records';
import { documentJsonText } from '../workspace/documentJson';
import { inParts, RowShipper, type ShippedDocument } from '../workspace/shippedRows';
import { saveAnswerOf, type SaveAnswer } from './saveQueue';

// One save: the whole document (a save without a base), or the changes since the base.
export type VaultSave = { document: KavDbDocument; changes: null } | { document: null; changes: Changeset };

export interface VaultSaveMessage {
  document: ShippedDocument | null;
  meta: KavDbDocument['meta'] | null;
  delta: StockTransactionDelta | null;
  changes: Changeset | null;
}

const sentMeta = (save: VaultSave) => save.document?.meta ?? {};

// On the page's own thread: where no worker runs, and as the page goes away.
export async function saveOnPage(save: VaultSave, delta: StockTransactionDelta | null): Promise<SaveAnswer> {
  const answer = save.changes
    ? await ipcClient.saveWorkspaceVault(null, delta, save.changes)
    : await ipcClient.saveWorkspaceVault(documentJsonText(save.document), delta);
  return saveAnswerOf(answer, sentMeta(save), save.changes !== null);
}

const shipper = new RowShipper();
const saveCall = backgroundCalls<VaultSaveMessage, SaveAnswer>(
  'save_workspace_vault',
  () => new Worker(new URL('./vaultSave.worker.ts', import.meta.url), { type: 'module' }),
);

// The save of a record change: through the worker where it runs. `handedOver` is told once the
// save is on its way to the back end.
export function saveInBackground(save: VaultSave, delta: StockTransactionDelta | null, handedOver: () => void): Promise<SaveAnswer> {
  const onPage = () => {
    handedOver();
    return saveOnPage(save, delta);
  };
  if (save.changes) {
    return saveCall({ message: { document: null, meta: null, delta, changes: save.changes }, onPage, handedOver });
  }
  const { parts, document: shipped } = inParts(shipper.ship(save.document));
  return saveCall({
    message: { document: shipped, meta: save.document.meta, delta, changes: null },
    ahead: parts,
    onPage,
    handedOver,
    // The worker's rows may no longer be the page's: the next save sends them all.
    failed: () => shipper.forget(),
  });
}
