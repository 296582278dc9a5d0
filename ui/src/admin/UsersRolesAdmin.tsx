import { useState, type ReactNode } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { permissionActions, permissionModules, sanitizePermissions, statusTransitions } from '../rbac/rbacModel';
import { CommitInput } from '../kit/CommitInput.tsx';
import { isoNow } from '../ipc/ids';
import type { AuditLogEntry, RoleRow, UserRow } from '../ipc/records';
import { jobStatuses } from '../workspace/workspaceModel';
import { AuditLogView } from './AuditLogView';
import { ipcClient } from '../ipc/ipcClient';
import { errorMessage } from '../ipc/commandError';
import { PIN_MIN_DIGITS, roleNameOf, sanitizePin } from './loginModel';
import {
  cloneRole,
  deniedCount,
  isLastActiveAdmin,
  newRole,
  newUser,
  restrictionBox,
  roleDeletable,
  toggleRolePermission,
  toggleUserRestriction,
  withPin,
  withRole,
  type PermissionList,
} from './rolesUsersModel';

interface Props {
  activeTab: 'roles' | 'users' | 'audit';
  canManageUsersRoles: boolean;
  canViewAudit: boolean;
  roles: RoleRow[];
  users: UserRow[];
  auditLog: AuditLogEntry[];
  onSaveRole: (role: RoleRow, isNew?: boolean) => void;
  onDeleteRole: (id: string) => void;
  onSaveUser: (user: UserRow, isNew?: boolean) => void;
  onDeleteUser: (id: string) => void;
}

type T = (key: string, params?: Record<string, string | number>) => string;

const BOXES: { list: PermissionList; titleKey: string; entries: readonly string[]; labelKey: (e: string) => string }[] = [
  { list: 'modules', titleKey: 'rbac.secModules', entries: permissionModules, labelKey: (e) => `rbac.mod.${e}` },
  { list: 'visible_statuses', titleKey: 'rbac.secStatuses', entries: jobStatuses, labelKey: (e) => `status.${e}` },
  { list: 'allowed_transitions', titleKey: 'rbac.secTransitions', entries: statusTransitions, labelKey: (e) => `rbac.tr.${e}` },
  { list: 'actions', titleKey: 'rbac.secActions', entries: permissionActions, labelKey: (e) => `rbac.act.${e}` },
];

const FIELD = 'h-9 w-full rounded-md border border-strong bg-canvas px-2 text-sm text-ink disabled:opacity-60';
const BUTTON = 'h-8 rounded-md border border-strong px-2.5 text-xs font-semibold text-ink hover:bg-elevated disabled:opacity-50';
const GOLD = 'h-8 rounded-md bg-gold px-2.5 text-xs font-semibold text-gold-on hover:bg-gold-hover disabled:opacity-50';
const LIST_ITEM = 'flex w-full flex-col rounded-md border px-3 py-2 text-start';

export function UsersRolesAdmin(props: Props) {
  const { activeTab, canManageUsersRoles, canViewAudit } = props;
  if (activeTab === 'roles' && canManageUsersRoles) return <RolesTab {...props} />;
  if (activeTab === 'users' && canManageUsersRoles) return <UsersTab {...props} />;
  if (canViewAudit) return <AuditLogView auditLog={props.auditLog} />;
  return null;
}

// The four boxes of the permission vocabularies; the caller draws each entry.
function PermissionBoxes({ t, entry }: { t: T; entry: (list: PermissionList, entry: string, label: string) => ReactNode }) {
  return (
    <div className="grid gap-3 lg:grid-cols-2">
      {BOXES.map((box) => (
        <fieldset key={box.list} className="rounded-md border border-subtle p-3">
          <legend className="px-1 text-xs font-bold text-ink-secondary">{t(box.titleKey)}</legend>
          <div className="grid gap-1 xl:grid-cols-2">{box.entries.map((e) => entry(box.list, e, t(box.labelKey(e))))}</div>
        </fieldset>
      ))}
    </div>
  );
}

function ArmedDelete({ armed, onArm, onConfirm, t }: { armed: boolean; onArm: () => void; onConfirm: () => void; t: T }) {
  return armed ? (
    <button type="button" className="h-8 rounded-md bg-status-danger px-2.5 text-xs font-semibold text-white" onClick={onConfirm} data-testid="confirm-delete">
      {t('common.confirm')}
    </button>
  ) : (
    <button type="button" className={`${BUTTON} text-status-danger`} onClick={onArm} data-testid="arm-delete">
      {t('common.delete')}
    </button>
  );
}

function RolesTab({ roles, users, onSaveRole, onDeleteRole }: Props) {
  const { t } = useI18n();
  const [selectedId, setSelectedId] = useState(roles[0]?.id ?? '');
  const [armed, setArmed] = useState(false);
  const role = roles.find((r) => r.id === selectedId) ?? roles[0] ?? null;

  const addAndSelect = (next: RoleRow) => {
    onSaveRole(next, true);
    setSelectedId(next.id);
    setArmed(false);
  };

  return (
    <div className="grid gap-4 md:grid-cols-[16rem_minmax(0,1fr)]" data-tour="users-roles-module" data-testid="roles-tab">
      <aside className="flex flex-col gap-2">
        <div className="flex items-center justify-between gap-2">
          <h2 className="text-sm font-bold text-ink">
            {t('rbac.tabRoles')} ({roles.length})
          </h2>
          <button type="button" className={GOLD} onClick={() => addAndSelect(newRole(t, roles))} data-testid="new-role">
            {t('rbac.newRole')}
          </button>
        </div>
        <ul className="flex flex-col gap-1">
          {roles.map((r) => (
            <li key={r.id}>
              <button
                type="button"
                onClick={() => {
                  setSelectedId(r.id);
                  setArmed(false);
                }}
                className={`${LIST_ITEM} ${role?.id === r.id ? 'border-gold bg-gold-tint' : 'border-subtle hover:bg-elevated'}`}
              >
                <span className="flex items-center gap-1 text-sm font-semibold text-ink">
                  <span className="truncate">{r.name}</span>
                  {r.is_system_admin && <span className="text-gold-text">★</span>}
                  <span className="ms-auto text-2xs text-ink-muted" dir="ltr">
                    👤 {users.filter((u) => u.role_id === r.id).length}
                  </span>
                </span>
                {r.description && <span className="truncate text-xs text-ink-muted">{r.description}</span>}
              </button>
            </li>
          ))}
        </ul>
      </aside>
      {role && (
        <section className="flex flex-col gap-3 rounded-lg border border-subtle bg-surface p-4">
          <header className="flex flex-wrap items-center gap-2">
            <h2 className="min-w-0 flex-1 truncate text-base font-bold text-ink">{role.name}</h2>
            {role.is_system_admin && <span className="rounded-full bg-gold px-2 py-0.5 text-2xs font-bold text-gold-on">{t('rbac.systemAdminBadge')}</span>}
            <button type="button" className={BUTTON} onClick={() => addAndSelect(cloneRole(t, role))} data-testid="clone-role">
              ❐ {t('rbac.cloneRole')}
            </button>
            {roleDeletable(role, users) && (
              <ArmedDelete
                armed={armed}
                onArm={() => setArmed(true)}
                onConfirm={() => {
                  onDeleteRole(role.id);
                  setArmed(false);
                }}
                t={t}
              />
            )}
          </header>
          <div className="grid gap-3 md:grid-cols-2">
            <label className="flex flex-col gap-1 text-xs font-semibold text-ink-secondary">
              {t('rbac.roleName')}
              <CommitInput key={`${role.id}-name`} className={FIELD} value={role.name} onCommit={(name) => onSaveRole({ ...role, name, updated_at: isoNow() })} data-testid="role-name" />
            </label>
            <label className="flex flex-col gap-1 text-xs font-semibold text-ink-secondary">
              {t('rbac.roleDesc')}
              <CommitInput
                key={`${role.id}-desc`}
                className={FIELD}
                value={role.description ?? ''}
                onCommit={(description) => onSaveRole({ ...role, description, updated_at: isoNow() })}
              />
            </label>
          </div>
          <PermissionBoxes
            t={t}
            entry={(list, entry, label) => (
              <label key={entry} className="flex items-center gap-2 text-sm text-ink">
                <input
                  type="checkbox"
                  checked={sanitizePermissions(role.permissions)[list].includes(entry)}
                  disabled={role.is_system_admin}
                  data-entry={`${list}:${entry}`}
                  onChange={() => onSaveRole(toggleRolePermission(role, list, entry))}
                />
                <span>{label}</span>
              </label>
            )}
          />
        </section>
      )}
    </div>
  );
}

function UsersTab({ roles, users, onSaveUser, onDeleteUser }: Props) {
  const { t } = useI18n();
  const [selectedId, setSelectedId] = useState(users[0]?.id ?? '');
  const [pin, setPin] = useState('');
  const [pinError, setPinError] = useState<string | null>(null);
  const [armed, setArmed] = useState(false);
  const user = users.find((u) => u.id === selectedId) ?? users[0] ?? null;
  const role = user ? roles.find((r) => r.id === user.role_id) ?? null : null;
  const lastAdmin = user ? isLastActiveAdmin(roles, users, user.id) : false;

  const select = (id: string) => {
    setSelectedId(id);
    setPin('');
    setArmed(false);
  };

  return (
    <div className="flex flex-col gap-4" data-tour="users-roles-module" data-testid="users-tab">
      <div className="flex flex-wrap items-center gap-3 rounded-lg border border-status-success bg-status-success-bg p-3 text-status-success">
        <div className="min-w-0 flex-1">
          <p className="text-sm font-bold">🔒 {t('rbac.authAlwaysOnTitle')}</p>
          <p className="text-xs">{t('rbac.authAlwaysOnDesc')}</p>
        </div>
        <span className="rounded-full border border-status-success px-2 py-0.5 text-xs font-bold">✓ {t('rbac.activeBadge')}</span>
      </div>
      <div className="grid gap-4 md:grid-cols-[16rem_minmax(0,1fr)]">
        <aside className="flex flex-col gap-2">
          <div className="flex items-center justify-between gap-2">
            <h2 className="text-sm font-bold text-ink">
              {t('rbac.tabUsers')} ({users.length})
            </h2>
            <button
              type="button"
              className={GOLD}
              data-testid="new-user"
              onClick={() => {
                const next = newUser(t, roles, users);
                onSaveUser(next, true);
                select(next.id);
              }}
            >
              {t('rbac.newUser')}
            </button>
          </div>
          <ul className="flex flex-col gap-1">
            {users.map((u) => {
              const denied = deniedCount(u);
              return (
                <li key={u.id}>
                  <button type="button" onClick={() => select(u.id)} className={`${LIST_ITEM} ${user?.id === u.id ? 'border-gold bg-gold-tint' : 'border-subtle hover:bg-elevated'}`}>
                    <span className="flex items-center gap-1 text-sm font-semibold">
                      <span className={`truncate ${u.active ? 'text-ink' : 'text-ink-muted line-through'}`}>{u.name}</span>
                      {denied > 0 && (
                        <span className="ms-auto rounded-full bg-status-warning-bg px-1.5 text-2xs font-bold text-status-warning" dir="ltr">
                          -{denied}
                        </span>
                      )}
                    </span>
                    <span className="truncate text-xs text-ink-muted">{roleNameOf(roles, u.role_id)}</span>
                  </button>
                </li>
              );
            })}
          </ul>
        </aside>
        {user && role && (
          <section className="flex flex-col gap-3 rounded-lg border border-subtle bg-surface p-4">
            <header className="flex flex-wrap items-center gap-2">
              <h2 className="min-w-0 flex-1 truncate text-base font-bold text-ink">
                {user.name} · {role.name}
              </h2>
              {!lastAdmin && (
                <ArmedDelete
                  armed={armed}
                  onArm={() => setArmed(true)}
                  onConfirm={() => {
                    onDeleteUser(user.id);
                    setArmed(false);
                  }}
                  t={t}
                />
              )}
            </header>
            <div className="grid gap-3 md:grid-cols-2">
              <label className="flex flex-col gap-1 text-xs font-semibold text-ink-secondary">
                {t('rbac.userName')}
                <CommitInput key={`${user.id}-name`} className={FIELD} value={user.name} onCommit={(name) => onSaveUser({ ...user, name, updated_at: isoNow() })} data-testid="user-name" />
              </label>
              <label className="flex flex-col gap-1 text-xs font-semibold text-ink-secondary">
                {t('rbac.userRole')}
                <select className={FIELD} value={user.role_id} disabled={lastAdmin} onChange={(event) => onSaveUser(withRole(user, event.target.value))} data-testid="user-role">
                  {roles.map((r) => (
                    <option key={r.id} value={r.id}>
                      {r.name}
                    </option>
                  ))}
                </select>
              </label>
              <label className="flex flex-col gap-1 text-xs font-semibold text-ink-secondary">
                {t('rbac.userPin')}
                <span className="flex gap-2">
                  <input
                    type="password"
                    inputMode="numeric"
                    autoComplete="new-password"
                    className={`${FIELD} font-mono`}
                    dir="ltr"
                    value={pin}
                    title={t('rbac.userPinHint')}
                    placeholder={user.pin_hash ? '••••' : t('rbac.userPin')}
                    onChange={(event) => {
                      setPin(sanitizePin(event.target.value));
                      setPinError(null);
                    }}
                    data-testid="user-pin"
                  />
                  <button
                    type="button"
                    className={GOLD}
                    disabled={pin.length < PIN_MIN_DIGITS}
                    data-testid="user-pin-save"
                    onClick={async () => {
                      const typed = pin;
                      try {
                        const next = withPin(user, typed, await ipcClient.hashNewUserPin(user.id, typed));
                        if (next) onSaveUser(next);
                        setPin('');
                      } catch (error) {
                        setPinError(errorMessage(error));
                      }
                    }}
                  >
                    {t('common.save')}
                  </button>
                </span>
                {pinError && (
                  <span role="alert" className="text-xs text-status-danger">
                    {pinError}
                  </span>
                )}
              </label>
              <label className="flex items-center gap-2 self-end text-sm font-semibold text-ink">
                <input
                  type="checkbox"
                  checked={user.active}
                  disabled={lastAdmin}
                  onChange={(event) => onSaveUser({ ...user, active: event.target.checked, updated_at: isoNow() })}
                  data-testid="user-active"
                />
                {t('rbac.userActive')}
              </label>
            </div>
            <div>
              <h3 className="text-sm font-bold text-ink">{t('rbac.restrictionsTitle')}</h3>
              <p className="text-xs text-ink-secondary">{t('rbac.restrictionsDesc')}</p>
            </div>
            <PermissionBoxes
              t={t}
              entry={(list, entry, label) => {
                const b = restrictionBox(role, user, list, entry);
                return (
                  <label key={entry} className={`flex flex-wrap items-center gap-x-2 text-sm ${b.inRole ? 'text-ink' : 'text-ink-muted'}`}>
                    <input type="checkbox" checked={b.checked} disabled={b.disabled} onChange={() => onSaveUser(toggleUserRestriction(user, list, entry))} />
                    <span>{label}</span>
                    {!b.inRole && <span className="text-2xs italic">{t('rbac.notInRoleHint')}</span>}
                    {b.inRole && b.denied && <span className="rounded bg-status-warning-bg px-1 text-2xs font-bold text-status-warning">{t('rbac.restrictedBadge')}</span>}
                  </label>
                );
              }}
            />
          </section>
        )}
      </div>
    </div>
  );
}
