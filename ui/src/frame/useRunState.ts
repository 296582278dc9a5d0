import { useCallback, useEffect, useRef, useState } from 'react';
import type { MaterialNode } from '../workspace/workspaceModel.ts';
import type { OptimizationProgress } from '../ipc/contract';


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
  // The count makes a repeated text a new message that restarts its timer.
  const [message, setMessage] = useState<{ text: string | null; count: number }>({ text: null, count: 0 });
  const statusMessage = message.text;
  const [undoSnapshot, setUndoSnapshot] = useState<MaterialNode[] | null>(null);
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
    if (message.text === null || undoSnapshot !== null) return;
    messageTimer.current = window.setTimeout(
      () => setMessage((m) => ({ text: null, count: m.count })),
      STATUS_MESSAGE_MS,
    );
    return () => {
      if (messageTimer.current !== null) window.clearTimeout(messageTimer.current);
    };
  }, [message, undoSnapshot]);

  const setStatusMessage = useCallback(
    (text: string | null) => setMessage((m) => ({ text, count: m.count + 1 })),
    [],
  );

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
    statusMessage,
    setStatusMessage,
    undoSnapshot,
    setUndoSnapshot,
    preRunOffcutCount,
    setPreRunOffcutCount,
    exporting,
    setExporting,
  };
}
