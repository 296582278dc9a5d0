// A single export file's request (its bytes as Base64) written and posted off the page's thread.
import { serveCalls, type CallPort } from './backgroundCallHost.ts';
import { bytesToBase64 } from './bytes.ts';
import { requestBody } from './jsonText.ts';
import type { ExportFileMessage } from './ipcClient.ts';

serveCalls<ExportFileMessage, string>(
  self as unknown as CallPort,
  ({ directory, fileName, bytes }) => requestBody('save_export_file', { directory, fileName, bytesBase64: bytesToBase64(bytes) }),
  (path) => path as string,
);
