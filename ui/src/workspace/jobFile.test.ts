import { describe, expect, it } from 'vitest';
import { MAGIC_JOB, MAGIC_WORKSPACE, sealContainer } from './containerCodec.ts';
import { exportJobFile, importJobFile, jobFileName } from './jobFile.ts';
import type { JobRecord } from './workspaceModel.ts';

const record = {
  id: 'run-1',
  name: 'Kitchen',
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt: '2026-01-02T00:00:00.000Z',
  status: 'ON_HOLD',
  statusHistory: [],
  customerId: null,
  customerName: null,
  areas: [{ id: 'a1', name: 'Wall', quantity: 1, width: 3000, height: 2500, min_piece_width: 300, allow_l_shapes: false }],
  stockSync: {
    applied: true,
    appliedAt: '2026-01-02T00:00:00.000Z',
    materialId: 'm1',
    deductedPlates: [{ plateId: 'p1', width: 2440, height: 1220, count: 2 }],
    deductedOffcuts: [],
    addedOffcuts: [],
  },
  warehouseDispatchedAt: '2026-01-03T00:00:00.000Z',
  warehouseDispatchedBy: 'Ali',
  result: { total_sheets: 2, panels: [], templates: [] },
} as unknown as JobRecord;

const seal = (value: unknown) => sealContainer(MAGIC_JOB, new TextEncoder().encode(JSON.stringify(value)));

describe('job files', () => {
  it('comes back with its status and content under a new id', () => {
    const bytes = exportJobFile(record, 'Station-2');
    const a = importJobFile(bytes);
    const b = importJobFile(bytes);
    expect(a.id).toMatch(/^run-\d+-[0-9a-z]{4}$/);
    expect(a.id).not.toBe(b.id);
    expect({ ...a, id: '' }).toEqual({ ...b, id: '' });
    expect(a).toMatchObject({ name: 'Kitchen', status: 'ON_HOLD', areas: record.areas, result: record.result });
  });

  it('keeps the stock record but not in effect, and clears the warehouse marks', () => {
    const a = importJobFile(exportJobFile(record));
    expect(a.stockSync).toEqual({ ...record.stockSync, applied: false });
    expect(a.warehouseDispatchedAt).toBeNull();
    expect(a.warehouseDispatchedBy).toBeNull();
    expect(record.stockSync!.applied).toBe(true);
  });

  it.each([
    ['a workspace file', () => sealContainer(MAGIC_WORKSPACE, new Uint8Array(3)), 'Invalid encrypted binary container: bad file signature.'],
    ['a file cut by one byte', () => exportJobFile(record).subarray(0, -1), 'Corrupted encrypted container: payload length mismatch.'],
    ['a file under 60 bytes', () => new Uint8Array(59), 'Invalid encrypted binary container: file too short.'],
    [
      'a changed ciphertext byte',
      () => {
        const b = exportJobFile(record);
        b[70] ^= 0x40;
        return b;
      },
      'Encrypted container integrity check failed (tampered or corrupted file).',
    ],
    ['a null job', () => seal({ schema_version: 2, job: null }), 'Invalid .kavjob file structure.'],
    ['an empty job', () => seal({ job: {} }), 'Invalid .kavjob file structure.'],
    ['a job without areas', () => seal({ job: { id: 'x', record_json: '{"name":"x"}' } }), 'Invalid job payload inside .kavjob container.'],
    ['a job that is text', () => seal({ job: 'x' }), 'Invalid job payload inside .kavjob container.'],
  ])('refuses %s', (_name, bytes, message) => {
    expect(() => importJobFile(bytes())).toThrow(message);
  });

  it.each([
    ['Hall / Floor', 'Hall_Floor.kavjob'],
    ['Çatı', '_at_.kavjob'],
    ['Дом', '_.kavjob'],
    ['', 'optimization.kavjob'],
    ['A-1_b', 'A-1_b.kavjob'],
  ])('names the file of %j %s', (name, file) => expect(jobFileName(name)).toBe(file));
});
