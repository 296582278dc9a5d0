// What the logs dialog shows and copies: the problem filter, the counts, the build check and the
// plain-text form of entries and of the whole log, kept apart from the component.
import type { EngineInfo } from '../ipc/contract';
import { uiVersionLabel, type DiagnosticLogEntry } from '../ipc/diagnosticLogStore';

export type LogFilter = 'all' | 'errors';

export const DIAGNOSTICS_FILE_NAME = 'korva-diagnostics.log';
export const DIAGNOSTICS_MIME_TYPE = 'text/plain;charset=utf-8';

const isProblem = (entry: DiagnosticLogEntry) => entry.level === 'ERROR' || entry.level === 'WARN';

export function shownEntries(entries: readonly DiagnosticLogEntry[], filter: LogFilter): DiagnosticLogEntry[] {
  return filter === 'errors' ? entries.filter(isProblem) : [...entries];
}

// Warnings are shown by the problem filter but only errors are counted on its button.
export function errorCount(entries: readonly DiagnosticLogEntry[]): number {
  return entries.filter((entry) => entry.level === 'ERROR').length;
}

export function buildMismatch(engineInfo: EngineInfo | null | undefined): boolean {
  return Boolean(engineInfo) && engineInfo!.engine_version !== uiVersionLabel;
}

const hasDuration = (entry: DiagnosticLogEntry) =>
  typeof entry.duration_ms === 'number' && Number.isFinite(entry.duration_ms);

export function formatLogTime(timestampMs: number, languageTag: string): string {
  try {
    return new Intl.DateTimeFormat(languageTag, {
      day: '2-digit',
      month: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      second: '2-digit',
    }).format(new Date(timestampMs));
  } catch {
    return String(timestampMs);
  }
}

export function durationText(entry: DiagnosticLogEntry): string | null {
  return hasDuration(entry) ? `${entry.duration_ms} ms` : null;
}

export function entryText(entry: DiagnosticLogEntry, languageTag: string): string {
  const duration = hasDuration(entry) ? ` (${entry.duration_ms} ms)` : '';
  const head =
    `[${formatLogTime(entry.timestamp_unix_ms, languageTag)}] [${entry.level}] ` +
    `[${entry.source} v${entry.engine_version}]${duration} ${entry.summary}`;
  const details = entry.details ?? '';
  return details.trim() ? `${head}\n${details}` : head;
}

// Every entry is written, whatever the filter on screen: support wants the whole log.
export function wholeLogText(
  entries: readonly DiagnosticLogEntry[],
  engineInfo: EngineInfo | null | undefined,
  languageTag: string,
  t: (key: string) => string,
): string {
  const parts: string[] = [];
  if (engineInfo) {
    parts.push(
      `${t('logsModal.engine')} v${engineInfo.engine_version} (expected v${uiVersionLabel})`,
      `${t('logsModal.profile')} ${engineInfo.build_id} (${engineInfo.profile})`,
      `Log: ${engineInfo.log_file_path}`,
      '-'.repeat(60),
    );
  }
  for (const entry of entries) parts.push(entryText(entry, languageTag));
  return parts.join('\n\n');
}
