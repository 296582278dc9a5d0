import { describe, expect, it } from 'vitest';
import { parseAnswer } from './bridge';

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
