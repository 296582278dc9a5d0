import { useMemo, useState, type FormEvent } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { AppearanceSwitch } from '../theme/AppearanceSwitch';
import { LogoMark } from '../theme/LogoMark';
import { StorageDialog } from '../storage/StorageDialog.tsx';
import { isoNow } from '../ipc/ids';
import type { RoleRow, UserRow } from '../ipc/records';
import { PIN_MIN_DIGITS, modeWords, sanitizePin } from './loginModel';
import { isLastActiveAdmin, newAdmin, withPin } from './rolesUsersModel.ts';
import { ipcClient } from '../ipc/ipcClient';
import { errorMessage } from '../ipc/commandError';
import { adminRoleIds } from '../rbac/rbacModel.ts';
import { ModeBadge } from './superadminParts';

type Handler = (...args: never[]) => unknown;

interface Props {
  storageStatus?: { mode?: string } | null;
  lastVaultSavedAt?: string | null;
  roles: RoleRow[];
  users: UserRow[];
  errorLogCount: number;
  onSaveUser: (user: UserRow, isNew?: boolean) => void;
  onExitToLogin: () => void;
  onOpenLanguage: () => void;
  onOpenLogs: () => void;
  [storageAction: string]: unknown;
}

type Tab = 'setup' | 'network' | 'system';
const TABS: [Tab, string][] = [
  ['setup', 'rbac.superadminTabSetup'],
  ['network', 'rbac.superadminTabNetwork'],
  ['system', 'rbac.superadminTabSystem'],
];

const STORAGE_ACTIONS = [
  'onSetMachineLabel',
  'onExportVaultFile',
  'onImportVaultFile',
  'onConnectCustomPath',
  'onResetDefaultStorage',
  'onReloadFromDisk',
  'onStartLanHost',
  'onStopLanHost',
  'onConnectLanClient',
  'onDisconnectLanClient',
  'onDeleteKeptAside',
  'onApplyKeptAside',
  'onOpenNewestBackup',
];

const FIELD = 'h-9 w-full rounded-md border border-strong bg-canvas px-2 text-sm text-ink';
const CARD = 'rounded-lg border border-subtle bg-surface p-4';
const GOLD_BUTTON = 'h-9 rounded-md bg-gold px-3 text-sm font-semibold text-gold-on hover:bg-gold-hover disabled:opacity-50';
const PLAIN_BUTTON = 'h-9 rounded-md border border-strong px-3 text-sm font-semibold text-ink hover:bg-elevated disabled:opacity-50';

export function SystemPage(props: Props) {
  const { storageStatus, roles, users, errorLogCount, onSaveUser, onExitToLogin, onOpenLanguage, onOpenLogs } = props;
  const { t, activePack } = useI18n();
  const words = modeWords(storageStatus?.mode);
  const [tab, setTab] = useState<Tab>('setup');
  // While a new PIN is being hashed the person stays here: leaving would drop the user it is for.
  const [hashing, setHashing] = useState(false);
  const storageProps = useMemo(() => {
    const out: Record<string, unknown> = {};
    for (const key of STORAGE_ACTIONS) out[key] = props[key] as Handler | undefined;
    return out;
  }, [props]);
  const languageName = `${activePack.nativeName} (${activePack.code.toUpperCase()})`;
  const client = storageStatus?.mode === 'LAN_CLIENT';

  return (
    <main className="mx-auto flex max-w-5xl flex-col gap-4 p-4" data-testid="system-page">
      <header className="flex flex-wrap items-center gap-3">
        <LogoMark size={28} />
        <div className="min-w-0 flex-1">
          <h1 className="text-lg font-bold text-ink">🛡 {t('rbac.superadminTitle')}</h1>
          <p className="text-sm text-ink-secondary">{t(words.subtitleKey)}</p>
        </div>
        <ModeBadge words={words} t={t} />
        <button type="button" className={PLAIN_BUTTON} onClick={onExitToLogin} disabled={hashing} data-testid="exit-to-login">
          <span className="rtl:hidden">← </span>
          <span className="hidden rtl:inline">→ </span>
          {t('rbac.superadminExitToLogin')}
        </button>
      </header>

      {client ? (
        <>
          <section className="rounded-lg border border-status-warning bg-status-warning-bg p-4 text-status-warning" role="note">
            <h2 className="font-bold">🔒 {t('rbac.superadminClientRestrictedTitle')}</h2>
            <p className="mt-1 text-sm">{t('rbac.superadminClientRestrictedNotice')}</p>
          </section>
          <StorageDialog open inline clientOnlyMode storageStatus={storageStatus} lastSavedAt={props.lastVaultSavedAt} stockLedger={[]} onClose={() => undefined} {...storageProps} canSeeHostPin canManageKeptAside />
          <div className="flex flex-wrap items-center gap-3">
            <AppearanceSwitch languageCode={activePack.code} />
            <button type="button" className={PLAIN_BUTTON} onClick={onOpenLanguage}>
              🌐 {languageName}
            </button>
          </div>
        </>
      ) : (
        <>
          <nav className="flex flex-wrap gap-2" role="tablist">
            {TABS.map(([id, key]) => (
              <button
                key={id}
                type="button"
                role="tab"
                aria-selected={tab === id}
                onClick={() => setTab(id)}
                className={`h-9 rounded-md border px-3 text-sm font-semibold ${
                  tab === id ? 'border-gold bg-gold text-gold-on' : 'border-subtle text-ink-secondary hover:bg-elevated'
                }`}
              >
                {t(key)}
              </button>
            ))}
          </nav>
          {tab === 'setup' && <SetupTab roles={roles} users={users} onSaveUser={onSaveUser} onExitToLogin={onExitToLogin} hashing={hashing} onHashing={setHashing} />}
          {/* The superadmin console holds every right, the host PIN included. */}
          {tab === 'network' && (
            <StorageDialog open inline hideDataSections storageStatus={storageStatus} lastSavedAt={props.lastVaultSavedAt} stockLedger={[]} onClose={() => undefined} {...storageProps} canSeeHostPin canManageKeptAside />
          )}
          {tab === 'system' && (
            <div className="grid gap-4 md:grid-cols-3">
              <section className={CARD}>
                <h2 className="font-bold text-ink">{t('settingsModal.appearanceSecTitle')}</h2>
                <p className="mb-3 text-sm text-ink-secondary">{t('settingsModal.appearanceSecDesc')}</p>
                <AppearanceSwitch languageCode={activePack.code} />
              </section>
              <section className={CARD}>
                <h2 className="font-bold text-ink">{t('settingsModal.languageSecTitle')}</h2>
                <p className="mb-3 text-sm text-ink-secondary">{languageName}</p>
                <button type="button" className={PLAIN_BUTTON} onClick={onOpenLanguage}>
                  {t('settingsModal.changeLanguageBtn')}
                </button>
              </section>
              <section className={CARD}>
                <h2 className="font-bold text-ink">{t('settingsModal.logsCardTitle')}</h2>
                <p className={`mb-3 text-sm ${errorLogCount > 0 ? 'text-status-danger' : 'text-status-success'}`}>
                  {errorLogCount > 0 ? t('header.logsWithErrors', { count: errorLogCount }) : t('settingsModal.logsClean')}
                </p>
                <button type="button" className={PLAIN_BUTTON} onClick={onOpenLogs}>
                  {t('settingsModal.openLogsBtn')}
                </button>
              </section>
            </div>
          )}
        </>
      )}
    </main>
  );
}

function PinField({ value, onChange, label, testId }: { value: string; onChange: (v: string) => void; label: string; testId?: string }) {
  return (
    <input
      type="password"
      inputMode="numeric"
      autoComplete="new-password"
      aria-label={label}
      placeholder="••••"
      value={value}
      data-testid={testId}
      dir="ltr"
      onChange={(event) => onChange(sanitizePin(event.target.value))}
      className={`${FIELD} font-mono tracking-widest`}
    />
  );
}

function SetupTab({
  roles,
  users,
  onSaveUser,
  onExitToLogin,
  hashing,
  onHashing,
}: Pick<Props, 'roles' | 'users' | 'onSaveUser' | 'onExitToLogin'> & { hashing: boolean; onHashing: (busy: boolean) => void }) {
  const { t } = useI18n();
  const [name, setName] = useState('');
  const [pin, setPin] = useState('');
  const [pinAgain, setPinAgain] = useState('');
  const [message, setMessage] = useState<{ kind: 'ok' | 'err'; text: string } | null>(null);
  const [resetPins, setResetPins] = useState<Record<string, string>>({});
  const [resetDone, setResetDone] = useState<string | null>(null);
  const adminIds = adminRoleIds(roles);
  const admins = users.filter((u) => adminIds.has(u.role_id));
  const canCreate = !hashing && name.trim() !== '' && pin.length >= PIN_MIN_DIGITS;
  // The station's slow hash of a new PIN; one at a time, and the page stays until it is back.
  const hashed = async (userId: string, typed: string): Promise<string> => {
    onHashing(true);
    try {
      return await ipcClient.hashNewUserPin(userId, typed);
    } finally {
      onHashing(false);
    }
  };

  const edit = (set: (v: string) => void) => (value: string) => {
    set(value);
    setMessage(null);
  };

  const create = async (event: FormEvent) => {
    event.preventDefault();
    if (!canCreate) return;
    if (pin !== pinAgain) {
      setMessage({ kind: 'err', text: t('rbac.superadminPinMismatch') });
      return;
    }
    const made = newAdmin(name, pin, roles);
    if (!made) return;
    let user: UserRow | null;
    try {
      user = withPin(made, pin, await hashed(made.id, pin));
    } catch (error) {
      setMessage({ kind: 'err', text: errorMessage(error) });
      return;
    }
    if (!user) return;
    onSaveUser(user, true);
    setName('');
    setPin('');
    setPinAgain('');
    setMessage({ kind: 'ok', text: t('rbac.superadminAdminCreatedMsg', { name: user.name }) });
  };

  return (
    <div className="flex flex-col gap-4">
      <form className={`${CARD} flex flex-col gap-3`} onSubmit={create} data-testid="create-admin-form">
        <div>
          <h2 className="font-bold text-ink">{t('rbac.superadminCreateFirstAdminTitle')}</h2>
          <p className="text-sm text-ink-secondary">{t('rbac.superadminCreateFirstAdminDesc')}</p>
        </div>
        <div className="grid gap-3 md:grid-cols-3">
          <label className="flex flex-col gap-1 text-xs font-semibold text-ink-secondary">
            {t('rbac.userName')}
            <input
              value={name}
              required
              placeholder={t('rbac.starterAdminName')}
              data-testid="admin-name"
              onChange={(event) => edit(setName)(event.target.value)}
              className={FIELD}
            />
          </label>
          <label className="flex flex-col gap-1 text-xs font-semibold text-ink-secondary">
            {t('rbac.userPin')}
            <PinField value={pin} onChange={edit(setPin)} label={t('rbac.userPin')} testId="admin-pin" />
          </label>
          <label className="flex flex-col gap-1 text-xs font-semibold text-ink-secondary">
            {t('rbac.superadminPinConfirm')}
            <PinField value={pinAgain} onChange={edit(setPinAgain)} label={t('rbac.superadminPinConfirm')} testId="admin-pin-again" />
          </label>
        </div>
        <div className="flex flex-wrap items-center gap-3">
          <button type="submit" className={GOLD_BUTTON} disabled={!canCreate} data-testid="create-admin">
            + {t('rbac.superadminCreateAdminBtn')}
          </button>
          {message && (
            <div
              role={message.kind === 'err' ? 'alert' : 'status'}
              data-testid="create-admin-message"
              className={`flex flex-wrap items-center gap-2 text-sm font-semibold ${message.kind === 'ok' ? 'text-status-success' : 'text-status-danger'}`}
            >
              <span>{message.text}</span>
              {message.kind === 'ok' && (
                <button type="button" className={PLAIN_BUTTON} onClick={onExitToLogin}>
                  {t('rbac.superadminExitToLogin')} <span className="rtl:hidden">→</span>
                  <span className="hidden rtl:inline">←</span>
                </button>
              )}
            </div>
          )}
        </div>
      </form>

      {admins.length > 0 && (
        <section className={CARD} data-testid="admin-recovery">
          <h2 className="mb-3 font-bold text-ink">
            {t('rbac.superadminExistingAdminsTitle')} ({admins.length})
          </h2>
          <ul className="flex flex-col gap-2">
            {admins.map((admin) => {
              const typed = resetPins[admin.id] ?? '';
              const locked = isLastActiveAdmin(roles, users, admin.id);
              return (
                <li key={admin.id} className="flex flex-wrap items-center gap-2 rounded-md border border-subtle p-2">
                  <span className="min-w-32 flex-1 truncate font-semibold text-ink">{admin.name}</span>
                  <button
                    type="button"
                    disabled={locked}
                    onClick={() => onSaveUser({ ...admin, active: !admin.active, updated_at: isoNow() })}
                    className={`h-8 rounded-md border px-2 text-xs font-bold disabled:opacity-60 ${
                      admin.active ? 'border-status-success bg-status-success-bg text-status-success' : 'border-status-danger bg-status-danger-bg text-status-danger'
                    }`}
                  >
                    {t(admin.active ? 'rbac.activeBadge' : 'rbac.inactiveBadge')}
                  </button>
                  <input
                    type="password"
                    inputMode="numeric"
                    autoComplete="new-password"
                    placeholder={t('rbac.newPinPh')}
                    aria-label={`${admin.name} — ${t('rbac.superadminResetPinBtn')}`}
                    value={typed}
                    dir="ltr"
                    onChange={(event) => {
                      setResetPins({ ...resetPins, [admin.id]: sanitizePin(event.target.value) });
                      if (resetDone === admin.id) setResetDone(null);
                    }}
                    className="h-8 w-28 rounded-md border border-strong bg-canvas px-2 font-mono text-sm text-ink"
                  />
                  <button
                    type="button"
                    className={PLAIN_BUTTON}
                    disabled={hashing || typed.length < PIN_MIN_DIGITS}
                    onClick={async () => {
                      let next: UserRow | null;
                      try {
                        next = withPin(admin, typed, await hashed(admin.id, typed));
                      } catch (error) {
                        setMessage({ kind: 'err', text: errorMessage(error) });
                        return;
                      }
                      if (!next) return;
                      onSaveUser(next);
                      setResetPins({ ...resetPins, [admin.id]: '' });
                      setResetDone(admin.id);
                    }}
                  >
                    {t('rbac.superadminResetPinBtn')}
                  </button>
                  {resetDone === admin.id && <span className="text-xs font-semibold text-status-success">✓ {t('rbac.superadminPinResetDone')}</span>}
                </li>
              );
            })}
          </ul>
        </section>
      )}

      <section className="rounded-lg border border-gold bg-gold-tint p-4 text-gold-text">
        <h2 className="font-bold">🛡 {t('rbac.superadminHardwareOnlyTitle')}</h2>
        <p className="mt-1 text-sm">{t('rbac.superadminHardwareOnlyDesc')}</p>
      </section>
    </div>
  );
}
