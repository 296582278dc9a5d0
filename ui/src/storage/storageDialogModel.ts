// Rules of the storage and LAN dialog that do not need a screen: field limits, enabled states,
// titles and the text forms of sizes and ledger rows.
import { DEFAULT_MACHINE_LABEL, type StockLedgerEntry } from '../ipc/records.ts';
import type { StorageStatus } from '../ipc/contract';

const DEFAULT_HOST_PORT = 47820;
export const MIN_HOST_PORT = 1024;
export const MAX_HOST_PORT = 65535;
export const PIN_LENGTH = 6;

export const modeOf = (status: StorageStatus | null | undefined): string => status?.mode ?? 'APP_DATA_DEFAULT';

// The port field read as a decimal number, the default when it gives none, held to the range a
// station may listen on.
export function hostPortFromField(text: string): number {
  const value = Number.parseInt(text.trim(), 10);
  if (!Number.isFinite(value)) return DEFAULT_HOST_PORT;
  return Math.min(MAX_HOST_PORT, Math.max(MIN_HOST_PORT, value));
}

// Only digits stay in the PIN field, at most six.
export const pinFromTyping = (text: string) => text.replace(/\D+/g, '').slice(0, PIN_LENGTH);

export function canConnectClient(state: { busy: boolean; hostRunning: boolean; address: string; pin: string }): boolean {
  return !state.busy && !state.hostRunning && state.address.trim() !== '' && state.pin.trim().length === PIN_LENGTH;
}

export const canStartHost = (status: StorageStatus | null | undefined, busy: boolean) =>
  !busy && modeOf(status) !== 'LAN_CLIENT';

interface Text {
  key: string;
  params?: Record<string, string | number>;
}

export function activeDatabaseTitle(status: StorageStatus | null | undefined): Text {
  switch (modeOf(status)) {
    case 'LAN_HOST':
      return { key: 'storageModal.sec1TitleHost', params: { port: Number(status?.host_port) || DEFAULT_HOST_PORT } };
    case 'LAN_CLIENT':
      return { key: 'storageModal.sec1TitleClient', params: { host: status?.remote_host || '-' } };
    case 'CUSTOM_FILE_PATH':
      return { key: 'storageModal.sec1TitleShared' };
    default:
      return { key: 'storageModal.sec1TitleLocal' };
  }
}

export const kilobytes = (bytes: number | null | undefined) => `${((bytes ?? 0) / 1024).toFixed(1)} KB`;

export interface DialogFields {
  stationName: string;
  port: string;
  clientAddress: string;
  sharedPath: string;
}

export const INITIAL_FIELDS: DialogFields = { stationName: '', port: String(DEFAULT_HOST_PORT), clientAddress: '', sharedPath: '' };

// The fields after the dialog opens, or after the mode, the station name or the host changed.
export function fieldsOnOpening(status: StorageStatus | null | undefined, fields: DialogFields): DialogFields {
  if (!status) return fields;
  const port = Number(status.host_port);
  return {
    stationName: status.machine_label || DEFAULT_MACHINE_LABEL,
    port: port > 0 ? String(port) : String(DEFAULT_HOST_PORT),
    clientAddress: status.remote_host || fields.clientAddress,
    sharedPath: modeOf(status) === 'CUSTOM_FILE_PATH' ? String(status.active_vault_path ?? '') : fields.sharedPath,
  };
}

// The key of the opening rule: the fields follow the status only when one of these changes.
export const openingKey = (status: StorageStatus | null | undefined) =>
  status ? JSON.stringify([status.mode ?? null, status.machine_label ?? null, status.remote_host ?? null]) : 'none';

export const ledgerEvent = (entry: StockLedgerEntry) =>
  (entry.job_name || entry.event_kind) + (entry.material_name ? ` (${entry.material_name})` : '');

export const ledgerDelta = (entry: StockLedgerEntry) => ({
  taken: `-${entry.consumed_plates}P / -${entry.consumed_offcuts}O / `,
  added: `+${entry.added_offcuts}O`,
});

export const locationIcon = (kind: string) => (kind === 'volume' ? '💾 ' : kind === 'cloud' ? '☁️ ' : '📁 ');

// Disconnecting moves commits that never reached the host aside: the person is asked first.
export const disconnectNeedsConfirm = (status: StorageStatus | null | undefined) =>
  modeOf(status) === 'LAN_CLIENT' && Number(status?.pending_offline_count ?? 0) > 0;
