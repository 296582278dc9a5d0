import { useEffect, useRef, useState } from 'react';
import type { BrowseListing } from '../ipc/contract';
import { errorMessage } from '../ipc/commandError';
import { DIALOG_BUTTON, DIALOG_PRIMARY_BUTTON, DialogFrame } from '../kit/DialogFrame.tsx';
import { ipcClient, type IpcClient } from '../ipc/ipcClient';
import { useI18n } from '../i18n/i18nContext.ts';
import { destinationChoice, quickLocationLabel, targetPathPreview } from './exportPlan';

export type BrowseClient = Pick<IpcClient, 'listBrowseLocations' | 'createExportDirectory'>;

interface DestinationConfirm {
  directory: string;
  targetName: string;
  dontAskAgain: boolean;
}

export interface ExportDestinationDialogProps {
  open: boolean;
  title?: string;
  mode?: 'file' | 'folder';
  defaultName?: string;
  initialDir?: string;
  onCancel: () => void;
  onConfirm: (choice: DestinationConfirm) => Promise<void> | void;
  client?: BrowseClient;
}

export function ExportDestinationDialog(props: ExportDestinationDialogProps) {
  return props.open ? <DestinationBody {...props} /> : null;
}

// "/a/b/" and "/a/b" are one folder.
const samePath = (a: string, b: string) => a.replace(/(.)[\\/]+$/, '$1') === b.replace(/(.)[\\/]+$/, '$1');

const LOCATION_ICON: Record<string, string> = { cloud: '☁', volume: '💽', local: '🔒' };
const FIELD = 'h-8 min-w-0 rounded border border-strong bg-canvas px-2 text-xs text-ink focus:border-gold focus:outline-none';

function DestinationBody(props: ExportDestinationDialogProps) {
  const { t } = useI18n();
  const client = props.client ?? ipcClient;
  const mode = props.mode ?? 'file';
  const defaultName = props.defaultName ?? '';
  const [listing, setListing] = useState<BrowseListing | null>(null);
  const [folder, setFolder] = useState(props.initialDir ?? '');
  const [name, setName] = useState(defaultName);
  const [pin, setPin] = useState(false);
  const [newFolder, setNewFolder] = useState<{ open: boolean; name: string }>({ open: false, name: '' });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [folderMissing, setFolderMissing] = useState(false);
  const folderField = useRef<HTMLInputElement>(null);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  // A folder that does not exist yet stays the target (saving creates it) with nothing under it.
  const list = async (path: string | null) => {
    try {
      const answer = await client.listBrowseLocations(path);
      if (!live.current) return;
      const asked = path?.trim() ?? '';
      if (asked !== '' && !samePath(answer.current_dir, asked)) {
        setListing({ ...answer, current_dir: asked, parent_dir: null, entries: [] });
        setFolder(asked);
      } else {
        setListing(answer);
        setFolder(answer.current_dir);
      }
      setFolderMissing(false);
      setError(null);
    } catch (failure) {
      if (live.current) setError(errorMessage(failure));
    }
  };

  useEffect(() => {
    void list(props.initialDir?.trim() ? props.initialDir : null);
    // Listed once when the dialog opens.
  }, []);

  const createFolder = async () => {
    const folderName = newFolder.name.trim();
    if (!folderName || busy) return;
    setBusy(true);
    try {
      const path = await client.createExportDirectory(folder.trim(), folderName);
      if (!live.current) return;
      setNewFolder({ open: false, name: '' });
      await list(path);
    } catch (failure) {
      if (live.current) setError(errorMessage(failure));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const save = async () => {
    const choice = destinationChoice(folder, name, defaultName, pin);
    if ('error' in choice) {
      setError(t(choice.error));
      setFolderMissing(true);
      folderField.current?.focus();
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await props.onConfirm(choice);
    } catch (failure) {
      if (live.current) setError(errorMessage(failure));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const folders = (listing?.entries ?? []).filter((entry) => entry.is_dir);
  const preview = targetPathPreview(folder, name.trim() || defaultName, mode);

  return (
    <DialogFrame title={props.title ?? ''} subtitle={t('exportDest.subtitle')} closeLabel={t('common.close')} onClose={props.onCancel} closeDisabled={busy} widthClass="max-w-2xl">
      <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-5 py-4" data-testid="export-destination">
        <section className="flex min-h-0 flex-col gap-2">
          <label htmlFor="export-destination-folder" className="text-xs font-semibold">
            {t('exportDest.folderLabel')}
          </label>
          {listing && listing.quick_locations.length > 0 && (
            <div className="flex flex-wrap gap-1.5" role="group" aria-label={t('exportDest.folderLabel')}>
              {listing.quick_locations.map((location) => {
                const current = samePath(location.path, folder.trim());
                return (
                  <button
                    key={location.path}
                    type="button"
                    aria-pressed={current}
                    title={location.path}
                    onClick={() => void list(location.path)}
                    className={`inline-flex h-7 items-center gap-1 rounded-full border px-2.5 text-2xs font-semibold ${
                      current ? 'border-gold bg-gold-tint text-gold-text' : 'border-subtle bg-surface text-ink-secondary hover:border-strong'
                    }`}
                  >
                    <span aria-hidden="true">{LOCATION_ICON[location.kind ?? ''] ?? '📁'}</span>
                    <bdi>{quickLocationLabel(location, t)}</bdi>
                  </button>
                );
              })}
            </div>
          )}
          <div className="flex items-center gap-1.5">
            <button type="button" className={DIALOG_BUTTON} disabled={!listing?.parent_dir} onClick={() => listing?.parent_dir && void list(listing.parent_dir)}>
              <span aria-hidden="true" className="me-1">↑</span>
              {t('exportDest.upFolder')}
            </button>
            <input
              id="export-destination-folder"
              ref={folderField}
              dir="ltr"
              aria-invalid={folderMissing}
              className={`${FIELD} flex-1 font-mono ${folderMissing ? 'border-status-danger' : ''}`}
              value={folder}
              spellCheck={false}
              onChange={(event) => {
                setFolder(event.target.value);
                setFolderMissing(false);
              }}
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  void list(folder.trim() || null);
                }
              }}
            />
            <button type="button" className={DIALOG_BUTTON} disabled={busy} onClick={() => setNewFolder({ open: !newFolder.open, name: '' })}>
              {t('exportDest.newFolder')}
            </button>
          </div>
          {newFolder.open && (
            <div className="flex items-center gap-1.5">
              <input
                autoFocus
                className={`${FIELD} flex-1`}
                placeholder={t('exportDest.newFolderPh')}
                aria-label={t('exportDest.newFolderPh')}
                value={newFolder.name}
                onChange={(event) => setNewFolder({ open: true, name: event.target.value })}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') {
                    event.preventDefault();
                    void createFolder();
                  }
                }}
              />
              <button type="button" className={DIALOG_BUTTON} disabled={busy || newFolder.name.trim() === ''} onClick={() => void createFolder()}>
                {t('exportDest.createBtn')}
              </button>
              <button type="button" className={DIALOG_BUTTON} onClick={() => setNewFolder({ open: false, name: '' })}>
                {t('common.cancel')}
              </button>
            </div>
          )}
          <ul className="flex h-40 min-h-[6rem] flex-col overflow-y-auto rounded-md border border-subtle bg-canvas p-1" data-testid="destination-folders">
            {folders.length === 0 ? (
              <li className="px-2 py-1.5 text-2xs text-ink-muted">{t('exportDest.noSubfolders')}</li>
            ) : (
              folders.map((entry) => (
                <li key={entry.path}>
                  <button
                    type="button"
                    onClick={() => void list(entry.path)}
                    className="flex w-full items-center gap-2 rounded px-2 py-1 text-start text-xs hover:bg-elevated"
                  >
                    <span aria-hidden="true">📁</span>
                    <bdi className="min-w-0 flex-1 truncate">{entry.name}</bdi>
                  </button>
                </li>
              ))
            )}
          </ul>
        </section>
        <div className="flex flex-col gap-1">
          <label htmlFor="export-destination-name" className="text-xs font-semibold">
            {t(mode === 'folder' ? 'exportDest.subfolderNameLabel' : 'exportDest.fileNameLabel')}
          </label>
          <input id="export-destination-name" dir="ltr" className={`${FIELD} font-mono`} value={name} spellCheck={false} onChange={(event) => setName(event.target.value)} />
          {preview && (
            <p className="truncate font-mono text-2xs text-ink-muted" title={preview} data-testid="destination-target">
              <bdi dir="ltr">{preview}</bdi>
            </p>
          )}
        </div>
        <label className="flex cursor-pointer items-start gap-2.5 rounded-md border border-subtle px-3 py-2">
          <input type="checkbox" className="mt-0.5 h-4 w-4 shrink-0 accent-gold" checked={pin} onChange={(event) => setPin(event.target.checked)} />
          <span>
            <span className="block text-xs font-semibold">{t('exportDest.dontAskTitle')}</span>
            <span className="mt-0.5 block text-2xs text-ink-secondary">{t('exportDest.dontAskHint')}</span>
          </span>
        </label>
        {error && (
          <p role="alert" className="rounded-md border border-status-danger bg-status-danger-bg px-3 py-2 text-xs font-semibold text-status-danger">
            {error}
          </p>
        )}
      </div>
      <footer className="flex items-center justify-end gap-2 border-t border-subtle px-5 py-3">
        <button type="button" className={DIALOG_BUTTON} disabled={busy} onClick={props.onCancel}>
          {t('common.cancel')}
        </button>
        <button
          type="button"
          className={DIALOG_PRIMARY_BUTTON}
          data-testid="destination-save"
          disabled={busy}
          onClick={() => void save()}
        >
          {busy ? t('exportDest.saving') : t('exportDest.saveHere')}
        </button>
      </footer>
    </DialogFrame>
  );
}
