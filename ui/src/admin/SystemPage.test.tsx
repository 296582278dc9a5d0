import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderIn } from '../testSupport/testI18n';
import { role, user } from '../testSupport/testFixtures';
import { SystemPage } from './SystemPage';

const hashing = vi.hoisted(() => ({ finish: (_hash: string) => undefined as void }));
vi.mock('../ipc/ipcClient', async (original) => {
  const real = await original<typeof import('../ipc/ipcClient')>();
  const hashNewUserPin = () => new Promise<string>((resolve) => (hashing.finish = resolve));
  return { ...real, ipcClient: { ...real.ipcClient, hashNewUserPin } };
});

afterEach(cleanup);

describe('SystemPage recovery list', () => {
  // The Turkish words stay what the Turkish console always showed; other languages get their own.
  it.each([
    ['en', 'ACTIVE', 'INACTIVE', 'New PIN'],
    ['de', 'AKTIV', 'INAKTIV', 'Neue PIN'],
    ['tr', 'AKTİF', 'PASİF', 'Yeni PIN'],
  ])('in %s reads %s, %s and %s', (code, active, inactive, placeholder) => {
    renderIn(
      <SystemPage
        roles={[role('role-admin', [], [], true)]}
        users={[user('Ada', 'role-admin'), user('Bo', 'role-admin', { active: false })]}
        errorLogCount={0}
        onSaveUser={vi.fn()}
        onExitToLogin={vi.fn()}
        onOpenLanguage={vi.fn()}
        onOpenLogs={vi.fn()}
      />,
      code,
    );
    const list = within(screen.getByTestId('admin-recovery'));
    expect(list.getByRole('button', { name: active })).toBeTruthy();
    expect(list.getByRole('button', { name: inactive })).toBeTruthy();
    expect(list.getAllByPlaceholderText(placeholder)).toHaveLength(2);
  });
});

describe('SystemPage new administrator', () => {
  // The hash of a new PIN takes the station a while: leaving meanwhile would drop the user.
  it('keeps the person on the page until the new PIN is hashed, then saves the user', async () => {
    const onSaveUser = vi.fn();
    const onExitToLogin = vi.fn();
    renderIn(
      <SystemPage
        roles={[role('role-admin', [], [], true)]}
        users={[user('Ada', 'role-admin')]}
        errorLogCount={0}
        onSaveUser={onSaveUser}
        onExitToLogin={onExitToLogin}
        onOpenLanguage={vi.fn()}
        onOpenLogs={vi.fn()}
      />,
      'en',
    );
    fireEvent.change(screen.getByTestId('admin-name'), { target: { value: 'Bora' } });
    fireEvent.change(screen.getByTestId('admin-pin'), { target: { value: '5678' } });
    fireEvent.change(screen.getByTestId('admin-pin-again'), { target: { value: '5678' } });
    fireEvent.click(screen.getByTestId('create-admin'));
    const exit = screen.getByTestId('exit-to-login') as HTMLButtonElement;
    expect(exit.disabled).toBe(true);
    expect((screen.getByTestId('create-admin') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(exit);
    expect(onExitToLogin).not.toHaveBeenCalled();
    await act(async () => hashing.finish('$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA'));
    expect(onSaveUser).toHaveBeenCalledTimes(1);
    expect(onSaveUser.mock.calls[0][0]).toMatchObject({ name: 'Bora' });
    expect(exit.disabled).toBe(false);
  });
});
