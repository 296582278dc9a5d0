import type { Translate } from '../i18n/translate.ts';
import type { SaveNotice } from './useSaving';

const TONES = {
  info: 'border-status-info bg-status-info-bg text-status-info',
  warning: 'border-status-warning bg-status-warning-bg text-status-warning',
  danger: 'border-status-danger bg-status-danger-bg text-status-danger',
} as const;

// What the last save's answer tells the person, on every screen, until the next answer or a close.
export function SaveNoticeBanner({ t, notice, onDismiss }: { t: Translate; notice: SaveNotice | null; onDismiss: () => void }) {
  if (!notice) return null;
  return (
    <div role={notice.tone === 'info' ? 'status' : 'alert'} className={`flex items-center gap-3 border-b px-3 py-1.5 ${TONES[notice.tone]}`} data-testid="save-notice">
      <span className="min-w-0 flex-1 break-words text-2xs leading-snug">{notice.text}</span>
      <button type="button" onClick={onDismiss} className="rounded px-1.5 text-xs font-semibold" aria-label={t('common.close')}>
        ✕
      </button>
    </div>
  );
}
