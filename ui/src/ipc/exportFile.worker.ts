// A single export file's request (its bytes as Base64, written as bytes) put together and posted off the page's thread.
import { serveCalls, type CallPort } from './backgroundCallHost.ts';
import { fileRequestBody } from './jsonText.ts';
import type { ExportFileMessage } from './ipcClient.ts';

serveCalls<ExportFileMessage, string>(
  self as unknown as CallPort,
  ({ directory, fileName, bytes }) => fileRequestBody('save_export_file', { directory, fileName }, 'bytesBase64', bytes),
  (path) => path as string,
);
