// What the projects home shows: the visible jobs, the status counts, the filtered list, and the
// actions a job's card offers.

import { allowedTargetStatuses, canDo, canSeeStatus, canTransition, nextStatus } from '../rbac/rbacModel.ts';
import type { RolePermissions } from '../ipc/records.ts';
import { jobStatuses, type JobRecord, type JobStatus } from '../workspace/workspaceModel.ts';
import { effectiveJobStatus } from './recordHandlers.ts';

export interface ProjectFilters {
  status: 'ALL' | JobStatus;
  customerId: string;
  search: string;
}

export function projectCounts(records: readonly JobRecord[], perms: RolePermissions) {
  const counts: Record<string, number> = { ALL: 0 };
  for (const s of jobStatuses) counts[s] = 0;
  for (const r of records) {
    const s = effectiveJobStatus(r);
    if (!canSeeStatus(perms, s)) continue;
    counts.ALL += 1;
    counts[s] += 1;
  }
  return counts;
}

export function shownProjects(records: readonly JobRecord[], perms: RolePermissions, f: ProjectFilters): JobRecord[] {
  const customers = canDo(perms, 'visibility.customers');
  const needle = f.search.trim().toLowerCase();
  return records.filter((r) => {
    const s = effectiveJobStatus(r);
    if (!canSeeStatus(perms, s)) return false;
    if (f.status !== 'ALL' && s !== f.status) return false;
    if (customers && f.customerId !== 'ALL' && (r.customerId ?? '') !== f.customerId) return false;
    if (!needle) return true;
    return (
      (r.name ?? '').toLowerCase().includes(needle) ||
      (r.materialName ?? '').toLowerCase().includes(needle) ||
      (customers && (r.customerName ?? '').toLowerCase().includes(needle))
    );
  });
}

interface CardActions {
  advance: JobStatus | null;
  targets: JobStatus[];
  duplicate: boolean;
  download: boolean;
  revert: boolean;
  remove: boolean;
  menu: boolean;
}

export function cardActions(r: JobRecord, perms: RolePermissions): CardActions {
  const s = effectiveJobStatus(r);
  const hasResult = Boolean(r.result);
  const next = nextStatus(s);
  const advance = next && canTransition(perms, s, next, hasResult) ? next : null;
  const targets = allowedTargetStatuses(perms, s, hasResult).filter((to) => to !== next);
  const duplicate = canDo(perms, 'project.write');
  const download = canDo(perms, 'project.export') && hasResult;
  const revert = canDo(perms, 'stock.commit') && r.stockSync?.applied === true;
  const remove = canDo(perms, 'project.delete');
  return { advance, targets, duplicate, download, revert, remove, menu: targets.length > 0 || duplicate || download || revert || remove };
}

// The plate sizes a job's card names: those its plan cut (fresh plates, most used first), else
// the plate it was set up with; "2440×1220" for a job cut on 2440×1220 whatever its first choice.
export function cardSheetSizes(r: JobRecord): string[] {
  const used = new Map<string, number>();
  for (const tpl of r.result?.templates ?? []) {
    if (tpl.is_offcut || !tpl.sheet_width || !tpl.sheet_height) continue;
    const size = `${tpl.sheet_width}×${tpl.sheet_height}`;
    used.set(size, (used.get(size) ?? 0) + Math.max(1, tpl.repeat_count));
  }
  if (used.size > 0) return [...used].sort((a, b) => b[1] - a[1]).map(([size]) => size);
  return r.sheet ? [`${r.sheet.width}×${r.sheet.height}`] : [];
}
