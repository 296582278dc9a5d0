import { useCallback, useEffect, useRef, useState } from 'react';
import { ipcClient } from '../ipc/ipcClient';
import type { KeptAside, StorageStatus } from '../ipc/contract';
import { keptAsideOf, keptAsideStatusKey } from './keptAside.ts';

// The storage dialog's list of everything set aside, asked of the back end while the dialog shows
// it: on opening, whenever a status tells of a change, and after each action on an entry. Until
// the first answer the status's own few stand in.
export function useKeptAsideList(status: StorageStatus | null) {
  const [listed, setListed] = useState<KeptAside[] | null>(null);
  const asked = useRef(0);
  // Only the latest question's answer is taken: an earlier one may be older than it.
  const refresh = useCallback(async () => {
    const ask = ++asked.current;
    const entries = await ipcClient.listKeptAside();
    if (ask === asked.current) setListed(Array.isArray(entries) ? entries : []);
  }, []);
  const key = keptAsideStatusKey(status);
  useEffect(() => {
    refresh().catch(() => undefined);
  }, [key, refresh]);
  return { entries: listed ?? keptAsideOf(status), refresh };
}
