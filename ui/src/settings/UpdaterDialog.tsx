import { DIALOG_BUTTON, DialogFrame } from '../kit/DialogFrame.tsx';
import type { AppUpdateProgress, AppUpdateStatus } from '../ipc/contract';
import { useI18n } from '../i18n/i18nContext.ts';
import { barPercent, drawsUpdate, percentText, phaseLabelKey, releaseNotes, sizeText, versionLine } from './updaterDialogModel';

export interface UpdaterDialogProps {
  open: boolean;
  updateInfo: AppUpdateStatus | null;
  installing: boolean;
  progress: AppUpdateProgress | null;
  error: string | null;
  onInstall: () => void;
  onClose: () => void;
}

const INSTALL_BUTTON =
  'inline-flex h-8 shrink-0 items-center justify-center rounded bg-gold px-3 text-xs font-semibold text-gold-on hover:bg-gold-hover disabled:cursor-not-allowed disabled:opacity-50';

const ignore = () => undefined;

// A pure view of the root's update state: the found release, the installation's progress and
// its failure. While installing, nothing closes it.
export function UpdaterDialog({ open, updateInfo, installing, progress, error, onInstall, onClose }: UpdaterDialogProps) {
  const { t } = useI18n();
  if (!drawsUpdate(open, updateInfo)) return null;
  const close = installing ? ignore : onClose;
  const beta = updateInfo.channel === 'beta';
  const notes = releaseNotes(updateInfo);

  return (
    <DialogFrame
      titleId="update-modal-title"
      title={
        <span className="flex flex-wrap items-center gap-2">
          <span>{t('updater.modalTitle')}</span>
          <span
            data-testid="update-channel-badge"
            className={`rounded-full border px-2 py-0.5 text-2xs font-bold tracking-wide ${
              beta ? 'border-status-warning bg-status-warning-bg text-status-warning' : 'border-gold bg-gold-tint text-gold-text'
            }`}
          >
            {t(beta ? 'updater.channelBetaBadge' : 'updater.channelStableBadge')}
          </span>
        </span>
      }
      subtitle={
        <span className="font-mono" dir="ltr">
          {versionLine(updateInfo)}
        </span>
      }
      closeLabel={`✕ ${t('common.close')}`}
      closeDisabled={installing}
      escapeCloses={!installing}
      onClose={close}
      widthClass="max-w-xl"
      zClass="z-[60]"
      footer={
        <>
          <button type="button" className={DIALOG_BUTTON} disabled={installing} onClick={onClose}>
            {t('updater.laterBtn')}
          </button>
          <button type="button" className={INSTALL_BUTTON} disabled={installing} onClick={onInstall}>
            {t(installing ? 'updater.installingBtn' : 'updater.installAndRestartBtn')}
          </button>
        </>
      }
    >
      <div className="min-h-0 flex-1 space-y-4 overflow-y-auto px-5 py-4">
        <section>
          <h3 className="text-xs font-semibold uppercase tracking-wide text-ink-secondary">{t('updater.releaseNotesTitle')}</h3>
          <div
            data-testid="update-notes"
            dir="auto"
            className={`mt-2 max-h-56 overflow-y-auto whitespace-pre-wrap break-words rounded-md border border-subtle bg-elevated p-3 text-sm ${
              notes ? 'text-ink' : 'italic text-ink-muted'
            }`}
          >
            {notes ?? t('updater.noReleaseNotes')}
          </div>
        </section>
        <p className="rounded-md border border-status-info bg-status-info-bg p-3 text-xs leading-relaxed text-ink">{t('updater.saveReminder')}</p>
        {installing && (
          <div data-testid="update-progress" className="rounded-md border border-subtle bg-elevated p-3" aria-live="polite">
            <div className="flex items-baseline justify-between gap-3 text-xs">
              <span className="font-semibold text-ink">{t(phaseLabelKey(progress))}</span>
              <span className="font-mono text-ink-secondary" dir="ltr">
                {percentText(progress)}
                {sizeText(progress)}
              </span>
            </div>
            <div className="mt-2 h-2 overflow-hidden rounded-full border border-subtle bg-surface" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={progress?.percent ?? undefined}>
              <div className="h-full rounded-full bg-gold transition-[width] duration-200 ease-out" style={{ width: `${barPercent(progress)}%` }} />
            </div>
          </div>
        )}
        {error && (
          <div role="alert" data-testid="update-error" className="rounded-md border border-status-danger bg-status-danger-bg p-3">
            <p className="text-xs font-semibold text-status-danger">{t('updater.installFailedTitle')}</p>
            <p className="mt-1 break-all font-mono text-xs text-ink" dir="ltr">
              {error}
            </p>
          </div>
        )}
      </div>
    </DialogFrame>
  );
}
