// The sign-in screen's rules: who can be chosen, the PIN field and keypad, the keyboard, the
// station's mode words and the texts of a superadmin check that did not pass.

import type { RoleRow, UserRow } from '../ipc/records.ts';
import type { Translate } from '../i18n/translate.ts';
import { backendText } from '../i18n/backendTexts.ts';
import type { BiometricAuthResult } from '../ipc/contract.ts';

export const SUPERADMIN_ENTRY = '__SUPERADMIN__';
export const PIN_MIN_DIGITS = 4;
const PIN_MAX_DIGITS = 6;

export const selectableUsers = (users: readonly UserRow[]) =>
  users.filter((u) => u.active && (u.pin_hash ?? '').trim() !== '');

export const entryIds = (selectable: readonly UserRow[]) => [...selectable.map((u) => u.id), SUPERADMIN_ENTRY];

export const firstEntry = (selectable: readonly UserRow[]) => selectable[0]?.id ?? SUPERADMIN_ENTRY;

// The selection stays while it names a selectable user or the superadmin entry.
export const keepSelection = (selected: string, selectable: readonly UserRow[]) =>
  selected === SUPERADMIN_ENTRY || selectable.some((u) => u.id === selected) ? selected : firstEntry(selectable);

export function moveEntry(ids: readonly string[], current: string, step: 1 | -1): string {
  const at = ids.indexOf(current);
  if (at < 0) return ids[0];
  return ids[(at + step + ids.length) % ids.length];
}

export const roleNameOf = (roles: readonly RoleRow[], roleId: string) => roles.find((r) => r.id === roleId)?.name ?? '-';

// What the PIN field keeps of typed or pasted text: its digits, the first six.
export const sanitizePin = (text: string) => String(text ?? '').replace(/[^0-9]/g, '').slice(0, PIN_MAX_DIGITS);

export const appendDigit = (pin: string, digit: string) =>
  pin.length < PIN_MAX_DIGITS && /^[0-9]$/.test(digit) ? pin + digit : pin;

export const eraseDigit = (pin: string) => pin.slice(0, -1);

export const canSubmitPin = (pin: string, selected: string) =>
  selected !== SUPERADMIN_ENTRY && selected !== '' && pin.length >= PIN_MIN_DIGITS;

interface KeyInput {
  key: string;
  ctrlKey?: boolean;
  altKey?: boolean;
  metaKey?: boolean;
}

type KeyAction =
  | { type: 'none' }
  | { type: 'move'; step: 1 | -1 }
  | { type: 'escape' }
  | { type: 'superadmin' }
  | { type: 'digit'; digit: string }
  | { type: 'erase' }
  | { type: 'submit' };

// The window-wide keys of the sign-in screen; keys meant for the focused PIN field pass by.
export function keyAction(input: KeyInput, selected: string, fieldFocused: boolean, pin: string): KeyAction {
  if (input.ctrlKey || input.altKey || input.metaKey) return { type: 'none' };
  if (input.key === 'ArrowDown') return { type: 'move', step: 1 };
  if (input.key === 'ArrowUp') return { type: 'move', step: -1 };
  if (input.key === 'Escape') return { type: 'escape' };
  if (selected === SUPERADMIN_ENTRY) return input.key === 'Enter' ? { type: 'superadmin' } : { type: 'none' };
  if (fieldFocused) return { type: 'none' };
  if (/^[0-9]$/.test(input.key)) return { type: 'digit', digit: input.key };
  if (input.key === 'Backspace') return { type: 'erase' };
  if (input.key === 'Enter' && pin.length >= PIN_MIN_DIGITS) return { type: 'submit' };
  return { type: 'none' };
}

type ModeTone = 'info' | 'gold' | 'neutral';

export interface ModeWords {
  badgeKey: string;
  tone: ModeTone;
  subtitleKey: string;
  hintKey: string;
}

export function modeWords(mode: string | null | undefined): ModeWords {
  if (mode === 'LAN_CLIENT') {
    return { badgeKey: 'rbac.modeClientBadge', tone: 'info', subtitleKey: 'rbac.superadminSubClient', hintKey: 'rbac.firstRunClientHint' };
  }
  const host = { subtitleKey: 'rbac.superadminSubHost', hintKey: 'rbac.firstRunHint' };
  if (mode === 'LAN_HOST') return { badgeKey: 'rbac.modeHostBadge', tone: 'gold', ...host };
  return { badgeKey: 'rbac.modeLocalBadge', tone: 'neutral', ...host };
}

// The name of the station's check: a product name, the same in every language.
export function providerLabel(t: Translate, provider: string | null | undefined): string {
  if (provider === 'WINDOWS_HELLO') return t('rbac.providerWindowsHello');
  if (provider === 'POLKIT' || provider === 'POLKIT_TERMINAL') return 'polkit';
  if (provider === 'SUDO_TERMINAL') return 'sudo';
  if (provider === 'ROOT') return 'root';
  return t('rbac.providerUnsupported');
}

interface CheckWords {
  // Which check the screen waits for and where the person answers it; none when unknown.
  whereKey: string | null;
  buttonKey: string;
  waitingKey: string;
}

// What the superadmin panel says about the way the station's check takes.
export function checkWords(provider: string | null | undefined): CheckWords {
  switch (provider) {
    case 'ROOT':
      return { whereKey: 'rbac.superadminWaitRoot', buttonKey: 'rbac.superadminRootBtn', waitingKey: 'rbac.superadminBiometricVerifying' };
    case 'POLKIT_TERMINAL':
      return { whereKey: 'rbac.superadminWaitTerminalPolkit', buttonKey: 'rbac.superadminBiometricBtn', waitingKey: 'rbac.superadminWaitingTerminal' };
    case 'SUDO_TERMINAL':
      return { whereKey: 'rbac.superadminWaitTerminal', buttonKey: 'rbac.superadminBiometricBtn', waitingKey: 'rbac.superadminWaitingTerminal' };
    case 'POLKIT':
      return { whereKey: 'rbac.superadminWaitDesktop', buttonKey: 'rbac.superadminBiometricBtn', waitingKey: 'rbac.superadminWaitingDesktop' };
    default:
      return { whereKey: null, buttonKey: 'rbac.superadminBiometricBtn', waitingKey: 'rbac.superadminBiometricVerifying' };
  }
}

export function biometricFailureText(t: Translate, answer: Pick<BiometricAuthResult, 'code' | 'message'>): string {
  if (answer.code === 'CANCELED') return t('rbac.superadminBiometricCanceled');
  const base = t('rbac.superadminBiometricFailed');
  return answer.message ? `${base} (${backendText(t, answer.message)})` : base;
}

export function biometricCallFailureText(t: Translate, error: unknown): string {
  const base = t('rbac.superadminBiometricFailed');
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message ? `${base} (${backendText(t, message)})` : base;
}
