// The root's record-editing handlers: materials, customers, roles, users and the job status
// workflow. Each takes the current tables and returns the change to apply.

import { canDo, canTransition, losesLastAdmin } from '../rbac/rbacModel.ts';
import { jobStatusDelta } from '../workspace/buildStockDelta.ts';
import { isoNow, makeId } from '../ipc/ids.ts';
import type { CustomerRow, RoleRow, UserRow } from '../ipc/records.ts';
import { normalizeJobStatus, type JobRecord, type JobStatus, type MaterialNode } from '../workspace/workspaceModel.ts';
import { replaceById, soleTextEdit, stationLabel, type HandlerContext, type RecordChange } from './recordChange.ts';

const READY_NEEDS_RESULT_KEY = 'projects.needOptimizeForReady';

export const effectiveJobStatus = (r: Pick<JobRecord, 'status' | 'result'>): JobStatus =>
  normalizeJobStatus(r.status, Boolean(r.result));

const offcutPieces = (m: MaterialNode) => m.offcuts.reduce((sum, o) => sum + (o.quantity > 0 ? o.quantity : 0), 0);

export function updateMaterial(ctx: HandlerContext, material: MaterialNode): RecordChange {
  const before = ctx.tables.stockTree.find((m) => m.id === material.id);
  // A copy of the material itself only: the plates and offcuts it did not change stay the same
  // objects, so the save keeps their rows instead of writing every offcut again for one "+".
  const stockTree = ctx.tables.stockTree.map((m) => (m.id === material.id ? { ...material } : m));
  const summary = `${material.plates.length} plaka / ${offcutPieces(material)} artan`;
  return {
    tables: { stockTree },
    audit: [ctx.audit('STOCK_UPDATED', material.id, material.name, summary)],
    textField: soleTextEdit(before, material),
  };
}

export function addMaterial(ctx: HandlerContext): RecordChange<string> {
  const id = makeId('mat-', 4, ctx.nowMs);
  const name = ctx.t('stock.newMaterialDefault', { index: ctx.tables.stockTree.length + 1 });
  const material: MaterialNode = {
    id,
    name,
    kerf: 3,
    has_grain: false,
    grain_direction: 'NONE',
    min_usable_offcut: 60,
    plates: [
      {
        id: `plate-${ctx.nowMs}`,
        label: ctx.t('seedData.mat1Plate1'),
        width: 2440,
        height: 1220,
        edge_trim: 10,
        cost: 1500,
        max_quantity: null,
        enabled: true,
      },
    ],
    offcuts: [],
  };
  return {
    tables: { stockTree: [...ctx.tables.stockTree, material] },
    audit: [ctx.audit('STOCK_CREATED', id, name, name)],
    result: id,
  };
}

export function deleteMaterial(ctx: HandlerContext, id: string): RecordChange {
  const gone = ctx.tables.stockTree.find((m) => m.id === id);
  if (!gone) return {};
  return {
    tables: { stockTree: ctx.tables.stockTree.filter((m) => m.id !== id) },
    audit: [ctx.audit('STOCK_DELETED', id, gone.name, gone.name)],
    closeMaterialTab: id,
  };
}

export interface CustomerFields {
  name: string;
  phone?: string;
  email?: string;
  address?: string;
  note?: string;
}

export function addCustomer(ctx: HandlerContext, fields: CustomerFields | string): RecordChange<CustomerRow> {
  const f = typeof fields === 'string' ? { name: fields } : fields;
  const at = isoNow(ctx.nowMs);
  const customer: CustomerRow = { id: makeId('cust-', 4, ctx.nowMs), name: f.name.trim(), created_at: at, updated_at: at };
  for (const key of ['phone', 'email', 'address', 'note'] as const) if (f[key] !== undefined) customer[key] = f[key];
  return {
    tables: { customers: [customer, ...ctx.tables.customers] },
    audit: [ctx.audit('CUSTOMER_CREATED', customer.id, customer.name, f.phone || customer.name)],
    result: customer,
  };
}

// A rename follows the customer into every job and open tab that carries it; no audit entry.
export function updateCustomer(ctx: HandlerContext, customer: CustomerRow): RecordChange {
  const copy = structuredClone(customer);
  return {
    tables: {
      customers: replaceById(ctx.tables.customers, copy),
      savedRuns: ctx.tables.savedRuns.map((r) => (r.customerId === copy.id ? { ...r, customerName: copy.name } : r)),
    },
    tabPatches: [{ customerId: copy.id, patch: { customerName: copy.name } }],
  };
}

export function deleteCustomer(ctx: HandlerContext, id: string): RecordChange {
  const gone = ctx.tables.customers.find((c) => c.id === id);
  if (!gone) return {};
  return {
    tables: { customers: ctx.tables.customers.filter((c) => c.id !== id) },
    audit: [ctx.audit('CUSTOMER_DELETED', id, gone.name, gone.name)],
  };
}

// Roles and users change only for someone who may manage them, and never so that the workspace
// is left without an active administrator.
const mayManageUsers = (ctx: HandlerContext) => canDo(ctx.perms, 'admin.users_roles');

export function saveRole(ctx: HandlerContext, role: RoleRow, isNew = false): RecordChange {
  if (!mayManageUsers(ctx)) return {};
  const copy = structuredClone(role);
  const before = isNew ? undefined : ctx.tables.roles.find((r) => r.id === copy.id);
  const roles = isNew ? [...ctx.tables.roles, copy] : replaceById(ctx.tables.roles, copy);
  if (losesLastAdmin(ctx.tables.roles, ctx.tables.users, ctx.tables.users, roles)) return {};
  return {
    tables: { roles },
    audit: [ctx.audit(isNew ? 'ROLE_CREATED' : 'ROLE_UPDATED', copy.id, copy.name, copy.name)],
    textField: before ? soleTextEdit(before, copy) : null,
  };
}

// The admin role and a role someone holds stay: deleting them would lock users out.
export function deleteRole(ctx: HandlerContext, id: string): RecordChange {
  const role = ctx.tables.roles.find((r) => r.id === id);
  if (!mayManageUsers(ctx) || !role || role.is_system_admin || ctx.tables.users.some((u) => u.role_id === id)) return {};
  return {
    tables: { roles: ctx.tables.roles.filter((r) => r.id !== id) },
    audit: [ctx.audit('ROLE_DELETED', id, role.name, role.name)],
  };
}

export function saveUser(ctx: HandlerContext, user: UserRow, isNew = false): RecordChange {
  if (!mayManageUsers(ctx)) return {};
  const copy = structuredClone(user);
  const before = isNew ? undefined : ctx.tables.users.find((u) => u.id === copy.id);
  const users = isNew ? [...ctx.tables.users, copy] : replaceById(ctx.tables.users, copy);
  if (losesLastAdmin(ctx.tables.roles, ctx.tables.users, users)) return {};
  const roleName = ctx.tables.roles.find((r) => r.id === copy.role_id)?.name ?? '-';
  return {
    tables: { users },
    audit: [ctx.audit(isNew ? 'USER_CREATED' : 'USER_UPDATED', copy.id, copy.name, `${roleName} · active=${copy.active}`)],
    textField: before ? soleTextEdit(before, copy) : null,
  };
}

export function deleteUser(ctx: HandlerContext, id: string, loggedInUserId: string | null): RecordChange {
  const user = ctx.tables.users.find((u) => u.id === id);
  if (!mayManageUsers(ctx) || !user) return {};
  const users = ctx.tables.users.filter((u) => u.id !== id);
  if (losesLastAdmin(ctx.tables.roles, ctx.tables.users, users)) return {};
  return {
    tables: { users },
    audit: [ctx.audit('USER_DELETED', id, user.name, user.name)],
    logOut: id === loggedInUserId,
  };
}

export function changeJobStatus(ctx: HandlerContext, record: JobRecord, to: JobStatus): RecordChange {
  const from = effectiveJobStatus(record);
  const hasResult = Boolean(record.result);
  if (!canTransition(ctx.perms, from, to, hasResult)) {
    return to === 'READY_FOR_CUT' && !hasResult ? { error: ctx.t(READY_NEEDS_RESULT_KEY) } : {};
  }
  const now = isoNow(ctx.nowMs);
  const by = ctx.userName || stationLabel(ctx);
  const updated: JobRecord = {
    ...structuredClone(record),
    status: to,
    updatedAt: now,
    statusUpdatedAt: now,
    statusUpdatedBy: by,
    statusHistory: [
      ...(record.statusHistory ?? []),
      { status: to, at: now, by, role: ctx.roleName ?? '-', machine: stationLabel(ctx) },
    ],
  };
  const entry = ctx.audit('JOB_STATUS_CHANGED', record.id, record.name, `${from} → ${to}`);
  return {
    tables: { savedRuns: replaceById(ctx.tables.savedRuns, updated) },
    audit: [entry],
    countDisclaimerAction: to === 'READY_FOR_CUT' || to === 'IN_CUTTING',
    pendingDelta: jobStatusDelta(updated, stationLabel(ctx), ctx.revision, entry, ctx.nowMs),
    tabPatches: [{ recordId: record.id, patch: { status: to, dirty: false } }],
    info: `${record.name}: ${ctx.t(`status.${to}`)}`,
  };
}
