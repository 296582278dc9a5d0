import type { Translate } from '../i18n/translate.ts';
import { backendText } from '../i18n/backendTexts.ts';
import type { SaveFailure } from '../storage/vaultSync.ts';

// The browser's own words when the program does not answer at all, in no person's language.
const NO_ANSWER = /^(Failed to fetch|NetworkError when attempting to fetch resource\.?|Load failed)$/i;

// The last save did not reach the storage: the person sees it until a save gets through.
export function SaveFailureBanner({ t, failure, onRetry }: { t: Translate; failure: SaveFailure | null; onRetry: () => void }) {
  if (!failure) return null;
  const message = NO_ANSWER.test(failure.message.trim()) ? t('vaultSave.notAnswering') : backendText(t, failure.message);
  return (
    <div role="alert" className="flex flex-wrap items-center gap-3 border-b border-status-danger bg-status-danger-bg px-3 py-1.5 text-status-danger" data-testid="save-failure">
      <span className="flex min-w-0 flex-1 flex-col leading-tight">
        <span className="text-xs font-semibold">{t('vaultSave.failedTitle')}</span>
        <span className="text-2xs">
          {failure.retryInMs === null
            ? t('vaultSave.refusedBody', { message })
            : t('vaultSave.failedBody', { message, secs: Math.round(failure.retryInMs / 1000), index: failure.attempt })}
        </span>
      </span>
      <button type="button" onClick={onRetry} className="rounded border border-status-danger px-2 py-1 text-2xs font-semibold">
        {t('vaultSave.retryNowBtn')}
      </button>
    </div>
  );
}
