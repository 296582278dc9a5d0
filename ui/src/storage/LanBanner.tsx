import { useState } from 'react';
import type { Translate } from '../i18n/translate.ts';
import { lanBanner } from './lanStatus.ts';
import type { StorageStatus } from '../ipc/contract';

export function LanBanner({ t, status, onRetry }: { t: Translate; status: StorageStatus | null; onRetry: () => Promise<void> }) {
  const [retrying, setRetrying] = useState(false);
  const banner = lanBanner(status);
  if (!banner) return null;
  const retry = async () => {
    setRetrying(true);
    try {
      await onRetry();
    } catch {
      // A failed retry leaves the banner as it was.
    } finally {
      setRetrying(false);
    }
  };
  return (
    <div role="status" className="flex flex-wrap items-center gap-3 border-b border-status-warning bg-status-warning-bg px-3 py-1.5 text-status-warning">
      <span className="h-2 w-2 shrink-0 animate-pulse rounded-full bg-status-warning" aria-hidden="true" />
      <span className="flex min-w-0 flex-1 flex-col leading-tight">
        <span className="text-xs font-semibold">{t(banner.titleKey, banner.params)}</span>
        <span className="text-2xs">{t(banner.bodyKey, banner.params)}</span>
      </span>
      <button type="button" disabled={retrying} onClick={() => void retry()} className="rounded border border-status-warning px-2 py-1 text-2xs font-semibold disabled:opacity-60">
        {retrying ? t('lanGuard.dispatchRetryingBtn') : t('lanGuard.dispatchRetryNowBtn')}
      </button>
    </div>
  );
}
