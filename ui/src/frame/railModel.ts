// What the navigation rail shows: its items, the station's storage line and the user's initials.
import { canDo, canOpenSection, type Section, sections } from '../rbac/rbacModel.ts';
import type { RolePermissions } from '../ipc/records.ts';
import type { StorageStatus } from '../ipc/contract';

interface RailItem {
  id: Section;
  labelKey: string;
  badge: string | null;
}

const LABEL_KEYS: Record<Section, string> = {
  projects: 'nav.projects',
  stock: 'nav.stock',
  customers: 'nav.customers',
  users: 'nav.usersRoles',
  settings: 'nav.settings',
};

export function railItems(
  perms: RolePermissions,
  counts: { projects: number; stock: number; customers: number; warehousePending: number },
): RailItem[] {
  const badge = (id: Section): string | null => {
    switch (id) {
      case 'projects':
        return String(counts.projects);
      case 'stock':
        return counts.warehousePending > 0
          ? `${counts.stock} · ${counts.warehousePending}!`
          : String(counts.stock);
      case 'customers':
        return String(counts.customers);
      default:
        return null;
    }
  };
  return sections.filter((id) => canOpenSection(perms, id)).map((id) => ({
    id,
    labelKey: LABEL_KEYS[id],
    badge: badge(id),
  }));
}

export type Tone = 'warning' | 'success' | 'muted' | 'danger';

interface StorageIndicator {
  degraded: boolean;
  tone: Tone;
  connection: { key: string; params?: Record<string, string | number> };
  station: { text: string } | { key: string; params?: Record<string, string | number> };
  attention: boolean;
}

export function storageIndicator(
  status: StorageStatus | null,
  perms: RolePermissions,
  errorLogCount: number,
): StorageIndicator {
  const mode = status?.mode ?? 'APP_DATA_DEFAULT';
  const reachable = status?.reachable !== false;
  const queued = status?.pending_offline_count ?? 0;
  const clients = status?.connected_clients?.length ?? 0;
  const degraded = mode === 'LAN_CLIENT' && (status?.offline_mode_active === true || queued > 0);
  const tone: Tone = degraded
    ? 'warning'
    : reachable
      ? mode === 'APP_DATA_DEFAULT'
        ? 'muted'
        : 'success'
      : 'danger';

  let connection: StorageIndicator['connection'];
  if (mode === 'LAN_CLIENT') {
    if (queued > 0) connection = { key: 'nav.connOfflinePending', params: { count: queued } };
    else if (status?.offline_mode_active) connection = { key: 'nav.connOfflineStandalone' };
    else if (reachable) connection = { key: 'nav.connServerActive', params: { host: status?.remote_host || '-' } };
    else connection = { key: 'nav.connDisconnected' };
  } else if (mode === 'LAN_HOST') {
    connection = reachable ? { key: 'nav.connHostActive', params: { count: clients } } : { key: 'nav.connDisconnected' };
  } else if (mode === 'CUSTOM_FILE_PATH') {
    connection = reachable ? { key: 'nav.connSharedActive' } : { key: 'nav.connDisconnected' };
  } else {
    connection = { key: 'nav.connLocalStandalone' };
  }

  const station: StorageIndicator['station'] = status?.machine_label
    ? { text: status.machine_label }
    : mode === 'LAN_HOST'
      ? { key: 'header.storageHost', params: { count: clients } }
      : { key: 'header.storageLocal' };

  const attention = (canDo(perms, 'admin.system') && errorLogCount > 0) || !reachable || queued > 0;
  return { degraded, tone, connection, station, attention };
}

export function initials(name: string | null | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean).slice(0, 2);
  const text = words.map((w) => w[0].toUpperCase()).join('');
  return text || 'AD';
}
