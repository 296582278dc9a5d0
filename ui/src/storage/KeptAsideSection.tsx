import { useState } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { DIALOG_BUTTON } from '../kit/DialogFrame.tsx';
import type { KeptAside, KeptAsideApplied, StorageStatus } from '../ipc/contract';
import { ConfirmBox } from './ConfirmBox.tsx';
import { appliedLines, holdsText, isApplied, keptAsideFileName, keptAsideTitleKey, restoredNotice } from './keptAside.ts';
import { SECTION } from './storageStyles.ts';
import { useKeptAsideList } from './useKeptAsideList.ts';
import type { StorageDialogState } from './useStorageDialog.ts';
import { notWired } from './useStorageDialog.ts';

interface Props {
  dialog: StorageDialogState;
  status: StorageStatus | null;
  // Bringing back and deleting are an administrator's: others see the list only.
  canManage?: boolean;
  onDeleteKeptAside?: (path: string) => Promise<unknown>;
  onApplyKeptAside?: (path: string) => Promise<KeptAsideApplied>;
}

type Confirming = { entry: KeptAside; action: 'delete' | 'apply' } | null;

// Set-aside commits and kept copies of the vault, whichever station kept them, each with what it
// holds; bringing one back or deleting it asks first.
export function KeptAsideSection(props: Props) {
  const { t, activePack } = useI18n();
  const { dialog } = props;
  const [confirming, setConfirming] = useState<Confirming>(null);
  const [applied, setApplied] = useState<KeptAsideApplied | null>(null);
  const list = useKeptAsideList(props.status);
  const kept = list.entries;
  if (kept.length === 0 && !applied) return null;
  const date = (ms: number) => new Date(ms).toLocaleString(activePack.bcp47);
  // The list is asked again after the action, whether or not the status it answers changed, and
  // before the action's outcome shows, so the entry it names reads as the outcome says.
  const relisted = async <T,>(action: () => Promise<T>): Promise<T> => {
    try {
      return await action();
    } finally {
      await list.refresh().catch(() => undefined);
    }
  };
  const remove = (entry: KeptAside) => {
    setConfirming(null);
    setApplied(null);
    void dialog.act(() => relisted(() => (props.onDeleteKeptAside ?? notWired)(entry.path)), t('keptAside.msgDeleted'));
  };
  const apply = (entry: KeptAside) => {
    setConfirming(null);
    setApplied(null);
    void dialog.act(async () => setApplied(await relisted(() => (props.onApplyKeptAside ?? notWired)(entry.path))), null);
  };
  return (
    <section className={SECTION} data-testid="kept-aside">
      <h3 className="text-sm font-bold">{t('keptAside.title')}</h3>
      {restoredNotice(props.status).map((line) => (
        <p key={line.key} className="rounded-md border border-status-warning bg-status-warning-bg px-3 py-2 text-xs text-status-warning" data-testid="kept-aside-notice">
          {t(line.key, line.params)}
        </p>
      ))}
      {applied && (
        <div role="status" className="flex flex-col gap-1 rounded-md border border-status-success bg-status-success-bg px-3 py-2 text-xs text-status-success" data-testid="kept-aside-applied">
          {appliedLines(applied).map((line) => (
            <span key={line.key}>{t(line.key, line.params)}</span>
          ))}
        </div>
      )}
      <ul className="flex flex-col gap-2">
        {kept.map((entry) => (
          <li key={entry.path} className="flex flex-col gap-1 rounded-md border border-subtle bg-canvas px-3 py-2 text-xs" data-testid="kept-aside-entry" data-kind={entry.kind}>
            <div className="flex flex-wrap items-center gap-2">
              <strong className="min-w-0 flex-1 text-ink">{t(keptAsideTitleKey(entry))}</strong>
              <span className="text-ink-secondary">{date(entry.made_at_ms)}</span>
              {props.canManage && !isApplied(entry) && (
                <button type="button" className={DIALOG_BUTTON} disabled={dialog.busy} onClick={() => setConfirming({ entry, action: 'apply' })} data-testid="kept-aside-apply">
                  {t('keptAside.applyBtn')}
                </button>
              )}
              {props.canManage && (
                <button type="button" className={DIALOG_BUTTON} disabled={dialog.busy} onClick={() => setConfirming({ entry, action: 'delete' })} data-testid="kept-aside-delete">
                  {t(entry.kind === 'newer_copy' && !isApplied(entry) ? 'keptAside.keepRestoredBtn' : 'keptAside.deleteBtn')}
                </button>
              )}
            </div>
            <span className="break-all font-mono text-2xs text-ink-secondary" dir="ltr">
              {keptAsideFileName(entry.path)}
            </span>
            <span className="text-ink-secondary">
              {t('keptAside.revision', { rev: entry.revision })}
              {entry.station ? ` · ${entry.station}` : ''}
              {entry.kind !== 'older_copy' ? ` · ${holdsText(entry, t)}` : ''}
              {isApplied(entry) ? ` · ${t('keptAside.appliedAt', { date: date(entry.applied_at_ms ?? 0) })}` : ''}
            </span>
            {confirming?.entry.path === entry.path && confirming.action === 'delete' && (
              <ConfirmBox
                text={t('keptAside.deleteConfirm', { file: keptAsideFileName(entry.path) })}
                confirmLabel={t('keptAside.deleteBtn')}
                cancelLabel={t('common.cancel')}
                onConfirm={() => remove(entry)}
                onCancel={() => setConfirming(null)}
                testId="kept-aside-confirm"
              />
            )}
            {confirming?.entry.path === entry.path && confirming.action === 'apply' && (
              <ConfirmBox
                text={t('keptAside.applyConfirm', { file: keptAsideFileName(entry.path) })}
                confirmLabel={t('keptAside.applyBtn')}
                cancelLabel={t('common.cancel')}
                onConfirm={() => apply(entry)}
                onCancel={() => setConfirming(null)}
                testId="kept-aside-apply-confirm"
              />
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
