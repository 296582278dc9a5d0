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
