// Every command the back end answers: the argument object it reads (camelCase keys) and the
// record it answers; and every event it pushes with its payload. The client, its tests and the
// screens read the answer types from here only.
import type { DiagnosticLogEntry } from './diagnosticLogStore';
import type { CuttingTemplate, LabelOptions, OptimizationConfig, OptimizationResult, StockSheet, TargetArea } from './engineRecords';
import type { JsonText } from './jsonText';
import type { KavDbDocument, StockTransactionDelta } from './records';

export interface EngineInfo {
  engine_version: string;
  build_id: string;
  profile: string;
  log_file_path: string;
  cpu_threads: number;
}

export interface ConnectedClientInfo {
  machine_label: string;
  remote_addr: string;
  last_revision?: number;
}

// A set-aside commit or a kept copy of the vault (list_kept_aside, StorageStatus.kept_aside).
export interface KeptAside {
  kind: 'commit' | 'older_copy' | 'newer_copy' | string;
  reason: string;
  path: string;
  station: string;
  made_at_ms: number;
  revision: number;
  found_revision: number;
  commits: number;
  customers: number;
  jobs: number;
  stock_changes: number;
  job_names: string[];
  own_changes_applied: boolean;
  // Brought back onto the vault by an administrator; 0 until then.
  applied_at_ms?: number;
}

// A change of a kept copy or set-aside commit that the vault kept as it holds it.
export interface ChangeConflict {
  table: string;
  id: string;
  field: string;
  outcome: 'kept_held' | 'removed_held' | 'took_sent' | string;
}

// What applying a set-aside commit or kept copy brought onto the vault.
export interface KeptAsideApplied {
  customers: number;
  jobs: number;
  stock_changes: number;
  other_records: number;
  from_common_copy: boolean;
  stock_not_applied: number;
  conflicts: ChangeConflict[];
  document?: KavDbDocument;
  status: StorageStatus;
}

export interface StorageStatus {
  mode?: string;
  reachable?: boolean;
  offline_mode_active?: boolean;
  pending_offline_count?: number;
  machine_label?: string | null;
  remote_host?: string | null;
  // Each a ConnectedClientInfo; the rail and the header only count them.
  connected_clients?: unknown[];
  active_vault_path?: string | null;
  default_vault_path?: string;
  backups_dir?: string;
  file_exists?: boolean;
  last_modified_unix_ms?: number | null;
  file_size_bytes?: number | null;
  current_revision?: number;
  host_running?: boolean;
  host_port?: number;
  host_pin?: string;
  host_endpoints?: string[];
  offline_cache_available?: boolean;
  error?: string | null;
  // The newest few set-aside commits and copies this station kept, oldest first: what the status
  // line tells. The storage dialog lists everything (list_kept_aside), kept_aside_count entries.
  kept_aside?: KeptAside[];
  kept_aside_count?: number;
  // The most a station opens; near full from three quarters of it on; too large, opened nowhere.
  vault_limit_bytes?: number;
  vault_near_full?: boolean;
  vault_too_large?: boolean;
  [key: string]: unknown;
}

export interface VaultLoadResult {
  document: KavDbDocument | null;
  status: StorageStatus;
  migrated_offline_count?: number;
}

export interface VaultSyncResult extends VaultLoadResult {
  updated?: boolean;
}

// The tables a save's changes name.
type ChangedTable =
  | 'materials_table'
  | 'plates_table'
  | 'offcuts_table'
  | 'jobs_table'
  | 'draft_areas_table'
  | 'customers_table'
  | 'roles_table'
  | 'users_table'
  | 'audit_log_table'
  | 'stock_ledger_table';

// One top-level field of a row (or of the meta) before and after the edit; null: no value.
export interface FieldChange {
  field: string;
  old: unknown;
  new: unknown;
}

// One row: added (`put`, the whole row), changed (`fields`) or removed (`removed`).
export interface RowChange {
  table: ChangedTable;
  id: string;
  put?: Record<string, unknown>;
  fields?: FieldChange[];
  removed: boolean;
  old_row?: Record<string, unknown>;
  // 0: the changeset's stamp.
  stamp: number;
}

// What a page changed since the document it last took (`base`, by identity).
export interface Changeset {
  base: { db_id: string; revision: number; write_id?: string };
  stamp: number;
  rows: RowChange[];
  meta?: FieldChange[];
  // The page's id of this save (the shape of a transaction id): a save sent again under it after
  // its answer was lost is answered as written and not applied twice.
  save_id?: string;
}

// A save that takes stock the holder no longer holds: nothing of it was written.
export interface SaveRefusal {
  kind: 'stock';
  table: string;
  id: string;
  name: string;
  held: number;
  asked: number;
  message: string;
}

// A save's answer. `document` is null where the page holds it already: a save that carried
// changes and was written as sent, or was refused.
export interface VaultSaveResult {
  document: KavDbDocument | null;
  status: StorageStatus;
  migrated_offline_count?: number;
  revision?: number;
  updated_at_ms?: number;
  write_id?: string;
  merged?: boolean;
  conflicts?: ChangeConflict[];
  refused?: SaveRefusal;
}

interface BrowseLocation {
  label: string;
  kind: string;
  path: string;
}

interface BrowseEntry {
  name: string;
  path: string;
  is_dir: boolean;
  size_bytes?: number | null;
}

export interface BrowseListing {
  current_dir: string;
  parent_dir: string | null;
  quick_locations: BrowseLocation[];
  entries: BrowseEntry[];
}

export interface InstalledLangPack {
  code: string;
  bytes: number[];
}

// A file of a batch as the back end reads it; `bytes` one number per byte.
export interface BatchExportFile {
  file_name: string;
  bytes: number[];
}

export type UpdateChannel = 'stable' | 'beta';

export interface AppUpdateStatus {
  status: string;
  current_version: string;
  latest_version: string | null;
  channel: string;
  notes: string | null;
  pub_date: string | null;
  message: string | null;
}

export interface AppUpdateProgress {
  phase: string;
  downloaded_bytes?: number;
  total_bytes?: number | null;
  percent?: number | null;
  message?: string | null;
}

export interface BiometricStatus {
  available: boolean;
  provider: string;
  detail: string | null;
}

export interface BiometricAuthResult {
  authenticated: boolean;
  available: boolean;
  provider: string;
  code: string;
  message: string | null;
}

// A user's sign-in entry as the station counts it: wrong PINs in a row and the time left of its lock.
export interface PinLockout {
  failures: number;
  locked_ms: number;
}

// The station's word on one sign-in; `during_lock`: refused unseen, the entry was locked.
export interface PinAttempt extends PinLockout {
  accepted: boolean;
  during_lock: boolean;
}

export interface OptimizationProgress {
  phase: string;
  completed_units: number;
  total_units: number;
  best_sheets?: number | null;
  best_waste_percent?: number | null;
  unique_templates?: number | null;
  // From the first plan on, when it came after the whole time budget.
  budget_note?: string | null;
}

type None = Record<string, never>;
type Command<Args, Answer> = { args: Args; answer: Answer };

interface Commands {
  run_optimization: Command<{ sheet: StockSheet; areas: TargetArea[]; config: OptimizationConfig }, OptimizationResult>;
  cancel_optimization: Command<None, null>;
  get_engine_info: Command<None, EngineInfo>;
  get_current_app_version: Command<None, string>;
  get_diagnostic_logs: Command<None, DiagnosticLogEntry[]>;
  clear_diagnostic_logs: Command<None, null>;
  export_report_pdf: Command<{ result: OptimizationResult; sheet: StockSheet }, number[]>;
  export_labels_pdf: Command<{ result: OptimizationResult; sheet: StockSheet; options: LabelOptions }, number[]>;
  // A missing result or sheet is sent as null and refused with the back end's own text.
  export_labels_csv: Command<
    { result: OptimizationResult | null; sheet: StockSheet | null; options: LabelOptions },
    string
  >;
  export_template_dxf: Command<{ template: CuttingTemplate; sheet: StockSheet; includeLabels: boolean }, string>;
  export_template_svg: Command<{ template: CuttingTemplate; sheet: StockSheet }, string>;
  save_export_file: Command<{ directory: string; fileName: string; bytes?: number[]; bytesBase64?: string }, string>;
  save_export_batch_files: Command<{ parentDir: string; subfolderName: string; files: BatchExportFile[] }, string>;
  create_export_directory: Command<{ parentDir: string; folderName: string }, string>;
  load_app_settings_json: Command<None, string | null>;
  save_app_settings_json: Command<{ json: string }, null>;
  print_pdf_document: Command<{ pdfBase64: string; exactScale: boolean }, boolean>;
  print_current_window: Command<None, null>;
  check_for_app_update: Command<{ channel: UpdateChannel }, AppUpdateStatus>;
  install_pending_update: Command<{ channel: string | null }, null>;
  get_superadmin_biometric_status: Command<None, BiometricStatus>;
  authenticate_superadmin_biometric: Command<{ reason: string }, BiometricAuthResult>;
  get_pin_lockout: Command<{ userId: string }, PinLockout>;
  report_pin_attempt: Command<{ userId: string; pin: string }, PinAttempt>;
  hash_new_user_pin: Command<{ userId: string; pin: string }, string>;
  get_system_locale: Command<None, string | null>;
  list_installed_lang_packs: Command<None, InstalledLangPack[]>;
  save_installed_lang_pack: Command<{ code: string; bytes?: number[]; bytesBase64?: string }, null>;
  remove_installed_lang_pack: Command<{ code: string }, null>;
  // null: no vault exists yet.
  load_workspace_vault: Command<None, VaultLoadResult | null>;
  // `document` may be null where `changes` carry the save.
  save_workspace_vault: Command<
    { document: JsonText<KavDbDocument> | null; delta: StockTransactionDelta | null; changes?: Changeset | null },
    VaultSaveResult
  >;
  check_vault_sync: Command<{ knownRevision: number }, VaultSyncResult>;
  open_newest_backup: Command<None, VaultLoadResult | null>;
  get_storage_status: Command<None, StorageStatus>;
  set_machine_label: Command<{ machineLabel: string }, StorageStatus>;
  // Everything set aside and kept, for the storage dialog: a status tells only the newest few.
  list_kept_aside: Command<None, KeptAside[]>;
  delete_kept_aside: Command<{ path: string }, StorageStatus>;
  apply_kept_aside: Command<{ path: string }, KeptAsideApplied>;
  set_custom_vault_path: Command<{ customPath: string | null; seedDocument: KavDbDocument | null }, StorageStatus>;
  list_browse_locations: Command<{ dirPath: string | null }, BrowseListing>;
  start_lan_host_server: Command<
    { port: number | null; regeneratePin: boolean; seedDocument: KavDbDocument | null },
    StorageStatus
  >;
  stop_lan_host_server: Command<None, StorageStatus>;
  connect_lan_client: Command<{ hostAddr: string; pin: string }, VaultLoadResult>;
  disconnect_lan_client: Command<None, StorageStatus>;
  enable_lan_offline_mode: Command<None, VaultLoadResult>;
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]['args'];
export type CommandAnswer<C extends CommandName> = Commands[C]['answer'];

export interface Events {
  'optimization-progress': OptimizationProgress;
  // The revision the host committed; null when the station changed its vault.
  'vault-server-updated': number | null;
  'app-update-progress': AppUpdateProgress;
}

export type EventName = keyof Events;
