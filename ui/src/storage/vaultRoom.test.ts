import { describe, expect, it } from 'vitest';
import { englishText } from '../i18n/translate.ts';
import { tooLargeAtSignIn, vaultRoomLine } from './vaultRoom.ts';

const MIB = 1024 * 1024;
const LIMIT = 32 * MIB;

describe('vaultRoomLine', () => {
  // The back end decides near full and too large; the line words them with the room left.
  it.each([
    ['no size known', { vault_limit_bytes: LIMIT, vault_near_full: true }, null],
    ['room enough', { file_size_bytes: 20 * MIB, vault_limit_bytes: LIMIT }, null],
    ['near full', { file_size_bytes: 24 * MIB, vault_limit_bytes: LIMIT, vault_near_full: true },
      'The workspace file is 24.0 MiB of the 32.0 MiB a station can open: 8.0 MiB left. Archive or delete finished jobs, or export old jobs and delete them here, to keep room.'],
    ['too large', { file_size_bytes: LIMIT + 600, vault_limit_bytes: LIMIT, vault_near_full: true, vault_too_large: true },
      'The workspace file is 32.0 MiB, more than the 32.0 MiB a station can open, so it was not opened. Nothing was deleted or changed.'],
  ])('%s', (_name, status, expected) => {
    const line = vaultRoomLine(status);
    expect(line ? englishText(line.key, line.params) : null).toBe(expected);
  });

  it('the sign-in screen speaks of a too large file only', () => {
    expect(tooLargeAtSignIn({ file_size_bytes: 24 * MIB, vault_limit_bytes: LIMIT, vault_near_full: true })).toBeNull();
    expect(tooLargeAtSignIn({ file_size_bytes: LIMIT + 1, vault_limit_bytes: LIMIT, vault_too_large: true })?.key).toBe('rbac.vaultTooLargeBody');
  });
});
