// Roles and users as the administration screens change them: new and cloned roles, new users,
// permission and restriction toggles, PINs, and the guard around the last active administrator.
// Every function returns a new row; the handlers of the root store it.

import { activeAdminCount, adminRoleIds, emptyRestrictions, sanitizePermissions, sanitizeRestrictions } from '../rbac/rbacModel.ts';
import { isoNow, makeId } from '../ipc/ids.ts';
import type { RolePermissions, RoleRow, UserRestrictions, UserRow } from '../ipc/records.ts';
import type { Translate } from '../i18n/translate.ts';
import { PIN_MIN_DIGITS } from './loginModel.ts';

const FALLBACK_ADMIN_ROLE_ID = 'role-admin';

// "+ New Role" read as the name "New Role".
const buttonWord = (text: string) => text.replace(/^\+\s*/, '');

export function newRole(t: Translate, roles: readonly RoleRow[], nowMs: number = Date.now()): RoleRow {
  const at = isoNow(nowMs);
  return {
    id: makeId('role-', 3, nowMs),
    name: `${buttonWord(t('rbac.newRole'))} ${roles.length + 1}`,
    description: '',
    is_system_admin: false,
    permissions: { modules: ['projects'], visible_statuses: ['READY_FOR_CUT', 'IN_CUTTING'], allowed_transitions: [], actions: [] },
    created_at: at,
    updated_at: at,
  };
}

// A clone is never a system-admin role: its rights are then editable, box by box.
export function cloneRole(t: Translate, role: RoleRow, nowMs: number = Date.now()): RoleRow {
  const at = isoNow(nowMs);
  return {
    id: makeId('role-', 3, nowMs),
    name: `${role.name} ${t('areas.copySuffix')}`,
    description: role.description,
    is_system_admin: false,
    permissions: sanitizePermissions(role.permissions),
    created_at: at,
    updated_at: at,
  };
}

// New users hold the first ordinary role and no PIN: they can sign in once an administrator
// has set one, and a new row never hands out administration by accident.
export function newUser(t: Translate, roles: readonly RoleRow[], users: readonly UserRow[], nowMs: number = Date.now()): UserRow {
  const at = isoNow(nowMs);
  const role = roles.find((r) => !r.is_system_admin) ?? roles[0];
  return {
    id: makeId('user-', 3, nowMs),
    name: `${buttonWord(t('rbac.newUser'))} ${users.length + 1}`,
    role_id: role?.id ?? FALLBACK_ADMIN_ROLE_ID,
    pin_hash: '',
    active: true,
    restrictions: structuredClone(emptyRestrictions) as UserRestrictions,
    created_at: at,
    updated_at: at,
  };
}

export function isLastActiveAdmin(roles: readonly RoleRow[], users: readonly UserRow[], userId: string): boolean {
  const user = users.find((u) => u.id === userId);
  if (!user || !user.active || !adminRoleIds(roles).has(user.role_id)) return false;
  return activeAdminCount(roles, users) <= 1;
}


export const roleDeletable = (role: RoleRow, users: readonly UserRow[]) =>
  !role.is_system_admin && !users.some((u) => u.role_id === role.id);

export type PermissionList = keyof RolePermissions;
const DENIED_LIST: Record<PermissionList, keyof UserRestrictions> = {
  modules: 'denied_modules',
  visible_statuses: 'denied_visible_statuses',
  allowed_transitions: 'denied_transitions',
  actions: 'denied_actions',
};

const toggled = (list: readonly string[], entry: string) =>
  list.includes(entry) ? list.filter((e) => e !== entry) : [...list, entry];

export function toggleRolePermission(role: RoleRow, list: PermissionList, entry: string, nowMs: number = Date.now()): RoleRow {
  const permissions = sanitizePermissions(role.permissions);
  return { ...role, permissions: { ...permissions, [list]: toggled(permissions[list], entry) }, updated_at: isoNow(nowMs) };
}

export function toggleUserRestriction(user: UserRow, list: PermissionList, entry: string, nowMs: number = Date.now()): UserRow {
  const restrictions = sanitizeRestrictions(user.restrictions);
  const denied = DENIED_LIST[list];
  return { ...user, restrictions: { ...restrictions, [denied]: toggled(restrictions[denied] as string[], entry) }, updated_at: isoNow(nowMs) };
}

export const deniedCount = (user: UserRow) => {
  const r = sanitizeRestrictions(user.restrictions);
  return r.denied_modules.length + r.denied_visible_statuses.length + r.denied_transitions.length + r.denied_actions.length;
};

interface RestrictionBox {
  inRole: boolean;
  denied: boolean;
  checked: boolean;
  disabled: boolean;
}

export function restrictionBox(role: RoleRow, user: UserRow, list: PermissionList, entry: string): RestrictionBox {
  const inRole = sanitizePermissions(role.permissions)[list].includes(entry);
  const denied = (sanitizeRestrictions(user.restrictions)[DENIED_LIST[list]] as string[]).includes(entry);
  return { inRole, denied, checked: inRole && !denied, disabled: !inRole || role.is_system_admin };
}

export const withRole = (user: UserRow, roleId: string, nowMs: number = Date.now()): UserRow => ({
  ...user,
  role_id: roleId,
  restrictions: structuredClone(emptyRestrictions) as UserRestrictions,
  updated_at: isoNow(nowMs),
});

const isPin = (pin: string) => new RegExp(`^[0-9]{${PIN_MIN_DIGITS},6}$`).test(pin);

// A PIN of fewer than four digits (or anything but digits) sets nothing. `pinHash` is the
// station's hash of it (`hash_new_user_pin`): the page holds no other user's hash.
export function withPin(user: UserRow, pin: string, pinHash: string, nowMs: number = Date.now()): UserRow | null {
  if (!isPin(pin) || pinHash === '') return null;
  return { ...user, pin_hash: pinHash, updated_at: isoNow(nowMs) };
}

// The role a superadmin gives a new administrator.
export const newAdminRoleId = (roles: readonly RoleRow[]) =>
  roles.find((r) => r.is_system_admin)?.id ?? roles[0]?.id ?? FALLBACK_ADMIN_ROLE_ID;

// Without its PIN yet: the station hashes the PIN for the new user's id (withPin).
export function newAdmin(name: string, pin: string, roles: readonly RoleRow[], nowMs: number = Date.now()): UserRow | null {
  const trimmed = name.trim();
  if (trimmed === '' || !isPin(pin)) return null;
  const at = isoNow(nowMs);
  const user: UserRow = {
    id: makeId('user-', 3, nowMs),
    name: trimmed,
    role_id: newAdminRoleId(roles),
    pin_hash: '',
    active: true,
    restrictions: structuredClone(emptyRestrictions) as UserRestrictions,
    created_at: at,
    updated_at: at,
  };
  return user;
}
