// Both directions of every format the interface shares with the back end: containers sealed
// here open in korva-probe and in Python's `cryptography`; documents, job rows and deltas made
// here read as the back end's records; containers sealed by korva-probe open here.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';
import { containerKeysFile } from '../buildSettings.ts';
import { buildAuditEntry, starterRoles } from '../src/rbac/rbacModel.ts';
import { commitJobStock, jobStatusDelta, revertJobStock, updateJobStock } from '../src/workspace/buildStockDelta.ts';
import { openWorkspaceDocument, sealWorkspaceDocument } from '../src/workspace/containerCodec.ts';
import { exportJobFile, importJobFile } from '../src/workspace/jobFile.ts';
import { record as jobRecord } from '../src/testSupport/testFixtures.ts';
import { seedMaterials } from '../src/workspace/localStore.ts';
import type { KavDbDocument, StockTransactionDelta } from '../src/ipc/records.ts';
import { stateToDocument, type JobRecord, type MaterialNode, type WorkspaceState } from '../src/workspace/workspaceModel.ts';

const probePath = process.env.KORVA_PROBE;
const pythonCheck = join(dirname(fileURLToPath(import.meta.url)), 'open_container.py');
const work = mkdtempSync(join(tmpdir(), 'korva-contract-'));
afterAll(() => rmSync(work, { recursive: true, force: true }));

function probe(args: string[], input: unknown): string {
  if (!probePath) throw new Error('KORVA_PROBE names the korva-probe executable');
  try {
    return execFileSync(probePath, args, {
      input: typeof input === 'string' ? input : JSON.stringify(input),
      env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' },
    })
      .toString()
      .trim();
  } catch (error) {
    const out = (error as { stdout?: Buffer }).stdout?.toString() ?? '';
    throw new Error(`korva-probe ${args.join(' ')} failed: ${out}`);
  }
}

const file = (name: string, bytes?: Uint8Array) => {
  const path = join(work, name);
  if (bytes) writeFileSync(path, bytes);
  return path;
};

function pythonOpen(path: string, magic: string): string {
  return execFileSync('python3', [pythonCheck, containerKeysFile(), path, magic]).toString('utf8');
}

// What the interface wrote, as the back end read and wrote it again: every key the interface
// wrote holds the same value; keys it left out are the back end's nulls or empty lists.
function expectSameRecord(expected: unknown, actual: unknown, path = '$'): void {
  if (Array.isArray(expected)) {
    expect(Array.isArray(actual), path).toBe(true);
    expect((actual as unknown[]).length, path).toBe(expected.length);
    expected.forEach((e, i) => expectSameRecord(e, (actual as unknown[])[i], `${path}[${i}]`));
  } else if (typeof expected === 'object' && expected !== null) {
    expect(typeof actual, path).toBe('object');
    const a = actual as Record<string, unknown>;
    for (const [key, value] of Object.entries(expected)) expectSameRecord(value, a[key], `${path}.${key}`);
    for (const key of Object.keys(a)) {
      if (key in expected) continue;
      const v = a[key];
      expect(v === null || (Array.isArray(v) && v.length === 0), `${path}.${key} = ${JSON.stringify(v)}`).toBe(true);
    }
  } else {
    expect(actual, path).toEqual(expected);
  }
}

const material = (): MaterialNode => {
  const node = seedMaterials()[2];
  node.plates[0].max_quantity = 5;
  node.offcuts = [{ id: 'offcut-1', width: 900, height: 400, quantity: 2, has_grain: true, grain_direction: 'HORIZONTAL', note: 'Raf', sourceLabel: 'İş 1', createdAt: '2026-01-01T00:00:00.000Z' }];
  return node;
};

// The fields a plain record leaves at their defaults come from the shared builder.
const record: JobRecord = jobRecord({
  id: 'run-1700000000000-ab12',
  name: 'Mutfak — Çatı',
  createdAt: '2026-01-02T10:00:00.000Z',
  updatedAt: '2026-01-03T10:00:00.000Z',
  status: 'READY_FOR_CUT',
  statusHistory: [{ status: 'READY_FOR_CUT', at: '2026-01-03T10:00:00.000Z', by: 'Ayşe', role: 'Office', machine: 'PC-1' }],
  customerId: 'cust-1',
  customerName: 'Müşteri',
  materialId: 'mat-mdf-18',
  materialName: '18mm MDF',
  areas: [{ id: 'a1', name: 'Duvar', quantity: 1, width: 3000, height: 2500, min_piece_width: 300, allow_l_shapes: false }],
  result: {
    total_sheets: 3,
    used_offcuts_count: 1,
    total_waste_percent: 12.5,
    panels: [],
    templates: [
      { template_id: 'T-1', repeat_count: 2, placements: [], source_sheet_id: 'mdf-2800x2100', is_offcut: false, sheet_width: 2800, sheet_height: 2100 },
      { template_id: 'T-2', repeat_count: 1, placements: [], source_sheet_id: 'offcut-1', is_offcut: true, sheet_width: 900, sheet_height: 400 },
    ],
    generated_offcuts: [{ id: 'OFF-1', width: 600, height: 300, quantity: 1, has_grain: true, grain_direction: 'HORIZONTAL' }],
  },
});

function workspace(): WorkspaceState {
  const roles = starterRoles(null, Date.UTC(2026, 0, 1));
  const user = {
    id: 'user-1',
    name: 'Ayşe',
    role_id: 'role-office',
    pin_hash: '4e60a33545a46a4d5e067c4670d68daf6045090fbabc9208e0cf4880a15b5ae3',
    active: true,
    restrictions: { denied_modules: ['settings'], denied_visible_statuses: [], denied_transitions: [], denied_actions: [] },
    created_at: '2026-01-01T00:00:00.000Z',
    updated_at: '2026-01-01T00:00:00.000Z',
  };
  const commit = commitJobStock({ node: material(), templates: record.result!.templates, keptOffcuts: record.result!.generated_offcuts!, jobName: record.name, deduct: true, record, machineLabel: 'PC-1', revision: 4, nowMs: 1700000000000 });
  return {
    dbId: 'db-local-1700000000000',
    revision: 5,
    updatedAtMs: 0,
    updatedBy: 'Atölye-1',
    activeMaterialId: 'mat-mdf-18',
    authEnabled: true,
    stockTree: [...seedMaterials().slice(0, 2), material()],
    savedRuns: [commit.updatedRecord!],
    draftAreas: [
      { id: 'draft-1', name: 'Zemin', quantity: 2, width: 4000, height: 3000, min_piece_width: 200, allow_l_shapes: true, joist_spacing: 400, joist_axis: 'HORIZONTAL', voids: [{ id: 'v1', x: 10, y: 20, width: 300, height: 400 }], lay_direction: 'VERTICAL' },
    ],
    stockLedger: [commit.delta.ledger_entry],
    customers: [{ id: 'cust-1', name: 'Müşteri', phone: '+90 555', email: null, address: null, note: null, created_at: '2026-01-01T00:00:00.000Z', updated_at: '2026-01-01T00:00:00.000Z' }],
    roles,
    users: [user],
    auditLog: [buildAuditEntry({ user, role: roles[1], stationLabel: 'PC-1', action: 'JOB_SAVED_STOCK_SYNC', targetId: record.id, targetName: record.name, summary: 'ok', nowMs: 1700000000001 })],
  };
}

const document: KavDbDocument = stateToDocument(workspace(), 1700000000002);

describe('interface → back end', () => {
  it('a workspace container sealed here opens in korva-probe as the same document', () => {
    const path = file('interface.kavdb', sealWorkspaceDocument(document));
    expectSameRecord(document, JSON.parse(probe(['call', 'decode_workspace_document', '--in', path], {})));
  });

  it('a document written here reads as KavDbDocument', () => {
    expectSameRecord(document, JSON.parse(probe(['read-text', 'KavDbDocument'], JSON.stringify(document))));
    expectSameRecord(document, JSON.parse(probe(['read', 'KavDbDocument'], JSON.stringify(document))));
  });

  it('Python opens the workspace container and the job file sealed here', () => {
    expect(JSON.parse(pythonOpen(file('python.kavdb', sealWorkspaceDocument(document)), 'KAVDB001'))).toEqual(document);
    const envelope = JSON.parse(pythonOpen(file('python.kavjob', exportJobFile(record, 'PC-1', 5)), 'KAVJOB01'));
    expect(envelope).toMatchObject({ schema_version: 2, exported_at_ms: 5, exported_by: 'PC-1' });
    expect(JSON.parse(envelope.job.record_json)).toEqual(record);
  });

  it('a job file sealed here opens in korva-probe and its job reads as JobRow', () => {
    const path = file('interface.kavjob', exportJobFile(record, 'PC-1', 7));
    const payloadPath = file('interface.kavjob.json');
    probe(['call', 'open_container', '--in', path, '--out', payloadPath], { magic: 'KAVJOB01' });
    const envelope = JSON.parse(readFileSync(payloadPath, 'utf8'));
    expect(envelope.exported_at_ms).toBe(7);
    expectSameRecord(envelope.job, JSON.parse(probe(['read-text', 'JobRow'], JSON.stringify(envelope.job))));
  });

  const node = material();
  const commit = commitJobStock({ node, templates: record.result!.templates, keptOffcuts: record.result!.generated_offcuts!, jobName: record.name, deduct: true, record, machineLabel: 'PC-1', revision: 5, nowMs: 1700000000100 });
  const revert = revertJobStock(commit.updatedNode, commit.updatedRecord!, 'PC-1', 6, 1700000000200);
  const update = updateJobStock({ node: commit.updatedNode, existing: commit.updatedRecord!, next: { ...record, name: 'v2' }, templates: record.result!.templates.slice(0, 1), keptOffcuts: [], jobName: 'v2', deduct: true, machineLabel: 'PC-1', revision: 6 });
  const status = jobStatusDelta(record, 'PC-1', 6, buildAuditEntry({ user: null, role: null, stationLabel: 'PC-1', action: 'JOB_STATUS_CHANGED', targetId: record.id, targetName: record.name, summary: 'A → B' }));
  it.each([
    ['commit', commit.delta],
    ['revert', revert.delta],
    ['update', update.delta],
    ['status change', status],
  ] as [string, StockTransactionDelta][])('a %s delta built here reads as StockTransactionDelta', (_name, delta) => {
    expectSameRecord(delta, JSON.parse(probe(['read-text', 'StockTransactionDelta'], JSON.stringify(delta))));
    expectSameRecord(delta, JSON.parse(probe(['read', 'StockTransactionDelta'], JSON.stringify(delta))));
  });

  it('the back end commits a delta built here onto an older document as the interface did', () => {
    const sent = stateToDocument({ ...workspace(), stockTree: [material()], stockLedger: [] });
    const held = { ...sent, meta: { ...sent.meta, revision: 9 } };
    const committed = JSON.parse(
      probe(['call', 'apply_transaction_delta'], { held, sent, base_revision: 4, delta: commit.delta, machine_label: 'Host', now_ms: 1700000000300 }),
    ) as KavDbDocument;
    const plate = committed.plates_table.find((p) => p.id === 'mdf-2800x2100')!;
    expect(plate.max_quantity).toBe(commit.updatedNode.plates[0].max_quantity);
    const offcut = committed.offcuts_table.find((o) => o.id === 'offcut-1');
    expect(offcut?.quantity ?? 0).toBe(commit.updatedNode.offcuts.find((o) => o.id === 'offcut-1')?.quantity ?? 0);
    expect(committed.offcuts_table.some((o) => o.width === 600 && o.height === 300)).toBe(true);
    expect(committed.stock_ledger_table[0]).toMatchObject({ tx_id: commit.delta.ledger_entry.tx_id, revision: 10, machine_label: 'Host' });
  });
});

describe('back end → interface', () => {
  it('a workspace container sealed by korva-probe opens here', () => {
    const path = file('probe.kavdb');
    probe(['call', 'encode_workspace_document', '--out', path], { document });
    const written = JSON.parse(probe(['call', 'decode_workspace_document', '--in', path], {}));
    expect(openWorkspaceDocument(new Uint8Array(readFileSync(path)))).toEqual(written);
  });

  it('a job file sealed by korva-probe imports here', () => {
    const payload = file('probe-job.json', new TextEncoder().encode(JSON.stringify({ schema_version: 2, exported_at_ms: 1, exported_by: 'X', job: document.jobs_table[0] })));
    const path = file('probe.kavjob');
    probe(['call', 'seal_container', '--in', payload, '--out', path], { magic: 'KAVJOB01' });
    const imported = importJobFile(new Uint8Array(readFileSync(path)));
    expect(imported.name).toBe(record.name);
    expect(imported.result).toEqual(record.result);
    expect(imported.stockSync?.applied).toBe(false);
  });

  it('korva-probe refuses a workspace container whose tag was changed here', () => {
    const bytes = sealWorkspaceDocument(document);
    bytes[bytes.length - 1] ^= 1;
    expect(() => probe(['call', 'decode_workspace_document', '--in', file('bad.kavdb', bytes)], {})).toThrow(
      'Encrypted container integrity check failed (file tampered or corrupted).',
    );
  });
});
