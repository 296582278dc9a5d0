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
function webkitBridge(): Bridge {
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  const listeners = new Listeners();
  let nextId = 1;

  window.addEventListener('message', (event) => {
    if (event.source !== window || typeof event.data !== 'object' || event.data === null) return;
    const data = event.data as { korva?: string; id?: number; body?: string };
    if (data.korva !== 'answer' || typeof data.id !== 'number' || typeof data.body !== 'string') return;
    const call = pending.get(data.id);
    if (!call) return;
    pending.delete(data.id);
    try {
      call.resolve(parseAnswer(data.body));
    } catch (error) {
      call.reject(error);
    }
  });
  window.addEventListener('korva:event', (event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (typeof detail === 'string') listeners.deliver(detail);
  });

  const send = (cmd: string, args: Record<string, unknown>) =>
    new Promise<unknown>((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      window.postMessage({ korva: 'call', id, body: requestBody(cmd, args) }, '*');
    });

  return {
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

function readLaunch(): Launch {
  const match = /(?:^#|&)token=([0-9a-f]+)/.exec(window.location.hash);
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

function takeToken(): string {
  launch ??= readLaunch();
  return launch.token;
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

function httpBridge(): Bridge {
  const token = takeToken();
  const page = newPageName();
  const listeners = new Listeners();
  let stream: Promise<void> | null = null;

  const openStream = () =>
    new Promise<void>((resolve, reject) => {
      let opened = false;
      const run = async () => {
        const response = await fetch('/ipc/events', {
          headers: { [TOKEN_HEADER]: token, [PAGE_HEADER]: page },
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
    async invoke(cmd, args) {
      const response = await fetch('/ipc/invoke', {
        method: 'POST',
        headers: { [TOKEN_HEADER]: token, [PAGE_HEADER]: page, 'Content-Type': 'application/json' },
        body: requestBody(cmd, args),
      });
      const text = await response.text();
      if (!response.ok) throw `HTTP ${response.status}: ${text}`;
      return parseAnswer(text);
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

let defaultBridge: Bridge | null = null;

export function getBridge(): Bridge {
  defaultBridge ??= window.location.protocol === 'korva:' ? webkitBridge() : httpBridge();
  return defaultBridge;
}
