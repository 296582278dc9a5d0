// Who may see and do what: the permission vocabularies, starter roles, effective permissions,
// status transitions and the audit entry builder. PINs are compared and hashed by the station.

import { makeId, isoNow } from '../ipc/ids.ts';
import { englishText, type Translate } from '../i18n/translate.ts';
import { jobStatuses, type JobStatus } from '../workspace/workspaceModel.ts';
import {
  DEFAULT_MACHINE_LABEL,
  type AuditLogEntry,
  type RolePermissions,
  type RoleRow,
  type UserRestrictions,
  type UserRow,
  AUDIT_ACTION_TARGETS,
  type AuditAction,
} from '../ipc/records.ts';

export const permissionModules = ['projects', 'stock', 'warehouse', 'customers', 'users', 'audit', 'settings'] as const;

export const statusTransitions = [
  'DRAFT->READY_FOR_CUT',
  'READY_FOR_CUT->IN_CUTTING',
  'IN_CUTTING->CUT_DONE',
  'CUT_DONE->DELIVERED',
  'ANY->ON_HOLD',
  'ON_HOLD->RESUME',
  'ROLLBACK',
] as const;

export const permissionActions = [
  'project.write',
  'project.delete',
  'project.optimize',
  'project.export',
  'visibility.prices',
  'visibility.customers',
  'stock.write',
  'stock.commit',
  'customer.write',
  'admin.users_roles',
  'admin.system',
] as const;

export const sections = ['projects', 'stock', 'customers', 'users', 'settings'] as const;
export type Section = (typeof sections)[number];

export const emptyRestrictions: Readonly<UserRestrictions> = Object.freeze({
  denied_modules: [],
  denied_visible_statuses: [],
  denied_transitions: [],
  denied_actions: [],
});

export const fullPermissions: Readonly<RolePermissions> = Object.freeze({
  modules: [...permissionModules],
  visible_statuses: [...jobStatuses],
  allowed_transitions: [...statusTransitions],
  actions: [...permissionActions],
});

const noPermissions = (): RolePermissions => ({ modules: [], visible_statuses: [], allowed_transitions: [], actions: [] });

export function starterRoles(translate?: Translate | null, nowMs: number = Date.now()): RoleRow[] {
  const t = translate ?? englishText;
  const at = isoNow(nowMs);
  const role = (id: string, key: string, isAdmin: boolean, permissions: RolePermissions): RoleRow => ({
    id,
    name: t(`rbac.starter${key}Name`),
    description: t(`rbac.starter${key}Desc`),
    is_system_admin: isAdmin,
    permissions,
    created_at: at,
    updated_at: at,
  });
  return [
    role('role-admin', 'Admin', true, {
      modules: [...permissionModules],
      visible_statuses: [...jobStatuses],
      allowed_transitions: [...statusTransitions],
      actions: [...permissionActions],
    }),
    role('role-office', 'Office', false, {
      modules: ['projects', 'stock', 'customers', 'settings'],
      visible_statuses: [...jobStatuses],
      allowed_transitions: ['DRAFT->READY_FOR_CUT', 'ANY->ON_HOLD', 'ON_HOLD->RESUME', 'ROLLBACK'],
      actions: permissionActions.filter((a) => a !== 'admin.users_roles' && a !== 'admin.system'),
    }),
    role('role-cutter', 'Cutter', false, {
      modules: ['projects'],
      visible_statuses: ['READY_FOR_CUT', 'IN_CUTTING'],
      allowed_transitions: ['READY_FOR_CUT->IN_CUTTING', 'IN_CUTTING->CUT_DONE'],
      actions: ['project.export'],
    }),
    role('role-warehouse', 'Warehouse', false, {
      modules: ['stock', 'warehouse'],
      visible_statuses: ['READY_FOR_CUT', 'IN_CUTTING', 'CUT_DONE', 'DELIVERED'],
      allowed_transitions: [],
      actions: ['stock.write', 'stock.commit'],
    }),
    role('role-dispatch', 'Dispatch', false, {
      modules: ['projects'],
      visible_statuses: ['CUT_DONE', 'DELIVERED'],
      allowed_transitions: ['CUT_DONE->DELIVERED'],
      actions: ['visibility.customers', 'project.export'],
    }),
  ];
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function vocabularyList(value: unknown, vocabulary: readonly string[]): string[] {
  if (!Array.isArray(value)) return [];
  const out: string[] = [];
  for (const entry of value) {
    if (typeof entry === 'string' && vocabulary.includes(entry) && !out.includes(entry)) out.push(entry);
  }
  return out;
}

export function sanitizePermissions(value: unknown): RolePermissions {
  const v = isObject(value) ? value : {};
  return {
    modules: vocabularyList(v.modules, permissionModules),
    visible_statuses: vocabularyList(v.visible_statuses, jobStatuses),
    allowed_transitions: vocabularyList(v.allowed_transitions, statusTransitions),
    actions: vocabularyList(v.actions, permissionActions),
  };
}

export function sanitizeRestrictions(value: unknown): UserRestrictions {
  const v = isObject(value) ? value : {};
  const copy = (x: unknown) => (Array.isArray(x) ? [...x] : []);
  return {
    denied_modules: copy(v.denied_modules),
    denied_visible_statuses: copy(v.denied_visible_statuses),
    denied_transitions: copy(v.denied_transitions),
    denied_actions: copy(v.denied_actions),
  };
}

export function effectivePermissions(role?: RoleRow | null, user?: UserRow | null): RolePermissions {
  if (!role || !user || user.active === false) return noPermissions();
  if (role.is_system_admin) {
    return {
      modules: [...fullPermissions.modules],
      visible_statuses: [...fullPermissions.visible_statuses],
      allowed_transitions: [...fullPermissions.allowed_transitions],
      actions: [...fullPermissions.actions],
    };
  }
  const granted = sanitizePermissions(role.permissions);
  const denied = sanitizeRestrictions(user.restrictions);
  const without = (list: string[], remove: unknown[]) => list.filter((entry) => !remove.includes(entry));
  return {
    modules: without(granted.modules, denied.denied_modules),
    visible_statuses: without(granted.visible_statuses, denied.denied_visible_statuses),
    allowed_transitions: without(granted.allowed_transitions, denied.denied_transitions),
    actions: without(granted.actions, denied.denied_actions),
  };
}

export const adminRoleIds = (roles: readonly RoleRow[]) => new Set(roles.filter((r) => r.is_system_admin).map((r) => r.id));

export const activeAdminCount = (roles: readonly RoleRow[], users: readonly UserRow[]) => {
  const admin = adminRoleIds(roles);
  return users.filter((u) => u.active && admin.has(u.role_id)).length;
};

// Whether replacing or removing a row would leave the workspace without an active administrator
// while it had one: then nobody could manage users any more.
export function losesLastAdmin(
  roles: readonly RoleRow[],
  users: readonly UserRow[],
  nextUsers: readonly UserRow[],
  nextRoles: readonly RoleRow[] = roles,
): boolean {
  return activeAdminCount(roles, users) > 0 && activeAdminCount(nextRoles, nextUsers) === 0;
}

export const hasModule = (p: RolePermissions, module: string) => p.modules.includes(module);
export const canSeeStatus = (p: RolePermissions, status: string) => p.visible_statuses.includes(status);
export const canDo = (p: RolePermissions, action: string) => p.actions.includes(action);

const forwardChain: readonly JobStatus[] = ['DRAFT', 'READY_FOR_CUT', 'IN_CUTTING', 'CUT_DONE', 'DELIVERED'];

export function nextStatus(status: string): JobStatus | null {
  if (status === 'ON_HOLD') return 'READY_FOR_CUT';
  const i = forwardChain.indexOf(status as JobStatus);
  return i >= 0 && i + 1 < forwardChain.length ? forwardChain[i + 1] : null;
}

export function canTransition(p: RolePermissions, from: string, to: string, hasResult = true): boolean {
  const held = (key: string) => p.allowed_transitions.includes(key);
  if (from === to) return false;
  if (from === 'DRAFT' && to === 'READY_FOR_CUT' && !hasResult) return false;
  if (to === 'ON_HOLD') return held('ANY->ON_HOLD');
  if (from === 'ON_HOLD') return held('ON_HOLD->RESUME') && !(to === 'READY_FOR_CUT' && !hasResult);
  if (held(`${from}->${to}`)) return !(to === 'READY_FOR_CUT' && !hasResult);
  const a = forwardChain.indexOf(from as JobStatus);
  const b = forwardChain.indexOf(to as JobStatus);
  if (a >= 0 && b >= 0 && b < a) return held('ROLLBACK');
  return false;
}

export function allowedTargetStatuses(p: RolePermissions, from: string, hasResult: boolean): JobStatus[] {
  return jobStatuses.filter((to) => canTransition(p, from, to, hasResult));
}

export function canOpenSection(p: RolePermissions, section: string): boolean {
  switch (section) {
    case 'projects':
      return hasModule(p, 'projects');
    case 'stock':
      return hasModule(p, 'stock') || hasModule(p, 'warehouse');
    case 'customers':
      return hasModule(p, 'customers');
    case 'users':
      return hasModule(p, 'users') || hasModule(p, 'audit');
    case 'settings':
      return hasModule(p, 'settings');
    default:
      return false;
  }
}

export function firstOpenSection(p: RolePermissions): Section {
  return sections.find((s) => canOpenSection(p, s)) ?? 'projects';
}

// One action of a user at a station; its target type comes from the action.
interface AuditFacts {
  user: UserRow | null | undefined;
  role: RoleRow | null | undefined;
  stationLabel: string | null | undefined;
  action: AuditAction;
  targetId: string | null | undefined;
  targetName: string | null | undefined;
  summary: string;
  nowMs?: number;
}

export function buildAuditEntry({
  user,
  role,
  stationLabel,
  action,
  targetId,
  targetName,
  summary,
  nowMs = Date.now(),
}: AuditFacts): AuditLogEntry {
  return {
    id: makeId('aud-', 6, nowMs),
    timestamp_ms: nowMs,
    user_id: user?.id ?? null,
    user_name: user?.name || 'Bilinmeyen',
    role_name: role?.name || '-',
    machine_label: stationLabel || DEFAULT_MACHINE_LABEL,
    action,
    target_type: AUDIT_ACTION_TARGETS[action],
    target_id: targetId ?? null,
    target_name: targetName ?? null,
    summary,
  };
}

interface StatusStyle {
  badge: string;
  dot: string;
  color: string;
}

const statusStyles: Record<JobStatus, StatusStyle> = {
  DRAFT: { badge: 'border-subtle bg-elevated text-ink-secondary', dot: 'bg-ink-muted', color: 'var(--border-strong)' },
  READY_FOR_CUT: { badge: 'border-gold bg-gold-tint text-gold-text', dot: 'bg-gold', color: 'var(--brand-gold)' },
  IN_CUTTING: {
    badge: 'border-status-info bg-status-info-bg text-status-info',
    dot: 'bg-status-info',
    color: 'var(--status-info)',
  },
  CUT_DONE: {
    badge: 'border-status-success bg-status-success-bg text-status-success',
    dot: 'bg-status-success',
    color: 'var(--status-success)',
  },
  DELIVERED: {
    badge: 'border-status-success bg-status-success-bg text-status-success',
    dot: 'bg-status-success',
    color: 'var(--status-success)',
  },
  ON_HOLD: {
    badge: 'border-status-warning bg-status-warning-bg text-status-warning',
    dot: 'bg-status-warning',
    color: 'var(--status-warning)',
  },
};

const styleOf = (status: string) => statusStyles[status as JobStatus] ?? statusStyles.DRAFT;
export const statusBadgeClass = (status: string) => styleOf(status).badge;
export const statusDotClass = (status: string) => styleOf(status).dot;
export const statusColor = (status: string) => styleOf(status).color;
