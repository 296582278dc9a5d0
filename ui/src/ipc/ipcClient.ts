// The interface's only road to the back end: one function per named command, one subscription
// per back-end event. Rejections carry the back end's error text unchanged.
import {
  BACKEND_SOURCE_TAG,
  appendUiLogEntry,
  buildRequestSummary,
  clearUiLog,
  mergeDiagnosticLogs,
  readUiLog,
  uiVersionLabel,
  type DiagnosticLogEntry,
} from '../settings/diagnosticLogStore';
import { getBridge, type Bridge } from './bridge';
import { bytesToArray, bytesToBase64 } from './bytes';

type Json = Record<string, unknown>;
type Unsubscribe = () => void;

const LEGACY_ENGINE_VERSION = '1.x-eski-derleme';

export interface EngineInfo {
  engine_version: string;
  build_id: string;
  profile: string;
  log_file_path: string;
  cpu_threads: number;
}

export interface ExportFile {
  fileName: string;
  bytes: Uint8Array;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function normaliseBackendEntry(entry: DiagnosticLogEntry): DiagnosticLogEntry {
  const level = entry.level === 'ERROR' || entry.level === 'WARN' ? entry.level : 'INFO';
  const source = entry.source === 'WASM' || entry.source === 'UI' ? entry.source : BACKEND_SOURCE_TAG;
  return { ...entry, level, source };
}

export function createIpcClient(bridge: () => Bridge) {
  const invoke = <T>(cmd: string, args: Json = {}) => bridge().invoke(cmd, args) as Promise<T>;
  const listen = (event: string, handler: (payload: never) => void) =>
    bridge().listen(event, handler as (payload: unknown) => void);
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
        return await invoke<EngineInfo>('get_engine_info');
      } catch (error) {
        appendUiLogEntry(
          'WARN',
          BACKEND_SOURCE_TAG,
          'Masaüstü ikilisi eski sürüm (get_engine_info bulunamadı) — yeniden başlatma gerekli',
          `IPC hatası: ${messageOf(error)}`,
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
        const backend = await invoke<DiagnosticLogEntry[]>('get_diagnostic_logs');
        return mergeDiagnosticLogs(backend.map(normaliseBackendEntry), own);
      } catch {
        return own;
      }
    },

    async clearDiagnosticLogs(): Promise<void> {
      clearUiLog();
      await orElse(invoke<null>('clear_diagnostic_logs'), () => null);
    },

    async runOptimization(
      sheet: Json,
      areas: Json[],
      config: Json,
      onProgress?: (progress: Json) => void,
    ): Promise<Json> {
      const started = performance.now();
      const summary = buildRequestSummary(sheet, areas, config);
      let unsubscribe: Unsubscribe | null = null;
      try {
        if (onProgress) unsubscribe = await listen('optimization-progress', onProgress);
        return await invoke<Json>('run_optimization', { sheet, areas, config });
      } catch (error) {
        const message = messageOf(error);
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

    cancelOptimization: () => orElse(invoke<null>('cancel_optimization'), () => null).then(() => undefined),

    exportTemplateDxf: (template: Json, sheet: Json, options?: { includeLabels?: boolean }) =>
      invoke<string>('export_template_dxf', { template, sheet, includeLabels: options?.includeLabels === true }),
    exportLabelsCsv: (result: Json, sheet: Json, options: Json) =>
      invoke<string>('export_labels_csv', { result, sheet, options }),

    getStorageStatus: () => invoke<Json>('get_storage_status'),
    setMachineLabel: (machineLabel: string) => invoke<Json>('set_machine_label', { machineLabel }),
    loadWorkspaceVault: () => invoke<Json>('load_workspace_vault'),
    saveWorkspaceVault: (document: Json, delta?: Json | null) =>
      invoke<Json>('save_workspace_vault', { document, delta: delta ?? null }),
    setCustomVaultPath: (customPath: string | null, seedDocument: Json | null) =>
      invoke<Json>('set_custom_vault_path', { customPath, seedDocument }),
    startLanHostServer: (options: { port?: number | null; regeneratePin?: boolean; seedDocument: Json | null }) =>
      invoke<Json>('start_lan_host_server', {
        port: options.port ?? null,
        regeneratePin: options.regeneratePin ?? false,
        seedDocument: options.seedDocument,
      }),
    stopLanHostServer: () => invoke<Json>('stop_lan_host_server'),
    connectLanClient: (hostAddr: string, pin: string) => invoke<Json>('connect_lan_client', { hostAddr, pin }),
    disconnectLanClient: () => invoke<Json>('disconnect_lan_client'),
    enableLanOfflineMode: () => invoke<Json>('enable_lan_offline_mode'),
    checkVaultSync: (knownRevision: number) => invoke<Json>('check_vault_sync', { knownRevision }),
    onVaultServerUpdated: (handler: (payload: unknown) => void) => listen('vault-server-updated', handler),
    listBrowseLocations: (dirPath?: string | null) =>
      invoke<Json>('list_browse_locations', { dirPath: dirPath ?? null }),

    getSystemLocale: () => orElse(invoke<string | null>('get_system_locale'), () => null),
    listInstalledLangPacks: () => orElse(invoke<Json[]>('list_installed_lang_packs'), () => []),
    saveInstalledLangPack: (code: string, bytes: Uint8Array) =>
      invoke<null>('save_installed_lang_pack', { code, bytes: bytesToArray(bytes) }).then(() => undefined),
    removeInstalledLangPack: (code: string) =>
      invoke<null>('remove_installed_lang_pack', { code }).then(() => undefined),

    printPdfDocument: (pdfBytes: Uint8Array, exactScale: boolean) =>
      orElse(invoke<boolean>('print_pdf_document', { pdfBase64: bytesToBase64(pdfBytes), exactScale }), () => false),
    async printCurrentWindow(): Promise<void> {
      try {
        await invoke('print_current_window');
      } catch {
        window.print();
      }
    },

    saveExportFile: (directory: string, fileName: string, bytes: Uint8Array) =>
      invoke<string>('save_export_file', { directory, fileName, bytes: bytesToArray(bytes) }),
    saveExportBatchFiles: (parentDir: string, subfolderName: string, files: ExportFile[]) =>
      invoke<string>('save_export_batch_files', {
        parentDir,
        subfolderName,
        files: files.map((file) => ({ file_name: file.fileName, bytes: bytesToArray(file.bytes) })),
      }),
    createExportDirectory: (parentDir: string, folderName: string) =>
      invoke<string>('create_export_directory', { parentDir, folderName }),

    loadAppSettingsJson: () => orElse(invoke<string | null>('load_app_settings_json'), () => null),
    // Never fails on screen; a settings file that cannot be written leaves a WARN entry instead.
    saveAppSettingsJson: (json: string) =>
      orElse(invoke<null>('save_app_settings_json', { json }), (error) => {
        appendUiLogEntry('WARN', BACKEND_SOURCE_TAG, 'Ayarlar dosyaya yazılamadı (app-settings.json)', messageOf(error));
        return null;
      }).then(() => undefined),

    getCurrentAppVersion: () => orElse(invoke<string>('get_current_app_version'), () => uiVersionLabel),
    checkForAppUpdate: (channel: 'stable' | 'beta') => invoke<Json>('check_for_app_update', { channel }),
    installPendingUpdate: (channel?: string | null) =>
      invoke<null>('install_pending_update', { channel: channel ?? null }).then(() => undefined),
    onAppUpdateProgress: (handler: (payload: Json) => void) => listen('app-update-progress', handler),

    getSuperadminBiometricStatus: () =>
      orElse(invoke<Json>('get_superadmin_biometric_status'), (error) => ({
        available: false,
        provider: 'UNSUPPORTED',
        detail: messageOf(error),
      })),
    authenticateSuperadminBiometric: (reason: string) =>
      invoke<Json>('authenticate_superadmin_biometric', { reason }),
  };
}

export type IpcClient = ReturnType<typeof createIpcClient>;

export const ipcClient: IpcClient = createIpcClient(getBridge);

export function downloadBlob(fileName: string, blob: Blob): void {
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
