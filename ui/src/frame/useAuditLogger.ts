// The one road into the activity log: the entry goes first, the log keeps its newest 2000.
import { useCallback } from 'react';
import type { StorageStatus } from '../ipc/contract';
import { buildAuditEntry } from '../rbac/rbacModel.ts';
import { DEFAULT_MACHINE_LABEL, type AuditAction, type AuditLogEntry, type RoleRow, type UserRow } from '../ipc/records.ts';
import type { WorkspaceRecordsApi } from './useWorkspaceRecords';

interface AuditOptions {
  // Who acts, when it is not the signed-in user (a log-in names the new one).
  author?: { user: UserRow | null; role: RoleRow | null };
  // False: only build the entry; the caller stores it with its own change.
  store?: boolean;
}

export type AuditLogger = (
  action: AuditAction,
  targetId: string | null,
  targetName: string | null,
  summary: string,
  options?: AuditOptions,
) => AuditLogEntry;

interface AuditLoggerDeps {
  activeUserRef: { current: UserRow | null };
  activeRoleRef: { current: RoleRow | null };
  storageStatusRef: { current: StorageStatus | null };
  setTable: WorkspaceRecordsApi['setTable'];
}

export function useAuditLogger({ activeUserRef, activeRoleRef, storageStatusRef, setTable }: AuditLoggerDeps): AuditLogger {
  return useCallback(
    (action, targetId, targetName, summary, options = {}) => {
      const user = options.author ? options.author.user : activeUserRef.current;
      const role = options.author ? options.author.role : activeRoleRef.current;
      const entry = buildAuditEntry({
        user,
        role,
        stationLabel: storageStatusRef.current?.machine_label || DEFAULT_MACHINE_LABEL,
        action,
        targetId,
        targetName,
        summary,
      });
      if (options.store !== false) setTable('auditLog', (log) => [entry, ...log]);
      return entry;
    },
    [activeUserRef, activeRoleRef, storageStatusRef, setTable],
  );
}
