import { describe, expect, it } from 'vitest';
import type { AppUpdateProgress as UpdateProgress, AppUpdateStatus as UpdateCheckResult } from '../ipc/contract';
import {
  barPercent,
  drawsUpdate,
  formatMegabytes,
  formatReleaseDate,
  percentText,
  phaseLabelKey,
  releaseNotes,
  sizeText,
  versionLine,
} from './updaterDialogModel';

const available: UpdateCheckResult = {
  status: 'AVAILABLE',
  current_version: '0.1.1',
  latest_version: '0.2.0',
  channel: 'stable',
  notes: 'Faster plans.',
  pub_date: null,
  message: null,
};

const progress = (p: Partial<UpdateProgress>): UpdateProgress => ({ phase: 'downloading', downloaded_bytes: 0, total_bytes: null, percent: null, message: null, ...p });

describe('updater dialog model', () => {
  it.each([
    ['open and available', true, available, true],
    ['closed', false, available, false],
    ['no record', true, null, false],
    ['up to date', true, { ...available, status: 'UP_TO_DATE' }, false],
    ['available without a version', true, { ...available, latest_version: '' }, false],
    ['error', true, { ...available, status: 'ERROR', latest_version: null }, false],
  ] as const)('draws %s: %s', (_name, open, info, expected) => {
    expect(drawsUpdate(open, info as UpdateCheckResult | null)).toBe(expected);
  });

  it.each([
    [0, '0.0'],
    [1_048_576, '1.0'],
    [12_897_485, '12.3'],
    [104_858, '0.1'],
  ])('megabytes of %d are %s', (bytes, text) => expect(formatMegabytes(bytes)).toBe(text));

  it('release dates: none, unreadable kept, readable in the local form', () => {
    expect(formatReleaseDate(null)).toBeNull();
    expect(formatReleaseDate('')).toBeNull();
    expect(formatReleaseDate('next spring')).toBe('next spring');
    expect(formatReleaseDate('2025-03-07T09:05:00Z')).toBe(new Date('2025-03-07T09:05:00Z').toLocaleString());
    expect(versionLine({ ...available, pub_date: 'next spring' })).toBe('v0.1.1 → v0.2.0 • next spring');
    expect(versionLine(available)).toBe('v0.1.1 → v0.2.0');
  });

  it.each([
    ['notes', 'Faster plans.', 'Faster plans.'],
    ['blanks and line breaks', ' \n\t\n ', null],
    ['none', null, null],
  ])('release notes: %s', (_name, notes, expected) => expect(releaseNotes({ ...available, notes })).toBe(expected));

  it.each([
    ['no event yet', null, 'updater.phaseDownloading', '', '', 15],
    ['first event of 0 bytes', progress({}), 'updater.phaseDownloading', '', '', 15],
    ['unknown size', progress({ downloaded_bytes: 2_097_152 }), 'updater.phaseDownloading', '', ' (2.0 MB)', 15],
    ['known size', progress({ downloaded_bytes: 1_048_576, total_bytes: 4_194_304, percent: 25 }), 'updater.phaseDownloading', '25%', ' (1.0 / 4.0 MB)', 25],
    ['announced size 0', progress({ downloaded_bytes: 10, total_bytes: 0 }), 'updater.phaseDownloading', '', ' (0.0 MB)', 15],
    ['installing', progress({ phase: 'installing', percent: 100 }), 'updater.phaseInstalling', '100%', '', 100],
    ['restarting', progress({ phase: 'restarting', percent: 100 }), 'updater.phaseRestarting', '100%', '', 100],
  ] as const)('progress box: %s', (_name, p, label, percent, size, bar) => {
    const given = p as UpdateProgress | null;
    expect(phaseLabelKey(given)).toBe(label);
    expect(percentText(given)).toBe(percent);
    expect(sizeText(given)).toBe(size);
    expect(barPercent(given)).toBe(bar);
  });
});
