// A PDF file put together from the pictures the page handed over, its request written and posted
// off the page's thread.
import { serveCalls, type CallPort } from '../ipc/backgroundCallHost.ts';
import { pdfFileRequests, type PdfFileMessage } from './pdfFileBody.ts';

const requests = pdfFileRequests();
serveCalls<PdfFileMessage, string>(self as unknown as CallPort, requests.body, (path) => path as string, requests.ahead);
