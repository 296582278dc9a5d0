import { useLayoutEffect, useRef, type MouseEvent } from 'react';
import { vaultRoomLine } from './vaultRoom.ts';
import { useI18n } from '../i18n/i18nContext.ts';
import { backendText } from '../i18n/backendTexts.ts';
import { DIALOG_BUTTON, DialogFrame } from '../kit/DialogFrame.tsx';
import type { StockLedgerEntry } from '../ipc/records.ts';
import type { KeptAsideApplied, StorageStatus } from '../ipc/contract';
import { LanSection } from './LanSection.tsx';
import { StockLedgerSection } from './StockLedgerSection.tsx';
import { KeptAsideSection } from './KeptAsideSection.tsx';
import { FIELD, SECTION } from './storageStyles.ts';
import { activeDatabaseTitle, kilobytes } from './storageDialogModel.ts';
import { notWired, useStorageDialog, type ImportMode, type StorageDialogState } from './useStorageDialog.ts';
import { VaultFileSection } from './VaultFileSection.tsx';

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
  onDeleteKeptAside?: (path: string) => Promise<unknown>;
  onApplyKeptAside?: (path: string) => Promise<KeptAsideApplied>;
  onOpenNewestBackup?: () => Promise<unknown>;
  // Bringing back or deleting what was set aside: only people who may manage the system.
  canManageKeptAside?: boolean;
}

// Where the workspace lives and how stations share it. Every action goes to a handler of the
// root, which calls the back end and passes the new status back in.
export function StorageDialog(props: StorageDialogProps) {
  const { t } = useI18n();
  const status = props.storageStatus ?? null;
  const visible = Boolean(props.open || props.inline);
  const clientOnly = Boolean(props.clientOnlyMode);
  const dialog = useStorageDialog(status, visible, clientOnly);
  const report = useReportInSight(dialog.message);

  if (!visible) return null;

  const { message } = dialog;
  const body = (
    <div className="flex flex-col gap-4" data-testid="storage-dialog" onClickCapture={report.onClickCapture}>
      <StationBar dialog={dialog} status={status} onSetMachineLabel={props.onSetMachineLabel} />
      <ActiveDatabase dialog={dialog} status={status} lastSavedAt={props.lastSavedAt} onReloadFromDisk={props.onReloadFromDisk} onOpenNewestBackup={props.onOpenNewestBackup} />
      <KeptAsideSection dialog={dialog} status={status} canManage={props.canManageKeptAside} onDeleteKeptAside={props.onDeleteKeptAside} onApplyKeptAside={props.onApplyKeptAside} />
      <LanSection
        dialog={dialog}
        status={status}
        clientOnly={clientOnly}
        canSeeHostPin={props.canSeeHostPin}
        onStartLanHost={props.onStartLanHost}
        onStopLanHost={props.onStopLanHost}
        onConnectLanClient={props.onConnectLanClient}
        onDisconnectLanClient={props.onDisconnectLanClient}
      />
      {!clientOnly && (
        <VaultFileSection
          dialog={dialog}
          status={status}
          hideDataSections={props.hideDataSections}
          onExportVaultFile={props.onExportVaultFile}
          onImportVaultFile={props.onImportVaultFile}
          onConnectCustomPath={props.onConnectCustomPath}
          onResetDefaultStorage={props.onResetDefaultStorage}
        />
      )}
      {!clientOnly && !props.hideDataSections && <StockLedgerSection ledger={props.stockLedger ?? []} />}

      {/* Kept in sight at the bottom of the scrolling dialog: an action near the top would
          otherwise report below the fold. */}
      {message && (
        <div ref={report.line} className="sticky bottom-0 rounded-md bg-canvas">
          <p
            role={message.kind === 'err' ? 'alert' : 'status'}
            data-testid="storage-message"
            data-kind={message.kind}
            className={`rounded-md border px-3 py-2 text-sm ${
              message.kind === 'ok' ? 'border-status-success bg-status-success-bg text-status-success' : 'border-status-danger bg-status-danger-bg text-status-danger'
            }`}
          >
            {message.kind === 'err' ? backendText(t, message.text) : message.text}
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

function StationBar(props: { dialog: StorageDialogState; status: StorageStatus | null; onSetMachineLabel?: (name: string) => Promise<unknown> }) {
  const { t } = useI18n();
  const { dialog, status } = props;
  return (
    <div className="flex flex-wrap items-center gap-2">
      <label className="flex min-w-0 flex-1 items-center gap-2 text-sm font-semibold">
        <span className="shrink-0">{t('storageModal.stationLabel')}</span>
        <input
          className={`${FIELD} w-full max-w-xs`}
          value={dialog.fields.stationName}
          onChange={(event) => dialog.setField('stationName', event.target.value)}
          data-testid="storage-station-name"
        />
      </label>
      <button
        type="button"
        className={DIALOG_BUTTON}
        disabled={dialog.busy || dialog.fields.stationName.trim() === ''}
        onClick={() => void dialog.act(() => (props.onSetMachineLabel ?? notWired)(dialog.fields.stationName.trim()), t('storageModal.msgStationUpdated'))}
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
  );
}

function ActiveDatabase(props: {
  dialog: StorageDialogState;
  status: StorageStatus | null;
  lastSavedAt?: string | null;
  onReloadFromDisk?: () => Promise<unknown>;
  onOpenNewestBackup?: () => Promise<unknown>;
}) {
  const { t, activePack } = useI18n();
  const { dialog, status } = props;
  const title = activeDatabaseTitle(status);
  const lastSaved = props.lastSavedAt ? new Date(props.lastSavedAt) : null;
  const sizeBytes = status?.file_size_bytes;
  const room = vaultRoomLine(status);
  return (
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
          disabled={dialog.busy}
          onClick={() => void dialog.act(() => (props.onReloadFromDisk ?? notWired)(), t('storageModal.msgReloaded'))}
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
      {room && (
        <p className="rounded-md border border-status-warning bg-status-warning-bg px-3 py-2 text-xs text-status-warning" data-testid="vault-room">
          {t(room.key, room.params)}
        </p>
      )}
      {status?.vault_too_large === true && status.mode !== 'LAN_CLIENT' && (
        <div className="flex flex-wrap items-center gap-2" data-testid="open-newest-backup">
          <span className="min-w-0 flex-1 text-xs text-ink-secondary">{t('storageModal.openBackupHint')}</span>
          <button
            type="button"
            className={DIALOG_BUTTON}
            disabled={dialog.busy}
            onClick={() => void dialog.act(() => (props.onOpenNewestBackup ?? notWired)(), t('storageModal.msgBackupOpened'))}
          >
            {t('storageModal.openBackupBtn')}
          </button>
        </div>
      )}
      {status?.error && (
        <p className="rounded-md border border-status-warning bg-status-warning-bg px-3 py-2 text-xs text-status-warning" data-testid="storage-error">
          {backendText(t, String(status.error))}
        </p>
      )}
    </section>
  );
}

// The line an action reports on stays at the dialog's foot; the control that was pressed is
// scrolled above it, so the line does not cover what the person just used.
function useReportInSight(message: unknown) {
  const pressed = useRef<Element | null>(null);
  const line = useRef<HTMLDivElement | null>(null);
  useLayoutEffect(() => {
    const shown = line.current;
    const target = pressed.current;
    if (!message || !shown || !target?.isConnected) return;
    let scroller = shown.parentElement;
    while (scroller && !/(auto|scroll)/.test(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement;
    if (!scroller) return;
    // From the line's top to the scroller's foot (its own padding included), and a little room.
    scroller.style.scrollPaddingBottom = `${Math.ceil(scroller.getBoundingClientRect().bottom - shown.getBoundingClientRect().top) + 8}px`;
    target.scrollIntoView?.({ block: 'nearest' });
  }, [message]);
  return {
    line,
    onClickCapture: (event: MouseEvent) => {
      pressed.current = event.target instanceof Element ? event.target : null;
    },
  };
}
