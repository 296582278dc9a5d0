import { describe, expect, it } from 'vitest';
import type { StockLedgerEntry } from '../ipc/records';
import {
  INITIAL_FIELDS,
  activeDatabaseTitle,
  canConnectClient,
  canStartHost,
  disconnectNeedsConfirm,
  fieldsOnOpening,
  hostPortFromField,
  kilobytes,
  ledgerDelta,
  ledgerEvent,
  MAX_HOST_PORT,
  MIN_HOST_PORT,
  PIN_LENGTH,
  pinFromTyping,
} from './storageDialogModel.ts';
import { exportFileName, importedDocument } from './useStorageHandlers.ts';

describe('port field', () => {
  it.each([
    ['80', MIN_HOST_PORT],
    [String(MIN_HOST_PORT - 1), MIN_HOST_PORT],
    [String(MIN_HOST_PORT), MIN_HOST_PORT],
    ['47821', 47821],
    [String(MAX_HOST_PORT), MAX_HOST_PORT],
    ['70000', MAX_HOST_PORT],
    ['', 47820],
    ['  ', 47820],
    ['abc', 47820],
    ['-5', MIN_HOST_PORT],
    [' 8080 ', 8080],
    ['8080.9', 8080],
  ])('%j starts the host on %i', (field, port) => {
    expect(hostPortFromField(field)).toBe(port);
  });
});

describe('client PIN field', () => {
  it.each([
    ['123456', '123456'],
    ['12-34 56', '123456'],
    ['1 2 3 4 5 6 7 8', '12345678'.slice(0, PIN_LENGTH)],
    ['abc', ''],
    ['٣٤٥', ''],
    ['12a3', '123'],
  ])('typing %j leaves %j', (typed, kept) => {
    expect(pinFromTyping(typed)).toBe(kept);
  });

  it.each([
    [{ busy: false, hostRunning: false, address: '10.0.0.2:47820', pin: '123456' }, true],
    [{ busy: false, hostRunning: true, address: '10.0.0.2:47820', pin: '123456' }, false],
    [{ busy: true, hostRunning: false, address: '10.0.0.2:47820', pin: '123456' }, false],
    [{ busy: false, hostRunning: false, address: '   ', pin: '123456' }, false],
    [{ busy: false, hostRunning: false, address: '10.0.0.2', pin: '123456'.slice(0, PIN_LENGTH - 1) }, false],
  ])('connect enabled for %j: %s', (state, enabled) => {
    expect(canConnectClient(state)).toBe(enabled);
  });

  it('a LAN client cannot start a host', () => {
    expect(canStartHost({ mode: 'LAN_CLIENT' }, false)).toBe(false);
    expect(canStartHost({ mode: 'CUSTOM_FILE_PATH' }, false)).toBe(true);
    expect(canStartHost(null, true)).toBe(false);
  });
});

describe('what the dialog shows', () => {
  it.each([
    [null, 'storageModal.sec1TitleLocal', undefined],
    [{ mode: 'LAN_HOST', host_port: 5000 }, 'storageModal.sec1TitleHost', { port: 5000 }],
    [{ mode: 'LAN_HOST' }, 'storageModal.sec1TitleHost', { port: 47820 }],
    [{ mode: 'LAN_CLIENT', remote_host: null }, 'storageModal.sec1TitleClient', { host: '-' }],
    [{ mode: 'CUSTOM_FILE_PATH' }, 'storageModal.sec1TitleShared', undefined],
  ])('title for %j', (status, key, params) => {
    expect(activeDatabaseTitle(status)).toEqual(params ? { key, params } : { key });
  });

  it('sizes in KB with one decimal', () => {
    expect([0, 1536, 1048576, null].map(kilobytes)).toEqual(['0.0 KB', '1.5 KB', '1024.0 KB', '0.0 KB']);
  });

  it('the fields follow the status when it opens', () => {
    const typed = { ...INITIAL_FIELDS, clientAddress: 'typed', sharedPath: '/typed' };
    expect(fieldsOnOpening(null, typed)).toBe(typed);
    expect(fieldsOnOpening({ mode: 'APP_DATA_DEFAULT', machine_label: '', host_port: 0, remote_host: null }, typed)).toEqual({
      stationName: 'Workshop-PC',
      port: '47820',
      clientAddress: 'typed',
      sharedPath: '/typed',
    });
    expect(
      fieldsOnOpening({ mode: 'CUSTOM_FILE_PATH', machine_label: 'Saw 2', host_port: 5000, remote_host: '10.0.0.9:5000', active_vault_path: '/nas/shop.kavdb' }, typed),
    ).toEqual({ stationName: 'Saw 2', port: '5000', clientAddress: '10.0.0.9:5000', sharedPath: '/nas/shop.kavdb' });
  });

  it('ledger rows: the event kind stands in for an empty job name', () => {
    const row = { job_name: '', event_kind: 'STOCK_SYNC', material_name: 'Oak 18', consumed_plates: 2, consumed_offcuts: 1, added_offcuts: 3 } as StockLedgerEntry;
    expect(ledgerEvent(row)).toBe('STOCK_SYNC (Oak 18)');
    expect(ledgerEvent({ ...row, job_name: 'Kitchen', material_name: null })).toBe('Kitchen');
    expect(ledgerDelta(row)).toEqual({ taken: '-2P / -1O / ', added: '+3O' });
  });

  it('a disconnect asks first only while commits are queued', () => {
    expect(disconnectNeedsConfirm({ mode: 'LAN_CLIENT', pending_offline_count: 2 })).toBe(true);
    expect(disconnectNeedsConfirm({ mode: 'LAN_CLIENT', pending_offline_count: 0 })).toBe(false);
  });
});

describe('workspace files', () => {
  const doc = (revision: number, name: string) =>
    ({
      meta: { schema_version: 2, db_id: `db-${name}`, revision, updated_at_ms: 1, updated_by: name, active_material_id: null, auth_enabled: true },
      materials_table: [],
      plates_table: [],
      offcuts_table: [],
      jobs_table: [],
      draft_areas_table: [],
      stock_ledger_table: [],
      customers_table: [{ id: `c-${name}`, name, created_at: '', updated_at: '' }],
      roles_table: [],
      users_table: [],
      audit_log_table: [],
    }) as never;

  it('a replace-import of a lower revision still lands above the current one', () => {
    const result = importedDocument(doc(12, 'here'), doc(3, 'file'), 'replace', 99);
    expect(result.meta).toMatchObject({ revision: 13, updated_at_ms: 99, db_id: 'db-file' });
    expect(result.customers_table).toEqual([{ id: 'c-file', name: 'file', created_at: '', updated_at: '' }]);
  });

  it('a merge keeps both and counts on from the higher revision', () => {
    const result = importedDocument(doc(4, 'here'), doc(8, 'file'), 'merge', 99);
    expect(result.meta.revision).toBe(9);
    expect((result.customers_table as { name: string }[]).map((c) => c.name).sort()).toEqual(['file', 'here']);
  });

  it('export file name carries the UTC date', () => {
    expect(exportFileName(Date.UTC(2026, 0, 5, 23, 59))).toBe('workshop-db-2026-01-05.kavdb');
  });
});
