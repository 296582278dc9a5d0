// Threads kept busy beside the run (`--busy N`): a figure can then be taken on a quiet machine
// and on a loaded one alike. Each spins on plain arithmetic until it is ended.
import { availableParallelism, loadavg } from 'node:os';
import { Worker } from 'node:worker_threads';

const SPIN = 'let x = 1; for (;;) x = (x * 1103515245 + 12345) | 0;';

export function startBusy(count) {
  const workers = Array.from({ length: count }, () => new Worker(SPIN, { eval: true }));
  // A spinning thread must not keep the run alive once it is over.
  for (const worker of workers) worker.unref();
  return () => Promise.all(workers.map((worker) => worker.terminate()));
}

// The 1, 5 and 15 minute load averages, with the threads kept busy and the cores this process
// may run on (`taskset` narrows them).
export const loadLine = (busy) => `load ${loadavg().map((v) => v.toFixed(1)).join(' ')} (busy ${busy}, ${availableParallelism()} cores)`;
