// The interface's own diagnostic entries (the few events the back end cannot log), kept in
// local storage newest first, and the text summary of an optimisation request.
import { BACKEND_SOURCE_TAG, ENGINE_VERSION_LABEL } from './backendLabels';
import { makeId } from './ids.ts';

export const uiVersionLabel = ENGINE_VERSION_LABEL;
export { BACKEND_SOURCE_TAG };

const UI_LOG_STORAGE_KEY = 'kavopt.diag_logs.v1';
export const UI_LOG_CAPACITY = 100;

type LogLevel = 'INFO' | 'WARN' | 'ERROR';

export interface DiagnosticLogEntry {
  id: number | string;
  timestamp_unix_ms: number;
  level: string;
  source: string;
  engine_version: string;
  summary: string;
  details: string;
  duration_ms?: number | null;
}

export function readUiLog(): DiagnosticLogEntry[] {
  try {
    const parsed: unknown = JSON.parse(window.localStorage.getItem(UI_LOG_STORAGE_KEY) ?? '');
    return Array.isArray(parsed) ? (parsed as DiagnosticLogEntry[]) : [];
  } catch {
    return [];
  }
}

function writeUiLog(entries: DiagnosticLogEntry[]): void {
  try {
    window.localStorage.setItem(UI_LOG_STORAGE_KEY, JSON.stringify(entries));
  } catch {
    // A full or forbidden storage loses the entry, never the caller's work.
  }
}

export function appendUiLogEntry(
  level: LogLevel,
  source: string,
  summary: string,
  details = '',
  durationMs: number | null = null,
  engineVersion: string = uiVersionLabel,
): DiagnosticLogEntry {
  const now = Date.now();
  const entry: DiagnosticLogEntry = {
    id: makeId('ui-', 4, now),
    timestamp_unix_ms: now,
    level,
    source,
    engine_version: engineVersion,
    summary,
    details,
    duration_ms: durationMs,
  };
  writeUiLog([entry, ...readUiLog()].slice(0, UI_LOG_CAPACITY));
  return entry;
}

export function clearUiLog(): void {
  writeUiLog([]);
}

export function mergeDiagnosticLogs(
  backend: DiagnosticLogEntry[],
  ui: DiagnosticLogEntry[],
): DiagnosticLogEntry[] {
  // Array.prototype.sort is stable: equal times keep back-end entries first.
  return [...backend, ...ui].sort((a, b) => b.timestamp_unix_ms - a.timestamp_unix_ms);
}

type Json = Record<string, unknown>;

const absent = (value: unknown) => value === undefined || value === null;
const orText = (value: unknown, fallback: string) => (absent(value) ? fallback : String(value));

// A record seen as its fields: the summary reads whatever the request holds, typed or not.
const fieldsOf = (record: object): Json => ({ ...record });

export function buildRequestSummary(sheetRecord: object, areaRecords: readonly object[], configRecord: object): string {
  const sheet = fieldsOf(sheetRecord);
  const areas = areaRecords.map(fieldsOf);
  const config = fieldsOf(configRecord);
  const applyTrim = config.apply_edge_trim === true;
  const lines = [
    [
      `mode=${orText(config.cutting_mode, '')}`,
      `usage_order=${orText(config.stock_usage_order, 'FULL_THEN_OFFCUTS_THEN_CUT')}`,
      `course_align=${orText(config.course_alignment, 'NONE')}`,
      `apply_trim=${applyTrim}`,
      `allow_notched=${absent(config.allow_notched_panels) ? 'auto' : String(config.allow_notched_panels === true)}`,
      `max_time_ms=${orText(config.max_time_ms, '')}`,
      `seed=${orText(config.seed, 'rastgele')}`,
    ].join(' | '),
  ];

  const extra = Array.isArray(config.extra_sheets) ? (config.extra_sheets as Json[]) : [];
  const sheets = [sheet, ...extra].filter((s) => s.max_quantity !== 0);
  lines.push(`sheets (${sheets.length}):`);
  for (const s of sheets) {
    const grain = orText(s.grain_direction, s.has_grain === true ? 'AUTO' : 'NONE');
    lines.push(
      `  - ${s.id}: ${s.width}x${s.height} (trim=${applyTrim ? s.edge_trim : 0}, kerf=${s.kerf}, ` +
        `grain=${grain}, qty=${orText(s.max_quantity, 'sınırsız')})`,
    );
  }

  const offcuts = Array.isArray(config.available_offcuts) ? config.available_offcuts.length : 0;
  lines.push(`offcuts: ${offcuts} çeşit`);

  lines.push(`areas (${areas.length}):`);
  for (const a of areas) {
    const voids = Array.isArray(a.voids) ? a.voids.length : 0;
    lines.push(
      `  - ${a.id} ('${a.name}'): ${a.width}x${a.height} x${a.quantity}` +
        ` | dir=${orText(a.lay_direction, 'AUTO')}` +
        ` | min_piece=${a.min_piece_width}` +
        ` | joist=${orText(a.joist_spacing, 'yok')} (${orText(a.joist_axis, 'VERTICAL')})` +
        ` | l_shape=${a.allow_l_shapes === true}` +
        ` | voids=${voids}`,
    );
  }
  return lines.join('\n');
}
