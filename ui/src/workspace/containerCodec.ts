// The sealed container of the interface: byte-compatible with the back end's (60-byte header,
// ChaCha20 from block counter 1, HMAC-SHA256 over header bytes 0..27 and the ciphertext).

import { chacha20 } from '@noble/ciphers/chacha.js';
import { hmac } from '@noble/hashes/hmac.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { hexToBytes } from '@noble/hashes/utils.js';
import { cipherKeyHex, macKeyHex } from 'virtual:korva-container-keys';
import { documentJson } from './documentJson.ts';
import type { KavDbDocument } from '../ipc/records.ts';

const HEADER_BYTES = 60;
const TAGGED_BYTES = 28;
const CONTAINER_VERSION = 1;
const ALGORITHM = 1;

export const MAGIC_WORKSPACE = 'KAVDB001';
export const MAGIC_JOB = 'KAVJOB01';

const cipherKey = hexToBytes(cipherKeyHex);
const macKey = hexToBytes(macKeyHex);

export function sha256Digest(message: Uint8Array): Uint8Array {
  return sha256(message);
}

// Keys up to one 64-byte block are zero-extended, as the back end does with its 32-byte key.
export function hmacSha256(key: Uint8Array, message: Uint8Array): Uint8Array {
  if (key.length > 64) throw new Error('HMAC key longer than one block');
  return hmac(sha256, key, message);
}

export function chachaXor(key: Uint8Array, nonce: Uint8Array, counter: number, data: Uint8Array): Uint8Array {
  return chacha20(key, nonce, data, undefined, counter);
}

// One 64-byte key-stream block.
export function chachaBlock(key: Uint8Array, nonce: Uint8Array, counter: number): Uint8Array {
  return chachaXor(key, nonce, counter, new Uint8Array(64));
}

export function bytesEqual(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i += 1) diff |= a[i] ^ b[i];
  return diff === 0;
}

let fallbackCounter = 0;

export function makeNonce(): Uint8Array {
  const nonce = new Uint8Array(12);
  if (typeof crypto !== 'undefined' && typeof crypto.getRandomValues === 'function') {
    crypto.getRandomValues(nonce);
    return nonce;
  }
  fallbackCounter = (fallbackCounter + 1) >>> 0;
  const view = new DataView(nonce.buffer);
  view.setUint32(0, Date.now() >>> 0, true);
  view.setUint32(4, fallbackCounter, true);
  view.setUint32(8, Math.floor(Math.random() * 4294967295) >>> 0, true);
  return nonce;
}

function magicBytes(magic: string): Uint8Array {
  const bytes = new TextEncoder().encode(magic);
  if (bytes.length !== 8) throw new Error(`Container magic must be 8 ASCII bytes: ${magic}`);
  return bytes;
}

// `nonce` is for tests that need a fixed container; callers leave it out.
export function sealContainer(magic: string, payload: Uint8Array, nonce: Uint8Array = makeNonce()): Uint8Array {
  if (payload.length > 0xffffffff) throw new Error('Container payload exceeds 4 GiB limit.');
  const out = new Uint8Array(HEADER_BYTES + payload.length);
  out.set(magicBytes(magic), 0);
  out[8] = CONTAINER_VERSION;
  out[9] = ALGORITHM;
  out.set(nonce, 12);
  new DataView(out.buffer).setUint32(24, payload.length, true);
  const ciphertext = chachaXor(cipherKey, nonce, 1, payload);
  out.set(ciphertext, HEADER_BYTES);
  out.set(containerTag(out), TAGGED_BYTES);
  return out;
}

function containerTag(container: Uint8Array): Uint8Array {
  const input = new Uint8Array(TAGGED_BYTES + container.length - HEADER_BYTES);
  input.set(container.subarray(0, TAGGED_BYTES), 0);
  input.set(container.subarray(HEADER_BYTES), TAGGED_BYTES);
  return hmacSha256(macKey, input);
}

export function openContainer(bytes: Uint8Array, magic: string): Uint8Array {
  if (bytes.length < HEADER_BYTES) throw new Error('Invalid encrypted binary container: file too short.');
  if (!bytesEqual(bytes.subarray(0, 8), magicBytes(magic))) {
    throw new Error('Invalid encrypted binary container: bad file signature.');
  }
  if (bytes[8] !== CONTAINER_VERSION) throw new Error(`Unsupported binary container version: ${bytes[8]}.`);
  const length = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getUint32(24, true);
  if (HEADER_BYTES + length !== bytes.length) {
    throw new Error('Corrupted encrypted container: payload length mismatch.');
  }
  if (!bytesEqual(containerTag(bytes), bytes.subarray(TAGGED_BYTES, HEADER_BYTES))) {
    throw new Error('Encrypted container integrity check failed (tampered or corrupted file).');
  }
  return chachaXor(cipherKey, bytes.slice(12, 24), 1, bytes.subarray(HEADER_BYTES));
}

export function sealWorkspaceDocument(document: KavDbDocument): Uint8Array {
  return sealContainer(MAGIC_WORKSPACE, new TextEncoder().encode(documentJson(document)));
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const nonEmptyText = (v: unknown): v is string => typeof v === 'string' && v !== '';

export function openWorkspaceDocument(bytes: Uint8Array, nowMs: number = Date.now()): KavDbDocument {
  return decodeVaultPayload(openVaultContainer(bytes), nowMs);
}

// The vault export's and import's names for the same sealing and opening.
export const encodeVaultFile = sealWorkspaceDocument;
export const decodeVaultFile = openWorkspaceDocument;

// The two halves of decoding, for a caller that runs them in separate tasks.
export const openVaultContainer = (bytes: Uint8Array): Uint8Array => openContainer(bytes, MAGIC_WORKSPACE);

export function decodeVaultPayload(payload: Uint8Array, nowMs: number = Date.now()): KavDbDocument {
  const parsed: unknown = JSON.parse(new TextDecoder().decode(payload));
  if (!isObject(parsed) || !parsed.meta || !Array.isArray(parsed.materials_table) || !Array.isArray(parsed.plates_table)) {
    throw new Error('Invalid .kavdb relational payload.');
  }
  const meta = (isObject(parsed.meta) ? parsed.meta : {}) as Record<string, unknown>;
  const list = (v: unknown) => (Array.isArray(v) ? v : []);
  return {
    meta: {
      schema_version: 2,
      db_id: nonEmptyText(meta.db_id) ? meta.db_id : `db-${nowMs}`,
      revision: typeof meta.revision === 'number' ? meta.revision : 1,
      updated_at_ms: typeof meta.updated_at_ms === 'number' ? meta.updated_at_ms : nowMs,
      updated_by: nonEmptyText(meta.updated_by) ? meta.updated_by : 'Import',
      active_material_id: (meta.active_material_id as string | null | undefined) ?? null,
      auth_enabled: Boolean(meta.auth_enabled),
    },
    materials_table: parsed.materials_table,
    plates_table: parsed.plates_table,
    offcuts_table: list(parsed.offcuts_table),
    jobs_table: list(parsed.jobs_table),
    draft_areas_table: list(parsed.draft_areas_table),
    stock_ledger_table: list(parsed.stock_ledger_table),
    customers_table: list(parsed.customers_table),
    roles_table: list(parsed.roles_table),
    users_table: list(parsed.users_table),
    audit_log_table: list(parsed.audit_log_table),
  };
}
