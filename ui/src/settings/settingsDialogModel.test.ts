import { describe, expect, it } from 'vitest';
import { defaultExportRules, EXPORT_CATEGORIES } from './appSettings';
import {
  clearFolder,
  pickerStart,
  pinFolder,
  reminderDaysOf,
  ruleMode,
  settingsTabs,
  shownSettingsTab,
  storageBadge,
  updateChannelOf,
  updateStatusLine,
} from './settingsDialogModel';

describe('settings screen model', () => {
  it('offers the company and folder tabs only to system managers', () => {
    expect(settingsTabs(true)).toEqual(['general', 'offcuts', 'company', 'paths']);
    expect(settingsTabs(false)).toEqual(['general', 'offcuts']);
    expect(shownSettingsTab('paths', false)).toBe('general');
    expect(shownSettingsTab('offcuts', false)).toBe('offcuts');
  });

  it.each([
    ['no status yet', null, 'header.storageLocal', undefined, 'muted'],
    ['local default', { mode: 'APP_DATA_DEFAULT', reachable: true }, 'header.storageLocal', undefined, 'muted'],
    ['host with two clients', { mode: 'LAN_HOST', reachable: true, connected_clients: [{}, {}] }, 'header.storageHost', { count: 2 }, 'success'],
    ['client', { mode: 'LAN_CLIENT', reachable: true }, 'header.storageClient', undefined, 'success'],
    ['client without host', { mode: 'LAN_CLIENT', reachable: false }, 'header.storageClient', undefined, 'warning'],
    ['shared file', { mode: 'CUSTOM_FILE_PATH' }, 'header.storageShared', undefined, 'success'],
    ['unreachable local', { mode: 'APP_DATA_DEFAULT', reachable: false }, 'header.storageLocal', undefined, 'warning'],
  ])('database card: %s', (_name, status, key, params, tone) => {
    expect(storageBadge(status)).toEqual({ key, params, tone });
  });

  it.each([
    ['checking wins', true, { status: 'AVAILABLE', latest_version: '2.0.0' }, 'updater.checkingStatus', undefined],
    ['available', false, { status: 'AVAILABLE', latest_version: '2.0.0' }, 'updater.statusAvailable', { version: '2.0.0' }],
    ['available without a version', false, { status: 'AVAILABLE', latest_version: null }, 'updater.statusIdle', undefined],
    ['up to date', false, { status: 'UP_TO_DATE' }, 'updater.statusUpToDate', undefined],
    ['failed without message', false, { status: 'ERROR' }, 'updater.statusError', { message: '' }],
    ['failed', false, { status: 'ERROR', message: 'timeout' }, 'updater.statusError', { message: 'timeout' }],
    ['never checked', false, null, 'updater.statusIdle', undefined],
  ])('update line: %s', (_name, checking, result, key, params) => {
    expect(updateStatusLine(checking, result)).toEqual(params ? { key, params } : { key });
  });

  it('stores only the known channel and reminder choices', () => {
    expect(updateChannelOf('beta')).toBe('beta');
    expect(updateChannelOf('BETA')).toBe('stable');
    expect(reminderDaysOf('7')).toBe(7);
    expect(reminderDaysOf('30')).toBe(30);
    expect(reminderDaysOf('21')).toBe(14);
  });

  it('one folder for all pins all seven categories as fixed', () => {
    const rules = pinFolder(defaultExportRules(), 'ALL', '/srv/out');
    expect(EXPORT_CATEGORIES.every((c) => rules[c].directory === '/srv/out' && ruleMode(rules[c]).ticked)).toBe(true);
  });

  it('one category keeps the others and clearing unticks its mode', () => {
    const start = pinFolder(defaultExportRules(), 'ALL', '/a');
    const one = pinFolder(start, 'dxf', '/b');
    expect(one.dxf).toEqual({ directory: '/b', dontAskAgain: true });
    expect(one.labels).toEqual({ directory: '/a', dontAskAgain: true });
    const cleared = clearFolder(one, 'dxf');
    expect(cleared.dxf).toEqual({ directory: '', dontAskAgain: false });
    expect(ruleMode(cleared.dxf)).toEqual({ ticked: false, disabled: true });
  });

  it('a ticked mode without a folder shows unticked and disabled', () => {
    expect(ruleMode({ directory: '  ', dontAskAgain: true })).toEqual({ ticked: false, disabled: true });
    expect(ruleMode({ directory: '/x', dontAskAgain: false })).toEqual({ ticked: false, disabled: false });
  });

  it('the picker starts in the category folder, else at the starting listing', () => {
    const rules = pinFolder(defaultExportRules(), 'labels', '/l');
    expect(pickerStart(rules, 'labels')).toBe('/l');
    expect(pickerStart(rules, 'dxf')).toBeNull();
    expect(pickerStart(rules, 'ALL')).toBeNull();
  });
});
