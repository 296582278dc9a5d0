import { useI18n } from '../i18n/i18nContext.ts';
import type { StorageStatus } from '../ipc/contract';
import { restoredNotice, setAsideCommitsLine } from './keptAside.ts';

// The status line of what was set aside: shown on every answer until an administrator deals with
// it in the storage dialog.
export function KeptAsideBanner({ status }: { status: StorageStatus | null }) {
  const { t, activePack } = useI18n();
  const lines = restoredNotice(status);
  const commits = setAsideCommitsLine(status, (ms) => new Date(ms).toLocaleString(activePack.bcp47), t);
  if (commits) lines.push(commits);
  if (lines.length === 0) return null;
  return (
    <div role="status" data-testid="kept-aside-banner" className="flex items-start gap-3 border-b border-status-warning bg-status-warning-bg px-3 py-1.5 text-status-warning">
      <span className="mt-1 h-2 w-2 shrink-0 rounded-full bg-status-warning" aria-hidden="true" />
      <span className="flex min-w-0 flex-1 flex-col gap-0.5 text-2xs leading-snug">
        {lines.map((line) => (
          <span key={line.key} className="break-words">
            {t(line.key, line.params)}
          </span>
        ))}
      </span>
    </div>
  );
}
