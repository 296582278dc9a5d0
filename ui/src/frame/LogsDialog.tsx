import { useEffect, useRef, useState } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { backendText } from '../i18n/backendTexts.ts';
import type { DiagnosticLogEntry } from '../ipc/diagnosticLogStore';
import {
  buildMismatch,
  DIAGNOSTICS_FILE_NAME,
  DIAGNOSTICS_MIME_TYPE,
  durationText,
  entryText,
  errorCount,
  formatLogTime,
  shownEntries,
  wholeLogText,
  type LogFilter,
} from '../settings/logsDialogModel';
import { DIALOG_BUTTON, DialogFrame } from '../kit/DialogFrame.tsx';
import { downloadTextFile } from '../ipc/ipcClient';
import type { EngineInfo } from '../ipc/contract';

export interface LogsDialogProps {
  open: boolean;
  onClose: () => void;
  engineInfo: EngineInfo | null;
  logs: DiagnosticLogEntry[];
  onRefresh: () => void;
  onClear: () => void;
}

const NOTICE_MS = 2000;

const BUTTON = DIALOG_BUTTON;
const SMALL_BUTTON =
  'inline-flex h-6 shrink-0 items-center rounded border border-subtle bg-elevated px-2 text-2xs font-semibold text-ink-secondary hover:border-gold';

const levelLook = (level: string) => {
  if (level === 'ERROR') return 'border-status-danger bg-status-danger-bg text-status-danger';
  if (level === 'WARN') return 'border-status-warning bg-status-warning-bg text-status-warning';
  return 'border-status-success bg-status-success-bg text-status-success';
};

export function LogsDialog({ open, onClose, engineInfo, logs, onRefresh, onClear }: LogsDialogProps) {
  const { t, activePack } = useI18n();
  const [filter, setFilter] = useState<LogFilter>('all');
  const [notice, setNotice] = useState<string | null>(null);
  const noticeTimer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(noticeTimer.current), []);

  if (!open) return null;

  const tag = activePack.bcp47;
  const shown = shownEntries(logs, filter);
  const mismatch = buildMismatch(engineInfo);
  const logPath = engineInfo?.log_file_path ?? '';

  const showNotice = (text: string) => {
    window.clearTimeout(noticeTimer.current);
    setNotice(text);
    noticeTimer.current = window.setTimeout(() => setNotice(null), NOTICE_MS);
  };

  const copy = async (text: string, okNotice: string) => {
    try {
      await navigator.clipboard.writeText(text);
      showNotice(okNotice);
    } catch {
      showNotice(t('logsModal.copyFailed'));
    }
  };

  const wholeText = () => wholeLogText(logs, engineInfo, tag, t);

  const filterButton = (value: LogFilter, label: string, activeLook: string) => (
    <button
      type="button"
      aria-pressed={filter === value}
      onClick={() => setFilter(value)}
      className={`inline-flex h-8 items-center rounded border px-3 text-xs font-semibold ${
        filter === value ? activeLook : 'border-subtle bg-surface text-ink-secondary hover:border-strong'
      }`}
    >
      {label}
    </button>
  );

  return (
    <DialogFrame
      title={t('logsModal.title')}
      subtitle={t('logsModal.subtitle')}
      closeLabel={t('common.close')}
      onClose={onClose}
      widthClass="max-w-4xl"
    >
        <div className="border-b border-subtle bg-elevated px-5 py-2 text-xs">
          <div className="flex flex-wrap items-center gap-x-2 gap-y-1">
            <span className="text-ink-secondary">{t('logsModal.engine')}</span>
            <b
              data-testid="logs-engine-version"
              data-mismatch={mismatch}
              className={`font-mono ${mismatch ? 'text-status-warning' : 'text-status-success'}`}
            >
              {engineInfo ? `v${engineInfo.engine_version}` : '...'}
            </b>
            <span className="text-ink-muted" aria-hidden="true">
              ·
            </span>
            <span className="text-ink-secondary">{t('logsModal.profile')}</span>
            <b>{engineInfo?.profile || '-'}</b>
            <span className="text-ink-muted">{` (Build: ${engineInfo?.build_id || '-'})`}</span>
            {logPath && (
              <button
                type="button"
                onClick={() => void copy(logPath, t('logsModal.copiedPath'))}
                className={`${SMALL_BUTTON} ms-auto`}
              >
                {t('logsModal.copyPath')}
              </button>
            )}
          </div>
          {logPath && (
            <p dir="ltr" title={logPath} className="mt-1 truncate text-start font-mono text-2xs text-ink-muted">
              {logPath}
            </p>
          )}
        </div>

        <div className="flex flex-wrap items-center gap-2 border-b border-subtle px-5 py-2">
          {filterButton('all', t('logsModal.filterAll', { count: logs.length }), 'border-gold bg-gold-tint text-ink')}
          {filterButton(
            'errors',
            t('logsModal.filterErrors', { count: errorCount(logs) }),
            'border-status-danger bg-status-danger-bg text-status-danger',
          )}
          <span role="status" className="min-w-0 truncate text-xs font-semibold text-status-success">
            {notice ?? ''}
          </span>
          <div className="ms-auto flex flex-wrap gap-2">
            <button type="button" onClick={onRefresh} className={BUTTON}>
              {t('common.refresh')}
            </button>
            <button type="button" onClick={() => void copy(wholeText(), t('logsModal.copiedAll'))} className={BUTTON}>
              {t('logsModal.copyAll')}
            </button>
            <button
              type="button"
              onClick={() => downloadTextFile(DIAGNOSTICS_FILE_NAME, wholeText(), DIAGNOSTICS_MIME_TYPE)}
              className={BUTTON}
            >
              {t('logsModal.downloadLog')}
            </button>
            <button type="button" onClick={onClear} className={`${BUTTON} hover:border-status-danger hover:text-status-danger`}>
              {t('common.clear')}
            </button>
          </div>
        </div>

        <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto px-5 py-4">
          {shown.length === 0 ? (
            <p className="rounded-md border border-dashed border-strong p-6 text-center text-sm text-ink-muted">
              {t('logsModal.empty')}
            </p>
          ) : (
            shown.map((entry) => {
              const duration = durationText(entry);
              return (
                // Off-screen cards skip layout and paint, so a long back-end log stays fluid.
                <article
                  key={entry.id}
                  data-testid="log-entry"
                  className="rounded-md border border-subtle bg-elevated p-3 [contain-intrinsic-size:auto_5rem] [content-visibility:auto]"
                >
                  <div className="flex flex-wrap items-center gap-2 text-2xs">
                    <span className={`rounded border px-1.5 py-px font-mono font-bold ${levelLook(entry.level)}`}>{entry.level}</span>
                    <span className="rounded border border-subtle px-1.5 py-px font-mono text-ink-secondary">
                      {`${entry.source} · v${entry.engine_version}`}
                    </span>
                    <span className="text-ink-muted">
                      {formatLogTime(entry.timestamp_unix_ms, tag)}
                      {duration !== null && ` · ${duration}`}
                    </span>
                    <button
                      type="button"
                      onClick={() => void copy(entryText(entry, tag), t('logsModal.copiedEntry'))}
                      className={`${SMALL_BUTTON} ms-auto`}
                    >
                      {t('common.copy')}
                    </button>
                  </div>
                  <p className="mt-2 whitespace-pre-wrap break-words text-sm">{backendText(t, entry.summary)}</p>
                  {entry.details?.trim() && (
                    <pre dir="ltr" className="mt-2 overflow-x-auto whitespace-pre rounded bg-surface p-2 text-start font-mono text-2xs text-ink-secondary" data-testid="log-details">
                      {entry.details}
                    </pre>
                  )}
                </article>
              );
            })
          )}
        </div>
    </DialogFrame>
  );
}
