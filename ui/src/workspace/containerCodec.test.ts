import { bytesToHex, hexToBytes, utf8ToBytes } from '@noble/hashes/utils.js';
import { describe, expect, it } from 'vitest';
import {
  bytesEqual,
  chachaBlock,
  chachaXor,
  openWorkspaceDocument,
  sealWorkspaceDocument,
  hmacSha256,
  makeNonce,
  openContainer,
  sealContainer,
  sha256Digest,
} from './containerCodec.ts';

const nonce = hexToBytes('0102030405060708090a0b0c');
const text = (s: string) => new TextEncoder().encode(s);


describe('primitives', () => {
  it('ChaCha20 matches the RFC 8439 encryption example', () => {
    const key = hexToBytes('000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f');
    const n = hexToBytes('000000000000004a00000000');
    const plain = text(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.",
    );
    const cipher = chachaXor(key, n, 1, plain);
    expect(bytesToHex(cipher.subarray(0, 16))).toBe('6e2e359a2568f98041ba0728dd0d6981');
    expect(bytesToHex(cipher.subarray(cipher.length - 4))).toBe('5e42874d');
    expect(chachaBlock(key, n, 1)).toHaveLength(64);
  });

  it('HMAC-SHA256 and SHA-256 match their published vectors', () => {
    expect(bytesToHex(hmacSha256(utf8ToBytes('Jefe'), utf8ToBytes('what do ya want for nothing?')))).toBe(
      '5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843',
    );
    expect(bytesToHex(sha256Digest(utf8ToBytes('abc')))).toBe(
      'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad',
    );
  });

  it.each([
    [[], [], true],
    [[1], [], false],
    [[1, 2], [1, 2], true],
    [[1, 2], [1, 3], false],
  ])('bytesEqual(%j, %j) = %s', (a, b, eq) => expect(bytesEqual(new Uint8Array(a), new Uint8Array(b))).toBe(eq));

  it('draws a fresh 12-byte nonce each time', () => {
    const a = makeNonce();
    expect(a).toHaveLength(12);
    expect(bytesEqual(a, makeNonce())).toBe(false);
  });
});

describe('seal and open', () => {
  it('seals an empty payload to the 60-byte header alone', () => {
    const c = sealContainer('KAVJOB01', new Uint8Array(0), nonce);
    expect(c).toHaveLength(60);
    expect(new TextDecoder().decode(c.subarray(0, 8))).toBe('KAVJOB01');
    expect([...c.subarray(8, 12)]).toEqual([1, 1, 0, 0]);
    expect([...c.subarray(24, 28)]).toEqual([0, 0, 0, 0]);
    expect(openContainer(c, 'KAVJOB01')).toHaveLength(0);
  });

  it('opens what it sealed and writes the payload length little-endian', () => {
    const payload = text('x'.repeat(300));
    const c = sealContainer('KAVDB001', payload, nonce);
    expect([...c.subarray(24, 28)]).toEqual([44, 1, 0, 0]);
    expect(bytesToHex(c.subarray(12, 24))).toBe('0102030405060708090a0b0c');
    expect(bytesToHex(openContainer(c, 'KAVDB001'))).toBe(bytesToHex(payload));
    const again = sealContainer('KAVDB001', payload);
    expect(bytesEqual(again.subarray(60), c.subarray(60))).toBe(false);
  });

  const sealed = () => sealContainer('KAVDB001', text('{"a":1}'), nonce);
  const changed = (at: number, value?: number) => {
    const c = sealed();
    c[at] = value ?? c[at] ^ 1;
    return c;
  };
  it.each([
    ['59 bytes', () => sealed().subarray(0, 59), 'KAVDB001', 'Invalid encrypted binary container: file too short.'],
    ['another magic', () => sealed(), 'KAVOBX01', 'Invalid encrypted binary container: bad file signature.'],
    ['wrong magic and version', () => changed(8, 7), 'KAVJOB01', 'Invalid encrypted binary container: bad file signature.'],
    ['version 2', () => changed(8, 2), 'KAVDB001', 'Unsupported binary container version: 2.'],
    ['cut short by one byte', () => sealed().subarray(0, 66), 'KAVDB001', 'Corrupted encrypted container: payload length mismatch.'],
    ['a byte appended', () => new Uint8Array([...sealed(), 0]), 'KAVDB001', 'Corrupted encrypted container: payload length mismatch.'],
    ['length field larger', () => changed(24, 8), 'KAVDB001', 'Corrupted encrypted container: payload length mismatch.'],
    ['algorithm byte changed', () => changed(9), 'KAVDB001', 'Encrypted container integrity check failed (tampered or corrupted file).'],
    ['reserved byte changed', () => changed(11), 'KAVDB001', 'Encrypted container integrity check failed (tampered or corrupted file).'],
    ['nonce bit flipped', () => changed(15), 'KAVDB001', 'Encrypted container integrity check failed (tampered or corrupted file).'],
    ['tag bit flipped', () => changed(40), 'KAVDB001', 'Encrypted container integrity check failed (tampered or corrupted file).'],
    ['ciphertext bit flipped', () => changed(62), 'KAVDB001', 'Encrypted container integrity check failed (tampered or corrupted file).'],
  ])('refuses %s', (_name, bytes, magic, message) => {
    expect(() => openContainer(bytes(), magic)).toThrow(message);
  });
});

describe('vault files', () => {
  const seal = (value: unknown) => sealContainer('KAVDB001', text(JSON.stringify(value)));

  it('round-trips a document', () => {
    const doc = {
      meta: { schema_version: 2, db_id: 'db-ç', revision: 4, updated_at_ms: 5, updated_by: 'Atölye', active_material_id: 'm', auth_enabled: true },
      materials_table: [],
      plates_table: [],
      offcuts_table: [],
      jobs_table: [],
      draft_areas_table: [],
      stock_ledger_table: [],
      customers_table: [],
      roles_table: [],
      users_table: [],
      audit_log_table: [],
    };
    expect(openWorkspaceDocument(sealWorkspaceDocument(doc))).toEqual(doc);
  });

  it('fills the gaps of a sparse document', () => {
    const doc = openWorkspaceDocument(seal({ meta: { revision: '5', schema_version: 0 }, materials_table: [], plates_table: [], jobs_table: {} }), 77);
    expect(doc.meta).toEqual({
      schema_version: 2,
      db_id: 'db-77',
      revision: 1,
      updated_at_ms: 77,
      updated_by: 'Import',
      active_material_id: null,
      auth_enabled: false,
    });
    expect(doc.jobs_table).toEqual([]);
    expect(doc.audit_log_table).toEqual([]);
  });

  it.each([
    ['no plates_table list', { meta: {}, materials_table: [] }],
    ['no meta', { materials_table: [], plates_table: [] }],
    ['an array', []],
  ])('refuses a payload with %s', (_name, value) => {
    expect(() => openWorkspaceDocument(seal(value))).toThrow('Invalid .kavdb relational payload.');
  });

  it('throws the JSON parser error for text that is not JSON', () => {
    expect(() => openWorkspaceDocument(sealContainer('KAVDB001', text('{oops')))).toThrow(SyntaxError);
  });
});
