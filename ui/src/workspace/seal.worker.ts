// Seals the local copy's JSON and writes it as Base64, off the page's thread; the document comes
// as the rows that changed since the last one. Where the worker has IndexedDB it keeps the sealed
// text and answers its mark; the page then tells it to store that text there, or to remove the
// copy, in the order the page decided them.
import { bytesToBase64 } from '../ipc/bytes.ts';
import { MAGIC_WORKSPACE, sealContainer } from './containerCodec.ts';
import { copyMark, indexedDbCopyStore, VAULT_KEY } from './localCopyDb.ts';
import { RowTexts, type RowPart, type ShippedDocument } from './shippedRows.ts';
import { HeldSlices, type LiftedText } from '../ipc/longTexts.ts';


const rows = new RowTexts();
const store = indexedDbCopyStore();
let held: { mark: string; text: string } | null = null;

type Command = { keep: string } | { remove: true };
// A message whose long strings came ahead in slices, each slice marked with the message it is for.
type Slice = { longText: string; of: number };
type Lifted = { texts: LiftedText[]; of: number; lifted: ShippedDocument | RowPart };

const slices = new HeldSlices();

self.onmessage = (event: MessageEvent<ShippedDocument | RowPart | Command | Slice | Lifted>) => {
  let message = event.data;
  if (!Array.isArray(message) && 'longText' in message) {
    slices.add(message.of, message.longText);
    return;
  }
  if (!Array.isArray(message) && 'texts' in message) {
    const { lifted, texts, of } = message;
    try {
      message = slices.put(lifted, texts, of);
    } catch (error) {
      // Rows ahead of their document: the document answers that it cannot be written.
      if (Array.isArray(lifted)) self.postMessage({ error: String(error) });
      return;
    }
  }
  if ('keep' in message) {
    const { keep: mark } = message;
    const text = held?.mark === mark ? held.text : null;
    held = null;
    if (text === null || !store) {
      self.postMessage({ refused: 'the sealed text is gone', mark, text: text ?? '' });
      return;
    }
    store.put(VAULT_KEY, text).then(
      () => self.postMessage({ kept: mark }),
      (error: unknown) => self.postMessage({ refused: String(error), mark, text }),
    );
    return;
  }
  if ('remove' in message) {
    held = null;
    void store?.remove(VAULT_KEY).catch(() => undefined);
    return;
  }
  // New rows ahead of their document: nothing to answer yet.
  if (!Array.isArray(message)) {
    try {
      rows.take(message);
    } catch {
      // The document that names these rows answers that it cannot be written.
    }
    return;
  }
  try {
    const json = rows.documentText(message);
    const text = bytesToBase64(sealContainer(MAGIC_WORKSPACE, new TextEncoder().encode(json)));
    if (!store) {
      self.postMessage({ text });
      return;
    }
    held = { mark: copyMark(text), text };
    self.postMessage({ mark: held.mark });
  } catch (error) {
    self.postMessage({ error: String(error) });
  }
};
