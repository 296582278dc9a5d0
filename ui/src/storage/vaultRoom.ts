// How much room the workspace file has left before no station can open it: the status line and
// the storage dialog say so from three quarters of the limit on, the sign-in screen when it is
// passed. The back end measures and decides; this only words it.
import type { StorageStatus } from '../ipc/contract';

interface VaultRoomLine {
  key: string;
  params: Record<string, string>;
}

const MIB = 1024 * 1024;

// One decimal, as the back end's refusal words it.
const mebibytes = (bytes: number): string => `${(Math.max(0, bytes) / MIB).toFixed(1)} MiB`;

type RoomFields = Pick<StorageStatus, 'file_size_bytes' | 'vault_limit_bytes' | 'vault_near_full' | 'vault_too_large'>;

export function vaultRoomLine(status: RoomFields | null | undefined): VaultRoomLine | null {
  const size = status?.file_size_bytes;
  const limit = status?.vault_limit_bytes;
  if (typeof size !== 'number' || typeof limit !== 'number') return null;
  const params = { size: mebibytes(size), limit: mebibytes(limit), room: mebibytes(limit - size) };
  if (status?.vault_too_large === true) return { key: 'storageModal.vaultTooLarge', params };
  if (status?.vault_near_full === true) return { key: 'storageModal.vaultNearFull', params };
  return null;
}

// The sign-in screen's words for a vault that is there but too large to open, or none.
export function tooLargeAtSignIn(status: RoomFields | null | undefined): VaultRoomLine | null {
  const line = vaultRoomLine(status);
  return line?.key === 'storageModal.vaultTooLarge' ? { key: 'rbac.vaultTooLargeBody', params: line.params } : null;
}
