// The station's own interface settings: one record, always complete, kept in local storage and in
// "app-settings.json" through the back end. Every stored form passes through one merge.
import { normalizeDisclaimerSettings, type DisclaimerSettings } from '../disclaimer/disclaimerPolicy';
import { ipcClient } from '../ipc/ipcClient';
import { normalizeOffcutRule, type OffcutRule } from '../result/resultModel';
import {
  COURSE_ALIGNMENT_MODES,
  STOCK_USAGE_ORDERS,
  type CourseAlignmentMode,
  type CuttingMode,
  type StockUsageOrder,
} from '../ipc/engineRecords';
import { STRATEGY_PROFILES, type StrategyProfile } from '../workspace/workspaceModel';

export const APP_SETTINGS_STORAGE_KEY = 'korva.app_settings.v1';

export const EXPORT_CATEGORIES = [
  'pdf_report',
  'pdf_summary',
  'labels',
  'jpg_sheets',
  'jpg_assembly',
  'dxf',
  'kavjob',
] as const;
export type ExportCategory = (typeof EXPORT_CATEGORIES)[number];

export interface CompanyHeader {
  companyName: string;
  companySubtitle: string;
  logoDataUrl: string | null;
}

export interface ExportRule {
  directory: string;
  dontAskAgain: boolean;
}

export interface SolverDefaults {
  cuttingMode: CuttingMode;
  strategyProfile: StrategyProfile;
  stockUsageOrder: StockUsageOrder;
  courseAlignment: CourseAlignmentMode;
  applyEdgeTrim: boolean;
  useOffcuts: boolean;
  allowNotchedPanels: boolean;
  autoTuneSolver: boolean;
  maxTimeMs: number;
}

export interface AppSettings {
  company: CompanyHeader;
  defaultShowBarcode: boolean;
  updateChannel: 'stable' | 'beta';
  exportRules: Record<ExportCategory, ExportRule>;
  solverDefaults: SolverDefaults;
  offcutRule: OffcutRule;
  materialOffcutRules: Record<string, OffcutRule>;
  disclaimer: DisclaimerSettings;
}

export const MIN_TIME_MS = 100;
export const MAX_TIME_MS = 60_000;
const OFFCUT_SHORT_SIDE_DEFAULT = 60;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const oneOf = <T extends string>(choices: readonly T[], value: unknown, fallback: T): T =>
  choices.includes(value as T) ? (value as T) : fallback;
const boolOr = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback);
const textOr = (value: unknown, fallback: string) => (typeof value === 'string' ? value : fallback);

// The run's time budget: whole milliseconds within 100 to 60000; what is not finite gets 100.
export function clampTimeBudget(value: number): number {
  if (!Number.isFinite(value)) return MIN_TIME_MS;
  return Math.min(MAX_TIME_MS, Math.max(MIN_TIME_MS, Math.round(value)));
}

function defaultSolverDefaults(): SolverDefaults {
  return {
    cuttingMode: 'GUILLOTINE',
    strategyProfile: 'min_cuts',
    stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT',
    courseAlignment: 'NONE',
    applyEdgeTrim: false,
    useOffcuts: true,
    allowNotchedPanels: false,
    autoTuneSolver: true,
    maxTimeMs: MAX_TIME_MS,
  };
}

export function defaultExportRules(): Record<ExportCategory, ExportRule> {
  return Object.fromEntries(
    EXPORT_CATEGORIES.map((category) => [category, { directory: '', dontAskAgain: false }]),
  ) as Record<ExportCategory, ExportRule>;
}

export function defaultAppSettings(): AppSettings {
  return {
    company: { companyName: '', companySubtitle: '', logoDataUrl: null },
    defaultShowBarcode: false,
    updateChannel: 'stable',
    exportRules: defaultExportRules(),
    solverDefaults: defaultSolverDefaults(),
    offcutRule: normalizeOffcutRule(undefined, OFFCUT_SHORT_SIDE_DEFAULT),
    materialOffcutRules: {},
    disclaimer: normalizeDisclaimerSettings(undefined),
  };
}

function normalizeExportRules(value: unknown): Record<ExportCategory, ExportRule> {
  const rules = defaultExportRules();
  if (!isObject(value)) return rules;
  for (const category of EXPORT_CATEGORIES) {
    const stored = Object.hasOwn(value, category) ? value[category] : undefined;
    if (isObject(stored)) {
      rules[category] = { directory: textOr(stored.directory, ''), dontAskAgain: Boolean(stored.dontAskAgain) };
    }
  }
  return rules;
}

function normalizeSolverDefaults(value: unknown): SolverDefaults {
  const defaults = defaultSolverDefaults();
  if (!isObject(value)) return defaults;
  return {
    cuttingMode: value.cuttingMode === 'FREE_CUT' ? 'FREE_CUT' : 'GUILLOTINE',
    strategyProfile: oneOf(STRATEGY_PROFILES, value.strategyProfile, defaults.strategyProfile),
    stockUsageOrder: oneOf(STOCK_USAGE_ORDERS, value.stockUsageOrder, defaults.stockUsageOrder),
    courseAlignment: oneOf(COURSE_ALIGNMENT_MODES, value.courseAlignment, defaults.courseAlignment),
    applyEdgeTrim: boolOr(value.applyEdgeTrim, defaults.applyEdgeTrim),
    useOffcuts: boolOr(value.useOffcuts, defaults.useOffcuts),
    allowNotchedPanels: boolOr(value.allowNotchedPanels, defaults.allowNotchedPanels),
    autoTuneSolver: boolOr(value.autoTuneSolver, defaults.autoTuneSolver),
    maxTimeMs: typeof value.maxTimeMs === 'number' ? clampTimeBudget(value.maxTimeMs) : defaults.maxTimeMs,
  };
}

function normalizeMaterialOffcutRules(value: unknown): Record<string, OffcutRule> {
  const rules: Record<string, OffcutRule> = {};
  if (!isObject(value)) return rules;
  for (const [materialId, rule] of Object.entries(value)) {
    if (materialId !== '' && isObject(rule)) rules[materialId] = normalizeOffcutRule(rule, OFFCUT_SHORT_SIDE_DEFAULT);
  }
  return rules;
}

export function normalizeAppSettings(value: unknown): AppSettings {
  if (!isObject(value)) return defaultAppSettings();
  const company = isObject(value.company) ? value.company : {};
  return {
    company: {
      companyName: textOr(company.companyName, ''),
      companySubtitle: textOr(company.companySubtitle, ''),
      logoDataUrl: typeof company.logoDataUrl === 'string' ? company.logoDataUrl : null,
    },
    defaultShowBarcode: boolOr(value.defaultShowBarcode, false),
    updateChannel: value.updateChannel === 'beta' ? 'beta' : 'stable',
    exportRules: normalizeExportRules(value.exportRules),
    solverDefaults: normalizeSolverDefaults(value.solverDefaults),
    offcutRule: normalizeOffcutRule(value.offcutRule, OFFCUT_SHORT_SIDE_DEFAULT),
    materialOffcutRules: normalizeMaterialOffcutRules(value.materialOffcutRules),
    disclaimer: normalizeDisclaimerSettings(value.disclaimer),
  };
}

export function readCachedAppSettings(): AppSettings {
  try {
    const text = window.localStorage.getItem(APP_SETTINGS_STORAGE_KEY);
    return text === null ? defaultAppSettings() : normalizeAppSettings(JSON.parse(text));
  } catch {
    return defaultAppSettings();
  }
}

function writeCachedAppSettings(text: string): void {
  try {
    window.localStorage.setItem(APP_SETTINGS_STORAGE_KEY, text);
  } catch {
    // The file copy stays; the next change writes again.
  }
}

type SettingsClient = Pick<typeof ipcClient, 'loadAppSettingsJson' | 'saveAppSettingsJson'>;

// The file's record, or null when there is none or it cannot be read as JSON.
export async function loadAppSettingsFromDisk(client: SettingsClient = ipcClient): Promise<AppSettings | null> {
  let text: string | null;
  try {
    text = await client.loadAppSettingsJson();
  } catch {
    return null;
  }
  if (typeof text !== 'string') return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  const settings = normalizeAppSettings(parsed);
  writeCachedAppSettings(JSON.stringify(settings));
  return settings;
}

// The file write is not awaited; the client never fails (it logs a failed write instead).
export function persistAppSettings(settings: AppSettings, client: SettingsClient = ipcClient): void {
  const text = JSON.stringify(normalizeAppSettings(settings));
  writeCachedAppSettings(text);
  void client.saveAppSettingsJson(text);
}

export function offcutRuleForMaterial(settings: AppSettings, materialId?: string | null): OffcutRule {
  if (materialId && Object.hasOwn(settings.materialOffcutRules, materialId)) {
    return settings.materialOffcutRules[materialId];
  }
  return settings.offcutRule;
}

export const LOGO_MAX_WIDTH = 360;
export const LOGO_MAX_HEIGHT = 160;
const LOGO_MAX_FILE_BYTES = 10 * 1024 * 1024;
export const LOGO_ACCEPT = 'image/png,image/jpeg,image/webp,image/svg+xml';
const LOGO_UNREADABLE = 'Logo okunamadı.';
const LOGO_INVALID = 'Geçersiz görsel dosyası.';

// The stored logo's pixel size: never enlarged, bounded by 360 × 160.
export function logoTargetSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, LOGO_MAX_WIDTH / Math.max(1, width), LOGO_MAX_HEIGHT / Math.max(1, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' && reader.result ? resolve(reader.result) : reject());
    reader.onerror = () => reject();
    reader.readAsDataURL(file);
  });
}

function decodeImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject();
    image.src = url;
  });
}

export async function importLogoFile(file: Blob): Promise<string> {
  // A huge file is refused before it is read: decoding it could exhaust the page.
  if (file.size > LOGO_MAX_FILE_BYTES) throw new Error(LOGO_INVALID);
  let url: string;
  try {
    url = await readAsDataUrl(file);
  } catch {
    throw new Error(LOGO_UNREADABLE);
  }
  let image: HTMLImageElement;
  try {
    image = await decodeImage(url);
  } catch {
    throw new Error(LOGO_INVALID);
  }
  const width = image.naturalWidth || image.width;
  const height = image.naturalHeight || image.height;
  const target = logoTargetSize(width, height);
  const canvas = document.createElement('canvas');
  canvas.width = target.width;
  canvas.height = target.height;
  const context = canvas.getContext('2d');
  if (!context) return url;
  context.clearRect(0, 0, target.width, target.height);
  context.drawImage(image, 0, 0, target.width, target.height);
  return canvas.toDataURL('image/png');
}
