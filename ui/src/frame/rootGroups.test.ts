import { describe, expect, it } from 'vitest';
import { LANGUAGE_AND_LOGS_GROUPS, pickGroups } from './rootGroups';

describe('pickGroups', () => {
  const dialogs = { patch: () => undefined };
  const backend = { logs: [] };
  const root = { t: (key: string) => key, dialogs, backend, clearLogs: () => undefined, saving: { cycle: () => null } };

  it.each([
    { keys: LANGUAGE_AND_LOGS_GROUPS, expected: ['backend', 'clearLogs', 'dialogs'] },
    { keys: ['t', 't', 'saving'] as const, expected: ['saving', 't'] },
    { keys: [] as const, expected: [] },
  ])('holds only $expected', ({ keys, expected }) => {
    expect(Object.keys(pickGroups(root, keys)).sort()).toEqual(expected);
  });

  it('hands on the group objects themselves, not copies', () => {
    const picked = pickGroups(root, LANGUAGE_AND_LOGS_GROUPS);
    expect(picked.dialogs).toBe(dialogs);
    expect(picked.backend).toBe(backend);
    expect(picked.clearLogs).toBe(root.clearLogs);
  });
});
