import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { NumberTextInput } from '../i18n/NumberInput';
import { DIALOG_BUTTON, DialogFrame } from '../kit/DialogFrame.tsx';
import type { StockLedgerEntry } from '../ipc/records.ts';
import { ipcClient } from '../ipc/ipcClient';
import type { BrowseListing, ConnectedClientInfo, StorageStatus } from '../ipc/contract';
import { errorMessage } from '../ipc/commandError';
import {
  INITIAL_FIELDS,
  MAX_HOST_PORT,
  MIN_HOST_PORT,
  activeDatabaseTitle,
  canConnectClient,
  canStartHost,
  disconnectNeedsConfirm,
  fieldsOnOpening,
  hostPortFromField,
  kilobytes,
  ledgerDelta,
  ledgerEvent,
  locationIcon,
  modeOf,
  openingKey,
  pinFromTyping,
  type DialogFields,
} from './storageDialogModel.ts';

type ImportMode = 'merge' | 'replace';

export interface StorageDialogProps {
  open?: boolean;
  inline?: boolean;
  clientOnlyMode?: boolean;
  hideDataSections?: boolean;
  // The pairing PIN lets a station in: only people who may manage the system see it.
  canSeeHostPin?: boolean;
  onClose?: () => void;
  storageStatus?: StorageStatus | null;
  lastSavedAt?: string | null;
  stockLedger?: StockLedgerEntry[];
  onSetMachineLabel?: (name: string) => Promise<unknown>;
  onExportVaultFile?: () => unknown;
  onImportVaultFile?: (file: File, mode: ImportMode) => Promise<unknown>;
  onConnectCustomPath?: (path: string) => Promise<unknown>;
  onResetDefaultStorage?: () => Promise<unknown>;
  onReloadFromDisk?: () => Promise<unknown>;
  onStartLanHost?: (port: number, regeneratePin?: boolean) => Promise<unknown>;
  onStopLanHost?: () => Promise<unknown>;
  onConnectLanClient?: (address: string, pin: string) => Promise<unknown>;
  onDisconnectLanClient?: () => Promise<unknown>;
}

type Message = { kind: 'ok' | 'err'; text: string } | null;
type Confirm = { kind: 'disconnect'; count: number } | { kind: 'replace'; file: File } | null;

const notWired = async () => {
  throw new Error('not available');
};

const FIELD =
  'h-9 min-w-0 rounded-md border border-strong bg-canvas px-2 text-sm text-ink placeholder:text-ink-muted focus:border-gold focus:outline-none disabled:opacity-60';
const GOLD = `${DIALOG_BUTTON} border-gold bg-gold text-gold-on hover:bg-gold-hover`;
const SECTION = 'flex flex-col gap-3 rounded-lg border border-subtle bg-surface p-4';

function Card(props: { highlighted: boolean; children: ReactNode; testId: string }) {
  return (
    <div
      data-testid={props.testId}
      className={`flex min-w-0 flex-col gap-3 rounded-lg border p-4 ${props.highlighted ? 'border-gold bg-gold-tint' : 'border-subtle bg-elevated'}`}
    >
      {props.children}
    </div>
  );
}

async function copyText(text: string) {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    // A refused clipboard is not worth a message.
  }
}

// Where the workspace lives and how stations share it. Every action goes to a handler of the
// root, which calls the back end and passes the new status back in.
export function StorageDialog(props: StorageDialogProps) {
  const { t, activePack } = useI18n();
  const status = props.storageStatus ?? null;
  const mode = modeOf(status);
  const visible = Boolean(props.open || props.inline);
  const clientOnly = Boolean(props.clientOnlyMode);
  const [fields, setFields] = useState<DialogFields>(INITIAL_FIELDS);
  const [pin, setPin] = useState('');
  const [importMode, setImportMode] = useState<ImportMode>('merge');
  const [listing, setListing] = useState<BrowseListing | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message>(null);
  const [confirm, setConfirm] = useState<Confirm>(null);
  const fileInput = useRef<HTMLInputElement>(null);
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

  if (!visible) return null;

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

  const hostRunning = status?.host_running === true;
  const startHost = (regeneratePin: boolean) => {
    const port = hostPortFromField(fields.port);
    void act(() => (props.onStartLanHost ?? notWired)(port, regeneratePin), t('storageModal.msgHostStarted', { port }));
  };
  const address = fields.clientAddress.trim();
  const connect = () =>
    void act(() => (props.onConnectLanClient ?? notWired)(address, pin.trim()), t('storageModal.msgClientConnected', { host: address }));
  const disconnect = () =>
    void act(() => (props.onDisconnectLanClient ?? notWired)(), t('storageModal.msgClientDisconnected'));
  const importFile = (file: File, chosenMode: ImportMode) =>
    void act(
      () => (props.onImportVaultFile ?? notWired)(file, chosenMode),
      t(chosenMode === 'merge' ? 'storageModal.msgMerged' : 'storageModal.msgReplaced', { name: file.name }),
    );

  const onFileChosen = (file: File | undefined) => {
    if (fileInput.current) fileInput.current.value = '';
    if (!file) return;
    if (importMode === 'replace') setConfirm({ kind: 'replace', file });
    else importFile(file, 'merge');
  };

  const onDisconnectPressed = () => {
    if (disconnectNeedsConfirm(status)) setConfirm({ kind: 'disconnect', count: Number(status?.pending_offline_count ?? 0) });
    else disconnect();
  };

  const title = activeDatabaseTitle(status);
  const lastSaved = props.lastSavedAt ? new Date(props.lastSavedAt) : null;
  const endpoints = status?.host_endpoints ?? [];
  const clients = (status?.connected_clients as ConnectedClientInfo[] | undefined) ?? [];
  const ledger = props.stockLedger ?? [];
  const queued = Number(status?.pending_offline_count ?? 0);
  const sizeBytes = status?.file_size_bytes;

  const body = (
    <div className="flex flex-col gap-4" data-testid="storage-dialog">
      {/* Station bar */}
      <div className="flex flex-wrap items-center gap-2">
        <label className="flex min-w-0 flex-1 items-center gap-2 text-sm font-semibold">
          <span className="shrink-0">{t('storageModal.stationLabel')}</span>
          <input
            className={`${FIELD} w-full max-w-xs`}
            value={fields.stationName}
            onChange={(event) => setField('stationName', event.target.value)}
            data-testid="storage-station-name"
          />
        </label>
        <button
          type="button"
          className={DIALOG_BUTTON}
          disabled={busy || fields.stationName.trim() === ''}
          onClick={() => void act(() => (props.onSetMachineLabel ?? notWired)(fields.stationName.trim()), t('storageModal.msgStationUpdated'))}
        >
          {t('storageModal.stationSave')}
        </button>
        <span className="rounded-full border border-status-success px-2 py-0.5 text-2xs font-semibold text-status-success">
          {t('storageModal.encryptedBadge')}
        </span>
        <span className="rounded-full border border-strong px-2 py-0.5 font-mono text-2xs" data-testid="storage-revision">
          {t('storageModal.revisionTag', { rev: Number(status?.current_revision ?? 1) })}
        </span>
      </div>

      {/* Active database */}
      <section className={SECTION} data-testid="storage-active">
        <div className="flex flex-wrap items-center gap-2">
          <span
            className={`h-2.5 w-2.5 shrink-0 rounded-full ${status?.reachable === false ? 'bg-gold' : 'bg-status-success'}`}
            data-testid="storage-dot"
            data-reachable={status?.reachable === false ? 'false' : 'true'}
            aria-hidden="true"
          />
          <h3 className="min-w-0 flex-1 text-sm font-bold" data-testid="storage-active-title">
            {t(title.key, title.params)}
          </h3>
          <button
            type="button"
            className={DIALOG_BUTTON}
            disabled={busy}
            onClick={() => void act(() => (props.onReloadFromDisk ?? notWired)(), t('storageModal.msgReloaded'))}
          >
            {t('storageModal.reloadBtn')}
          </button>
        </div>
        <div className="break-all rounded-md border border-subtle bg-canvas px-3 py-2 font-mono text-xs" dir="ltr" data-testid="storage-path">
          {status ? String(status.active_vault_path ?? '') : t('storageModal.preparing')}
        </div>
        <p className="flex flex-wrap gap-x-4 gap-y-1 text-xs text-ink-secondary">
          <span>
            {t('storageModal.device')} <strong className="text-ink">{status?.machine_label || '-'}</strong>
          </span>
          {lastSaved && !Number.isNaN(lastSaved.getTime()) && (
            <span>
              {t('storageModal.lastSaved')} <strong className="text-ink">{lastSaved.toLocaleTimeString(activePack.bcp47)}</strong>
            </span>
          )}
          {typeof sizeBytes === 'number' && (
            <span data-testid="storage-size">
              {t('storageModal.size')} <strong className="text-ink" dir="ltr">{kilobytes(sizeBytes)}</strong>
            </span>
          )}
        </p>
        {status?.error && (
          <p className="rounded-md border border-status-warning bg-status-warning-bg px-3 py-2 text-xs text-status-warning" data-testid="storage-error">
            {String(status.error)}
          </p>
        )}
      </section>

      {/* LAN */}
      <section className={SECTION}>
        <div>
          <h3 className="text-sm font-bold">{t('storageModal.secLanTitle')}</h3>
          <p className="mt-1 text-xs text-ink-secondary">{t('storageModal.secLanDesc')}</p>
        </div>
        <p className="flex gap-2 rounded-md border border-status-warning bg-status-warning-bg px-3 py-2 text-xs text-status-warning" data-testid="storage-http-notice">
          <span aria-hidden="true">⚠</span>
          <span>{t('storageModal.lanPlainHttpNotice')}</span>
        </p>
        <div className={`grid gap-3 ${clientOnly ? '' : 'md:grid-cols-2'}`}>
          {!clientOnly && (
            <Card highlighted={hostRunning} testId="storage-host-card">
              <div>
                <h4 className="text-sm font-bold">{t('storageModal.hostCardTitle')}</h4>
                <p className="mt-1 text-xs text-ink-secondary">{t('storageModal.hostCardDesc')}</p>
              </div>
              <div className="flex flex-wrap items-end gap-2">
                <label className="flex flex-col gap-1 text-xs font-semibold">
                  {t('storageModal.hostPortLabel')}
                  <NumberTextInput
                    rule={{ whole: true, min: MIN_HOST_PORT, max: MAX_HOST_PORT }}
                    className={`${FIELD} w-28 font-mono`}
                    text={fields.port}
                    disabled={hostRunning || busy}
                    onText={(text) => setField('port', text)}
                    data-testid="storage-port"
                  />
                </label>
                {hostRunning ? (
                  <button
                    type="button"
                    className={DIALOG_BUTTON}
                    disabled={busy}
                    onClick={() => void act(() => (props.onStopLanHost ?? notWired)(), t('storageModal.msgHostStopped'))}
                    data-testid="storage-host-stop"
                  >
                    {t('storageModal.hostStopBtn')}
                  </button>
                ) : (
                  <button type="button" className={GOLD} disabled={!canStartHost(status, busy)} onClick={() => startHost(false)} data-testid="storage-host-start">
                    {t('storageModal.hostStartBtn')}
                  </button>
                )}
              </div>
              {hostRunning && (
                <div className="flex flex-col gap-3 border-t border-subtle pt-3 text-xs">
                  <p className="font-semibold text-status-success">✓ {t('storageModal.hostDaemonNotice')}</p>
                  <div className="flex flex-col gap-1">
                    <span className="font-semibold">{t('storageModal.hostEndpointsLabel')}</span>
                    <div className="flex flex-wrap gap-1.5">
                      {endpoints.map((endpoint) => (
                        <button
                          key={endpoint}
                          type="button"
                          className="rounded border border-strong bg-canvas px-2 py-1 font-mono text-2xs hover:border-gold"
                          onClick={() => void copyText(endpoint)}
                        >
                          <span dir="ltr">{endpoint}</span> · {t('common.copy')}
                        </button>
                      ))}
                    </div>
                  </div>
                  <div className="flex flex-col gap-1">
                    <span className="font-semibold">{t('storageModal.hostPinLabel')}</span>
                    {props.canSeeHostPin ? (
                      <div className="flex flex-wrap items-center gap-2">
                        <span className="font-mono text-2xl font-bold tracking-[0.3em]" dir="ltr" data-testid="storage-host-pin">
                          {String(status?.host_pin ?? '')}
                        </span>
                        <button type="button" className={DIALOG_BUTTON} onClick={() => void copyText(String(status?.host_pin ?? ''))}>
                          {t('common.copy')}
                        </button>
                        <button type="button" className={DIALOG_BUTTON} disabled={busy} onClick={() => startHost(true)}>
                          {t('storageModal.hostNewPinBtn')}
                        </button>
                      </div>
                    ) : (
                      <p className="italic text-ink-muted" data-testid="storage-host-pin-hidden">
                        {t('storageModal.hostPinHidden')}
                      </p>
                    )}
                  </div>
                  <div className="flex flex-col gap-1">
                    <span className="font-semibold">{t('storageModal.hostConnectedTitle', { count: clients.length })}</span>
                    {clients.length === 0 ? (
                      <p className="text-ink-muted">{t('storageModal.hostNoClients')}</p>
                    ) : (
                      <ul className="max-h-32 overflow-y-auto rounded border border-subtle bg-canvas" data-testid="storage-clients">
                        {clients.map((client, index) => (
                          <li key={`${client.remote_addr}-${client.machine_label}-${index}`} className="flex justify-between gap-2 border-b border-subtle px-2 py-1 last:border-b-0">
                            <span className="font-semibold">{client.machine_label}</span>
                            <span className="font-mono text-ink-muted" dir="ltr">
                              {client.remote_addr} • Rev #{client.last_revision ?? 0}
                            </span>
                          </li>
                        ))}
                      </ul>
                    )}
                  </div>
                </div>
              )}
            </Card>
          )}

          <Card highlighted={mode === 'LAN_CLIENT'} testId="storage-client-card">
            <div>
              <h4 className="text-sm font-bold">{t('storageModal.clientCardTitle')}</h4>
              <p className="mt-1 text-xs text-ink-secondary">{t('storageModal.clientCardDesc')}</p>
            </div>
            {mode === 'LAN_CLIENT' && queued > 0 && (
              <p className="rounded-md border border-status-warning bg-status-warning-bg px-3 py-2 text-xs font-semibold text-status-warning" data-testid="storage-queue-banner">
                ⚡ {t('storageModal.offlineQueueBanner', { count: queued, host: status?.remote_host || '-' })}
              </p>
            )}
            <div className="flex flex-wrap gap-2">
              <input
                className={`${FIELD} min-w-40 flex-[2] font-mono`}
                placeholder={t('storageModal.clientAddrPh')}
                aria-label={t('storageModal.clientAddrPh')}
                value={fields.clientAddress}
                disabled={mode === 'LAN_CLIENT' || busy}
                onChange={(event) => setField('clientAddress', event.target.value)}
                data-testid="storage-client-address"
              />
              <input
                className={`${FIELD} w-40 flex-1 font-mono`}
                inputMode="numeric"
                autoComplete="off"
                placeholder={t('storageModal.clientPinPh')}
                aria-label={t('storageModal.clientPinPh')}
                value={pin}
                disabled={mode === 'LAN_CLIENT' || busy}
                // No maxLength: a PIN pasted as "482-913" keeps all six digits.
                onChange={(event) => setPin(pinFromTyping(event.target.value))}
                data-testid="storage-client-pin"
              />
            </div>
            {mode === 'LAN_CLIENT' ? (
              <button type="button" className={`${DIALOG_BUTTON} self-start`} disabled={busy} onClick={onDisconnectPressed} data-testid="storage-client-disconnect">
                {t('storageModal.clientDisconnectBtn')}
              </button>
            ) : (
              <button
                type="button"
                className={`${GOLD} self-start`}
                disabled={!canConnectClient({ busy, hostRunning, address: fields.clientAddress, pin })}
                onClick={connect}
                data-testid="storage-client-connect"
              >
                {t('storageModal.clientConnectBtn')}
              </button>
            )}
            {confirm?.kind === 'disconnect' && (
              <ConfirmBox
                text={t('storageModal.confirmDisconnectQueued', { count: confirm.count })}
                confirmLabel={t('storageModal.confirmDisconnectBtn')}
                cancelLabel={t('common.cancel')}
                onConfirm={disconnect}
                onCancel={() => setConfirm(null)}
                testId="storage-confirm-disconnect"
              />
            )}
          </Card>
        </div>
      </section>

      {!clientOnly && (
        <section className={SECTION}>
          <div>
            <h3 className="text-sm font-bold">{t('storageModal.sec2Title')}</h3>
            <p className="mt-1 text-xs text-ink-secondary">{t('storageModal.sec2Desc')}</p>
          </div>
          <div className="flex flex-wrap items-center gap-2">
            {!props.hideDataSections && (
              <button type="button" className={DIALOG_BUTTON} disabled={busy} onClick={() => void act(() => (props.onExportVaultFile ?? notWired)(), null)}>
                {t('storageModal.downloadVault')}
              </button>
            )}
            <button type="button" className={DIALOG_BUTTON} disabled={busy} onClick={() => fileInput.current?.click()} data-testid="storage-import">
              {t('storageModal.uploadVault')}
            </button>
            <input
              ref={fileInput}
              type="file"
              accept=".kavdb"
              className="hidden"
              onChange={(event) => onFileChosen(event.target.files?.[0])}
              data-testid="storage-import-file"
            />
            <fieldset className="flex flex-wrap gap-3 text-xs">
              {(['merge', 'replace'] as const).map((option) => (
                <label key={option} className="flex items-center gap-1.5">
                  <input
                    type="radio"
                    name="vault-import-mode"
                    value={option}
                    checked={importMode === option}
                    onChange={() => setImportMode(option)}
                  />
                  {t(option === 'merge' ? 'storageModal.mergeOpt' : 'storageModal.replaceOpt')}
                </label>
              ))}
            </fieldset>
          </div>
          {confirm?.kind === 'replace' && (
            <ConfirmBox
              text={t('storageModal.confirmReplace', { name: confirm.file.name })}
              confirmLabel={t('storageModal.confirmReplaceBtn')}
              cancelLabel={t('common.cancel')}
              onConfirm={() => importFile(confirm.file, 'replace')}
              onCancel={() => setConfirm(null)}
              testId="storage-confirm-replace"
            />
          )}

          <div className="flex flex-col gap-2 border-t border-subtle pt-3">
            <div>
              <h4 className="text-sm font-bold">{t('storageModal.sec3Title')}</h4>
              <p className="mt-1 text-xs text-ink-secondary">{t('storageModal.sec3Desc')}</p>
            </div>
            <div className="flex flex-wrap gap-2">
              <input
                className={`${FIELD} min-w-48 flex-1 font-mono`}
                dir="auto"
                placeholder={t('storageModal.pathPh')}
                aria-label={t('storageModal.sec3Title')}
                value={fields.sharedPath}
                onChange={(event) => setField('sharedPath', event.target.value)}
                data-testid="storage-shared-path"
              />
              <button
                type="button"
                className={GOLD}
                disabled={busy || fields.sharedPath.trim() === ''}
                onClick={() => void act(() => (props.onConnectCustomPath ?? notWired)(fields.sharedPath.trim()), t('storageModal.msgConnected'))}
                data-testid="storage-link"
              >
                {t('storageModal.connectBtn')}
              </button>
              {mode === 'CUSTOM_FILE_PATH' && (
                <button
                  type="button"
                  className={DIALOG_BUTTON}
                  disabled={busy}
                  onClick={() => void act(() => (props.onResetDefaultStorage ?? notWired)(), t('storageModal.msgResetLocal'), () => setField('sharedPath', ''))}
                  data-testid="storage-reset-local"
                >
                  {t('storageModal.resetLocalBtn')}
                </button>
              )}
            </div>
            {listing && <FolderBrowser listing={listing} onPick={(path) => setField('sharedPath', path)} onBrowse={(dir) => void browse(dir)} />}
          </div>
        </section>
      )}

      {!clientOnly && !props.hideDataSections && (
        <section className={SECTION}>
          <h3 className="text-sm font-bold">{t('storageModal.secLedgerTitle', { count: ledger.length })}</h3>
          {ledger.length === 0 ? (
            <p className="rounded-md border border-dashed border-strong px-3 py-4 text-center text-xs text-ink-muted">{t('storageModal.ledgerEmpty')}</p>
          ) : (
            <div className="max-h-64 overflow-y-auto rounded border border-subtle">
              <table className="w-full text-start text-xs">
                <thead className="sticky top-0 bg-elevated">
                  <tr>
                    {['storageModal.ledgerColRev', 'storageModal.ledgerColStation', 'storageModal.ledgerColEvent', 'storageModal.ledgerColDelta'].map((column) => (
                      <th key={column} className="px-2 py-1.5 text-start font-semibold">
                        {t(column)}
                      </th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {ledger.map((entry) => {
                    const delta = ledgerDelta(entry);
                    const at = new Date(entry.timestamp_ms);
                    return (
                      <tr key={`${entry.tx_id}-${entry.revision}`} className="border-t border-subtle">
                        <td className="px-2 py-1 font-mono">#{entry.revision}</td>
                        <td className="px-2 py-1">
                          <div className="font-semibold">{entry.machine_label}</div>
                          <div className="text-2xs text-ink-muted">
                            {at.toLocaleDateString(activePack.bcp47, { dateStyle: 'short' })} {at.toLocaleTimeString(activePack.bcp47, { timeStyle: 'short' })}
                          </div>
                        </td>
                        <td className="px-2 py-1">{ledgerEvent(entry)}</td>
                        <td className="whitespace-nowrap px-2 py-1 font-mono" dir="ltr">
                          {delta.taken}
                          <span className="text-status-success">{delta.added}</span>
                        </td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            </div>
          )}
        </section>
      )}

      {/* Kept in sight at the bottom of the scrolling dialog: an action near the top would
          otherwise report below the fold. */}
      {message && (
        <div className="sticky bottom-0 rounded-md bg-canvas">
          <p
            role={message.kind === 'err' ? 'alert' : 'status'}
            data-testid="storage-message"
            data-kind={message.kind}
            className={`rounded-md border px-3 py-2 text-sm ${
              message.kind === 'ok' ? 'border-status-success bg-status-success-bg text-status-success' : 'border-status-danger bg-status-danger-bg text-status-danger'
            }`}
          >
            {message.text}
          </p>
        </div>
      )}
    </div>
  );

  if (props.inline) return body;
  return (
    <DialogFrame
      title={t('storageModal.title')}
      subtitle={t('storageModal.subtitle')}
      closeLabel={t('common.close')}
      onClose={props.onClose ?? (() => undefined)}
      widthClass="max-w-5xl"
    >
      <div className="min-h-0 flex-1 overflow-y-auto bg-canvas p-4">{body}</div>
    </DialogFrame>
  );
}

function ConfirmBox(props: { text: string; confirmLabel: string; cancelLabel: string; onConfirm: () => void; onCancel: () => void; testId: string }) {
  return (
    <div role="alertdialog" aria-label={props.confirmLabel} className="flex flex-col gap-2 rounded-md border border-status-danger bg-status-danger-bg p-3 text-xs text-status-danger" data-testid={props.testId}>
      <p>{props.text}</p>
      <div className="flex flex-wrap gap-2">
        <button type="button" className={`${DIALOG_BUTTON} border-status-danger text-status-danger`} onClick={props.onConfirm}>
          {props.confirmLabel}
        </button>
        <button type="button" className={DIALOG_BUTTON} onClick={props.onCancel}>
          {props.cancelLabel}
        </button>
      </div>
    </div>
  );
}

function FolderBrowser(props: { listing: BrowseListing; onPick: (path: string) => void; onBrowse: (dir: string) => void }) {
  const { t } = useI18n();
  const { listing } = props;
  const open = (path: string) => {
    props.onPick(path);
    props.onBrowse(path);
  };
  return (
    <div className="flex flex-col gap-2" data-testid="storage-browser">
      <div className="flex flex-wrap gap-1.5">
        {listing.quick_locations.map((location) => (
          <button key={location.path} type="button" className="rounded border border-subtle bg-elevated px-2 py-1 text-2xs hover:border-gold" onClick={() => open(location.path)}>
            {locationIcon(location.kind)}
            {location.label}
          </button>
        ))}
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <span className="min-w-0 flex-1 truncate font-mono text-2xs text-ink-secondary" dir="ltr" title={listing.current_dir} data-testid="storage-current-dir">
          {listing.current_dir}
        </span>
        {listing.parent_dir && (
          <button type="button" className={DIALOG_BUTTON} onClick={() => props.onBrowse(listing.parent_dir!)}>
            {t('storageModal.parentFolder')}
          </button>
        )}
        <button type="button" className={DIALOG_BUTTON} onClick={() => props.onPick(listing.current_dir)} data-testid="storage-use-folder">
          {t('storageModal.selectThisFolder')}
        </button>
      </div>
      {listing.entries.length > 0 && (
        <ul className="max-h-48 overflow-y-auto rounded border border-subtle bg-canvas text-xs">
          {listing.entries.map((entry) => (
            <li key={entry.path}>
              <button
                type="button"
                className="flex w-full items-center justify-between gap-2 border-b border-subtle px-2 py-1.5 text-start last:border-b-0 hover:bg-elevated"
                onClick={() => (entry.is_dir ? open(entry.path) : props.onPick(entry.path))}
              >
                <span className="min-w-0 truncate" dir="auto">
                  {entry.is_dir ? '📁 ' : '🔐 '}
                  {entry.name}
                </span>
                <span className="shrink-0 text-ink-muted" dir={entry.is_dir ? undefined : 'ltr'}>{entry.is_dir ? t('storageModal.folderKind') : kilobytes(entry.size_bytes)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
