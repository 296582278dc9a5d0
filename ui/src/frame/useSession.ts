import { useCallback, useMemo } from 'react';
import { canDo, effectivePermissions, hasModule } from '../rbac/rbacModel.ts';
import type { RolePermissions, RoleRow, UserRow } from '../ipc/records.ts';
import { useRefState } from './useRefState';
import { isNewProgramStart } from '../ipc/bridge';

const ACTIVE_USER_KEY = 'korva.active_user_id.v1';

// A sign-in lasts for one start of the program: a tab kept open across a restart asks again.
export function readStoredUserId(): string | null {
  try {
    if (isNewProgramStart()) {
      window.sessionStorage.removeItem(ACTIVE_USER_KEY);
      return null;
    }
    return window.sessionStorage.getItem(ACTIVE_USER_KEY);
  } catch {
    return null;
  }
}

function storeUserId(id: string | null): void {
  try {
    if (id) window.sessionStorage.setItem(ACTIVE_USER_KEY, id);
    else window.sessionStorage.removeItem(ACTIVE_USER_KEY);
  } catch {
    // The session in memory stays authoritative.
  }
}

interface SessionFlags {
  canWriteProjects: boolean;
  canOptimize: boolean;
  canExport: boolean;
  showPrices: boolean;
  showCustomers: boolean;
  canEditStock: boolean;
  canCommitStock: boolean;
  canManageUsersRoles: boolean;
  canManageSystem: boolean;
  canViewAudit: boolean;
}

function sessionFlags(perms: RolePermissions): SessionFlags {
  return {
    canWriteProjects: canDo(perms, 'project.write'),
    canOptimize: canDo(perms, 'project.optimize'),
    canExport: canDo(perms, 'project.export'),
    showPrices: canDo(perms, 'visibility.prices'),
    showCustomers: canDo(perms, 'visibility.customers'),
    canEditStock: canDo(perms, 'stock.write'),
    canCommitStock: canDo(perms, 'stock.commit'),
    canManageUsersRoles: canDo(perms, 'admin.users_roles'),
    canManageSystem: canDo(perms, 'admin.system'),
    canViewAudit: hasModule(perms, 'audit'),
  };
}

export function activeUserOf(users: UserRow[], id: string | null): UserRow | null {
  return (id !== null && users.find((u) => u.id === id && u.active)) || null;
}

export function useSession(users: UserRow[], roles: RoleRow[]) {
  const [activeUserId, setActiveUserIdState, activeUserIdRef] = useRefState<string | null>(readStoredUserId);
  const [systemPage, setSystemPage] = useRefState(false);
  const activeUser = useMemo(() => activeUserOf(users, activeUserId), [users, activeUserId]);
  const activeRole = useMemo(
    () => (activeUser && roles.find((r) => r.id === activeUser.role_id)) || null,
    [roles, activeUser],
  );
  const perms = useMemo(() => effectivePermissions(activeRole, activeUser), [activeRole, activeUser]);
  const flags = useMemo(() => sessionFlags(perms), [perms]);

  const setActiveUserId = useCallback(
    (id: string | null) => {
      setActiveUserIdState(id);
      storeUserId(id);
    },
    [setActiveUserIdState],
  );

  return { activeUserId, activeUserIdRef, setActiveUserId, systemPage, setSystemPage, activeUser, activeRole, perms, flags };
}
