import { describe, expect, it } from 'vitest';
import type { RoleRow, UserRow } from '../ipc/records.ts';
import {
  allowedTargetStatuses,
  buildAuditEntry,
  canOpenSection,
  canTransition,
  effectivePermissions,
  firstOpenSection,
  fullPermissions,
  nextStatus,
  sanitizePermissions,
  starterRoles,
  statusBadgeClass,
} from './rbacModel.ts';

const perms = (allowed_transitions: string[], modules: string[] = []) => ({
  modules,
  visible_statuses: [],
  allowed_transitions,
  actions: [],
});

const user = (over: Partial<UserRow> = {}): UserRow => ({
  id: 'user-1',
  name: 'Ayşe',
  role_id: 'role-x',
  pin_hash: '',
  active: true,
  restrictions: { denied_modules: [], denied_visible_statuses: [], denied_transitions: [], denied_actions: [] },
  created_at: '',
  updated_at: '',
  ...over,
});

const role = (over: Partial<RoleRow> = {}): RoleRow => ({
  id: 'role-x',
  name: 'Office',
  description: null,
  is_system_admin: false,
  permissions: perms([], ['projects']),
  created_at: '',
  updated_at: '',
  ...over,
});

describe('effectivePermissions', () => {
  it('gives a system admin everything, ignoring restrictions', () => {
    const restricted = user({
      restrictions: {
        denied_modules: ['projects'],
        denied_visible_statuses: ['DRAFT'],
        denied_transitions: ['ROLLBACK'],
        denied_actions: ['admin.system'],
      },
    });
    expect(effectivePermissions(role({ is_system_admin: true }), restricted)).toEqual(fullPermissions);
  });

  it.each([
    ['no role', null, user()],
    ['no user', role(), null],
    ['inactive user', role(), user({ active: false })],
  ])('%s gets nothing', (_name, r, u) => {
    expect(effectivePermissions(r, u)).toEqual(perms([]));
  });

  it('keeps each vocabulary entry once and drops unknown texts', () => {
    expect(sanitizePermissions({ modules: ['stock', 'bogus', 'stock', 'projects'], actions: 'x' })).toEqual({
      modules: ['stock', 'projects'],
      visible_statuses: [],
      allowed_transitions: [],
      actions: [],
    });
  });

  it('restrictions only take away', () => {
    const r = role({ permissions: { modules: ['projects', 'stock'], visible_statuses: ['DRAFT'], allowed_transitions: [], actions: ['project.write'] } });
    const u = user({ restrictions: { denied_modules: ['stock', 'users'], denied_visible_statuses: [], denied_transitions: [], denied_actions: ['project.write'] } });
    expect(effectivePermissions(r, u)).toEqual({ modules: ['projects'], visible_statuses: ['DRAFT'], allowed_transitions: [], actions: [] });
  });
});

describe('canTransition', () => {
  const all = fullPermissions;
  it.each([
    // [held transitions, from, to, hasResult, allowed]
    [['ANY->ON_HOLD'], 'DRAFT', 'ON_HOLD', true, true],
    [['ANY->ON_HOLD'], 'DELIVERED', 'ON_HOLD', true, true],
    [['ANY->ON_HOLD'], 'ON_HOLD', 'ON_HOLD', true, false],
    [['ANY->ON_HOLD'], 'ON_HOLD', 'DRAFT', true, false],
    [['ON_HOLD->RESUME'], 'ON_HOLD', 'DELIVERED', true, true],
    [['ON_HOLD->RESUME'], 'ON_HOLD', 'READY_FOR_CUT', true, true],
    [['ON_HOLD->RESUME'], 'ON_HOLD', 'READY_FOR_CUT', false, false],
    [['ON_HOLD->RESUME'], 'ON_HOLD', 'DRAFT', false, true],
    [['ROLLBACK'], 'DELIVERED', 'DRAFT', true, true],
    [['ROLLBACK'], 'CUT_DONE', 'IN_CUTTING', true, true],
    [['ROLLBACK'], 'DRAFT', 'READY_FOR_CUT', true, false],
    [['ROLLBACK'], 'DRAFT', 'ON_HOLD', true, false],
    [['DRAFT->READY_FOR_CUT'], 'DRAFT', 'READY_FOR_CUT', true, true],
    [['DRAFT->READY_FOR_CUT'], 'DRAFT', 'READY_FOR_CUT', false, false],
    [[...all.allowed_transitions], 'DRAFT', 'READY_FOR_CUT', false, false],
    [[...all.allowed_transitions], 'DRAFT', 'IN_CUTTING', true, false],
    [[...all.allowed_transitions], 'READY_FOR_CUT', 'CUT_DONE', true, false],
    [[...all.allowed_transitions], 'IN_CUTTING', 'IN_CUTTING', true, false],
    [['READY_FOR_CUT->IN_CUTTING'], 'READY_FOR_CUT', 'IN_CUTTING', false, true],
    [[], 'CUT_DONE', 'DELIVERED', true, false],
  ])('%j: %s -> %s (result %s) = %s', (held, from, to, hasResult, ok) => {
    expect(canTransition(perms(held as string[]), from, to, hasResult)).toBe(ok);
  });

  it('defaults hasResult to true and lists targets in status order', () => {
    expect(canTransition(perms(['DRAFT->READY_FOR_CUT']), 'DRAFT', 'READY_FOR_CUT')).toBe(true);
    expect(allowedTargetStatuses(perms(['ROLLBACK', 'ANY->ON_HOLD']), 'CUT_DONE', true)).toEqual([
      'DRAFT',
      'READY_FOR_CUT',
      'IN_CUTTING',
      'ON_HOLD',
    ]);
    expect(allowedTargetStatuses(perms(['ROLLBACK']), 'DRAFT', true)).toEqual([]);
  });

  it.each([
    ['DRAFT', 'READY_FOR_CUT'],
    ['CUT_DONE', 'DELIVERED'],
    ['ON_HOLD', 'READY_FOR_CUT'],
    ['DELIVERED', null],
    ['BOGUS', null],
  ])('nextStatus(%s) = %s', (from, to) => expect(nextStatus(from)).toBe(to));
});

describe('sections', () => {
  it.each([
    [['warehouse'], 'stock'],
    [[], 'projects'],
    [['audit'], 'users'],
    [['settings', 'customers'], 'customers'],
  ])('firstOpenSection(%j) = %s', (modules, section) => {
    expect(firstOpenSection(perms([], modules as string[]))).toBe(section);
  });

  it('opens no unknown section', () => expect(canOpenSection(fullPermissions, 'warehouse')).toBe(false));
});

describe('starter roles and audit entries', () => {
  it('makes the five starter roles with English texts by default', () => {
    const roles = starterRoles(null, Date.UTC(2026, 0, 2));
    expect(roles.map((r) => r.id)).toEqual(['role-admin', 'role-office', 'role-cutter', 'role-warehouse', 'role-dispatch']);
    expect(roles[0]).toMatchObject({ name: 'Administrator', is_system_admin: true, created_at: '2026-01-02T00:00:00.000Z' });
    expect(roles[1].permissions.actions).not.toContain('admin.system');
    expect(roles[1].permissions.actions).toHaveLength(9);
    expect(roles[2].permissions).toEqual({
      modules: ['projects'],
      visible_statuses: ['READY_FOR_CUT', 'IN_CUTTING'],
      allowed_transitions: ['READY_FOR_CUT->IN_CUTTING', 'IN_CUTTING->CUT_DONE'],
      actions: ['project.export'],
    });
  });

  it('takes names from the translator given', () => {
    const roles = starterRoles((key) => `tr:${key}`);
    expect(roles[4].name).toBe('tr:rbac.starterDispatchName');
  });

  it('fills defaults for a missing user, role and station', () => {
    const e = buildAuditEntry({ user: null, role: null, stationLabel: '', action: 'JOB_SAVED_STOCK_SYNC', targetId: undefined, targetName: null, summary: 'x', nowMs: 1700000000000 });
    expect(e).toMatchObject({
      timestamp_ms: 1700000000000,
      user_id: null,
      user_name: 'Bilinmeyen',
      role_name: '-',
      machine_label: 'Workshop-PC',
      target_id: null,
      target_name: null,
    });
    expect(e.id).toMatch(/^aud-1700000000000-[0-9a-z]{6}$/);
  });

  it('styles an unknown status like a draft', () => {
    expect(statusBadgeClass('ON_HOLD')).toContain('status-warning');
    expect(statusBadgeClass('BOGUS')).toBe(statusBadgeClass('DRAFT'));
  });
});
