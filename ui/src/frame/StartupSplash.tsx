import { LogoMark } from '../theme/LogoMark';
import type { Translate } from '../i18n/translate.ts';

export function StartupSplash({ t }: { t: Translate }) {
  return (
    <div className="flex h-screen items-center justify-center bg-canvas" data-screen="splash">
      <div className="flex flex-col items-center gap-4 rounded-xl border border-subtle bg-surface px-10 py-8 shadow-sm">
        <LogoMark size={48} />
        <div className="flex items-center gap-2 text-sm text-ink-secondary">
          <span className="h-4 w-4 animate-spin rounded-full border-2 border-gold border-t-transparent" aria-hidden="true" />
          {t('app.preparingWorkspace')}
        </div>
      </div>
    </div>
  );
}
