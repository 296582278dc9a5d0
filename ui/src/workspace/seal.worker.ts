// Seals the local copy's JSON and writes it as Base64, off the page's thread.
import { bytesToBase64 } from '../ipc/bytes.ts';
import { MAGIC_WORKSPACE, sealContainer } from './containerCodec.ts';

self.onmessage = (event: MessageEvent<string>) => {
  try {
    self.postMessage({ text: bytesToBase64(sealContainer(MAGIC_WORKSPACE, new TextEncoder().encode(event.data))) });
  } catch (error) {
    self.postMessage({ error: String(error) });
  }
};
