import { cleanup, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderIn } from '../testSupport/testI18n';
import { role, user } from '../testSupport/testFixtures';
import { SystemPage } from './SystemPage';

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
