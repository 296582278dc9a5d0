import { useI18n } from '../i18n/i18nContext.ts';
import { statusBadgeClass, statusDotClass } from '../rbac/rbacModel';

export function StatusBadge({ status }: { status: string }) {
  const { t } = useI18n();
  return (
    <span className={`inline-flex shrink-0 items-center gap-1 rounded-full border px-2 py-0.5 text-2xs font-semibold ${statusBadgeClass(status)}`}>
      <span className={`h-1.5 w-1.5 rounded-full ${statusDotClass(status)}`} aria-hidden="true" />
      {t(`status.${status}`)}
    </span>
  );
}

export const btn = 'inline-flex h-7 items-center gap-1 whitespace-nowrap rounded-md border border-subtle px-2 text-xs font-medium text-ink-secondary hover:text-ink disabled:opacity-50';
export const goldButton = 'inline-flex h-7 items-center gap-1 whitespace-nowrap rounded-md bg-gold px-2.5 text-xs font-semibold text-gold-on hover:bg-gold-hover';
export const successButton =
  'inline-flex h-7 items-center gap-1 whitespace-nowrap rounded-md border border-status-success bg-status-success-bg px-2.5 text-xs font-semibold text-status-success';
export const warnButton =
  'inline-flex h-7 items-center gap-1 whitespace-nowrap rounded-md border border-status-warning px-2 text-xs font-medium text-status-warning hover:bg-status-warning-bg';
export const card = 'rounded-lg border border-subtle bg-surface p-3';
