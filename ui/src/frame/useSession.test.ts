import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  window.sessionStorage.clear();
  window.history.replaceState(null, '', '/');
});

// The tab's session storage as a loopback page finds it, then the sign-in it restores.
describe('a sign-in kept in the tab', () => {
  it.each([
    ['a reload of the same start keeps it', '', 'aaaa', 'u-admin'],
    ['the same start opened again keeps it', '#token=aaaa', 'aaaa', 'u-admin'],
    ['a new start of the program asks again', '#token=bbbb', 'aaaa', null],
  ])('%s', async (_name, hash, storedToken, expected) => {
    vi.resetModules();
    window.sessionStorage.setItem('korva.ipc_token', storedToken);
    window.sessionStorage.setItem('korva.active_user_id.v1', 'u-admin');
    window.history.replaceState(null, '', `/${hash}`);
    const { readStoredUserId } = await import('./useSession');
    expect(readStoredUserId()).toBe(expected);
    expect(readStoredUserId()).toBe(expected);
    expect(window.sessionStorage.getItem('korva.active_user_id.v1')).toBe(expected);
    expect(window.location.hash).toBe('');
  });
});
