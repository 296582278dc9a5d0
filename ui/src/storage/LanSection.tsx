import type { ReactNode } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { NumberTextInput } from '../i18n/NumberInput';
import { DIALOG_BUTTON } from '../kit/DialogFrame.tsx';
import type { ConnectedClientInfo, StorageStatus } from '../ipc/contract';
import { ConfirmBox } from './ConfirmBox.tsx';
import { FIELD, GOLD, SECTION } from './storageStyles.ts';
import {
  MAX_HOST_PORT,
  MIN_HOST_PORT,
  canConnectClient,
  canStartHost,
  disconnectNeedsConfirm,
  hostPortFromField,
  modeOf,
  pinFromTyping,
} from './storageDialogModel.ts';
import { notWired, type StorageDialogState } from './useStorageDialog.ts';

interface LanSectionProps {
  dialog: StorageDialogState;
  status: StorageStatus | null;
  clientOnly: boolean;
  canSeeHostPin?: boolean;
  onStartLanHost?: (port: number, regeneratePin?: boolean) => Promise<unknown>;
  onStopLanHost?: () => Promise<unknown>;
  onConnectLanClient?: (address: string, pin: string) => Promise<unknown>;
  onDisconnectLanClient?: () => Promise<unknown>;
}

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

// Sharing the workspace over the shop's network: this station as the host, or as a client of one.
export function LanSection(props: LanSectionProps) {
  const { t } = useI18n();
  return (
    <section className={SECTION}>
      <div>
        <h3 className="text-sm font-bold">{t('storageModal.secLanTitle')}</h3>
        <p className="mt-1 text-xs text-ink-secondary">{t('storageModal.secLanDesc')}</p>
      </div>
      <p className="flex gap-2 rounded-md border border-status-warning bg-status-warning-bg px-3 py-2 text-xs text-status-warning" data-testid="storage-http-notice">
        <span aria-hidden="true">⚠</span>
        <span>{t('storageModal.lanPlainHttpNotice')}</span>
      </p>
      <div className={`grid gap-3 ${props.clientOnly ? '' : 'md:grid-cols-2'}`}>
        {!props.clientOnly && <HostCard {...props} />}
        <ClientCard {...props} />
      </div>
    </section>
  );
}

function HostCard(props: LanSectionProps) {
  const { t } = useI18n();
  const { dialog, status } = props;
  const { fields, busy } = dialog;
  const hostRunning = status?.host_running === true;
  const startHost = (regeneratePin: boolean) => {
    const port = hostPortFromField(fields.port);
    void dialog.act(() => (props.onStartLanHost ?? notWired)(port, regeneratePin), t('storageModal.msgHostStarted', { port }));
  };
  return (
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
            onText={(text) => dialog.setField('port', text)}
            data-testid="storage-port"
          />
        </label>
        {hostRunning ? (
          <button
            type="button"
            className={DIALOG_BUTTON}
            disabled={busy}
            onClick={() => void dialog.act(() => (props.onStopLanHost ?? notWired)(), t('storageModal.msgHostStopped'))}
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
      {hostRunning && <RunningHost status={status} busy={busy} canSeeHostPin={props.canSeeHostPin} onNewPin={() => startHost(true)} />}
    </Card>
  );
}

// Where the running host answers, its pairing PIN, and the stations connected to it.
function RunningHost(props: { status: StorageStatus | null; busy: boolean; canSeeHostPin?: boolean; onNewPin: () => void }) {
  const { t } = useI18n();
  const { status } = props;
  const endpoints = status?.host_endpoints ?? [];
  const clients = (status?.connected_clients as ConnectedClientInfo[] | undefined) ?? [];
  return (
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
            <button type="button" className={DIALOG_BUTTON} disabled={props.busy} onClick={props.onNewPin}>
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
  );
}

function ClientCard(props: LanSectionProps) {
  const { t } = useI18n();
  const { dialog, status } = props;
  const { fields, busy, pin, confirm } = dialog;
  const mode = modeOf(status);
  const hostRunning = status?.host_running === true;
  const queued = Number(status?.pending_offline_count ?? 0);
  const address = fields.clientAddress.trim();
  const connect = () =>
    void dialog.act(() => (props.onConnectLanClient ?? notWired)(address, pin.trim()), t('storageModal.msgClientConnected', { host: address }));
  const disconnect = () =>
    void dialog.act(() => (props.onDisconnectLanClient ?? notWired)(), t('storageModal.msgClientDisconnected'));
  const onDisconnectPressed = () => {
    if (disconnectNeedsConfirm(status)) dialog.setConfirm({ kind: 'disconnect', count: Number(status?.pending_offline_count ?? 0) });
    else disconnect();
  };
  return (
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
          onChange={(event) => dialog.setField('clientAddress', event.target.value)}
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
          onChange={(event) => dialog.setPin(pinFromTyping(event.target.value))}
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
          onCancel={() => dialog.setConfirm(null)}
          testId="storage-confirm-disconnect"
        />
      )}
    </Card>
  );
}
