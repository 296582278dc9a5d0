import { describe, expect, it, vi } from 'vitest';
import { getBridge, parseAnswer } from './bridge';
import { JsonText } from './jsonText';

describe('parseAnswer', () => {
  it('gives the result or throws the error text', () => {
    expect(parseAnswer('{"ok":{"b":1,"a":2}}')).toEqual({ b: 1, a: 2 });
    expect(parseAnswer('{"ok":null}')).toBeNull();
    expect(() => parseAnswer('{"error":"Command nope not found"}')).toThrow();
    try {
      parseAnswer('{"error":"Command nope not found"}');
    } catch (error) {
      expect(error).toBe('Command nope not found');
    }
  });
});

describe('the loopback bridge', () => {
  it('posts a JsonText argument as its text, the rest as JSON', async () => {
    const bodies: string[] = [];
    vi.stubGlobal('fetch', async (_url: string, init: { body: string }) => {
      bodies.push(init.body);
      return new Response('{"ok":true}');
    });
    try {
      expect(await getBridge().invoke('save_workspace_vault', { document: new JsonText('{"meta":{"revision":4}}'), delta: null })).toBe(true);
    } finally {
      vi.unstubAllGlobals();
    }
    expect(bodies).toEqual(['{"cmd":"save_workspace_vault","args":{"document":{"meta":{"revision":4}},"delta":null}}']);
  });
});
