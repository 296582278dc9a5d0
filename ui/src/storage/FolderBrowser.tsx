import { useI18n } from '../i18n/i18nContext.ts';
import { DIALOG_BUTTON } from '../kit/DialogFrame.tsx';
import type { BrowseListing } from '../ipc/contract';
import { kilobytes, locationIcon } from './storageDialogModel.ts';

export function FolderBrowser(props: { listing: BrowseListing; onPick: (path: string) => void; onBrowse: (dir: string) => void }) {
  const { t } = useI18n();
  const { listing } = props;
  const open = (path: string) => {
    props.onPick(path);
    props.onBrowse(path);
  };
  return (
    <div className="flex flex-col gap-2" data-testid="storage-browser">
      <div className="flex flex-wrap gap-1.5">
        {listing.quick_locations.map((location) => (
          <button key={location.path} type="button" className="rounded border border-subtle bg-elevated px-2 py-1 text-2xs hover:border-gold" onClick={() => open(location.path)}>
            {locationIcon(location.kind)}
            {location.label}
          </button>
        ))}
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <span className="min-w-0 flex-1 truncate font-mono text-2xs text-ink-secondary" dir="ltr" title={listing.current_dir} data-testid="storage-current-dir">
          {listing.current_dir}
        </span>
        {listing.parent_dir && (
          <button type="button" className={DIALOG_BUTTON} onClick={() => props.onBrowse(listing.parent_dir!)}>
            {t('storageModal.parentFolder')}
          </button>
        )}
        <button type="button" className={DIALOG_BUTTON} onClick={() => props.onPick(listing.current_dir)} data-testid="storage-use-folder">
          {t('storageModal.selectThisFolder')}
        </button>
      </div>
      {listing.entries.length > 0 && (
        <ul className="max-h-48 overflow-y-auto rounded border border-subtle bg-canvas text-xs">
          {listing.entries.map((entry) => (
            <li key={entry.path}>
              <button
                type="button"
                className="flex w-full items-center justify-between gap-2 border-b border-subtle px-2 py-1.5 text-start last:border-b-0 hover:bg-elevated"
                onClick={() => (entry.is_dir ? open(entry.path) : props.onPick(entry.path))}
              >
                <span className="min-w-0 truncate" dir="auto">
                  {entry.is_dir ? '📁 ' : '🔐 '}
                  {entry.name}
                </span>
                <span className="shrink-0 text-ink-muted" dir={entry.is_dir ? undefined : 'ltr'}>{entry.is_dir ? t('storageModal.folderKind') : kilobytes(entry.size_bytes)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
