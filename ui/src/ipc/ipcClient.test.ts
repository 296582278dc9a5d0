import { beforeEach, describe, expect, it } from 'vitest';
import { readUiLog } from './diagnosticLogStore';
import type { Bridge, EventHandler } from './bridge';
import { bytesToBase64 } from './bytes';
import { CommandError } from './commandError';
import type { CuttingTemplate, OptimizationConfig, StockSheet } from './engineRecords';
import { createIpcClient } from './ipcClient';
import { JsonText } from './jsonText';
import type { KavDbDocument } from './records';

// Stand-ins for the records the client hands on unchanged; only their identity matters here.
interface Records {
  CuttingTemplate: CuttingTemplate;
  KavDbDocument: KavDbDocument;
  OptimizationConfig: OptimizationConfig;
  StockSheet: StockSheet;
}
const record = <K extends keyof Records>(fields: object) => fields as Records[K];

interface Sent {
  cmd: string;
  args: Record<string, unknown>;
}

// A bridge that records every call and answers from a table; events are pushed by the test.
function fakeBridge(answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const sent: Sent[] = [];
  const handlers = new Map<string, Set<EventHandler>>();
  const log: string[] = [];
  const bridge: Bridge = {
    async invoke(cmd, args) {
      sent.push({ cmd, args });
      log.push(`invoke ${cmd}`);
      const answer = answers[cmd];
      if (!answer) throw `Command ${cmd} not found`;
      return answer(args);
    },
    async listen(event, handler) {
      log.push(`listen ${event}`);
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler);
      return () => {
        log.push(`unlisten ${event}`);
        handlers.get(event)!.delete(handler);
      };
    },
  };
  const emit = (event: string, payload: unknown) => handlers.get(event)?.forEach((h) => h(payload));
  return { bridge, sent, emit, log, handlers };
}

beforeEach(() => localStorage.clear());

describe('argument objects', () => {
  it.each([
    ['saveWorkspaceVault without a delta', (c: Client) => c.saveWorkspaceVault(new JsonText('{"meta":1}')), 'save_workspace_vault', { document: new JsonText('{"meta":1}'), delta: null }],
    ['startLanHostServer with only the seed', (c: Client) => c.startLanHostServer({ seedDocument: record<'KavDbDocument'>({ a: 1 }) }), 'start_lan_host_server', { port: null, regeneratePin: false, seedDocument: { a: 1 } }],
    ['exportTemplateDxf without options', (c: Client) => c.exportTemplateDxf(record<'CuttingTemplate'>({ t: 1 }), record<'StockSheet'>({ s: 1 })), 'export_template_dxf', { template: { t: 1 }, sheet: { s: 1 }, includeLabels: false }],
    ['exportTemplateDxf asking for labels', (c: Client) => c.exportTemplateDxf(record<'CuttingTemplate'>({ t: 1 }), record<'StockSheet'>({ s: 1 }), { includeLabels: true }), 'export_template_dxf', { template: { t: 1 }, sheet: { s: 1 }, includeLabels: true }],
    ['listBrowseLocations at the start', (c: Client) => c.listBrowseLocations(), 'list_browse_locations', { dirPath: null }],
    ['installPendingUpdate without a channel', (c: Client) => c.installPendingUpdate(), 'install_pending_update', { channel: null }],
    ['saveExportFile sends the bytes as Base64 text', (c: Client) => c.saveExportFile('/d', 'a.bin', new Uint8Array([0, 7, 255])), 'save_export_file', { directory: '/d', fileName: 'a.bin', bytesBase64: 'AAf/' }],
    ['saveInstalledLangPack sends the pack as Base64 text', (c: Client) => c.saveInstalledLangPack('de', new Uint8Array([0, 7, 255])), 'save_installed_lang_pack', { code: 'de', bytesBase64: 'AAf/' }],
    ['saveExportBatchFiles renames to file_name', (c: Client) => c.saveExportBatchFiles('/p', 'job', [{ fileName: 'x.dxf', bytes: new Uint8Array([1, 2]) }]), 'save_export_batch_files', { parentDir: '/p', subfolderName: 'job', files: [{ file_name: 'x.dxf', bytes: [1, 2] }] }],
    ['setCustomVaultPath back to the default', (c: Client) => c.setCustomVaultPath(null, null), 'set_custom_vault_path', { customPath: null, seedDocument: null }],
    ['printPdfDocument as Base64', (c: Client) => c.printPdfDocument(new TextEncoder().encode('%PDF'), true), 'print_pdf_document', { pdfBase64: 'JVBERg==', exactScale: true }],
  ])('%s', async (_name, call, cmd, args) => {
    const fake = fakeBridge({ [cmd]: () => null });
    await call(createIpcClient(() => fake.bridge));
    expect(fake.sent).toEqual([{ cmd, args }]);
  });
});

type Client = ReturnType<typeof createIpcClient>;

describe('bytesToBase64', () => {
  it('equals a one-step encoding, across chunk edges', () => {
    for (const length of [0, 1, 2, 3, 8191, 8192, 8193, 3 * 8192 + 5]) {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 131 + 7) % 256);
      expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
    }
  });
});

describe('fallbacks', () => {
  it('never-failing functions resolve with their fallback values', async () => {
    const client = createIpcClient(() => fakeBridge().bridge);
    expect(await client.printPdfDocument(new Uint8Array([1]), false)).toBe(false);
    expect(await client.getSystemLocale()).toBeNull();
    expect(await client.listInstalledLangPacks()).toEqual([]);
    expect(await client.loadAppSettingsJson()).toBeNull();
    await expect(client.saveAppSettingsJson('{}')).resolves.toBeUndefined();
    expect(await client.getSuperadminBiometricStatus()).toEqual({
      available: false,
      provider: 'UNSUPPORTED',
      detail: 'Command get_superadmin_biometric_status not found',
    });
  });

  it('rejecting functions pass the error text on unchanged, with the command named', async () => {
    const client = createIpcClient(() => fakeBridge({ get_storage_status: () => { throw 'kilit alınamadı'; } }).bridge);
    const error = await client.getStorageStatus().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CommandError);
    expect(error).toMatchObject({ message: 'kilit alınamadı', command: 'get_storage_status' });
    expect(String(error)).toBe('kilit alınamadı');
  });

  it('getEngineInfo writes one WARN entry and answers the placeholder', async () => {
    const info = await createIpcClient(() => fakeBridge().bridge).getEngineInfo();
    expect(info).toMatchObject({ engine_version: '1.x-eski-derleme', build_id: 'eski', profile: 'debug' });
    const [entry] = readUiLog();
    expect(entry).toMatchObject({
      level: 'WARN',
      details: 'IPC hatası: Command get_engine_info not found',
      engine_version: '1.x-eski-derleme',
      duration_ms: null,
    });
  });

  it('back-end log entries are normalised and merged newest first', async () => {
    const backend = [
      { id: 1, timestamp_unix_ms: 10, level: 'DEBUG', source: 'ENGINE', summary: 'a' },
      { id: 2, timestamp_unix_ms: 30, level: 'WARN', source: 'UI', summary: 'b' },
    ];
    const client = createIpcClient(() => fakeBridge({ get_diagnostic_logs: () => backend }).bridge);
    const merged = await client.getDiagnosticLogs();
    expect(merged.map((e) => [e.id, e.level, e.source])).toEqual([
      [2, 'WARN', 'UI'],
      [1, 'INFO', 'SHELL'],
    ]);
  });
});

describe('runOptimization', () => {
  const sheet = record<'StockSheet'>({ id: 'S', width: 2500, height: 1250, kerf: 4 });
  const config = record<'OptimizationConfig'>({ cutting_mode: 'GUILLOTINE', max_time_ms: 1000 });

  it('is subscribed before the command starts and unsubscribed when it ends', async () => {
    const fake = fakeBridge({
      run_optimization: () => {
        fake.emit('optimization-progress', { phase: 'SEARCHING' });
        return { total_sheets: 3 };
      },
    });
    const seen: unknown[] = [];
    const result = await createIpcClient(() => fake.bridge).runOptimization(sheet, [], config, (p) => seen.push(p));
    expect(result).toEqual({ total_sheets: 3 });
    expect(seen).toEqual([{ phase: 'SEARCHING' }]);
    expect(fake.log).toEqual(['listen optimization-progress', 'invoke run_optimization', 'unlisten optimization-progress']);
    expect(fake.sent[0].args).toEqual({ sheet, areas: [], config });
  });

  it('a failure the back end logged itself writes no local entry', async () => {
    const fake = fakeBridge({ run_optimization: () => { throw 'geçersiz istek'; }, get_diagnostic_logs: () => [] });
    await expect(createIpcClient(() => fake.bridge).runOptimization(sheet, [], config, () => {})).rejects.toThrow(new CommandError('run_optimization', 'geçersiz istek'));
    expect(readUiLog()).toEqual([]);
    expect(fake.log.at(-1)).toBe('unlisten optimization-progress');
  });

  it('a failure against a back end that cannot log writes one ERROR entry', async () => {
    const fake = fakeBridge({ run_optimization: () => { throw 'eski'; } });
    await expect(createIpcClient(() => fake.bridge).runOptimization(sheet, [], config)).rejects.toThrow(new CommandError('run_optimization', 'eski'));
    const [entry] = readUiLog();
    expect(entry).toMatchObject({ level: 'ERROR', summary: 'Optimizasyon hatası: eski', engine_version: '1.x-eski-derleme' });
    expect(entry.details.split('\n')[0]).toContain('mode=GUILLOTINE');
    expect(typeof entry.duration_ms).toBe('number');
  });
});
