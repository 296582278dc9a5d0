import { useCallback, useEffect, useRef, useState } from 'react';
import { useRefState } from './useRefState';
import type { OptimizationProgress } from '../ipc/contract';
import type { StockUndo } from '../jobs/saveJob.ts';


interface OwnedStockUndo extends StockUndo {
  tabId: string;
  userId: string | null;
}

const STATUS_MESSAGE_MS = 6000;
const ELAPSED_TICK_MS = 100;

// The optimisation run's state and the progress panel's status message.
export function useRunState() {
  const [runningTabId, setRunningTabId] = useState<string | null>(null);
  const [cancelling, setCancelling] = useState(false);
  const [progress, setProgress] = useState<OptimizationProgress | null>(null);
  const [elapsedMs, setElapsedMs] = useState(0);
  // A run's error belongs to the tab that ran; other errors (null tab) show wherever the person is.
  const [failure, setFailure] = useState<{ text: string | null; tabId: string | null }>({ text: null, tabId: null });
  const error = failure.text;
  const errorTabId = failure.tabId;
  const setError = useCallback((text: string | null, tabId: string | null = null) => setFailure({ text, tabId }), []);
  // The count makes a repeated text a new message that restarts its timer. A message of a tab's
  // action (an export, a save) belongs to that tab; one with no tab (storage, connection) shows in
  // every tab.
  const [message, setMessage] = useState<{ text: string | null; count: number; tabId: string | null }>({ text: null, count: 0, tabId: null });
  // The Undo of the last stock update belongs to its message, its tab and the user who saved.
  const [stockUndo, setStockUndoState, stockUndoRef] = useRefState<OwnedStockUndo | null>(null);
  const [preRunOffcutCount, setPreRunOffcutCount] = useState(0);
  const [exporting, setExporting] = useState(false);
  const messageTimer = useRef<number | null>(null);

  // The elapsed time is recounted while a run is in progress.
  useEffect(() => {
    if (runningTabId === null) return;
    const started = Date.now();
    setElapsedMs(0);
    const timer = window.setInterval(() => setElapsedMs(Date.now() - started), ELAPSED_TICK_MS);
    return () => window.clearInterval(timer);
  }, [runningTabId]);

  // A message clears itself unless the last stock update can still be undone.
  useEffect(() => {
    if (messageTimer.current !== null) window.clearTimeout(messageTimer.current);
    messageTimer.current = null;
    if (message.text === null || stockUndo !== null) return;
    messageTimer.current = window.setTimeout(
      () => setMessage((m) => ({ ...m, text: null })),
      STATUS_MESSAGE_MS,
    );
    return () => {
      if (messageTimer.current !== null) window.clearTimeout(messageTimer.current);
    };
  }, [message, stockUndo]);

  // A new message takes the place of the one an Undo belonged to.
  const setStatusMessage = useCallback(
    (text: string | null, tabId: string | null = null) => {
      setMessage((m) => ({ text, count: m.count + 1, tabId }));
      setStockUndoState(null);
    },
    [setStockUndoState],
  );
  const setStockUndo = useCallback((undo: OwnedStockUndo | null) => setStockUndoState(undo), [setStockUndoState]);

  // The message shown in a tab, with the Undo only in the tab of the save it undoes.
  const noticeIn = useCallback(
    (tabId: string) => {
      const shown = message.text !== null && (message.tabId === null || message.tabId === tabId);
      return { text: shown ? message.text : null, undo: shown && stockUndo !== null && stockUndo.tabId === tabId };
    },
    [message, stockUndo],
  );

  // Another user signs in: nothing the last one was told or could still press stays.
  const clearUserNotices = useCallback(() => {
    setMessage((m) => ({ text: null, count: m.count + 1, tabId: null }));
    setStockUndoState(null);
    setFailure({ text: null, tabId: null });
  }, [setStockUndoState]);

  return {
    runningTabId,
    setRunningTabId,
    cancelling,
    setCancelling,
    progress,
    setProgress,
    elapsedMs,
    error,
    errorTabId,
    setError,
    setStatusMessage,
    noticeIn,
    clearUserNotices,
    stockUndoRef,
    setStockUndo,
    preRunOffcutCount,
    setPreRunOffcutCount,
    exporting,
    setExporting,
  };
}
