// A stand-in 2D context for tests: records every call and property change, keeps the state a
// drawing reads back (alignment, direction, fill style, save/restore) and measures text at a
// fixed width per character.

export interface RecordedCall {
  op: string;
  args: unknown[];
  // State at the time of the call.
  font: string;
  fillStyle: string;
  textAlign: string;
  direction: string;
  lineWidth: number;
}

const STATE_KEYS = ['font', 'fillStyle', 'strokeStyle', 'textAlign', 'textBaseline', 'direction', 'lineWidth'] as const;

export function recordingContext(charWidth = 5): { ctx: CanvasRenderingContext2D; calls: RecordedCall[] } {
  const calls: RecordedCall[] = [];
  let state: Record<string, unknown> = { font: '', fillStyle: '#000000', strokeStyle: '#000000', textAlign: 'start', textBaseline: 'alphabetic', direction: 'ltr', lineWidth: 1 };
  const saved: Record<string, unknown>[] = [];
  const record = (op: string, args: unknown[]) =>
    calls.push({ op, args, font: String(state.font), fillStyle: String(state.fillStyle), textAlign: String(state.textAlign), direction: String(state.direction), lineWidth: Number(state.lineWidth) });
  const target: Record<string, unknown> = {
    save: () => {
      saved.push({ ...state });
      record('save', []);
    },
    restore: () => {
      state = saved.pop() ?? state;
      record('restore', []);
    },
    measureText: (text: string) => ({ width: text.length * charWidth }),
  };
  const ctx = new Proxy(target, {
    get(t, key: string) {
      if (key in t) return t[key];
      if ((STATE_KEYS as readonly string[]).includes(key)) return state[key];
      return (...args: unknown[]) => record(key, args);
    },
    set(_t, key: string, value) {
      state[key] = value;
      return true;
    },
  });
  return { ctx: ctx as unknown as CanvasRenderingContext2D, calls };
}

export const callsOf = (calls: readonly RecordedCall[], op: string) => calls.filter((c) => c.op === op);
