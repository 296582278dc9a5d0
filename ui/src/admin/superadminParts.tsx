// Pieces the sign-in screen and the superadmin console share.
import type { ModeWords } from './loginModel';

type T = (key: string, params?: Record<string, string | number>) => string;

const TONE: Record<ModeWords['tone'], string> = {
  info: 'border-status-info bg-status-info-bg text-status-info',
  gold: 'border-gold bg-gold-tint text-gold-text',
  neutral: 'border-subtle bg-elevated text-ink-secondary',
};

export function ModeBadge({ words, t }: { words: ModeWords; t: T }) {
  return (
    <span className={`shrink-0 rounded-full border px-2.5 py-0.5 text-xs font-semibold ${TONE[words.tone]}`} data-testid="mode-badge">
      {t(words.badgeKey)}
    </span>
  );
}

export function ProviderCard({ provider, label, t }: { provider?: string | null; label: string; t: T }) {
  const symbol = provider === 'WINDOWS_HELLO' ? '🪪' : '🔐';
  return (
    <div className="flex items-center gap-3 rounded-md border border-subtle bg-canvas p-3">
      <span className="text-2xl" aria-hidden="true">
        {symbol}
      </span>
      <div className="min-w-0">
        <p className="text-sm font-semibold text-ink">{label}</p>
        <p className="text-xs text-ink-secondary">{t('rbac.superadminBiometricNoPassword')}</p>
      </div>
    </div>
  );
}
