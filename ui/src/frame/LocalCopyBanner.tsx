import { useEffect, useState } from 'react';
import type { Translate } from '../i18n/translate.ts';
import { localCopyFailing, onLocalCopyKeptAgain, onLocalSaveFailure } from '../workspace/localStore.ts';

// The browser keeps no local copy of the workspace: one line says so until a copy is kept again.
export function LocalCopyBanner({ t }: { t: Translate }) {
  const [refused, setRefused] = useState(localCopyFailing);
  useEffect(() => {
    const stops = [onLocalSaveFailure(() => setRefused(true)), onLocalCopyKeptAgain(() => setRefused(false))];
    setRefused(localCopyFailing());
    return () => stops.forEach((stop) => stop());
  }, []);
  if (!refused) return null;
  return (
    <div role="status" data-testid="local-copy-refused" className="flex items-start gap-3 border-b border-status-warning bg-status-warning-bg px-3 py-1.5 text-status-warning">
      <span className="mt-1 h-2 w-2 shrink-0 rounded-full bg-status-warning" aria-hidden="true" />
      <span className="min-w-0 flex-1 break-words text-2xs leading-snug">{t('vaultSave.localCopyRefused')}</span>
    </div>
  );
}
