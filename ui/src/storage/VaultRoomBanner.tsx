import { useI18n } from '../i18n/i18nContext.ts';
import type { StorageStatus } from '../ipc/contract';
import { vaultRoomLine } from './vaultRoom.ts';

// The status line of a workspace file nearing what a station can open, with the room left.
export function VaultRoomBanner({ status }: { status: StorageStatus | null }) {
  const { t } = useI18n();
  const line = vaultRoomLine(status);
  if (!line) return null;
  return (
    <div role="status" data-testid="vault-room-banner" className="flex items-start gap-3 border-b border-status-warning bg-status-warning-bg px-3 py-1.5 text-status-warning">
      <span className="mt-1 h-2 w-2 shrink-0 rounded-full bg-status-warning" aria-hidden="true" />
      <span className="min-w-0 flex-1 break-words text-2xs leading-snug">{t(line.key, line.params)}</span>
    </div>
  );
}
