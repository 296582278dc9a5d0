import { useRef } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { DIALOG_BUTTON } from '../kit/DialogFrame.tsx';
import type { StorageStatus } from '../ipc/contract';
import { ConfirmBox } from './ConfirmBox.tsx';
import { FolderBrowser } from './FolderBrowser.tsx';
import { FIELD, GOLD, SECTION } from './storageStyles.ts';
import { modeOf } from './storageDialogModel.ts';
import { notWired, type ImportMode, type StorageDialogState } from './useStorageDialog.ts';

interface VaultFileSectionProps {
  dialog: StorageDialogState;
  status: StorageStatus | null;
  hideDataSections?: boolean;
  onExportVaultFile?: () => unknown;
  onImportVaultFile?: (file: File, mode: ImportMode) => Promise<unknown>;
  onConnectCustomPath?: (path: string) => Promise<unknown>;
  onResetDefaultStorage?: () => Promise<unknown>;
}

// The workspace as a file: a copy out, a file merged in or put in its place, and a shared file
// (a network folder or a synced one) used instead of this station's own.
export function VaultFileSection(props: VaultFileSectionProps) {
  const { t } = useI18n();
  const { dialog } = props;
  const { busy, importMode, confirm } = dialog;
  const fileInput = useRef<HTMLInputElement>(null);
  const importFile = (file: File, chosenMode: ImportMode) =>
    void dialog.act(
      () => (props.onImportVaultFile ?? notWired)(file, chosenMode),
      t(chosenMode === 'merge' ? 'storageModal.msgMerged' : 'storageModal.msgReplaced', { name: file.name }),
    );
  const onFileChosen = (file: File | undefined) => {
    if (fileInput.current) fileInput.current.value = '';
    if (!file) return;
    if (importMode === 'replace') dialog.setConfirm({ kind: 'replace', file });
    else importFile(file, 'merge');
  };
  return (
    <section className={SECTION}>
      <div>
        <h3 className="text-sm font-bold">{t('storageModal.sec2Title')}</h3>
        <p className="mt-1 text-xs text-ink-secondary">{t('storageModal.sec2Desc')}</p>
      </div>
      <div className="flex flex-wrap items-center gap-2">
        {!props.hideDataSections && (
          <button type="button" className={DIALOG_BUTTON} disabled={busy} onClick={() => void dialog.act(() => (props.onExportVaultFile ?? notWired)(), null)}>
            {t('storageModal.downloadVault')}
          </button>
        )}
        <button type="button" className={DIALOG_BUTTON} disabled={busy} onClick={() => fileInput.current?.click()} data-testid="storage-import">
          {t('storageModal.uploadVault')}
        </button>
        <input
          ref={fileInput}
          type="file"
          accept=".kavdb"
          className="hidden"
          onChange={(event) => onFileChosen(event.target.files?.[0])}
          data-testid="storage-import-file"
        />
        <fieldset className="flex flex-wrap gap-3 text-xs">
          {(['merge', 'replace'] as const).map((option) => (
            <label key={option} className="flex items-center gap-1.5">
              <input
                type="radio"
                name="vault-import-mode"
                value={option}
                checked={importMode === option}
                onChange={() => dialog.setImportMode(option)}
              />
              {t(option === 'merge' ? 'storageModal.mergeOpt' : 'storageModal.replaceOpt')}
            </label>
          ))}
        </fieldset>
      </div>
      {confirm?.kind === 'replace' && (
        <ConfirmBox
          text={t('storageModal.confirmReplace', { name: confirm.file.name })}
          confirmLabel={t('storageModal.confirmReplaceBtn')}
          cancelLabel={t('common.cancel')}
          onConfirm={() => importFile(confirm.file, 'replace')}
          onCancel={() => dialog.setConfirm(null)}
          testId="storage-confirm-replace"
        />
      )}
      <SharedFile {...props} />
    </section>
  );
}

function SharedFile(props: VaultFileSectionProps) {
  const { t } = useI18n();
  const { dialog } = props;
  const { fields, busy, listing } = dialog;
  return (
    <div className="flex flex-col gap-2 border-t border-subtle pt-3">
      <div>
        <h4 className="text-sm font-bold">{t('storageModal.sec3Title')}</h4>
        <p className="mt-1 text-xs text-ink-secondary">{t('storageModal.sec3Desc')}</p>
      </div>
      <div className="flex flex-wrap gap-2">
        <input
          className={`${FIELD} min-w-48 flex-1 font-mono`}
          dir="auto"
          placeholder={t('storageModal.pathPh')}
          aria-label={t('storageModal.sec3Title')}
          value={fields.sharedPath}
          onChange={(event) => dialog.setField('sharedPath', event.target.value)}
          data-testid="storage-shared-path"
        />
        <button
          type="button"
          className={GOLD}
          disabled={busy || fields.sharedPath.trim() === ''}
          onClick={() => void dialog.act(() => (props.onConnectCustomPath ?? notWired)(fields.sharedPath.trim()), t('storageModal.msgConnected'))}
          data-testid="storage-link"
        >
          {t('storageModal.connectBtn')}
        </button>
        {modeOf(props.status) === 'CUSTOM_FILE_PATH' && (
          <button
            type="button"
            className={DIALOG_BUTTON}
            disabled={busy}
            onClick={() => void dialog.act(() => (props.onResetDefaultStorage ?? notWired)(), t('storageModal.msgResetLocal'), () => dialog.setField('sharedPath', ''))}
            data-testid="storage-reset-local"
          >
            {t('storageModal.resetLocalBtn')}
          </button>
        )}
      </div>
      {listing && <FolderBrowser listing={listing} onPick={(path) => dialog.setField('sharedPath', path)} onBrowse={(dir) => void dialog.browse(dir)} />}
    </div>
  );
}
