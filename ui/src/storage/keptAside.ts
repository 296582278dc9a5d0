// What the station set aside rather than lose: commits its LAN host would not take, and the
// copies kept when the shared vault turned out restored from an older copy. Every status names
// the newest few of this station's own, which the status line tells; the storage dialog lists
// everything, whichever station kept it, from its own command.
import type { KeptAside, KeptAsideApplied, StorageStatus } from '../ipc/contract';
import type { Translate } from '../i18n/translate.ts';

interface KeptAsideLine {
  key: string;
  params: Record<string, string | number>;
}

const fileName = (path: string): string => path.split(/[\\/]/).pop() || path;

export const keptAsideOf = (status: StorageStatus | null): KeptAside[] => (Array.isArray(status?.kept_aside) ? status.kept_aside : []);

// The newest copy of the newer history this station kept (a status names no other station's):
// the restore it found last.
function newestRestore(status: StorageStatus | null): KeptAside | null {
  const own = keptAsideOf(status).filter((kept) => kept.kind === 'newer_copy' && !isApplied(kept));
  return own.length ? own[own.length - 1] : null;
}

export function restoredNotice(status: StorageStatus | null): KeptAsideLine[] {
  const kept = newestRestore(status);
  if (!kept) return [];
  const params = { found: kept.found_revision, seen: kept.revision, file: fileName(kept.path) };
  const lines: KeptAsideLine[] = [{ key: kept.own_changes_applied ? 'keptAside.restoredApplied' : 'keptAside.restoredTaken', params }];
  if (kept.customers + kept.jobs + kept.stock_changes > 0) {
    lines.push({ key: 'keptAside.offered', params: { customers: kept.customers, jobs: kept.jobs, stock: kept.stock_changes } });
  }
  return lines;
}

export function setAsideCommitsLine(status: StorageStatus | null, formatDate: (ms: number) => string, t: Translate): KeptAsideLine | null {
  const commits = keptAsideOf(status).filter((kept) => kept.kind === 'commit' && !isApplied(kept));
  const count = commits.reduce((sum, kept) => sum + Math.max(1, kept.commits), 0);
  if (count === 0) return null;
  const latest = commits[commits.length - 1];
  return {
    key: count === 1 ? 'keptAside.commitOne' : 'keptAside.commitMany',
    params: { count, date: formatDate(latest.made_at_ms), holds: holdsText(latest, t) },
  };
}

// What one entry holds, in a short line: the counts, then the jobs' names where there are some.
export function holdsText(kept: KeptAside, t: Translate): string {
  const names = (kept.job_names ?? []).filter((name) => name.trim() !== '');
  // A copy of the vault is offered back record by record; a commit's customers are not counted.
  const key = kept.kind === 'newer_copy' ? 'keptAside.holdsCopy' : 'keptAside.holds';
  const parts = [t(key, { customers: kept.customers, jobs: kept.jobs, stock: kept.stock_changes })];
  if (names.length) parts.push(names.join(', '));
  return parts.join(' · ');
}

export function keptAsideTitleKey(kept: KeptAside): string {
  if (kept.kind === 'commit') return kept.reason === 'too-large' ? 'keptAside.kindTooLarge' : kept.reason === 'discarded' ? 'keptAside.kindDiscarded' : 'keptAside.kindCommit';
  return kept.kind === 'newer_copy' ? 'keptAside.kindNewer' : 'keptAside.kindOlder';
}

// What a status tells of what was set aside, as one text: when it changes (an entry new, brought
// back or deleted, here or at another window) the storage dialog asks for its list again.
export function keptAsideStatusKey(status: StorageStatus | null): string {
  const told = keptAsideOf(status).map((kept) => `${kept.path}@${kept.applied_at_ms ?? 0}`);
  return [status?.active_vault_path ?? '', status?.kept_aside_count ?? 0, ...told].join('\n');
}

// Brought back onto the vault already: listed until deleted, no longer told on the status line.
export const isApplied = (kept: KeptAside): boolean => (kept.applied_at_ms ?? 0) > 0;

// The conflicts named in the answer's line; the count says how many there are.
const CONFLICTS_NAMED = 5;

// What an apply brought and what of it the vault kept as it holds it, one line each.
export function appliedLines(answer: KeptAsideApplied): KeptAsideLine[] {
  const brought = answer.customers + answer.jobs + answer.stock_changes + answer.other_records;
  const lines: KeptAsideLine[] = [
    brought > 0
      ? { key: 'keptAside.msgApplied', params: { customers: answer.customers, jobs: answer.jobs, stock: answer.stock_changes, other: answer.other_records } }
      : { key: 'keptAside.msgAppliedNothing', params: {} },
  ];
  const conflicts = answer.conflicts ?? [];
  if (conflicts.length > 0) {
    const named = conflicts.slice(0, CONFLICTS_NAMED).map((c) => (c.field ? `${c.id} (${c.field})` : c.id));
    const list = conflicts.length > CONFLICTS_NAMED ? `${named.join(', ')}, …` : named.join(', ');
    lines.push({ key: 'keptAside.msgConflicts', params: { count: conflicts.length, list } });
  }
  if (answer.stock_not_applied > 0) lines.push({ key: 'keptAside.msgStockNotApplied', params: { count: answer.stock_not_applied } });
  return lines;
}

export { fileName as keptAsideFileName };
