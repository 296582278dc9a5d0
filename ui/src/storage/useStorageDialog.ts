import { useEffect, useRef, useState } from 'react';
import { ipcClient } from '../ipc/ipcClient';
import type { BrowseListing, StorageStatus } from '../ipc/contract';
import { errorMessage } from '../ipc/commandError';
import { INITIAL_FIELDS, fieldsOnOpening, openingKey, type DialogFields } from './storageDialogModel.ts';

export type ImportMode = 'merge' | 'replace';
type Message = { kind: 'ok' | 'err'; text: string } | null;
type Confirm = { kind: 'disconnect'; count: number } | { kind: 'replace'; file: File } | null;

// A handler the root did not pass: the action fails with a message instead of doing nothing.
export const notWired = async () => {
  throw new Error('not available');
};

// The storage dialog's own state: the fields typed, the folder listing, the action running and
// the message it leaves, and the confirmation asked for.
export function useStorageDialog(status: StorageStatus | null, visible: boolean, clientOnly: boolean) {
  const [fields, setFields] = useState<DialogFields>(INITIAL_FIELDS);
  const [pin, setPin] = useState('');
  const [importMode, setImportMode] = useState<ImportMode>('merge');
  const [listing, setListing] = useState<BrowseListing | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message>(null);
  const [confirm, setConfirm] = useState<Confirm>(null);
  const statusRef = useRef(status);
  statusRef.current = status;

  const setField = (name: keyof DialogFields, value: string) => setFields((current) => ({ ...current, [name]: value }));

  const browse = async (dir: string | null) => {
    try {
      setListing(await ipcClient.listBrowseLocations(dir));
    } catch (error) {
      setMessage({ kind: 'err', text: errorMessage(error) });
    }
  };

  // Opening clears the message and lists the default folder; opening and a change of mode,
  // station name or host while open reset the fields. The change an action causes keeps the
  // action's own message ("LAN Shop Server stopped." would otherwise vanish at once).
  useEffect(() => {
    if (!visible) return;
    setMessage(null);
    setConfirm(null);
    if (!clientOnly) void browse(null);
  }, [visible, clientOnly]);
  const key = openingKey(status);
  useEffect(() => {
    if (visible) setFields((current) => fieldsOnOpening(statusRef.current, current));
  }, [visible, key]);

  const act = async (action: () => Promise<unknown> | unknown, success: string | null, after?: () => void) => {
    setBusy(true);
    setMessage(null);
    setConfirm(null);
    try {
      await action();
      after?.();
      setMessage(success === null ? null : { kind: 'ok', text: success });
    } catch (error) {
      setMessage({ kind: 'err', text: errorMessage(error) });
    } finally {
      setBusy(false);
    }
  };

  return { fields, setField, pin, setPin, importMode, setImportMode, listing, browse, busy, message, confirm, setConfirm, act };
}

export type StorageDialogState = ReturnType<typeof useStorageDialog>;
