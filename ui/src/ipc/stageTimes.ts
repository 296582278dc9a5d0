// Where an export's time goes, for the benchmarks to read: one performance measure per stage,
// named "korva:" and the stage, with what the stage counted as its detail.
export function timeStage(stage: string, start: number, detail?: Record<string, number>): void {
  if (typeof performance === 'undefined' || typeof performance.measure !== 'function') return;
  try {
    performance.measure(`korva:${stage}`, { start, end: performance.now(), ...(detail ? { detail } : {}) });
  } catch {
    // A clock that cannot be measured leaves the stage untimed.
  }
}
