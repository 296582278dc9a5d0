import { base64Length, writeBase64 } from './bytes';

// A value already written as JSON by its owner, who keeps the text of unchanged parts from earlier
// calls: the bridge puts the text into the request as it is instead of serialising the value again.
// Whoever makes one promises the text is what JSON.stringify would give for a value of type T.
export class JsonText<T> {
  // Only names what the text holds; never set.
  declare private readonly value: T;

  constructor(readonly text: string) {}
}

// The request JSON.stringify({ cmd, args }) would give, with each JsonText argument's text in
// place of its value.
export function requestBody(cmd: string, args: Record<string, unknown>): string {
  const fields: string[] = [];
  for (const [key, value] of Object.entries(args)) {
    const text: string | undefined = value instanceof JsonText ? value.text : JSON.stringify(value);
    if (text !== undefined) fields.push(`${JSON.stringify(key)}:${text}`);
  }
  return `{"cmd":${JSON.stringify(cmd)},"args":{${fields.join(',')}}}`;
}

// The request of a file's call as UTF-8 bytes: requestBody with `bytes` as Base64 under `key`,
// written straight into the body, so a file of many megabytes is never a string on its way.
export function fileRequestBody(cmd: string, args: Record<string, unknown>, key: string, bytes: Uint8Array): Uint8Array<ArrayBuffer> {
  const text = requestBody(cmd, { ...args, [key]: '' });
  const head = new TextEncoder().encode(text.slice(0, -3));
  const tail = new TextEncoder().encode(text.slice(-3));
  const body = new Uint8Array(head.length + base64Length(bytes.length) + tail.length);
  body.set(head);
  body.set(tail, writeBase64(bytes, body, head.length));
  return body;
}
