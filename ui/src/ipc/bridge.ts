// The two roads to the back end: the desktop window's script-message bridge (page served from the
// korva: scheme) and the loopback HTTP transport (page served by `korva --ipc-http`). Both answer
// with the same JSON text: {"ok":<result>} or {"error":"<text>"}.
import { makeId } from './ids';
import { requestBody } from './jsonText';

export type EventHandler = (payload: unknown) => void;

export interface Bridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): Promise<() => void>;
}

const TOKEN_HEADER = 'X-Korva-Token';
// This page's own name, sent with every call and on its event stream: the back end ends the runs
// a page asked for once that page has gone.
const PAGE_HEADER = 'X-Korva-Page';
const TOKEN_SESSION_KEY = 'korva.ipc_token';
const INVOKE_URL = '/ipc/invoke';

// How a request body already written reaches the back end, for the background calls' workers:
// fetched by whoever holds the headers (a worker too), or sent by the page itself. The desktop
// window's workers post to the app scheme, and a body its engine will not post there goes through
// the page's bridge (`fallback`). Either way the answer comes back as its text.
export type BodyRoad =
  | { kind: 'fetch'; url: string; headers: Record<string, string>; fallback?: (body: string) => Promise<string> }
  | { kind: 'page'; send(body: string): Promise<string> };

type DefaultBridge = Bridge & { road: BodyRoad };

// A request's body as written: its text, or its UTF-8 bytes (a file's call).
export type RequestBody = string | Uint8Array<ArrayBuffer>;

// The text of a body written as bytes, for a road that takes text only.
export const bodyText = (body: RequestBody): string => (typeof body === 'string' ? body : new TextDecoder().decode(body));

// The answer's text of a body posted on the loopback transport.
export async function postBody(url: string, headers: Record<string, string>, body: RequestBody): Promise<string> {
  const response = await fetch(url, { method: 'POST', headers: { ...headers, 'Content-Type': 'application/json' }, body });
  let text: string;
  try {
    text = await response.text();
  } catch (error) {
    // The call reached the back end: never a failure to post it.
    throw `the answer could not be read: ${String(error)}`;
  }
  if (!response.ok) throw `HTTP ${response.status}: ${text}`;
  return text;
}

export function parseAnswer(text: string): unknown {
  const answer = JSON.parse(text) as { ok?: unknown; error?: unknown };
  if (Object.hasOwn(answer, 'error')) throw answer.error;
  return answer.ok;
}

class Listeners {
  private readonly byEvent = new Map<string, Set<EventHandler>>();

  add(event: string, handler: EventHandler): () => void {
    let set = this.byEvent.get(event);
    if (!set) this.byEvent.set(event, (set = new Set()));
    // A wrapper per subscription, so one handler subscribed twice is removed once per call.
    const entry: EventHandler = (payload) => handler(payload);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  count(event: string): number {
    return this.byEvent.get(event)?.size ?? 0;
  }

  deliver(line: string): void {
    let message: { event?: unknown; payload?: unknown };
    try {
      message = JSON.parse(line);
    } catch {
      return;
    }
    if (typeof message.event !== 'string') return;
    for (const handler of [...(this.byEvent.get(message.event) ?? [])]) handler(message.payload);
  }
}

// In the window the page talks to a top-frame-only script of an isolated world through
// window.postMessage; frames never reach the handler.
function webkitBridge(): DefaultBridge {
  const pending = new Map<number, (text: string) => void>();
  const listeners = new Listeners();
  let nextId = 1;

  window.addEventListener('message', (event) => {
    if (event.source !== window || typeof event.data !== 'object' || event.data === null) return;
    const data = event.data as { korva?: string; id?: number; body?: string };
    if (data.korva !== 'answer' || typeof data.id !== 'number' || typeof data.body !== 'string') return;
    const answered = pending.get(data.id);
    if (!answered) return;
    pending.delete(data.id);
    answered(data.body);
  });
  window.addEventListener('korva:event', (event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (typeof detail === 'string') listeners.deliver(detail);
  });

  const sendBody = (body: string) =>
    new Promise<string>((resolve) => {
      const id = nextId++;
      pending.set(id, resolve);
      window.postMessage({ korva: 'call', id, body }, '*');
    });
  const send = async (cmd: string, args: Record<string, unknown>) => parseAnswer(await sendBody(requestBody(cmd, args)));

  return {
    // Posted by the workers themselves: a body handed through the page's bridge is copied on the
    // page's thread several times over, which for a file of twenty megabytes holds it for a while.
    road: { kind: 'fetch', url: INVOKE_URL, headers: {}, fallback: sendBody },
    invoke: send,
    async listen(event, handler) {
      const remove = listeners.add(event, handler);
      try {
        await send('plugin:event|listen', { event });
      } catch (error) {
        remove();
        throw error;
      }
      return () => {
        remove();
        void send('plugin:event|unlisten', { event }).catch(() => undefined);
      };
    },
  };
}

interface Launch {
  token: string;
  // The address carried the token of a program start other than the one this tab last talked to.
  changed: boolean;
}

let launch: Launch | null = null;
const TOKEN_IN_HASH = /(?:^#|&)token=([0-9a-f]+)/;

function readLaunch(): Launch {
  const match = TOKEN_IN_HASH.exec(window.location.hash);
  let stored: string | null = null;
  try {
    stored = window.sessionStorage.getItem(TOKEN_SESSION_KEY);
  } catch {
    stored = null;
  }
  if (!match) return { token: stored ?? '', changed: false };
  try {
    window.sessionStorage.setItem(TOKEN_SESSION_KEY, match[1]);
  } catch {
    // Without session storage a reload needs the address with its token again.
  }
  window.history.replaceState(null, '', window.location.pathname + window.location.search);
  return { token: match[1], changed: stored !== null && stored !== match[1] };
}

// Called first thing at start-up: the token leaves the address bar before the page waits on
// anything (the stored copy opening), so it is never left showing there.
export function takeLaunchFromAddress(): void {
  launch ??= readLaunch();
}

function takeToken(): string {
  launch ??= readLaunch();
  return launch.token;
}

// The address of a new program start pasted into this tab changes only its hash, which reloads
// nothing: the page reloads itself, so it starts as on any new start (state from the program,
// the PIN asked again) instead of speaking on with a token the program no longer knows.
function reloadOnNewToken(current: string): void {
  window.addEventListener('hashchange', () => {
    const match = TOKEN_IN_HASH.exec(window.location.hash);
    if (match && match[1] !== current) window.location.reload();
  });
}

// Whether this page came up on a new start of the program: the tab kept what an earlier start
// left in its session storage, a sign-in among it, which this start must not take over. The
// desktop window begins every start with a fresh page.
export function isNewProgramStart(): boolean {
  if (window.location.protocol === 'korva:') return false;
  launch ??= readLaunch();
  return launch.changed;
}

function newPageName(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return makeId('page-', 24);
}

function httpBridge(): DefaultBridge {
  const token = takeToken();
  reloadOnNewToken(token);
  const page = newPageName();
  const headers = { [TOKEN_HEADER]: token, [PAGE_HEADER]: page };
  const listeners = new Listeners();
  let stream: Promise<void> | null = null;

  const openStream = () =>
    new Promise<void>((resolve, reject) => {
      let opened = false;
      const run = async () => {
        const response = await fetch('/ipc/events', {
          headers,
          cache: 'no-store',
        });
        if (!response.ok || !response.body) throw new Error(`event stream refused: ${response.status}`);
        const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
        let buffered = '';
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          buffered += value;
          let newline: number;
          while ((newline = buffered.indexOf('\n')) >= 0) {
            const line = buffered.slice(0, newline);
            buffered = buffered.slice(newline + 1);
            // The server's first line says the stream is registered: from here no event is lost.
            if (!opened) {
              opened = true;
              resolve();
            } else {
              listeners.deliver(line);
            }
          }
        }
      };
      run()
        .catch((error) => {
          if (!opened) reject(error);
        })
        .finally(() => {
          stream = null;
        });
    });

  return {
    road: { kind: 'fetch', url: INVOKE_URL, headers },
    async invoke(cmd, args) {
      return parseAnswer(await postBody(INVOKE_URL, headers, requestBody(cmd, args)));
    },
    async listen(event, handler) {
      const remove = listeners.add(event, handler);
      try {
        await (stream ??= openStream());
      } catch (error) {
        remove();
        throw error;
      }
      return remove;
    },
  };
}

let defaultBridge: DefaultBridge | null = null;

function theBridge(): DefaultBridge {
  defaultBridge ??= window.location.protocol === 'korva:' ? webkitBridge() : httpBridge();
  return defaultBridge;
}

export const getBridge = (): Bridge => theBridge();
export const getBodyRoad = (): BodyRoad => theBridge().road;
