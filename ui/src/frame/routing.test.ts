import { describe, expect, it } from 'vitest';
import { effectivePermissions } from '../rbac/rbacModel.ts';
import { initials, railItems, storageIndicator } from './railModel';
import { lanBanner } from '../storage/lanStatus.ts';
import { decideScreen, followPermissions, stockTabEntries, usersTabEntries } from './routing.ts';
import { isWaitingForWarehouse } from '../jobs/warehouse.ts';
import { applied, echo, material, record, role, user } from '../testSupport/testFixtures';

const perms = (modules: string[], actions: string[] = []) =>
  effectivePermissions(role('r', modules, actions), user('u', 'r'));
const result = { total_sheets: 1, total_waste_percent: 0, panels: [], templates: [], assembly_maps: [] };

describe('screen decision', () => {
  const lanDown = { mode: 'LAN_CLIENT', reachable: false, offline_mode_active: false };
  it.each([
    ['splash while booting, whoever is stored', { booted: false, systemPage: true, storageStatus: null, hasActiveUser: true }, 'splash'],
    ['system page first', { booted: true, systemPage: true, storageStatus: lanDown, hasActiveUser: false }, 'systemPage'],
    ['LAN guard before the log-in', { booted: true, systemPage: false, storageStatus: lanDown, hasActiveUser: false }, 'lanGuard'],
    ['offline mode passes the guard', { booted: true, systemPage: false, storageStatus: { ...lanDown, offline_mode_active: true }, hasActiveUser: true }, 'main'],
    ['log-in without a user', { booted: true, systemPage: false, storageStatus: null, hasActiveUser: false }, 'login'],
    ['main with a user', { booted: true, systemPage: false, storageStatus: { mode: 'APP_DATA_DEFAULT' }, hasActiveUser: true }, 'main'],
  ])('%s', (_name, state, screen) => {
    expect(decideScreen(state)).toBe(screen);
  });

  it.each([
    [{ mode: 'APP_DATA_DEFAULT', reachable: false }, null],
    [{ mode: 'LAN_CLIENT', reachable: true, pending_offline_count: 0 }, null],
    [{ mode: 'LAN_CLIENT', reachable: false, remote_host: null }, 'lanGuard.offlineIdleBannerTitle{"host":"-"}'],
    [{ mode: 'LAN_CLIENT', reachable: true, pending_offline_count: 2, remote_host: 'h' }, 'lanGuard.undispatchedBannerTitle{"count":2,"host":"h"}'],
  ])('banner of %j', (status, title) => {
    const banner = lanBanner(status);
    expect(banner ? echo(banner.titleKey, banner.params) : null).toBe(title);
  });
});

describe('permissions and sections', () => {
  it('a warehouse and audit role sees exactly Stock and Users & Roles', () => {
    const items = railItems(perms(['warehouse', 'audit']), { projects: 1, stock: 2, customers: 3, warehousePending: 0 });
    expect(items.map((i) => i.labelKey)).toEqual(['nav.stock', 'nav.usersRoles']);
  });

  it('the stock badge carries the waiting jobs', () => {
    const items = railItems(perms(['stock']), { projects: 0, stock: 12, customers: 0, warehousePending: 3 });
    expect(items[0].badge).toBe('12 · 3!');
  });

  it('a warehouse-only user gets the queue as the only pinned stock tab', () => {
    const entries = stockTabEntries(perms(['warehouse']), [material('m', [])], ['m', 'gone'], 0, echo);
    expect(entries.map((e) => [e.id, e.pinned ?? false])).toEqual([
      ['warehouse', true],
      ['m', false],
    ]);
  });

  it('users tabs follow the rights', () => {
    expect(usersTabEntries(perms(['users'], ['admin.users_roles']), echo).map((e) => e.id)).toEqual(['roles', 'users']);
    expect(usersTabEntries(perms(['audit']), echo).map((e) => e.id)).toEqual(['audit']);
  });

  it.each([
    ['a section no longer allowed', ['stock'], 'projects', 'roles', { section: 'stock', usersTab: 'roles' }],
    ['audit-only user leaves the roles tab', ['users', 'audit'], 'users', 'users', { section: 'users', usersTab: 'audit' }],
    ['without audit the tab stays', ['users'], 'users', 'roles', { section: 'users', usersTab: 'roles' }],
  ] as const)('%s', (_name, modules, section, usersTab, expected) => {
    const p = perms([...modules]);
    expect(followPermissions(p, section, usersTab, 'stock')).toEqual(expected);
  });
});

describe('warehouse queue', () => {
  it.each([
    ['no result', record({ status: 'READY_FOR_CUT' }), false],
    ['ready, not dispatched', record({ status: 'READY_FOR_CUT', result }), true],
    ['ready, dispatched', record({ status: 'IN_CUTTING', result, warehouseDispatchedAt: 'x' }), false],
    ['ready, synchronised', record({ status: 'READY_FOR_CUT', result, stockSync: applied }), false],
    ['cut, synchronised, no offcuts', record({ status: 'CUT_DONE', result, stockSync: applied }), false],
    ['cut, offcuts produced', record({ status: 'CUT_DONE', result: { ...result, generated_offcuts: [{ id: 'o', width: 300, height: 300, quantity: 1, has_grain: false }] }, stockSync: applied }), true],
    ['delivered, return completed', record({ status: 'DELIVERED', result, warehouseReturnCompletedAt: 'x' }), false],
    ['draft', record({ status: 'DRAFT', result }), false],
  ])('%s', (_name, job, waiting) => {
    expect(isWaitingForWarehouse(job)).toBe(waiting);
  });
});

describe('storage line', () => {
  const admin = perms([], ['admin.system']);
  const none = perms([]);
  it.each([
    ['no status', null, none, 0, 'muted', 'nav.connLocalStandalone', 'header.storageLocal', false],
    ['offline LAN client with two queued', { mode: 'LAN_CLIENT', offline_mode_active: true, pending_offline_count: 2, reachable: false }, none, 0, 'warning', 'nav.connOfflinePending{"count":2}', 'header.storageLocal', true],
    ['unnamed host with three clients', { mode: 'LAN_HOST', reachable: true, connected_clients: [1, 2, 3] }, none, 0, 'success', 'nav.connHostActive{"count":3}', 'header.storageHost{"count":3}', false],
    ['shared file lost', { mode: 'CUSTOM_FILE_PATH', reachable: false, machine_label: 'Bench' }, none, 0, 'danger', 'nav.connDisconnected', 'Bench', true],
    ['errors seen by an administrator', { mode: 'APP_DATA_DEFAULT' }, admin, 2, 'muted', 'nav.connLocalStandalone', 'header.storageLocal', true],
    ['errors hidden from others', { mode: 'APP_DATA_DEFAULT' }, none, 2, 'muted', 'nav.connLocalStandalone', 'header.storageLocal', false],
  ])('%s', (_name, status, p, errors, tone, connection, station, attention) => {
    const line = storageIndicator(status, p, errors);
    expect(line.tone).toBe(tone);
    expect(echo(line.connection.key, line.connection.params)).toBe(connection);
    expect('text' in line.station ? line.station.text : echo(line.station.key, line.station.params)).toBe(station);
    expect(line.attention).toBe(attention);
  });

  it.each([
    ['  shop   floor lead ', 'SF'],
    ['ada', 'A'],
    ['   ', 'AD'],
    [null, 'AD'],
    ['élise du pont', 'ÉD'],
  ])('initials of %j are %s', (name, text) => {
    expect(initials(name)).toBe(text);
  });
});
