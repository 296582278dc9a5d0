// The latest of many calls, made at most once a frame: a page count told after each of a hundred
// pages draws the dialog once a frame instead of a hundred times, each a task on the page's thread.
// `cancel` drops a call still waiting, so nothing lands after the work's own end.
export function onceAFrame<A extends unknown[]>(call: (...args: A) => void): ((...args: A) => void) & { cancel(): void } {
  let waiting: A | null = null;
  let handle: number | ReturnType<typeof setTimeout> | null = null;
  const frame = typeof requestAnimationFrame === 'function';
  const run = () => {
    handle = null;
    const args = waiting;
    waiting = null;
    if (args) call(...args);
  };
  const later = (...args: A) => {
    waiting = args;
    if (handle === null) handle = frame ? requestAnimationFrame(run) : setTimeout(run, 16);
  };
  later.cancel = () => {
    waiting = null;
    if (handle === null) return;
    if (frame) cancelAnimationFrame(handle as number);
    else clearTimeout(handle);
    handle = null;
  };
  return later;
}
