import { useCallback, useRef, useState, type MutableRefObject } from 'react';

// State whose latest value callbacks and timers read through a reference: a change made in one
// step is seen by the next step of the same event, never a stale copy.
export function useRefState<T>(
  initial: T | (() => T),
): [T, (next: T | ((current: T) => T)) => T, MutableRefObject<T>] {
  const [state, setState] = useState(initial);
  const ref = useRef(state);
  const set = useCallback((next: T | ((current: T) => T)) => {
    const value = typeof next === 'function' ? (next as (current: T) => T)(ref.current) : next;
    ref.current = value;
    setState(value);
    return value;
  }, []);
  return [state, set, ref];
}
