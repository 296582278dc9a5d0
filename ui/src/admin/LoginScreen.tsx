import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { ipcClient } from '../ipc/ipcClient';
import type { BiometricStatus, StorageStatus } from '../ipc/contract';
import { tooLargeAtSignIn } from '../storage/vaultRoom.ts';
import { useI18n } from '../i18n/i18nContext.ts';
import { backendText } from '../i18n/backendTexts.ts';
import { LogoMark } from '../theme/LogoMark';
import type { RoleRow, UserRow } from '../ipc/records';
import {
  SUPERADMIN_ENTRY,
  appendDigit,
  biometricCallFailureText,
  biometricFailureText,
  canSubmitPin,
  checkWords,
  entryIds,
  eraseDigit,
  firstEntry,
  keepSelection,
  keyAction,
  modeWords,
  moveEntry,
  providerLabel,
  roleNameOf,
  sanitizePin,
  selectableUsers,
} from './loginModel';
import { errorMessage } from '../ipc/commandError';
import { LOCKOUT_POLL_MS, countdownText, entryLock, lockRemainingMs, type EntryLock } from './pinThrottle';
import { ModeBadge, ProviderCard } from './superadminParts';
import { verifyPin } from './verifyPin';

interface Props {
  users: UserRow[];
  roles: RoleRow[];
  storageStatus?: (Pick<StorageStatus, 'file_size_bytes' | 'vault_limit_bytes' | 'vault_too_large'> & { mode?: string }) | null;
  onAuthenticated: (user: UserRow) => void;
  onSuperadminAuthenticated: (provider: string) => void;
  // A wrong PIN that locked the user's entry: `failures` in a row, locked for `lockMs`.
  onLockedOut?: (user: UserRow, failures: number, lockMs: number) => void;
}

const KEYPAD = ['1', '2', '3', '4', '5', '6', '7', '8', '9', 'clear', '0', 'erase'] as const;

export function LoginScreen({ users, roles, storageStatus, onAuthenticated, onSuperadminAuthenticated, onLockedOut }: Props) {
  const { t } = useI18n();
  const selectable = useMemo(() => selectableUsers(users), [users]);
  const ids = useMemo(() => entryIds(selectable), [selectable]);
  const [selected, setSelected] = useState(() => firstEntry(selectable));
  const [pin, setPin] = useState('');
  const [pinError, setPinError] = useState<string | null>(null);
  const [status, setStatus] = useState<BiometricStatus | null>(null);
  const [verifying, setVerifying] = useState(false);
  const [biometricError, setBiometricError] = useState<string | null>(null);
  const [lock, setLock] = useState<EntryLock | null>(null);
  const [nowMs, setNowMs] = useState(() => Date.now());
  const pinField = useRef<HTMLInputElement | null>(null);
  const verifyingRef = useRef(false);
  const words = modeWords(storageStatus?.mode);
  const tooLarge = tooLargeAtSignIn(storageStatus);
  const selectedUser = selectable.find((u) => u.id === selected) ?? null;
  const selectedUserId = selectedUser?.id;
  const lockMs = lockRemainingMs(lock, selectedUserId, nowMs);

  const refreshStatus = useCallback(() => {
    void ipcClient.getSuperadminBiometricStatus().then(setStatus);
  }, []);

  useEffect(refreshStatus, [refreshStatus]);

  // The station keeps the lock-out: a lock another window caused shows here within a second.
  useEffect(() => {
    if (selectedUserId === undefined) return;
    let live = true;
    const ask = () =>
      void ipcClient.getPinLockout(selectedUserId).then(
        (answer) => {
          if (!live) return;
          const now = Date.now();
          setLock(entryLock(selectedUserId, answer.locked_ms, now));
          setNowMs(now);
        },
        () => undefined, // the next question asks again
      );
    ask();
    const timer = window.setInterval(ask, LOCKOUT_POLL_MS);
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, [selectedUserId]);

  // The countdown of a locked entry.
  useEffect(() => {
    if (lockMs <= 0) return;
    const timer = window.setInterval(() => setNowMs(Date.now()), 250);
    return () => window.clearInterval(timer);
  }, [lockMs > 0]); // the clock ticks while a lock lasts, not on each of its steps

  const focusPin = () => window.setTimeout(() => pinField.current?.focus(), 0);

  const choose = useCallback(
    (id: string) => {
      setSelected(id);
      setPin('');
      setPinError(null);
      setBiometricError(null);
      if (id === SUPERADMIN_ENTRY) refreshStatus();
      else focusPin();
    },
    [refreshStatus],
  );

  useEffect(() => {
    const kept = keepSelection(selected, selectable);
    if (kept !== selected) {
      setSelected(kept);
      setPin('');
      setPinError(null);
    }
  }, [selectable, selected]);

  // The station decides: a locked entry is refused whatever the PIN, and its count is the one
  // every window of the station shows.
  const signIn = async () => {
    if (!selectedUser || !canSubmitPin(pin, selected)) return;
    const user = selectedUser;
    const typed = pin;
    // Each PIN sent is one attempt; the station compares it and answers them in the order they
    // were sent.
    setPin('');
    try {
      const answer = await verifyPin(user.id, typed);
      const now = Date.now();
      setLock(entryLock(user.id, answer.locked_ms, now));
      setNowMs(now);
      if (answer.accepted) {
        setPinError(null);
        onAuthenticated(user);
        return;
      }
      if (answer.during_lock) return;
      if (answer.locked_ms > 0) onLockedOut?.(user, answer.failures, answer.locked_ms);
      setPinError(t('rbac.pinWrong'));
    } catch (error) {
      setPinError(backendText(t, errorMessage(error)));
    }
    focusPin();
  };

  const verifySuperadmin = async () => {
    if (verifyingRef.current || !status?.available) return;
    verifyingRef.current = true;
    setVerifying(true);
    setBiometricError(null);
    try {
      const answer = await ipcClient.authenticateSuperadminBiometric(t('rbac.superadminBiometricReason'));
      if (answer.authenticated) {
        onSuperadminAuthenticated(answer.provider);
      } else {
        setBiometricError(biometricFailureText(t, answer));
        refreshStatus();
      }
    } catch (error) {
      setBiometricError(biometricCallFailureText(t, error));
    } finally {
      verifyingRef.current = false;
      setVerifying(false);
    }
  };

  // Window-wide keys; the handler reads the latest state through this reference.
  const keyState = useRef({ selected, pin, ids, choose, signIn, verifySuperadmin });
  keyState.current = { selected, pin, ids, choose, signIn, verifySuperadmin };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const s = keyState.current;
      const focused = document.activeElement === pinField.current && pinField.current !== null;
      const action = keyAction(event, s.selected, focused, s.pin);
      switch (action.type) {
        case 'move':
          event.preventDefault();
          s.choose(moveEntry(s.ids, s.selected, action.step));
          break;
        case 'escape':
          setPin('');
          setPinError(null);
          setBiometricError(null);
          if (s.selected !== SUPERADMIN_ENTRY) focusPin();
          break;
        case 'superadmin':
          event.preventDefault();
          void s.verifySuperadmin();
          break;
        case 'digit':
          event.preventDefault();
          setPin((p) => appendDigit(p, action.digit));
          setPinError(null);
          focusPin();
          break;
        case 'erase':
          event.preventDefault();
          setPin((p) => eraseDigit(p));
          setPinError(null);
          focusPin();
          break;
        case 'submit':
          event.preventDefault();
          void s.signIn();
          break;
        default:
          break;
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const pressKey = (key: (typeof KEYPAD)[number]) => {
    if (lockMs > 0) return;
    if (key === 'clear') {
      setPin('');
      setPinError(null);
    } else if (key === 'erase') {
      setPin((p) => eraseDigit(p));
    } else {
      setPin((p) => appendDigit(p, key));
      setPinError(null);
    }
    focusPin();
  };

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    void signIn();
  };

  const canSignIn = canSubmitPin(pin, selected) && lockMs <= 0;
  const provider = providerLabel(t, status?.provider);
  const check = checkWords(status?.provider);

  return (
    <main className="flex min-h-full items-center justify-center p-4" data-testid="login-screen">
      <div className="w-full max-w-3xl rounded-lg border border-subtle bg-surface p-5 shadow-xl">
        <header className="mb-4 flex items-start gap-3">
          <LogoMark size={32} />
          <div className="min-w-0 flex-1">
            <h1 className="text-lg font-bold text-ink">{t('rbac.pinTitle')}</h1>
            <p className="text-sm text-ink-secondary">{t('rbac.pinSubtitle')}</p>
          </div>
          <ModeBadge words={words} t={t} />
        </header>

        {tooLarge && (
          <div role="alert" className="mb-4 rounded-md border border-status-warning bg-status-warning-bg p-3 text-sm text-status-warning" data-testid="vault-too-large-notice">
            <p className="font-semibold">{t('rbac.vaultTooLargeTitle')}</p>
            <p className="mt-1">{t(tooLarge.key, tooLarge.params)}</p>
          </div>
        )}

        {/* A file that is there but does not open is no empty workspace: no first administrator over it. */}
        {selectable.length === 0 && !tooLarge && (
          <div className="mb-4 rounded-md border border-gold bg-gold-tint p-3 text-sm text-gold-text" data-testid="first-run-notice">
            <p className="font-semibold">🛡 {t('rbac.noUsersYet')}</p>
            <p className="mt-1">{t(words.hintKey)}</p>
          </div>
        )}

        <div className="grid gap-4 md:grid-cols-[minmax(0,1fr)_minmax(0,1.2fr)]">
          <section aria-label={t('rbac.pinSelectUser')}>
            <h2 className="mb-2 text-xs font-bold uppercase tracking-wide text-ink-muted">{t('rbac.pinSelectUser')}</h2>
            {selectable.length === 0 ? (
              <div className="rounded-md border border-dashed border-strong p-3 text-center text-sm text-ink-muted">{t(tooLarge ? 'rbac.vaultTooLargeTitle' : 'rbac.noUsersYet')}</div>
            ) : (
              <ul className="max-h-64 space-y-1 overflow-y-auto" role="listbox" aria-label={t('rbac.pinSelectUser')}>
                {selectable.map((u) => (
                  <li key={u.id}>
                    <button
                      type="button"
                      role="option"
                      aria-selected={selected === u.id}
                      data-user-id={u.id}
                      onClick={() => choose(u.id)}
                      className={`flex w-full items-center gap-2 rounded-md border px-3 py-2 text-start ${
                        selected === u.id ? 'border-gold bg-gold-tint text-gold-text' : 'border-subtle hover:bg-elevated'
                      }`}
                    >
                      <span className="min-w-0 flex-1">
                        <span className="block truncate text-sm font-semibold">{u.name}</span>
                        <span className="block truncate text-xs text-ink-muted">{roleNameOf(roles, u.role_id)}</span>
                      </span>
                      {selected === u.id && <span aria-hidden="true">●</span>}
                    </button>
                  </li>
                ))}
              </ul>
            )}
            <hr className="my-3 border-subtle" />
            <button
              type="button"
              aria-pressed={selected === SUPERADMIN_ENTRY}
              data-testid="superadmin-entry"
              onClick={() => choose(SUPERADMIN_ENTRY)}
              className={`flex w-full items-center gap-2 rounded-md border px-3 py-2 text-start ${
                selected === SUPERADMIN_ENTRY ? 'border-gold bg-gold-tint text-gold-text' : 'border-subtle hover:bg-elevated'
              }`}
            >
              <span className="min-w-0 flex-1">
                <span className="block text-sm font-semibold">🛡 {t('rbac.superadminLabel')}</span>
                <span className="block text-xs text-ink-muted">{t(words.subtitleKey)}</span>
              </span>
              {selected === SUPERADMIN_ENTRY && <span aria-hidden="true">●</span>}
            </button>
          </section>

          {selected === SUPERADMIN_ENTRY ? (
            <section className="flex flex-col gap-3" data-testid="superadmin-panel">
              <h2 className="text-base font-bold text-ink">🛡 {t('rbac.superadminLabel')}</h2>
              <ProviderCard provider={status?.provider} label={provider} t={t} />
              {status?.available && check.whereKey && (
                <p className="rounded-md border border-status-info bg-status-info-bg p-3 text-sm font-semibold text-status-info" data-testid="superadmin-where">
                  {t(check.whereKey)}
                </p>
              )}
              {status && !status.available && (
                <div className="rounded-md border border-status-warning bg-status-warning-bg p-3 text-sm text-status-warning" role="alert">
                  <p>{t('rbac.superadminBiometricUnavailableDesktop')}</p>
                  {status.detail && (
                    <p className="mt-1 font-semibold" dir="auto" data-testid="biometric-detail">
                      {backendText(t, status.detail)}
                    </p>
                  )}
                </div>
              )}
              {biometricError && (
                <p className="text-sm font-semibold text-status-danger" role="alert" data-testid="biometric-error">
                  {biometricError}
                </p>
              )}
              <button
                type="button"
                data-testid="superadmin-verify"
                disabled={!status?.available || verifying}
                onClick={() => void verifySuperadmin()}
                className="h-10 rounded-md bg-gold px-4 text-sm font-semibold text-gold-on hover:bg-gold-hover disabled:cursor-not-allowed disabled:border disabled:border-subtle disabled:bg-elevated disabled:text-ink-muted"
              >
                {verifying ? t(check.waitingKey) : t(check.buttonKey, { provider })}
              </button>
            </section>
          ) : (
            <form className="flex flex-col gap-3" onSubmit={onSubmit} data-testid="pin-form">
              <h2 className="truncate text-base font-bold text-ink">{selectedUser?.name || t('rbac.pinPlaceholder')}</h2>
              <input
                ref={pinField}
                autoFocus
                type="password"
                inputMode="numeric"
                autoComplete="off"
                aria-label={t('rbac.pinPlaceholder')}
                placeholder="••••"
                value={pin}
                readOnly={lockMs > 0}
                aria-disabled={lockMs > 0 || undefined}
                data-testid="pin-input"
                onChange={(event) => {
                  // A locked entry takes no digits, from the keypad or the keyboard.
                  if (lockMs > 0) return;
                  setPin(sanitizePin(event.target.value));
                  setPinError(null);
                }}
                className="h-11 rounded-md border border-strong bg-canvas px-3 text-center font-mono text-xl tracking-[0.5em] text-ink"
                dir="ltr"
              />
              {(pinError || lockMs > 0) && (
                <div className="text-sm font-semibold text-status-danger" role="alert" data-testid="pin-error">
                  {pinError && <p>{pinError}</p>}
                  {lockMs > 0 && (
                    <p data-testid="pin-locked">🔒 {t('rbac.pinLockedWait', { time: countdownText(lockMs) })}</p>
                  )}
                </div>
              )}
              <div className="grid grid-cols-3 gap-2" dir="ltr">
                {KEYPAD.map((key) => (
                  <button
                    key={key}
                    type="button"
                    onClick={() => pressKey(key)}
                    disabled={lockMs > 0}
                    aria-label={key === 'erase' ? '⌫' : undefined}
                    className="h-11 rounded-md border border-subtle bg-canvas text-base font-semibold text-ink hover:bg-elevated disabled:opacity-50"
                  >
                    {key === 'clear' ? t('rbac.pinClear') : key === 'erase' ? '⌫' : key}
                  </button>
                ))}
              </div>
              <button
                type="submit"
                data-testid="pin-submit"
                disabled={!canSignIn}
                className="h-10 rounded-md bg-gold px-4 text-sm font-semibold text-gold-on hover:bg-gold-hover disabled:cursor-not-allowed disabled:border disabled:border-subtle disabled:bg-elevated disabled:text-ink-muted"
              >
                {t('rbac.pinEnter')}
              </button>
            </form>
          )}
        </div>
      </div>
    </main>
  );
}
