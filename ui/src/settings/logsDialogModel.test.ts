import { describe, expect, it } from 'vitest';
import type { EngineInfo } from '../ipc/contract';
import { uiVersionLabel, type DiagnosticLogEntry } from '../ipc/diagnosticLogStore';
import { buildMismatch, entryText, errorCount, formatLogTime, shownEntries, wholeLogText } from './logsDialogModel';

const entry = (id: number | string, level: string, extra: Partial<DiagnosticLogEntry> = {}): DiagnosticLogEntry => ({
  id,
  timestamp_unix_ms: 1_700_000_000_000,
  level,
  source: 'RUST',
  engine_version: uiVersionLabel,
  summary: `entry ${id}`,
  details: '',
  duration_ms: null,
  ...extra,
});

const info: EngineInfo = {
  engine_version: uiVersionLabel,
  build_id: 'b42',
  profile: 'release',
  log_file_path: '/data/kavrell-optimizer.log',
  cpu_threads: 8,
};

const t = (key: string) => ({ 'logsModal.engine': 'Engine:', 'logsModal.profile': 'Profile:' })[key] ?? key;
const tag = 'en-GB';
const time = formatLogTime(1_700_000_000_000, tag);

describe('problem filter and counts', () => {
  const log = [entry(1, 'WARN'), entry(2, 'ERROR'), entry(3, 'INFO'), entry(4, 'WARN'), entry(5, 'ERROR'), entry(6, 'WARN')];
  it.each([
    ['all', [1, 2, 3, 4, 5, 6]],
    ['errors', [1, 2, 4, 5, 6]],
  ] as const)('filter %s keeps %j in order', (filter, ids) => {
    expect(shownEntries(log, filter).map((e) => e.id)).toEqual(ids);
  });
  it('counts errors only, not warnings', () => {
    expect(errorCount(log)).toBe(2);
    expect(errorCount([])).toBe(0);
  });
});

describe('build mismatch', () => {
  it.each([
    [null, false],
    [info, false],
    [{ ...info, engine_version: '2.9.0-other-build-000' }, true],
  ])('%j -> %s', (engine, expected) => {
    expect(buildMismatch(engine)).toBe(expected);
  });
});

describe('entry text', () => {
  it.each([
    ['no duration, no details', entry(1, 'INFO'), `[${time}] [INFO] [RUST v${uiVersionLabel}] entry 1`],
    ['duration', entry(2, 'INFO', { duration_ms: 12 }), `[${time}] [INFO] [RUST v${uiVersionLabel}] (12 ms) entry 2`],
    ['zero duration is still a duration', entry(3, 'INFO', { duration_ms: 0 }), `[${time}] [INFO] [RUST v${uiVersionLabel}] (0 ms) entry 3`],
    ['blank details are left out', entry(4, 'WARN', { details: ' \n\t' }), `[${time}] [WARN] [RUST v${uiVersionLabel}] entry 4`],
    ['details kept as stored', entry(5, 'ERROR', { details: '  a\n b' }), `[${time}] [ERROR] [RUST v${uiVersionLabel}] entry 5\n  a\n b`],
    ['missing duration field', entry(6, 'INFO', { duration_ms: undefined }), `[${time}] [INFO] [RUST v${uiVersionLabel}] entry 6`],
  ])('%s', (_name, e, expected) => {
    expect(entryText(e, tag)).toBe(expected);
  });

  it('falls back to the number when the time cannot be formatted', () => {
    expect(formatLogTime(Number.NaN, tag)).toBe('NaN');
    expect(formatLogTime(5, 'not a tag!!')).toBe('5');
  });

  it('uses two-digit day, month, hour, minute and second without a year', () => {
    expect(time).not.toMatch(/2023/);
    expect(time.match(/\d{2}/g)!.length).toBeGreaterThanOrEqual(5);
  });
});

describe('whole log text', () => {
  const log = [entry(1, 'INFO'), entry(2, 'ERROR', { details: 'x' })];
  it('starts with the engine header and a rule when the engine is known', () => {
    const text = wholeLogText(log, info, tag, t);
    expect(text.split('\n\n')).toEqual([
      `Engine: v${uiVersionLabel} (expected v${uiVersionLabel})`,
      'Profile: b42 (release)',
      'Log: /data/kavrell-optimizer.log',
      '-'.repeat(60),
      entryText(log[0], tag),
      entryText(log[1], tag),
    ]);
  });
  it('starts with the first entry when the engine is unknown', () => {
    expect(wholeLogText(log, null, tag, t)).toBe(`${entryText(log[0], tag)}\n\n${entryText(log[1], tag)}`);
  });
  it('is empty for an empty log without engine information', () => {
    expect(wholeLogText([], null, tag, t)).toBe('');
  });
});
