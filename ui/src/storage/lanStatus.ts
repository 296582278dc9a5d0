// What a LAN client's storage status means for the window: the guard screen while the host is
// out of reach, and the banner while edits wait to reach it.
import type { StorageStatus } from '../ipc/contract';

export function isLanGuarded(status: StorageStatus | null): boolean {
  return status?.mode === 'LAN_CLIENT' && status.reachable === false && status.offline_mode_active !== true;
}

interface LanBanner {
  titleKey: string;
  bodyKey: string;
  params: Record<string, string | number>;
}

export function lanBanner(status: StorageStatus | null): LanBanner | null {
  if (status?.mode !== 'LAN_CLIENT') return null;
  const queued = status.pending_offline_count ?? 0;
  if (status.reachable !== false && queued <= 0) return null;
  const host = status.remote_host || '-';
  return queued > 0
    ? {
        titleKey: 'lanGuard.undispatchedBannerTitle',
        bodyKey: 'lanGuard.undispatchedBannerBody',
        params: { count: queued, host },
      }
    : { titleKey: 'lanGuard.offlineIdleBannerTitle', bodyKey: 'lanGuard.offlineIdleBannerBody', params: { host } };
}
