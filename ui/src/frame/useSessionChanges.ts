// The session changes: log-in, PIN lock-out, the superadmin console and a change of user, each
// with its audit entry.
import { useCallback } from 'react';
import { effectivePermissions, firstOpenSection } from '../rbac/rbacModel.ts';
import type { RoleRow, UserRow } from '../ipc/records.ts';
import type { AuditLogger } from './useAuditLogger';
import type { useNavigation } from './useNavigation';
import type { useProjectTabs } from './useProjectTabs';
import { activeUserOf, type useSession } from './useSession';

interface SessionChangeDeps {
  recordsRef: { current: { roles: RoleRow[]; users: UserRow[] } };
  session: ReturnType<typeof useSession>;
  navigation: ReturnType<typeof useNavigation>;
  tabs: ReturnType<typeof useProjectTabs>;
  auditLogger: AuditLogger;
}

export function useSessionChanges({ recordsRef, session, navigation, tabs, auditLogger }: SessionChangeDeps) {
  const logIn = useCallback(
    (user: UserRow) => {
      const role = recordsRef.current.roles.find((r) => r.id === user.role_id) ?? null;
      const perms = effectivePermissions(role, user);
      session.setSystemPage(false);
      session.setActiveUserId(user.id);
      // What the last user left open stays only where the new one's role may look.
      tabs.closeTabsHiddenFrom(perms);
      navigation.setSection(firstOpenSection(perms));
      auditLogger('USER_LOGIN', user.id, user.name, role?.name ?? '-', { author: { user, role } });
    },
    [recordsRef, session, navigation, auditLogger, tabs],
  );

  const pinLockedOut = useCallback(
    (user: UserRow, failures: number, lockMs: number) =>
      auditLogger('PIN_LOCKOUT', user.id, user.name, `${failures} × PIN · ${Math.ceil(lockMs / 1000)} s`),
    [auditLogger],
  );

  const enterSystemPage = useCallback(
    (provider: string) => {
      auditLogger('SUPERADMIN_BIOMETRIC_LOGIN', null, 'Süperadmin', provider);
      session.setActiveUserId(null);
      session.setSystemPage(true);
    },
    [auditLogger, session],
  );

  const leaveSystemPage = useCallback(() => session.setSystemPage(false), [session]);

  const switchUser = useCallback(
    (summary: string) => {
      const user = activeUserOf(recordsRef.current.users, session.activeUserIdRef.current);
      if (user) auditLogger('USER_SWITCH', user.id, user.name, summary);
      session.setActiveUserId(null);
    },
    [recordsRef, session, auditLogger],
  );

  return { logIn, pinLockedOut, enterSystemPage, leaveSystemPage, switchUser };
}
