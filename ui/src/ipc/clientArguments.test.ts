// Each client function, called on a bridge that records what it is asked, sends the argument keys
// of its command's row in the back end's table, each as the JSON type the row names for it.
import { describe, expect, it } from 'vitest';
import { backendCommands } from './backendContract';
import type { Bridge } from './bridge';
import type { CommandName } from './contract';
import { createIpcClient, type IpcClient } from './ipcClient';
import { JsonText } from './jsonText';

interface Sent {
  cmd: string;
  args: Record<string, unknown>;
}

// Records the calls and answers each with null (the functions that read an answer fail after
// sending, which is all this looks at).
function recordingClient() {
  const sent: Sent[] = [];
  const bridge: Bridge = {
    async invoke(cmd, args) {
      sent.push({ cmd, args });
      return null;
    },
    async listen() {
      return () => undefined;
    },
  };
  return { client: createIpcClient(() => bridge), sent };
}

// Whether a sent value is of the JSON type a row names; a record is any object here (its fields
// are the contract test's), and a JsonText is sent as the value it is the text of.
function hasJsonType(value: unknown, type: string): boolean {
  const nullable = ' | null';
  if (type.endsWith(nullable)) return value === null || hasJsonType(value, type.slice(0, -nullable.length));
  if (type.endsWith('[]')) {
    const element = type.slice(0, -2).replace(/^\((.*)\)$/, '$1');
    return Array.isArray(value) && value.every((item) => hasJsonType(item, element));
  }
  if (type === 'string' || type === 'number' || type === 'boolean') return typeof value === type;
  return value instanceof JsonText || (typeof value === 'object' && value !== null && !Array.isArray(value));
}

// What is wrong with one call's arguments against its command's row, one line per key. A key
// whose value is undefined is not sent (JSON has no undefined); a row's key that takes null may
// be left out.
function argumentFaults(cmd: string, args: Record<string, unknown>): string[] {
  const row: Readonly<Record<string, string>> | undefined = (backendCommands as Record<string, Record<string, string>>)[cmd];
  if (!row) return [`${cmd}: no such command in the back end's table`];
  const faults: string[] = [];
  const sent = Object.entries(args).filter(([, value]) => value !== undefined);
  for (const [key, value] of sent) {
    const type = row[key];
    if (type === undefined) faults.push(`${cmd}: key "${key}" is not in the command's row`);
    else if (!hasJsonType(value, type)) faults.push(`${cmd}: key "${key}" is sent as ${JSON.stringify(value)}, the row reads ${type}`);
  }
  for (const [key, type] of Object.entries(row)) {
    if (!type.endsWith(' | null') && !sent.some(([name]) => name === key)) faults.push(`${cmd}: the row's key "${key}" is not sent`);
  }
  return faults;
}

// Stand-ins for records the client hands on unchanged.
const record = {} as never;
const bytes = new Uint8Array([37, 80, 68, 70]);

type CommandFunction = Exclude<keyof IpcClient, `on${string}`>;
// Every client function that calls a command (the compiler holds this to the client), with the
// command it calls.
const calls: Record<CommandFunction, [CommandName, (client: IpcClient) => Promise<unknown>]> = {
  getEngineInfo: ['get_engine_info', (c) => c.getEngineInfo()],
  getDiagnosticLogs: ['get_diagnostic_logs', (c) => c.getDiagnosticLogs()],
  clearDiagnosticLogs: ['clear_diagnostic_logs', (c) => c.clearDiagnosticLogs()],
  runOptimization: ['run_optimization', (c) => c.runOptimization(record, [record], record)],
  cancelOptimization: ['cancel_optimization', (c) => c.cancelOptimization()],
  exportTemplateDxf: ['export_template_dxf', (c) => c.exportTemplateDxf(record, record)],
  exportLabelsCsv: ['export_labels_csv', (c) => c.exportLabelsCsv(record, record, record)],
  getStorageStatus: ['get_storage_status', (c) => c.getStorageStatus()],
  setMachineLabel: ['set_machine_label', (c) => c.setMachineLabel('Saw 2')],
  loadWorkspaceVault: ['load_workspace_vault', (c) => c.loadWorkspaceVault()],
  saveWorkspaceVault: ['save_workspace_vault', (c) => c.saveWorkspaceVault(new JsonText('{}'))],
  setCustomVaultPath: ['set_custom_vault_path', (c) => c.setCustomVaultPath('/share', null)],
  startLanHostServer: ['start_lan_host_server', (c) => c.startLanHostServer({ seedDocument: record })],
  stopLanHostServer: ['stop_lan_host_server', (c) => c.stopLanHostServer()],
  listKeptAside: ['list_kept_aside', (c) => c.listKeptAside()],
  deleteKeptAside: ['delete_kept_aside', (c) => c.deleteKeptAside('/share/workshop.kavdb.kept-3-1')],
  applyKeptAside: ['apply_kept_aside', (c) => c.applyKeptAside('/share/workshop.kavdb.kept-3-1')],
  connectLanClient: ['connect_lan_client', (c) => c.connectLanClient('192.168.1.20:4801', '123456')],
  disconnectLanClient: ['disconnect_lan_client', (c) => c.disconnectLanClient()],
  enableLanOfflineMode: ['enable_lan_offline_mode', (c) => c.enableLanOfflineMode()],
  checkVaultSync: ['check_vault_sync', (c) => c.checkVaultSync(3)],
  openNewestBackup: ['open_newest_backup', (c) => c.openNewestBackup()],
  listBrowseLocations: ['list_browse_locations', (c) => c.listBrowseLocations('/home')],
  getPinLockout: ['get_pin_lockout', (c) => c.getPinLockout('user-1')],
  reportPinAttempt: ['report_pin_attempt', (c) => c.reportPinAttempt('user-1', '1234')],
  hashNewUserPin: ['hash_new_user_pin', (c) => c.hashNewUserPin('user-1', '1234')],
  getSystemLocale: ['get_system_locale', (c) => c.getSystemLocale()],
  listInstalledLangPacks: ['list_installed_lang_packs', (c) => c.listInstalledLangPacks()],
  saveInstalledLangPack: ['save_installed_lang_pack', (c) => c.saveInstalledLangPack('fi', bytes)],
  removeInstalledLangPack: ['remove_installed_lang_pack', (c) => c.removeInstalledLangPack('fi')],
  printPdfDocument: ['print_pdf_document', (c) => c.printPdfDocument(bytes, true)],
  printCurrentWindow: ['print_current_window', (c) => c.printCurrentWindow()],
  saveExportFile: ['save_export_file', (c) => c.saveExportFile('/exports', 'a.pdf', bytes)],
  saveExportBatchFiles: ['save_export_batch_files', (c) => c.saveExportBatchFiles('/exports', 'job', [{ fileName: 'a.pdf', bytes }])],
  createExportDirectory: ['create_export_directory', (c) => c.createExportDirectory('/exports', 'job')],
  loadAppSettingsJson: ['load_app_settings_json', (c) => c.loadAppSettingsJson()],
  saveAppSettingsJson: ['save_app_settings_json', (c) => c.saveAppSettingsJson('{}')],
  getCurrentAppVersion: ['get_current_app_version', (c) => c.getCurrentAppVersion()],
  checkForAppUpdate: ['check_for_app_update', (c) => c.checkForAppUpdate('stable')],
  installPendingUpdate: ['install_pending_update', (c) => c.installPendingUpdate()],
  getSuperadminBiometricStatus: ['get_superadmin_biometric_status', (c) => c.getSuperadminBiometricStatus()],
  authenticateSuperadminBiometric: ['authenticate_superadmin_biometric', (c) => c.authenticateSuperadminBiometric('Sign in')],
};

describe("the client's arguments", () => {
  it.each(Object.entries(calls))('%s sends its command row\'s keys as their types', async (_name, [cmd, call]) => {
    const { client, sent } = recordingClient();
    await call(client).catch(() => undefined);
    expect(sent[0]?.cmd).toBe(cmd);
    expect(argumentFaults(cmd, sent[0]!.args)).toEqual([]);
  });

  it('tells a key the row lacks, a key not sent and a value of another type', () => {
    expect(argumentFaults('set_machine_label', { label: 'Saw 2' })).toEqual([
      'set_machine_label: key "label" is not in the command\'s row',
      'set_machine_label: the row\'s key "machineLabel" is not sent',
    ]);
    expect(argumentFaults('check_vault_sync', { knownRevision: '3' })).toEqual([
      'check_vault_sync: key "knownRevision" is sent as "3", the row reads number',
    ]);
  });
});
