import { useEffect, useRef, useState } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { backendText } from '../i18n/backendTexts.ts';
import { LogoMark } from '../theme/LogoMark';
import { ipcClient } from '../ipc/ipcClient';
import { errorMessage } from '../ipc/commandError';
import type { StorageStatus } from '../ipc/contract';


const BUTTON = 'inline-flex min-h-9 items-center justify-center rounded-md px-4 py-2 text-sm font-semibold disabled:cursor-not-allowed disabled:opacity-50';

// A LAN client whose host cannot be reached: the whole window waits here. Saves and polling go
// on behind it, so the screen leaves by itself once a reachable status arrives.
export function LanGuardScreen(props: {
  storageStatus: StorageStatus | null;
  retrying: boolean;
  activatingOffline: boolean;
  offlineError: string | null;
  onRetryNow: () => void;
  onContinueOffline: () => void;
  onSuperadminAuthenticated: (provider: string) => void;
}) {
  const { t } = useI18n();
  const status = props.storageStatus;
  const [biometricAvailable, setBiometricAvailable] = useState(false);
  const [verifying, setVerifying] = useState(false);
  const verifyingRef = useRef(false);
  const [biometricError, setBiometricError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    ipcClient
      .getSuperadminBiometricStatus()
      .then((answer) => live && setBiometricAvailable(answer.available))
      .catch(() => live && setBiometricAvailable(false));
    return () => {
      live = false;
    };
  }, []);

  const verify = async () => {
    if (verifyingRef.current) return;
    verifyingRef.current = true;
    setBiometricError(null);
    setVerifying(true);
    try {
      const result = await ipcClient.authenticateSuperadminBiometric(t('rbac.superadminBiometricReason'));
      if (result.authenticated) props.onSuperadminAuthenticated(result.provider ?? '');
      else if (result.code === 'CANCELED') setBiometricError(t('rbac.superadminBiometricCanceled'));
      else setBiometricError(t('rbac.superadminBiometricFailed') + (result.message ? ` (${result.message})` : ''));
    } catch (error) {
      setBiometricError(`${t('rbac.superadminBiometricFailed')} (${backendText(t, errorMessage(error))})`);
    } finally {
      verifyingRef.current = false;
      setVerifying(false);
    }
  };

  const pending = status?.pending_offline_count ?? 0;
  const busy = props.activatingOffline || props.retrying;

  return (
    <div className="flex min-h-full items-center justify-center p-4" data-testid="lan-guard">
      <section
        aria-labelledby="lan-guard-title"
        className="flex w-full max-w-xl flex-col gap-4 rounded-xl border border-strong bg-surface p-6 text-ink shadow-2xl"
      >
        <header className="flex items-center gap-3">
          <LogoMark size={36} />
          <div className="flex min-w-0 flex-col gap-1">
            <span className="inline-flex w-fit items-center gap-2 rounded-full bg-status-warning-bg px-2.5 py-0.5 text-2xs font-bold tracking-wide text-status-warning">
              <span className="h-2 w-2 animate-pulse rounded-full bg-status-warning" aria-hidden="true" />
              {t('lanGuard.badge')}
            </span>
            <h1 id="lan-guard-title" className="font-display text-lg font-bold leading-tight">
              {t('lanGuard.title')}
            </h1>
          </div>
        </header>

        <p className="text-sm text-ink-secondary">{t('lanGuard.desc', { host: status?.remote_host || '-' })}</p>

        <p className="flex items-center gap-2 text-xs text-ink-muted" role="status">
          <span className="h-4 w-4 shrink-0 animate-spin rounded-full border-2 border-strong border-t-gold" aria-hidden="true" />
          {t('lanGuard.autoRetryHint')}
        </p>

        {pending > 0 && (
          <p className="rounded-md border border-status-success bg-status-success-bg px-3 py-2 text-xs font-semibold text-status-success" data-testid="lan-guard-queue">
            ✓ {t('lanGuard.pendingQueueNotice', { count: pending })}
          </p>
        )}

        <div className="flex flex-col gap-2 rounded-lg border border-subtle bg-elevated p-4">
          <h2 className="text-sm font-bold">{t('lanGuard.offlineCardTitle')}</h2>
          <p className="text-xs text-ink-secondary">{t('lanGuard.offlineCardDesc')}</p>
          {status?.offline_cache_available ? (
            <button
              type="button"
              className={`${BUTTON} bg-gold text-gold-on hover:bg-gold-hover`}
              disabled={busy}
              onClick={props.onContinueOffline}
              data-testid="lan-guard-offline"
            >
              {props.activatingOffline ? t('lanGuard.offlineActivatingBtn') : t('lanGuard.offlineContinueBtn')}
            </button>
          ) : (
            <p className="text-xs italic text-ink-muted">{t('lanGuard.offlineNoCacheHint')}</p>
          )}
        </div>

        {status?.error && (
          <pre className="max-h-24 overflow-auto whitespace-pre-wrap break-words rounded-md border border-subtle bg-canvas px-3 py-2 font-mono text-2xs text-ink-secondary" dir="ltr">
            {backendText(t, status.error)}
          </pre>
        )}
        {props.offlineError && (
          <p className="rounded-md border border-status-danger bg-status-danger-bg px-3 py-2 text-xs text-status-danger" role="alert">
            {backendText(t, props.offlineError)}
          </p>
        )}
        {biometricError && (
          <p className="rounded-md border border-status-danger bg-status-danger-bg px-3 py-2 text-xs text-status-danger" role="alert">
            {biometricError}
          </p>
        )}

        <footer className="flex flex-wrap items-center justify-between gap-2 border-t border-subtle pt-4">
          <button
            type="button"
            className={`${BUTTON} border border-strong bg-canvas text-ink hover:border-gold`}
            disabled={props.retrying}
            onClick={props.onRetryNow}
            data-testid="lan-guard-retry"
          >
            {props.retrying ? t('lanGuard.retryingBtn') : t('lanGuard.retryNowBtn')}
          </button>
          {biometricAvailable && (
            <button
              type="button"
              className={`${BUTTON} border border-subtle text-ink-secondary hover:border-gold`}
              disabled={verifying}
              onClick={() => void verify()}
            >
              🛡 {t('lanGuard.networkAdminBtn')}
            </button>
          )}
        </footer>
      </section>
    </div>
  );
}
