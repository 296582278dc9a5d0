// @vitest-environment node
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, expectTypeOf, it } from 'vitest';
import type { backendCommands, backendRecords } from './backendContract';
import type {
  AppUpdateProgress,
  AppUpdateStatus,
  BatchExportFile,
  BiometricAuthResult,
  BiometricStatus,
  BrowseListing,
  ChangeConflict,
  Changeset,
  CommandAnswer,
  CommandArgs,
  CommandName,
  ConnectedClientInfo,
  EngineInfo,
  FieldChange,
  InstalledLangPack,
  KeptAside,
  KeptAsideApplied,
  OptimizationProgress,
  PinAttempt,
  PinLockout,
  RowChange,
  SaveRefusal,
  StorageStatus,
  VaultLoadResult,
  VaultSaveResult,
  VaultSyncResult,
} from './contract';
import type { DiagnosticLogEntry } from './diagnosticLogStore';
import type {
  CuttingTemplate,
  LabelOptions,
  OffcutSheet,
  OptimizationConfig,
  OptimizationResult,
  PanelSpec,
  PlacedPiece,
  ScoreWeights,
  StockSheet,
  TargetArea,
  VoidRect,
} from './engineRecords';
import type { IpcClient } from './ipcClient';
import { JsonText } from './jsonText';
import type {
  AuditLogEntry,
  CustomerRow,
  JobRow,
  KavDbDocument,
  MaterialRow,
  OffcutDeduction,
  OffcutRow,
  PlateDeduction,
  PlateRow,
  RolePermissions,
  RoleRow,
  StockLedgerEntry,
  StockTransactionDelta,
  UserRestrictions,
  UserRow,
} from './records';

// Checked by the compiler (tsc compiles the tests): each line under @ts-expect-error must fail to
// compile, so a contract that lets a wrong argument or a misread answer through fails the check.
async function misuses(client: IpcClient) {
  // @ts-expect-error a label is text
  await client.setMachineLabel(42);
  // @ts-expect-error the known revision is a number
  await client.checkVaultSync('3');
  // @ts-expect-error only the two channels exist
  await client.checkForAppUpdate('nightly');
  // @ts-expect-error file name and bytes swapped
  await client.saveExportFile('/exports', new Uint8Array(), 'a.dxf');
  // @ts-expect-error a document goes as the text its own builder made, not any text
  await client.saveWorkspaceVault('{"meta":[]}');
  // @ts-expect-error the text of another kind of value is no document
  await client.saveWorkspaceVault(new JsonText<string[]>('[]'));
  // @ts-expect-error a status is no listing
  const listing: BrowseListing = await client.getStorageStatus();
  // @ts-expect-error no vault yet answers null
  const revision = (await client.loadWorkspaceVault()).document;
  // @ts-expect-error progress events carry counts, not text
  await client.onAppUpdateProgress((progress) => progress.downloaded_bytes?.toUpperCase());
  return [listing, revision];
}

type Equal<A, B> = (<T>() => T extends A ? 1 : 2) extends <T>() => T extends B ? 1 : 2 ? true : false;
// The keys a type names, without an index signature's `string`.
type NamedKeys<T> = keyof { [K in keyof T as string extends K ? never : number extends K ? never : K]: T[K] } & string;

type BackendCommands = typeof backendCommands;

// Commands whose argument keys are not exactly the back end's, as its command table reads them.
type ArgumentKeysApart = {
  [C in CommandName]: Equal<NamedKeys<CommandArgs<C>>, keyof BackendCommands[C] & string> extends true ? never : C;
}[CommandName];

// The records the contract carries, by the back end's names. The interface types only the keys it
// reads; each of those must be a key of the back end's field table.
interface ContractRecords {
  AppUpdateProgress: AppUpdateProgress;
  AppUpdateStatus: AppUpdateStatus;
  AuditLogEntry: AuditLogEntry;
  BatchExportFile: BatchExportFile;
  BiometricAuthResult: BiometricAuthResult;
  BiometricStatus: BiometricStatus;
  BrowseListing: BrowseListing;
  BrowseEntry: BrowseListing['entries'][number];
  BrowseLocation: BrowseListing['quick_locations'][number];
  ChangeBase: Changeset['base'];
  ChangeConflict: ChangeConflict;
  Changeset: Changeset;
  ConnectedClientInfo: ConnectedClientInfo;
  CuttingTemplate: CuttingTemplate;
  CustomerRow: CustomerRow;
  DiagnosticLogEntry: DiagnosticLogEntry;
  EngineInfo: EngineInfo;
  FieldChange: FieldChange;
  InstalledLangPack: InstalledLangPack;
  JobRow: JobRow;
  KavDbDocument: KavDbDocument;
  KavDbMeta: KavDbDocument['meta'];
  KeptAside: KeptAside;
  KeptAsideApplied: KeptAsideApplied;
  // The company keys are the label drawing's; the back end passes over them.
  LabelExportOptions: Omit<LabelOptions, 'company_name' | 'company_subtitle' | 'company_logo_data_url'>;
  MaterialRow: MaterialRow;
  OffcutDeduction: OffcutDeduction;
  OffcutRow: OffcutRow;
  OffcutSheet: OffcutSheet;
  OptimizationConfig: OptimizationConfig;
  OptimizationProgress: OptimizationProgress;
  OptimizationResult: OptimizationResult;
  PanelSpec: PanelSpec;
  PinAttempt: PinAttempt;
  PinLockout: PinLockout;
  PlacedPiece: PlacedPiece;
  PlateDeduction: PlateDeduction;
  PlateRow: PlateRow;
  RolePermissions: RolePermissions;
  RoleRow: RoleRow;
  RowChange: RowChange;
  SaveRefusal: SaveRefusal;
  ScoreWeights: ScoreWeights;
  StockLedgerEntry: StockLedgerEntry;
  StockSheet: StockSheet;
  StockTransactionDelta: StockTransactionDelta;
  StorageStatus: StorageStatus;
  TargetArea: TargetArea;
  UserRestrictions: UserRestrictions;
  UserRow: UserRow;
  VaultLoadResult: VaultLoadResult;
  VaultSaveResult: VaultSaveResult;
  VaultSyncResult: VaultSyncResult;
  VoidRect: VoidRect;
}
type BackendRecords = typeof backendRecords;
type BackendRecordName = keyof BackendRecords;
// Each record the interface types with a key the back end's table does not have, as `Record.key`.
type UnknownFields = {
  [R in keyof ContractRecords]: R extends BackendRecordName
    ? `${R}.${Exclude<NamedKeys<ContractRecords[R]>, keyof BackendRecords[R] & string>}`
    : `${R} (no such record)`;
}[keyof ContractRecords];

// The interface's type for a JSON type the back end names: a record by its name is the
// interface's record of that name (any object where the interface types none).
type FromJson<S extends string> = S extends `${infer T} | null`
  ? FromJson<T> | null
  : S extends `(${infer T})[]`
    ? FromJson<T>[]
    : S extends `${infer T}[]`
      ? FromJson<T>[]
      : S extends 'string'
        ? string
        : S extends 'number'
          ? number
          : S extends 'boolean'
            ? boolean
            : S extends 'unknown'
              ? unknown
              : S extends keyof ContractRecords
                ? ContractRecords[S]
                : object;
// A value sent as the text of its JSON is the value it is the text of.
type AsSent<T> = T extends JsonText<infer V> ? V : T;
// Whether the interface's type of a value fits the back end's; a value the interface leaves
// unknown (or a list of them) it does not read.
type Fits<Own, Json> = unknown extends Own
  ? true
  : [Own] extends [unknown[]]
    ? unknown extends Own[number]
      ? true
      : [Own] extends [Json]
        ? true
        : false
    : [AsSent<Own>] extends [Json]
      ? true
      : false;

// Each argument the interface sends as a type the back end does not read there, as
// `command.key: back end's type`. A null where the back end takes none is refused with the
// back end's own text (the labels' CSV without a plan), so only what is sent counts.
type ArgumentTypesApart = {
  [C in CommandName]: {
    [K in NamedKeys<CommandArgs<C>> & keyof BackendCommands[C]]: Fits<
      NonNullable<CommandArgs<C>[K]>,
      NonNullable<FromJson<BackendCommands[C][K] & string>>
    > extends true
      ? never
      : `${C}.${K}: ${BackendCommands[C][K] & string}`;
  }[NamedKeys<CommandArgs<C>> & keyof BackendCommands[C]];
}[CommandName];

// Each field the interface types apart from the back end's JSON type, as `Record.key: type`.
// Whether a field may be null or missing is the reader's own care, so only what is there counts;
// the interface may read a field narrower (a set of names for a string) or wider (an entry's id
// that is a number from the back end and text from the page's own log) than the back end's type.
type FieldTypesApart = {
  [R in keyof ContractRecords & BackendRecordName]: {
    [K in NamedKeys<ContractRecords[R]> & keyof BackendRecords[R]]: Fits<
      NonNullable<ContractRecords[R][K]>,
      NonNullable<FromJson<BackendRecords[R][K] & string>>
    > extends true
      ? never
      : [NonNullable<FromJson<BackendRecords[R][K] & string>>] extends [NonNullable<ContractRecords[R][K]>]
        ? never
        : `${R}.${K}: ${BackendRecords[R][K] & string}`;
  }[NamedKeys<ContractRecords[R]> & keyof BackendRecords[R]];
}[keyof ContractRecords & BackendRecordName];

// Fails to compile with "Type '<what is apart>' does not satisfy the constraint 'never'", so
// the message names the command, record or key.
function noneApart<Apart extends never>(): Apart[] {
  return [];
}

describe('command contract', () => {
  it("holds each command's argument keys and each record's keys to the back end's rows", () => {
    expectTypeOf<keyof typeof backendCommands>().toEqualTypeOf<CommandName>();
    noneApart<ArgumentKeysApart>();
    noneApart<UnknownFields>();
  });

  it("holds each argument's and each field's type to the back end's JSON type", () => {
    noneApart<ArgumentTypesApart>();
    noneApart<FieldTypesApart>();
  });

  it('types each function by its command', () => {
    expectTypeOf(misuses).toBeFunction();
    expectTypeOf<CommandAnswer<'get_storage_status'>>().toEqualTypeOf<StorageStatus>();
    expectTypeOf<IpcClient['connectLanClient']>().returns.resolves.toEqualTypeOf<VaultLoadResult>();
    expectTypeOf<IpcClient['checkVaultSync']>().returns.resolves.toEqualTypeOf<VaultSyncResult>();
    expectTypeOf<IpcClient['listBrowseLocations']>().returns.resolves.toEqualTypeOf<BrowseListing>();
    expectTypeOf<IpcClient['onAppUpdateProgress']>().parameter(0).parameter(0).toEqualTypeOf<AppUpdateProgress>();
    expectTypeOf<IpcClient['runOptimization']>().parameter(3).toEqualTypeOf<
      ((progress: OptimizationProgress) => void) | undefined
    >();
  });

  it("names exactly the back end's commands", () => {
    // The compiler holds this list to the contract's names, the table to the back end's.
    const contract: Record<CommandName, true> = {
      run_optimization: true,
      cancel_optimization: true,
      get_engine_info: true,
      get_current_app_version: true,
      get_diagnostic_logs: true,
      clear_diagnostic_logs: true,
      export_report_pdf: true,
      export_labels_pdf: true,
      export_labels_csv: true,
      export_template_dxf: true,
      export_template_svg: true,
      save_export_file: true,
      save_export_batch_files: true,
      create_export_directory: true,
      load_app_settings_json: true,
      save_app_settings_json: true,
      print_pdf_document: true,
      print_current_window: true,
      check_for_app_update: true,
      install_pending_update: true,
      get_superadmin_biometric_status: true,
      authenticate_superadmin_biometric: true,
      get_pin_lockout: true,
      report_pin_attempt: true,
      hash_new_user_pin: true,
      get_system_locale: true,
      list_installed_lang_packs: true,
      save_installed_lang_pack: true,
      remove_installed_lang_pack: true,
      load_workspace_vault: true,
      save_workspace_vault: true,
      check_vault_sync: true,
      open_newest_backup: true,
      get_storage_status: true,
      set_machine_label: true,
      list_kept_aside: true,
      delete_kept_aside: true,
      apply_kept_aside: true,
      set_custom_vault_path: true,
      list_browse_locations: true,
      start_lan_host_server: true,
      stop_lan_host_server: true,
      connect_lan_client: true,
      disconnect_lan_client: true,
      enable_lan_offline_mode: true,
    };
    const table = readFileSync(fileURLToPath(new URL('../../../app/src/main/command_table.cpp', import.meta.url)), 'utf8');
    const rows = [...table.matchAll(/"([a-z_]+)"\s*,\s*RunKind::/g)].map((match) => match[1]);
    expect(rows.length).toBeGreaterThan(0);
    expect(Object.keys(contract).sort()).toEqual(rows.sort());
  });
});
