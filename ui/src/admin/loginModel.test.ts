import { describe, expect, it } from 'vitest';
import type { UserRow } from '../ipc/records.ts';
import { englishText } from '../i18n/translate.ts';
import {
  SUPERADMIN_ENTRY,
  appendDigit,
  biometricCallFailureText,
  biometricFailureText,
  canSubmitPin,
  entryIds,
  firstEntry,
  keepSelection,
  keyAction,
  modeWords,
  moveEntry,
  checkWords,
  providerLabel,
  sanitizePin,
  selectableUsers,
} from './loginModel.ts';

const user = (id: string, over: Partial<UserRow> = {}): UserRow =>
  ({ id, name: id, role_id: 'role-admin', pin_hash: 'abc', active: true, ...over }) as UserRow;

describe('who can be chosen', () => {
  const users = [user('a'), user('blank', { pin_hash: '   ' }), user('off', { active: false }), user('b')];

  it('lists active users with a PIN, then the superadmin entry', () => {
    expect(selectableUsers(users).map((u) => u.id)).toEqual(['a', 'b']);
    expect(entryIds(selectableUsers(users))).toEqual(['a', 'b', SUPERADMIN_ENTRY]);
  });

  it('starts on the first user, or the superadmin entry on an empty workspace', () => {
    expect(firstEntry(selectableUsers(users))).toBe('a');
    expect(firstEntry([])).toBe(SUPERADMIN_ENTRY);
  });

  it.each([
    ['a still selectable', 'b', 'b'],
    ['deactivated elsewhere', 'off', 'a'],
    ['superadmin stays', SUPERADMIN_ENTRY, SUPERADMIN_ENTRY],
  ])('keeps a valid selection: %s', (_, selected, expected) => {
    expect(keepSelection(selected, selectableUsers(users))).toBe(expected);
  });

  it.each([
    ['down', 'a', 1, 'b'],
    ['down to superadmin', 'b', 1, SUPERADMIN_ENTRY],
    ['down wraps', SUPERADMIN_ENTRY, 1, 'a'],
    ['up wraps', 'a', -1, SUPERADMIN_ENTRY],
    ['unknown goes first', 'ghost', -1, 'a'],
  ] as const)('arrow keys cycle: %s', (_, from, step, to) => {
    expect(moveEntry(['a', 'b', SUPERADMIN_ENTRY], from, step)).toBe(to);
  });
});

describe('PIN field and keypad', () => {
  it.each([
    ['12a3', '123'],
    ['1234567', '123456'],
    ['٤٥', ''],
    ['', ''],
  ])('the field keeps digits, six at most: %s', (typed, kept) => {
    expect(sanitizePin(typed)).toBe(kept);
  });

  it('ignores a seventh digit and a non-digit', () => {
    expect(appendDigit('123456', '7')).toBe('123456');
    expect(appendDigit('12', 'x')).toBe('12');
    expect(appendDigit('12', '3')).toBe('123');
  });

  it.each([
    ['123', 'u', false],
    ['1234', 'u', true],
    ['1234', SUPERADMIN_ENTRY, false],
    ['1234', '', false],
  ])('submits %s for %s: %s', (pin, selected, ok) => {
    expect(canSubmitPin(pin, selected)).toBe(ok);
  });
});

describe('window keys', () => {
  const cases: [string, Parameters<typeof keyAction>, ReturnType<typeof keyAction>][] = [
    ['ctrl is ignored', [{ key: 'ArrowDown', ctrlKey: true }, 'u', false, ''], { type: 'none' }],
    ['arrow down', [{ key: 'ArrowDown' }, 'u', true, ''], { type: 'move', step: 1 }],
    ['arrow up from superadmin', [{ key: 'ArrowUp' }, SUPERADMIN_ENTRY, false, ''], { type: 'move', step: -1 }],
    ['escape', [{ key: 'Escape' }, 'u', true, '12'], { type: 'escape' }],
    ['enter on superadmin', [{ key: 'Enter' }, SUPERADMIN_ENTRY, false, ''], { type: 'superadmin' }],
    ['digits do nothing on superadmin', [{ key: '5' }, SUPERADMIN_ENTRY, false, ''], { type: 'none' }],
    ['focused field gets its keys', [{ key: '5' }, 'u', true, ''], { type: 'none' }],
    ['digit outside the field', [{ key: '5' }, 'u', false, ''], { type: 'digit', digit: '5' }],
    ['backspace outside the field', [{ key: 'Backspace' }, 'u', false, '12'], { type: 'erase' }],
    ['enter with three digits', [{ key: 'Enter' }, 'u', false, '123'], { type: 'none' }],
    ['enter with four digits', [{ key: 'Enter' }, 'u', false, '1234'], { type: 'submit' }],
  ];
  it.each(cases)('%s', (_, args, expected) => {
    expect(keyAction(...args)).toEqual(expected);
  });
});

describe('mode words and check texts', () => {
  it.each([
    ['LAN_CLIENT', 'rbac.modeClientBadge', 'rbac.superadminSubClient', 'rbac.firstRunClientHint'],
    ['LAN_HOST', 'rbac.modeHostBadge', 'rbac.superadminSubHost', 'rbac.firstRunHint'],
    ['CUSTOM_FILE_PATH', 'rbac.modeLocalBadge', 'rbac.superadminSubHost', 'rbac.firstRunHint'],
    [null, 'rbac.modeLocalBadge', 'rbac.superadminSubHost', 'rbac.firstRunHint'],
  ])('%s', (mode, badge, subtitle, hint) => {
    expect(modeWords(mode)).toMatchObject({ badgeKey: badge, subtitleKey: subtitle, hintKey: hint });
  });

  it.each([
    ['POLKIT', 'polkit'],
    ['POLKIT_TERMINAL', 'polkit'],
    ['SUDO_TERMINAL', 'sudo'],
    ['ROOT', 'root'],
    ['WINDOWS_HELLO', 'Windows Hello'],
    ['UNSUPPORTED', 'Biometric Hardware Unavailable'],
    [null, 'Biometric Hardware Unavailable'],
  ])('names the provider %s', (provider, label) => {
    expect(providerLabel(englishText, provider)).toBe(label);
  });

  it.each([
    ['ROOT', 'Korva runs as root, this computer\'s administrator account: no password is asked.', 'Continue as root'],
    ['POLKIT', "polkit asks for an administrator's password in the desktop's password dialog.", 'Verify with polkit'],
    ['POLKIT_TERMINAL', /^Type your password in the terminal that started Korva \(polkit/, 'Verify with polkit'],
    ['SUDO_TERMINAL', /^Type your password in the terminal that started Korva \(sudo/, 'Verify with sudo'],
  ])('says where the %s check asks', (provider, where, button) => {
    const words = checkWords(provider);
    expect(words.whereKey).not.toBeNull();
    expect(englishText(words.whereKey as string)).toMatch(where);
    expect(englishText(words.buttonKey, { provider: providerLabel(englishText, provider) })).toBe(button);
  });

  it('waits in the terminal for a terminal check, and says nothing of a place for an unknown one', () => {
    expect(englishText(checkWords('SUDO_TERMINAL').waitingKey)).toBe('Waiting for your password in the terminal…');
    expect(englishText(checkWords('POLKIT_TERMINAL').waitingKey)).toBe('Waiting for your password in the terminal…');
    expect(checkWords('UNSUPPORTED').whereKey).toBeNull();
  });

  it('words a cancelled, a failed and a broken check', () => {
    expect(biometricFailureText(englishText, { code: 'CANCELED', message: 'x' })).toBe('Biometric prompt was canceled.');
    expect(biometricFailureText(englishText, { code: 'FAILED', message: 'Administrator authentication failed (5).' })).toBe(
      'Biometric verification failed. (Administrator authentication failed (exit status 5).)',
    );
    expect(biometricFailureText(englishText, { code: 'ERROR', message: null })).toBe('Biometric verification failed.');
    expect(biometricCallFailureText(englishText, new Error('bridge down'))).toBe('Biometric verification failed. (bridge down)');
    expect(biometricCallFailureText(englishText, {})).toBe('Biometric verification failed.');
  });
});
