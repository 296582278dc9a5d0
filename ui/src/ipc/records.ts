// The workspace document's records as they cross to the back end: snake_case keys in the back
// end's declaration order, upper-case vocabulary words.

import type { GrainDirection, TargetArea } from './engineRecords.ts';

interface KavDbMeta {
  schema_version: number;
  db_id: string;
  revision: number;
  updated_at_ms: number;
  updated_by: string;
  active_material_id: string | null;
  auth_enabled: boolean;
}

export interface MaterialRow {
  id: string;
  name: string;
  kerf: number;
  has_grain: boolean;
  grain_direction: GrainDirection;
  min_usable_offcut: number;
  sort_order: number;
}

export interface PlateRow {
  id: string;
  material_id: string;
  label: string;
  width: number;
  height: number;
  edge_trim: number;
  cost: number;
  max_quantity: number | null;
  enabled: boolean;
  sort_order: number;
}

export interface OffcutRow {
  id: string;
  material_id: string;
  width: number;
  height: number;
  quantity: number;
  has_grain: boolean;
  grain_direction: GrainDirection;
  note?: string | null;
  source_label?: string | null;
  created_at?: string | null;
}

export interface JobRow {
  id: string;
  name: string;
  created_at: string;
  material_id: string | null;
  material_name: string | null;
  cutting_mode: string;
  total_sheets: number;
  used_offcuts_count: number;
  waste_percent: number;
  record_json: string;
  status: string | null;
  customer_id: string | null;
  customer_name: string | null;
  updated_at: string | null;
}

export interface StockLedgerEntry {
  tx_id: string;
  revision: number;
  timestamp_ms: number;
  machine_label: string;
  event_kind: string;
  material_id: string | null;
  material_name: string | null;
  job_name: string | null;
  consumed_plates: number;
  consumed_offcuts: number;
  added_offcuts: number;
}

export interface CustomerRow {
  id: string;
  name: string;
  phone?: string | null;
  email?: string | null;
  address?: string | null;
  note?: string | null;
  created_at: string;
  updated_at: string;
}

export interface RolePermissions {
  modules: string[];
  visible_statuses: string[];
  allowed_transitions: string[];
  actions: string[];
}

export interface RoleRow {
  id: string;
  name: string;
  description: string | null;
  is_system_admin: boolean;
  permissions: RolePermissions;
  created_at: string;
  updated_at: string;
}

export interface UserRestrictions {
  denied_modules: string[];
  denied_visible_statuses: string[];
  denied_transitions: string[];
  denied_actions: string[];
}

export interface UserRow {
  id: string;
  name: string;
  role_id: string;
  pin_hash: string;
  active: boolean;
  restrictions: UserRestrictions;
  created_at: string;
  updated_at: string;
}

// Every action the log records, with the kind of thing it acts on. Entries read from a file keep
// whatever action and target type they carry.
export const AUDIT_ACTION_TARGETS = {
  USER_LOGIN: 'USER',
  USER_SWITCH: 'USER',
  PIN_LOCKOUT: 'USER',
  SUPERADMIN_BIOMETRIC_LOGIN: 'SYSTEM',
  DISCLAIMER_ACCEPTED: 'LEGAL',
  PROJECT_CREATED: 'JOB',
  JOB_OPTIMIZED: 'JOB',
  JOB_STATUS_CHANGED: 'JOB',
  JOB_SAVED_STOCK_SYNC: 'JOB',
  JOB_DUPLICATED: 'JOB',
  JOB_DELETED: 'JOB',
  STOCK_REVERTED: 'JOB',
  EXPORT_KAVJOB: 'JOB',
  IMPORT_KAVJOB: 'JOB',
  EXPORT_JPG_CUT: 'JOB',
  EXPORT_JPG_ASSEMBLY: 'JOB',
  EXPORT_DXF: 'JOB',
  EXPORT_PDF: 'JOB',
  WAREHOUSE_DISPATCH: 'JOB',
  WAREHOUSE_OFFCUT_RETURN: 'JOB',
  WAREHOUSE_RETURN_CLOSED: 'JOB',
  WAREHOUSE_RETURN_REOPENED: 'JOB',
  WAREHOUSE_SLIP_PRINTED: 'JOB',
  WAREHOUSE_SLIP_PDF: 'JOB',
  STOCK_CREATED: 'MATERIAL',
  STOCK_UPDATED: 'MATERIAL',
  STOCK_DELETED: 'MATERIAL',
  CUSTOMER_CREATED: 'CUSTOMER',
  CUSTOMER_DELETED: 'CUSTOMER',
  ROLE_CREATED: 'ROLE',
  ROLE_UPDATED: 'ROLE',
  ROLE_DELETED: 'ROLE',
  USER_CREATED: 'USER',
  USER_UPDATED: 'USER',
  USER_DELETED: 'USER',
} as const;
export type AuditAction = keyof typeof AUDIT_ACTION_TARGETS;

export interface AuditLogEntry {
  id: string;
  timestamp_ms: number;
  user_id: string | null;
  user_name: string;
  role_name: string;
  machine_label: string;
  action: string;
  target_type: string;
  target_id: string | null;
  target_name: string | null;
  summary: string;
}

export interface KavDbDocument {
  meta: KavDbMeta;
  materials_table: MaterialRow[];
  plates_table: PlateRow[];
  offcuts_table: OffcutRow[];
  jobs_table: JobRow[];
  draft_areas_table: TargetArea[];
  stock_ledger_table: StockLedgerEntry[];
  customers_table: CustomerRow[];
  roles_table: RoleRow[];
  users_table: UserRow[];
  audit_log_table: AuditLogEntry[];
}

export interface PlateDeduction {
  plate_id: string;
  count: number;
}

export interface OffcutDeduction {
  offcut_id: string;
  count: number;
}

// Absent lists read as empty on the back end, an absent job or audit entry as none.
export interface StockTransactionDelta {
  deduct_plates?: PlateDeduction[];
  deduct_offcuts?: OffcutDeduction[];
  added_offcuts?: OffcutRow[];
  new_job?: JobRow | null;
  restore_plates?: PlateDeduction[];
  restore_offcuts?: OffcutRow[];
  remove_offcuts?: OffcutDeduction[];
  updated_job?: JobRow | null;
  ledger_entry: StockLedgerEntry;
  audit_entry?: AuditLogEntry | null;
}

// Kept by the document and the back end's commit alike: the newest rows, newest first.
export const LEDGER_RETENTION = 300;
export const AUDIT_RETENTION = 2000;

export const DEFAULT_MACHINE_LABEL = 'Workshop-PC';
