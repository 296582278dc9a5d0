// A command that failed: its message is the back end's text, unchanged, so screens show what the
// back end said; the command's name rides along for logs and tests.
export class CommandError extends Error {
  readonly command: string;

  constructor(command: string, message: string) {
    super(message);
    this.name = 'CommandError';
    this.command = command;
  }

  // Text built from the error (`${error}`, String(error)) stays the back end's own words.
  override toString(): string {
    return this.message;
  }
}

// The text of anything a promise rejected with: an error's message, else the value as text.
export function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
