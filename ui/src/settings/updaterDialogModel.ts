// What the updater dialog shows, from the root's update check record and the last progress event.
import type { AppUpdateProgress, AppUpdateStatus } from '../ipc/contract';

const BYTES_PER_MEGABYTE = 1_048_576;
// Until the first event says more, the bar shows that something is under way.
const INDETERMINATE_BAR_PERCENT = 15;

export function formatMegabytes(bytes: number): string {
  return (bytes / BYTES_PER_MEGABYTE).toFixed(1);
}

// The browser reads and writes the date; an unreadable text is shown as it came.
export function formatReleaseDate(text: string | null | undefined): string | null {
  if (!text) return null;
  const moment = new Date(text);
  if (Number.isNaN(moment.getTime())) return text;
  try {
    return moment.toLocaleString();
  } catch {
    return text;
  }
}

// The dialog draws only an update that was actually found.
export function drawsUpdate(open: boolean, info: AppUpdateStatus | null): info is AppUpdateStatus {
  return open && info !== null && info.status === 'AVAILABLE' && Boolean(info.latest_version);
}

export function versionLine(info: AppUpdateStatus): string {
  const date = formatReleaseDate(info.pub_date);
  return `v${info.current_version} → v${info.latest_version}${date ? ` • ${date}` : ''}`;
}

export function releaseNotes(info: AppUpdateStatus): string | null {
  return info.notes && info.notes.trim() !== '' ? info.notes : null;
}

export function phaseLabelKey(progress: AppUpdateProgress | null): string {
  if (progress?.phase === 'restarting') return 'updater.phaseRestarting';
  if (progress?.phase === 'installing') return 'updater.phaseInstalling';
  return 'updater.phaseDownloading';
}

export function percentText(progress: AppUpdateProgress | null): string {
  return progress?.percent === null || progress?.percent === undefined ? '' : `${progress.percent}%`;
}

export function sizeText(progress: AppUpdateProgress | null): string {
  const downloaded = progress?.downloaded_bytes ?? 0;
  if (downloaded <= 0) return '';
  const total = progress?.total_bytes;
  return total ? ` (${formatMegabytes(downloaded)} / ${formatMegabytes(total)} MB)` : ` (${formatMegabytes(downloaded)} MB)`;
}

export function barPercent(progress: AppUpdateProgress | null): number {
  const percent = progress?.percent;
  return percent === null || percent === undefined ? INDETERMINATE_BAR_PERCENT : Math.max(0, Math.min(100, percent));
}
