// Job files (".kavjob"): one job, sealed as KAVJOB01 around a small JSON envelope.

import { MAGIC_JOB, openContainer, sealContainer } from './containerCodec.ts';
import { makeId } from '../ipc/ids.ts';
import { DEFAULT_MACHINE_LABEL, type JobRow } from '../ipc/records.ts';
import { jobRecordToRow, jobRowToRecord, type JobRecord } from './workspaceModel.ts';

interface JobFileEnvelope {
  schema_version: number;
  exported_at_ms: number;
  exported_by: string;
  job: JobRow;
}

export function exportJobFile(record: JobRecord, exportedBy: string = DEFAULT_MACHINE_LABEL, nowMs: number = Date.now()): Uint8Array {
  const envelope: JobFileEnvelope = {
    schema_version: 2,
    exported_at_ms: nowMs,
    exported_by: exportedBy || DEFAULT_MACHINE_LABEL,
    job: jobRecordToRow(record),
  };
  return sealContainer(MAGIC_JOB, new TextEncoder().encode(JSON.stringify(envelope)));
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown, fallback: string | null) => (typeof v === 'string' ? v : fallback);

function presentJob(job: unknown): boolean {
  if (job === undefined || job === null || job === '' || job === false) return false;
  return !(isObject(job) && Object.keys(job).length === 0);
}

// Only `record_json` matters; the other columns are fallbacks of the record's fields.
function rowOf(job: Record<string, unknown>): JobRow {
  return {
    id: text(job.id, '') ?? '',
    name: text(job.name, '') ?? '',
    created_at: text(job.created_at, '') ?? '',
    material_id: text(job.material_id, null),
    material_name: text(job.material_name, null),
    cutting_mode: text(job.cutting_mode, 'GUILLOTINE') ?? 'GUILLOTINE',
    total_sheets: 0,
    used_offcuts_count: 0,
    waste_percent: 0,
    record_json: text(job.record_json, '') ?? '',
    status: text(job.status, null),
    customer_id: text(job.customer_id, null),
    customer_name: text(job.customer_name, null),
    updated_at: text(job.updated_at, null),
  };
}

export function importJobFile(bytes: Uint8Array, nowMs: number = Date.now()): JobRecord {
  const payload = openContainer(bytes, MAGIC_JOB);
  const parsed: unknown = JSON.parse(new TextDecoder().decode(payload));
  if (!isObject(parsed) || !presentJob(parsed.job)) throw new Error('Invalid .kavjob file structure.');
  const record = isObject(parsed.job) ? jobRowToRecord(rowOf(parsed.job)) : null;
  if (!record) throw new Error('Invalid job payload inside .kavjob container.');
  // This workspace never deducted the stock the job moved elsewhere, nor dispatched its plates:
  // a revert here must not give back what was never taken.
  const stockSync = record.stockSync ? { ...record.stockSync, applied: false } : record.stockSync;
  return {
    ...record,
    id: makeId('run-', 4, nowMs),
    stockSync,
    warehouseDispatchedAt: null,
    warehouseDispatchedBy: null,
    warehouseReturnCompletedAt: null,
    warehouseReturnCompletedBy: null,
  };
}

export function jobFileName(jobName: string): string {
  const base = jobName === '' ? 'optimization' : jobName.replace(/[^A-Za-z0-9_-]+/g, '_');
  return `${base}.kavjob`;
}
