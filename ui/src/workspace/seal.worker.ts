// Seals the local copy's JSON and writes it as Base64, off the page's thread; the document comes
// as the rows that changed since the last one.
import { bytesToBase64 } from '../ipc/bytes.ts';
import { MAGIC_WORKSPACE, sealContainer } from './containerCodec.ts';
import { RowTexts, type RowPart, type ShippedDocument } from './shippedRows.ts';

const rows = new RowTexts();

self.onmessage = (event: MessageEvent<ShippedDocument | RowPart>) => {
  // New rows ahead of their document: nothing to answer yet.
  if (!Array.isArray(event.data)) {
    try {
      rows.take(event.data);
    } catch {
      // The document that names these rows answers that it cannot be written.
    }
    return;
  }
  try {
    const json = rows.documentText(event.data);
    self.postMessage({ text: bytesToBase64(sealContainer(MAGIC_WORKSPACE, new TextEncoder().encode(json))) });
  } catch (error) {
    self.postMessage({ error: String(error) });
  }
};
