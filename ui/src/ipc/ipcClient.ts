// The interface's only road to the back end: one function per named command, one subscription
// per back-end event, each typed by the contract. Rejections are CommandErrors whose message is
// the back end's error text unchanged.
import { CommandError, errorMessage } from './commandError';
import type {
  BatchExportFile,
  BiometricStatus,
  Changeset,
  CommandAnswer,
  CommandArgs,
  CommandName,
  EngineInfo,
  EventName,
  Events,
  UpdateChannel,
} from './contract';
import {
  BACKEND_SOURCE_TAG,
  appendUiLogEntry,
  buildRequestSummary,
  clearUiLog,
  mergeDiagnosticLogs,
  readUiLog,
  uiVersionLabel,
  type DiagnosticLogEntry,
} from './diagnosticLogStore';
import { getBridge, type Bridge } from './bridge';
import type { StockSheet } from './engineRecords';
import type { JsonText } from './jsonText';
import type { KavDbDocument } from './records';
import { bytesToArray, bytesToBase64 } from './bytes';
import { backgroundCalls } from './backgroundCalls';
import { timeStage } from './stageTimes';

type Unsubscribe = () => void;

// Commands without arguments may be called without an object.
type ArgsOf<C extends CommandName> = {} extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];

const LEGACY_ENGINE_VERSION = '1.x-eski-derleme';

export interface ExportFile {
  fileName: string;
  bytes: Uint8Array;
}

export interface ExportFileMessage {
  directory: string;
  fileName: string;
  bytes: Uint8Array;
}

function normaliseBackendEntry(entry: DiagnosticLogEntry): DiagnosticLogEntry {
  const level = entry.level === 'ERROR' || entry.level === 'WARN' ? entry.level : 'INFO';
  const source = entry.source === 'WASM' || entry.source === 'UI' ? entry.source : BACKEND_SOURCE_TAG;
  return { ...entry, level, source };
}

// `inBackground`: a file of a few megabytes is written into its request and posted by a worker.
export function createIpcClient(bridge: () => Bridge, inBackground = false) {
  const invoke = async <C extends CommandName>(cmd: C, ...[args]: ArgsOf<C>): Promise<CommandAnswer<C>> => {
    let answer: unknown;
    try {
      answer = await bridge().invoke(cmd, args ?? {});
    } catch (error) {
      throw new CommandError(cmd, errorMessage(error));
    }
    // The one place an answer is taken to be the record the contract names for it.
    return answer as CommandAnswer<C>;
  };
  const listen = <E extends EventName>(event: E, handler: (payload: Events[E]) => void) =>
    bridge().listen(event, (payload) => handler(payload as Events[E]));
  const fileCall = backgroundCalls<ExportFileMessage, string>(
    'save_export_file',
    () => new Worker(new URL('./exportFile.worker.ts', import.meta.url), { type: 'module' }),
  );
  const saveFileOnPage = ({ directory, fileName, bytes }: ExportFileMessage) =>
    invoke('save_export_file', { directory, fileName, bytesBase64: bytesToBase64(bytes) });
  const orElse = async <T>(promise: Promise<T>, fallback: (error: unknown) => T) => {
    try {
      return await promise;
    } catch (error) {
      return fallback(error);
    }
  };

  return {
    async getEngineInfo(): Promise<EngineInfo> {
      try {
        return await invoke('get_engine_info');
      } catch (error) {
        appendUiLogEntry(
          'WARN',
          BACKEND_SOURCE_TAG,
          'Masaüstü ikilisi eski sürüm (get_engine_info bulunamadı) — yeniden başlatma gerekli',
          `IPC hatası: ${errorMessage(error)}`,
          null,
          LEGACY_ENGINE_VERSION,
        );
        return {
          engine_version: LEGACY_ENGINE_VERSION,
          build_id: 'eski',
          profile: 'debug',
          log_file_path: 'Eski ikili çalışıyor — uygulamayı kapatıp yeniden başlatın',
          cpu_threads: navigator.hardwareConcurrency || 4,
        };
      }
    },

    async getDiagnosticLogs(): Promise<DiagnosticLogEntry[]> {
      const own = readUiLog();
      try {
        const backend = await invoke('get_diagnostic_logs');
        return mergeDiagnosticLogs(backend.map(normaliseBackendEntry), own);
      } catch {
        return own;
      }
    },

    async clearDiagnosticLogs(): Promise<void> {
      clearUiLog();
      await orElse(invoke('clear_diagnostic_logs'), () => null);
    },

    async runOptimization(
      sheet: CommandArgs<'run_optimization'>['sheet'],
      areas: CommandArgs<'run_optimization'>['areas'],
      config: CommandArgs<'run_optimization'>['config'],
      onProgress?: (progress: Events['optimization-progress']) => void,
    ): Promise<CommandAnswer<'run_optimization'>> {
      const started = performance.now();
      const summary = buildRequestSummary(sheet, areas, config);
      let unsubscribe: Unsubscribe | null = null;
      try {
        if (onProgress) unsubscribe = await listen('optimization-progress', onProgress);
        return await invoke('run_optimization', { sheet, areas, config });
      } catch (error) {
        const message = errorMessage(error);
        try {
          await invoke('get_diagnostic_logs');
        } catch {
          appendUiLogEntry(
            'ERROR',
            BACKEND_SOURCE_TAG,
            `Optimizasyon hatası: ${message}`,
            summary,
            Math.round(performance.now() - started),
            LEGACY_ENGINE_VERSION,
          );
        }
        throw error;
      } finally {
        unsubscribe?.();
      }
    },

    cancelOptimization: () => orElse(invoke('cancel_optimization'), () => null).then(() => undefined),

    exportTemplateDxf: (
      template: CommandArgs<'export_template_dxf'>['template'],
      sheet: StockSheet,
      options?: { includeLabels?: boolean },
    ) => invoke('export_template_dxf', { template, sheet, includeLabels: options?.includeLabels === true }),
    exportLabelsCsv: (
      result: CommandArgs<'export_labels_csv'>['result'],
      sheet: CommandArgs<'export_labels_csv'>['sheet'],
      options: CommandArgs<'export_labels_csv'>['options'],
    ) => invoke('export_labels_csv', { result, sheet, options }),

    getStorageStatus: () => invoke('get_storage_status'),
    setMachineLabel: (machineLabel: string) => invoke('set_machine_label', { machineLabel }),
    loadWorkspaceVault: () => invoke('load_workspace_vault'),
    saveWorkspaceVault: (
      document: JsonText<KavDbDocument> | null,
      delta?: CommandArgs<'save_workspace_vault'>['delta'],
      changes?: Changeset | null,
    ) => invoke('save_workspace_vault', changes ? { document, delta: delta ?? null, changes } : { document, delta: delta ?? null }),
    setCustomVaultPath: (customPath: string | null, seedDocument: KavDbDocument | null) =>
      invoke('set_custom_vault_path', { customPath, seedDocument }),
    startLanHostServer: (options: { port?: number | null; regeneratePin?: boolean; seedDocument: KavDbDocument | null }) =>
      invoke('start_lan_host_server', {
        port: options.port ?? null,
        regeneratePin: options.regeneratePin ?? false,
        seedDocument: options.seedDocument,
      }),
    stopLanHostServer: () => invoke('stop_lan_host_server'),
    listKeptAside: () => invoke('list_kept_aside'),
    deleteKeptAside: (path: string) => invoke('delete_kept_aside', { path }),
    applyKeptAside: (path: string) => invoke('apply_kept_aside', { path }),
    connectLanClient: (hostAddr: string, pin: string) => invoke('connect_lan_client', { hostAddr, pin }),
    disconnectLanClient: () => invoke('disconnect_lan_client'),
    enableLanOfflineMode: () => invoke('enable_lan_offline_mode'),
    checkVaultSync: (knownRevision: number) => invoke('check_vault_sync', { knownRevision }),
    openNewestBackup: () => invoke('open_newest_backup'),
    onVaultServerUpdated: (handler: (payload: Events['vault-server-updated']) => void) => listen('vault-server-updated', handler),
    listBrowseLocations: (dirPath?: string | null) =>
      invoke('list_browse_locations', { dirPath: dirPath ?? null }),

    getPinLockout: (userId: string) => invoke('get_pin_lockout', { userId }),
    reportPinAttempt: (userId: string, pin: string) => invoke('report_pin_attempt', { userId, pin }),
    hashNewUserPin: (userId: string, pin: string) => invoke('hash_new_user_pin', { userId, pin }),

    getSystemLocale: () => orElse(invoke('get_system_locale'), () => null),
    listInstalledLangPacks: () => orElse(invoke('list_installed_lang_packs'), () => []),
    saveInstalledLangPack: (code: string, bytes: Uint8Array) =>
      invoke('save_installed_lang_pack', { code, bytesBase64: bytesToBase64(bytes) }).then(() => undefined),
    removeInstalledLangPack: (code: string) =>
      invoke('remove_installed_lang_pack', { code }).then(() => undefined),

    printPdfDocument: (pdfBytes: Uint8Array, exactScale: boolean) =>
      orElse(invoke('print_pdf_document', { pdfBase64: bytesToBase64(pdfBytes), exactScale }), () => false),
    async printCurrentWindow(): Promise<void> {
      try {
        await invoke('print_current_window');
      } catch {
        window.print();
      }
    },

    saveExportFile(directory: string, fileName: string, bytes: Uint8Array): Promise<string> {
      const message = { directory, fileName, bytes };
      if (!inBackground) return saveFileOnPage(message);
      // Timed in two: until the request is on its way, and from there until the file is written.
      const start = performance.now();
      let posted = start;
      return fileCall({ message, onPage: () => saveFileOnPage(message), handedOver: () => void (posted = performance.now(), timeStage('post', start, { bytes: bytes.length })) }).then(
        (path) => (timeStage('write', posted), path),
      );
    },
    saveExportBatchFiles: (parentDir: string, subfolderName: string, files: ExportFile[]) =>
      invoke('save_export_batch_files', {
        parentDir,
        subfolderName,
        files: files.map((file): BatchExportFile => ({ file_name: file.fileName, bytes: bytesToArray(file.bytes) })),
      }),
    createExportDirectory: (parentDir: string, folderName: string) =>
      invoke('create_export_directory', { parentDir, folderName }),

    loadAppSettingsJson: () => orElse(invoke('load_app_settings_json'), () => null),
    // Never fails on screen; a settings file that cannot be written leaves a WARN entry instead.
    saveAppSettingsJson: (json: string) =>
      orElse(invoke('save_app_settings_json', { json }), (error) => {
        appendUiLogEntry('WARN', BACKEND_SOURCE_TAG, 'Ayarlar dosyaya yazılamadı (app-settings.json)', errorMessage(error));
        return null;
      }).then(() => undefined),

    getCurrentAppVersion: () => orElse(invoke('get_current_app_version'), () => uiVersionLabel),
    checkForAppUpdate: (channel: UpdateChannel) => invoke('check_for_app_update', { channel }),
    installPendingUpdate: (channel?: string | null) =>
      invoke('install_pending_update', { channel: channel ?? null }).then(() => undefined),
    onAppUpdateProgress: (handler: (payload: Events['app-update-progress']) => void) => listen('app-update-progress', handler),

    getSuperadminBiometricStatus: () =>
      orElse(invoke('get_superadmin_biometric_status'), (error): BiometricStatus => ({
        available: false,
        provider: 'UNSUPPORTED',
        detail: errorMessage(error),
      })),
    authenticateSuperadminBiometric: (reason: string) =>
      invoke('authenticate_superadmin_biometric', { reason }),
  };
}

export type IpcClient = ReturnType<typeof createIpcClient>;

export const ipcClient: IpcClient = createIpcClient(getBridge, true);

function downloadBlob(fileName: string, blob: Blob): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  window.setTimeout(() => URL.revokeObjectURL(url), 1000);
}

export function downloadTextFile(fileName: string, text: string, mimeType: string): void {
  downloadBlob(fileName, new Blob([text], { type: mimeType }));
}

export function downloadBytesFile(fileName: string, bytes: Uint8Array, mimeType: string): void {
  downloadBlob(fileName, new Blob([bytes as BlobPart], { type: mimeType }));
}
