import { describe, expect, it } from 'vitest';
import { bytesToBase64 } from './bytes';
import { JsonText, fileRequestBody, requestBody } from './jsonText';

const document = { meta: { revision: 3, by: 'Saw "1" ✓' }, rows: [{ id: 'a', note: 'line\nbreak', gone: undefined }, null], empty: {} };

describe('requestBody', () => {
  it.each([
    ['no arguments', {}],
    ['plain values, an undefined one and a function', { a: 1, b: 'x\u2028y', c: undefined, d: () => 1, e: null, f: [undefined, 2] }],
    ['a date and an own toJSON', { at: new Date(0), own: { toJSON: () => 'own' } }],
    ['a record beside a delta', { document, delta: null }],
  ])('%s: the very text JSON.stringify gives', (_name, args) => {
    expect(requestBody('some_command', args)).toBe(JSON.stringify({ cmd: 'some_command', args }));
  });

  it('puts a JsonText in as it is, so the back end reads the same request', () => {
    const before = JSON.stringify({ cmd: 'save_workspace_vault', args: { document, delta: null } });
    const body = requestBody('save_workspace_vault', { document: new JsonText(JSON.stringify(document)), delta: null });
    expect(body).toBe(before);
    // Text written another way (spaces, key order) is still spliced verbatim and still means the same.
    const spaced = requestBody('save_workspace_vault', { delta: null, document: new JsonText(JSON.stringify(document, null, 2)) });
    expect(spaced).toContain('"document":{\n  "meta"');
    expect(JSON.parse(spaced)).toEqual(JSON.parse(before));
  });
});

describe('fileRequestBody', () => {
  it.each([
    ['no bytes', new Uint8Array(0)],
    ['one byte short of a group', Uint8Array.of(0xff, 0x00)],
    ['every byte value', Uint8Array.from({ length: 256 }, (_, i) => i)],
  ])('%s: the UTF-8 of the text requestBody gives with the Base64', (_name, bytes) => {
    const args = { directory: '/home/ana/Çıktı "1"', fileName: 'a✓.pdf' };
    const body = fileRequestBody('save_export_file', args, 'bytesBase64', bytes);
    expect(new TextDecoder().decode(body)).toBe(requestBody('save_export_file', { ...args, bytesBase64: bytesToBase64(bytes) }));
  });
});
