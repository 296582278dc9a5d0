import { describe, expect, it } from 'vitest';
import { context, tables } from '../testSupport/testRecords.ts';
import { deleteRole, deleteUser, saveRole, saveUser } from '../jobs/recordHandlers.ts';
import { starterRoles } from '../rbac/rbacModel.ts';
import type { RoleRow, UserRow } from '../ipc/records.ts';
import { englishText as t } from '../i18n/translate.ts';
import {
  cloneRole,
  deniedCount,
  isLastActiveAdmin,
  newAdmin,
  newAdminRoleId,
  newRole,
  newUser,
  restrictionBox,
  roleDeletable,
  toggleRolePermission,
  toggleUserRestriction,
  withPin,
  withRole,
} from './rolesUsersModel.ts';

const NOW = Date.parse('2026-03-01T08:00:00.000Z');
// What the station's hash_new_user_pin answers, as far as the page can tell.
const HASH = '$argon2id$station-hash';
const roles = starterRoles(t, NOW);
const user = (id: string, roleId: string, over: Partial<UserRow> = {}): UserRow => ({
  id,
  name: id,
  role_id: roleId,
  pin_hash: 'kept-by-station',
  active: true,
  restrictions: { denied_modules: [], denied_visible_statuses: [], denied_transitions: [], denied_actions: [] },
  created_at: '2026-01-01T00:00:00.000Z',
  updated_at: '2026-01-01T00:00:00.000Z',
  ...over,
});

describe('new and cloned roles', () => {
  it('names the sixth role "New Role 6", seeing only projects ready or in cutting', () => {
    const role = newRole(t, roles, NOW);
    expect(role).toMatchObject({
      name: 'New Role 6',
      description: '',
      is_system_admin: false,
      permissions: { modules: ['projects'], visible_statuses: ['READY_FOR_CUT', 'IN_CUTTING'], allowed_transitions: [], actions: [] },
      created_at: '2026-03-01T08:00:00.000Z',
    });
    expect(role.id).toMatch(/^role-1772352000000-[0-9a-z]{3}$/);
  });

  it('clones "Administrator" as an editable, ordinary role with every right', () => {
    const clone = cloneRole(t, roles[0], NOW);
    expect(clone.name).toBe(`${roles[0].name} (Copy)`);
    expect(clone.is_system_admin).toBe(false);
    expect(clone.permissions).toEqual(roles[0].permissions);
    expect(clone.permissions).not.toBe(roles[0].permissions);
  });

  it('toggles an entry off, and on again at the end of its list', () => {
    const off = toggleRolePermission(roles[2], 'modules', 'projects', NOW);
    expect(off.permissions.modules).toEqual([]);
    expect(toggleRolePermission(off, 'modules', 'projects', NOW).permissions.modules).toEqual(['projects']);
    expect(toggleRolePermission(roles[2], 'actions', 'stock.write', NOW).permissions.actions).toEqual(['project.export', 'stock.write']);
  });

  it('offers deleting only an ordinary role nobody holds', () => {
    const users = [user('u1', 'role-office')];
    expect(roleDeletable(roles[1], users)).toBe(false);
    expect(roleDeletable(roles[2], users)).toBe(true);
    expect(roleDeletable(roles[0], [])).toBe(false);
  });
});

describe('users', () => {
  it('gives a new user the first ordinary role and no PIN', () => {
    const u = newUser(t, roles, [user('a', 'role-admin')], NOW);
    expect(u).toMatchObject({ name: 'New User 2', role_id: 'role-office', pin_hash: '', active: true });
    expect(newUser(t, [roles[0]], [], NOW).role_id).toBe('role-admin');
    expect(newUser(t, [], [], NOW).role_id).toBe('role-admin');
  });

  it.each([
    ['three digits', '123', false],
    ['letters', '12a4', false],
    ['seven digits', '1234567', false],
    ['four digits', '1234', true],
    ['six digits', '123456', true],
  ])('sets a PIN of %s: %s', (_, pin, ok) => {
    const next = withPin(user('a', 'role-admin', { pin_hash: '' }), pin, HASH, NOW);
    expect(next !== null).toBe(ok);
    if (next) expect(next.pin_hash).toBe(HASH);
  });

  it('clears restrictions when the role changes', () => {
    const restricted = toggleUserRestriction(user('a', 'role-office'), 'actions', 'visibility.prices', NOW);
    expect(deniedCount(restricted)).toBe(1);
    expect(restrictionBox(roles[1], restricted, 'actions', 'visibility.prices')).toEqual({ inRole: true, denied: true, checked: false, disabled: false });
    expect(restrictionBox(roles[1], restricted, 'actions', 'admin.system')).toMatchObject({ inRole: false, disabled: true });
    expect(restrictionBox(roles[0], user('b', 'role-admin'), 'actions', 'admin.system')).toMatchObject({ checked: true, disabled: true });
    expect(deniedCount(withRole(restricted, 'role-cutter', NOW))).toBe(0);
  });

  it.each([
    ['the only active admin', [user('a', 'role-admin'), user('b', 'role-office')], 'a', true],
    ['one of two admins', [user('a', 'role-admin'), user('b', 'role-admin')], 'a', false],
    ['beside an inactive admin', [user('a', 'role-admin'), user('b', 'role-admin', { active: false })], 'a', true],
    ['an inactive admin', [user('a', 'role-admin', { active: false }), user('b', 'role-admin')], 'a', false],
    ['an ordinary user', [user('a', 'role-admin'), user('b', 'role-office')], 'b', false],
  ])('last active administrator: %s', (_, users, id, locked) => {
    expect(isLastActiveAdmin(roles, users, id)).toBe(locked);
  });

  it.each([
    ['the first admin role', roles, 'role-admin'],
    ['no admin role: the first role', roles.slice(1), 'role-office'],
    ['no roles at all', [] as RoleRow[], 'role-admin'],
  ])('a superadmin-made administrator gets %s', (_, list, id) => {
    expect(newAdminRoleId(list)).toBe(id);
  });

  it('makes an administrator only from a name and a PIN of four digits or more', () => {
    expect(newAdmin('  Ayla ', '1234', roles, NOW)).toMatchObject({ name: 'Ayla', role_id: 'role-admin', active: true, pin_hash: '' });
    expect(newAdmin('   ', '1234', roles, NOW)).toBeNull();
    expect(newAdmin('Ayla', '123', roles, NOW)).toBeNull();
  });
});

describe('the handlers refuse', () => {
  const admin = user('a', 'role-admin');
  const office = user('b', 'role-office');
  const ctx = context({ tables: tables({ roles, users: [admin, office] }) });
  const noRights = context({ tables: ctx.tables, perms: { modules: ['users'], visible_statuses: [], allowed_transitions: [], actions: [] } });

  it.each([
    ['saving a user without the right', () => saveUser(noRights, { ...office, name: 'X' })],
    ['deleting a user without the right', () => deleteUser(noRights, 'b', null)],
    ['saving a role without the right', () => saveRole(noRights, newRole(t, roles, NOW), true)],
    ['deleting a role without the right', () => deleteRole(noRights, 'role-cutter')],
    ['deleting the last active admin', () => deleteUser(ctx, 'a', null)],
    ['demoting the last active admin', () => saveUser(ctx, withRole(admin, 'role-office', NOW))],
    ['switching off the last active admin', () => saveUser(ctx, { ...admin, active: false })],
  ])('%s', (_, change) => {
    expect(change()).toEqual({});
  });

  it('lets the last admin go once a second one is active', () => {
    const two = context({ tables: tables({ roles, users: [admin, office, user('c', 'role-admin')] }) });
    expect(saveUser(two, { ...admin, active: false }).tables?.users?.[0].active).toBe(false);
    expect(deleteUser(two, 'a', null).tables?.users?.map((u) => u.id)).toEqual(['b', 'c']);
  });

  it('allows the first administrator on a workspace without one', () => {
    const empty = context({ tables: tables({ roles, users: [] }) });
    const made = withPin(newAdmin('Ayla', '1234', roles, NOW)!, '1234', HASH, NOW)!;
    expect(saveUser(empty, made, true).tables?.users).toEqual([made]);
  });
});
