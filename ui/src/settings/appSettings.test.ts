import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  APP_SETTINGS_STORAGE_KEY,
  EXPORT_CATEGORIES,
  defaultAppSettings,
  loadAppSettingsFromDisk,
  logoTargetSize,
  LOGO_MAX_HEIGHT,
  LOGO_MAX_WIDTH,
  MAX_TIME_MS,
  MIN_TIME_MS,
  normalizeAppSettings,
  offcutRuleForMaterial,
  persistAppSettings,
  readCachedAppSettings,
  type AppSettings,
} from './appSettings';
import { readUiLog } from '../ipc/diagnosticLogStore';

afterEach(() => localStorage.clear());

describe('normalizeAppSettings', () => {
  it.each([
    ['BETA channel', { updateChannel: 'BETA' }, (s) => s.updateChannel, 'stable'],
    ['beta channel', { updateChannel: 'beta' }, (s) => s.updateChannel, 'beta'],
    ['time 5', { solverDefaults: { maxTimeMs: 5 } }, (s) => s.solverDefaults.maxTimeMs, MIN_TIME_MS],
    ['time 90000', { solverDefaults: { maxTimeMs: 90000 } }, (s) => s.solverDefaults.maxTimeMs, MAX_TIME_MS],
    ['time 1234.6', { solverDefaults: { maxTimeMs: 1234.6 } }, (s) => s.solverDefaults.maxTimeMs, 1235],
    ['time as text', { solverDefaults: { maxTimeMs: '500' } }, (s) => s.solverDefaults.maxTimeMs, MAX_TIME_MS],
    ['time NaN', { solverDefaults: { maxTimeMs: Number.NaN } }, (s) => s.solverDefaults.maxTimeMs, MIN_TIME_MS],
    ['lower-case mode', { solverDefaults: { cuttingMode: 'free_cut' } }, (s) => s.solverDefaults.cuttingMode, 'GUILLOTINE'],
    ['free cut', { solverDefaults: { cuttingMode: 'FREE_CUT' } }, (s) => s.solverDefaults.cuttingMode, 'FREE_CUT'],
    ['unknown profile', { solverDefaults: { strategyProfile: 'fast' } }, (s) => s.solverDefaults.strategyProfile, 'min_cuts'],
    ['barcode as text', { defaultShowBarcode: 'yes' }, (s) => s.defaultShowBarcode, false],
    ['company name untrimmed', { company: { companyName: ' Atölye ' } }, (s) => s.company.companyName, ' Atölye '],
    ['logo not text', { company: { logoDataUrl: 5 } }, (s) => s.company.logoDataUrl, null],
    ['short side from the rule', { offcutRule: { minShortSideMm: 90 } }, (s) => s.offcutRule.minShortSideMm, 90],
  ] satisfies [string, unknown, (s: AppSettings) => unknown, unknown][])('%s', (_, stored, read, expected) => {
    expect(read(normalizeAppSettings(stored))).toBe(expected);
  });

  it('merges export rules per category and drops unknown ones', () => {
    const settings = normalizeAppSettings({
      exportRules: { dxf: { directory: '/srv/dxf', dontAskAgain: 1 }, pdf_report: 'x', svg: { directory: '/x' } },
    });
    expect(Object.keys(settings.exportRules)).toEqual([...EXPORT_CATEGORIES]);
    expect(settings.exportRules.dxf).toEqual({ directory: '/srv/dxf', dontAskAgain: true });
    expect(settings.exportRules.pdf_report).toEqual({ directory: '', dontAskAgain: false });
  });

  it('keeps the key order, drops unknown keys, and gives defaults for what is not an object', () => {
    const settings = normalizeAppSettings({ extra: 1, disclaimer: { reminderDays: 30 } });
    expect(Object.keys(settings)).toEqual(Object.keys(defaultAppSettings()));
    expect(settings.disclaimer.reminderDays).toBe(30);
    for (const value of [null, [], 'x', 3, true]) expect(normalizeAppSettings(value)).toEqual(defaultAppSettings());
  });

  it('keeps material rules with an id and an object, normalised', () => {
    const settings = normalizeAppSettings({
      materialOffcutRules: { m1: { minShortSideMm: 25000, combinator: 'ANY' }, '': {}, m2: 'x' },
    });
    expect(Object.keys(settings.materialOffcutRules)).toEqual(['m1']);
    expect(settings.materialOffcutRules.m1).toMatchObject({ minShortSideMm: 20000, combinator: 'ANY', useMinShortSide: true });
    expect(offcutRuleForMaterial(settings, 'm1')).toBe(settings.materialOffcutRules.m1);
    expect(offcutRuleForMaterial(settings, 'm9')).toBe(settings.offcutRule);
    expect(offcutRuleForMaterial(settings, null)).toBe(settings.offcutRule);
  });
});

describe('storage', () => {
  const client = (text: string | null) => ({
    loadAppSettingsJson: vi.fn(async () => text),
    saveAppSettingsJson: vi.fn(async () => undefined),
  });

  it('reads the cached copy, or the defaults', () => {
    expect(readCachedAppSettings()).toEqual(defaultAppSettings());
    localStorage.setItem(APP_SETTINGS_STORAGE_KEY, '{broken');
    expect(readCachedAppSettings()).toEqual(defaultAppSettings());
    localStorage.setItem(APP_SETTINGS_STORAGE_KEY, '{"updateChannel":"beta"}');
    expect(readCachedAppSettings().updateChannel).toBe('beta');
  });

  it.each([
    ['[]', 'defaults'],
    ['null', 'defaults'],
    ['', null],
    ['{no', null],
    [null, null],
  ])('a file holding %j gives %s', async (text, expected) => {
    const loaded = await loadAppSettingsFromDisk(client(text));
    expect(loaded).toEqual(expected === 'defaults' ? defaultAppSettings() : null);
    expect(localStorage.getItem(APP_SETTINGS_STORAGE_KEY) !== null).toBe(expected === 'defaults');
  });

  it('persists one compact, normalised text to both copies', () => {
    const fake = client(null);
    persistAppSettings({ ...defaultAppSettings(), updateChannel: 'beta' }, fake);
    const text = localStorage.getItem(APP_SETTINGS_STORAGE_KEY)!;
    expect(text.startsWith('{"company":{"companyName":""')).toBe(true);
    expect(fake.saveAppSettingsJson).toHaveBeenCalledWith(text);
  });

  it('a failed file write is silent but logged once', async () => {
    const { createIpcClient } = await import('../ipc/ipcClient');
    const failing = createIpcClient(() => ({
      invoke: async () => {
        throw 'Ayarlar yazılamadı (/x): Permission denied';
      },
      listen: async () => () => {},
    }));
    persistAppSettings(defaultAppSettings(), failing);
    await vi.waitFor(() => expect(readUiLog()).toHaveLength(1), { timeout: 15_000 });
    expect(readUiLog()[0]).toMatchObject({ level: 'WARN', details: 'Ayarlar yazılamadı (/x): Permission denied' });
  });
});

describe('logo size', () => {
  it.each([
    [1000, 100, LOGO_MAX_WIDTH, (100 * LOGO_MAX_WIDTH) / 1000],
    [100, 40, 100, 40],
    [1, 5000, 1, LOGO_MAX_HEIGHT],
    [0, 0, 1, 1],
  ])('%d × %d → %d × %d', (w, h, tw, th) => expect(logoTargetSize(w, h)).toEqual({ width: tw, height: th }));
});
