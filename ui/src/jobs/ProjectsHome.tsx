import { useDismiss } from '../kit/useDismiss';
import { startTransition, useDeferredValue, useMemo, useRef, useState, type ChangeEvent, type ReactNode } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { canDo, canSeeStatus, statusColor, statusDotClass } from '../rbac/rbacModel';
import type { CustomerRow, RolePermissions } from '../ipc/records';
import { jobStatuses, type JobRecord, type JobStatus } from '../workspace/workspaceModel';
import { cardActions, cardSheetSizes, projectCounts, shownProjects, type ProjectFilters } from './projectsHomeModel';
import { effectiveJobStatus } from './recordHandlers';
import { btn, goldButton, StatusBadge } from './StatusBadge';
import { errorMessage } from '../ipc/commandError';

export interface ProjectsHomeProps {
  records: JobRecord[];
  openRecordIds: Iterable<string>;
  customers: CustomerRow[];
  effectivePerms: RolePermissions;
  onOpenProjectTab: (record: JobRecord) => void;
  onCreateNewProject: () => void;
  onChangeStatus: (record: JobRecord, status: JobStatus) => void;
  onDuplicateProject: (record: JobRecord) => void;
  onExportJob: (record: JobRecord) => void;
  onImportJobFile: (file: File) => Promise<unknown>;
  onRevertStock: (record: JobRecord) => void;
  onDeleteProject: (id: string) => void;
}

type T = ReturnType<typeof useI18n>['t'];
const menuItem = 'flex w-full items-center gap-2 rounded px-2 py-1.5 text-start text-xs text-ink hover:bg-elevated';

export function ProjectsHome(props: ProjectsHomeProps) {
  const { t, activePack } = useI18n();
  const perms = props.effectivePerms;
  const [filters, setFilters] = useState<ProjectFilters>({ status: 'ALL', customerId: 'ALL', search: '' });
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const [confirmDelete, setConfirmDelete] = useState<string | null>(null);
  const [confirmRevert, setConfirmRevert] = useState<string | null>(null);
  const [importError, setImportError] = useState<string | null>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const open = useMemo(() => new Set(props.openRecordIds), [props.openRecordIds]);
  const counts = useMemo(() => projectCounts(props.records, perms), [props.records, perms]);
  // Typing stays quick on a long list: the cards follow the search a moment later.
  const search = useDeferredValue(filters.search);
  const shown = useMemo(() => shownProjects(props.records, perms, { ...filters, search }), [props.records, perms, filters, search]);
  const canWrite = canDo(perms, 'project.write');
  const seesCustomers = canDo(perms, 'visibility.customers');

  const closeMenu = () => {
    setMenuFor(null);
    setConfirmDelete(null);
    setConfirmRevert(null);
  };

  useDismiss(
    menuFor !== null,
    (target) => !!(target as Element | null)?.closest?.(`[data-menu="${CSS.escape(menuFor ?? '')}"]`),
    closeMenu,
  );

  const onPick = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    setImportError(null);
    try {
      await props.onImportJobFile(file);
    } catch (error) {
      setImportError(errorMessage(error));
    }
  };

  // Built once per language: a formatter costs far more to build than to use, and the list renders
  // again on every filter key and record change.
  const { when, money, pct } = useMemo(
    () => ({
      when: new Intl.DateTimeFormat(activePack.bcp47, { dateStyle: 'short', timeStyle: 'short' }),
      money: new Intl.NumberFormat(activePack.bcp47, { maximumFractionDigits: 2 }),
      pct: new Intl.NumberFormat(activePack.bcp47, { minimumFractionDigits: 1, maximumFractionDigits: 1 }),
    }),
    [activePack.bcp47],
  );
  const visibleStatuses = jobStatuses.filter((s) => canSeeStatus(perms, s));

  return (
    <div className="flex flex-col gap-3">
      <header className="flex flex-wrap items-center gap-2" data-testid="projects-header">
        <div className="min-w-0 flex-1 basis-64">
          <h2 className="font-display text-base font-semibold text-ink">{t('projects.title')}</h2>
          <p className="text-xs text-ink-muted">{t('projects.subtitle')}</p>
        </div>
        <input
          type="search"
          className="h-8 w-72 min-w-0 rounded-md border border-subtle bg-surface px-2 text-sm text-ink placeholder:text-ink-muted"
          placeholder={t('projects.searchPh')}
          aria-label={t('projects.searchPh')}
          value={filters.search}
          onChange={(e) => setFilters((f) => ({ ...f, search: e.target.value }))}
        />
        {seesCustomers && props.customers.length > 0 && (
          <select
            aria-label={t('projects.customerLabel')}
            className="h-8 max-w-48 rounded-md border border-subtle bg-surface px-2 text-sm text-ink"
            value={filters.customerId}
            onChange={(e) => setFilters((f) => ({ ...f, customerId: e.target.value }))}
          >
            <option value="ALL">{t('projects.allCustomers')}</option>
            {props.customers.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
        )}
        {canWrite && (
          <>
            <input ref={fileRef} type="file" accept=".kavjob" className="hidden" data-testid="kavjob-input" onChange={(e) => void onPick(e)} />
            <button type="button" className={btn} onClick={() => fileRef.current?.click()}>
              📥 <bdi dir="ltr">.kavjob</bdi>
            </button>
            <button type="button" className={goldButton} onClick={props.onCreateNewProject}>
              {t('tabs.newProject')}
            </button>
          </>
        )}
      </header>

      <div className="flex gap-1 overflow-x-auto pb-1" role="group">
        {(['ALL', ...visibleStatuses] as const).map((s) => (
          <button
            key={s}
            type="button"
            aria-pressed={filters.status === s}
            className={`flex h-7 shrink-0 items-center gap-1.5 rounded-full border px-3 text-xs ${
              filters.status === s ? 'border-gold bg-surface font-semibold text-ink shadow' : 'border-subtle text-ink-secondary'
            }`}
            onClick={() => setFilters((f) => ({ ...f, status: s }))}
          >
            {s !== 'ALL' && <span className={`h-2 w-2 rounded-full ${statusDotClass(s)}`} aria-hidden="true" />}
            {t(s === 'ALL' ? 'status.all' : `status.${s}`)}
            <span className="font-mono text-ink-muted">{counts[s] ?? 0}</span>
          </button>
        ))}
      </div>

      {importError && (
        <p role="alert" className="rounded-md border border-status-danger bg-status-danger-bg px-3 py-2 text-xs text-status-danger">
          {importError}
        </p>
      )}

      {shown.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-10 text-sm text-ink-muted">
          <p>{t(counts.ALL === 0 ? 'projects.emptyAll' : 'projects.empty')}</p>
          {canWrite && (
            <button type="button" className={goldButton} onClick={props.onCreateNewProject}>
              {t('tabs.newProject')}
            </button>
          )}
        </div>
      ) : (
        <ul className="flex flex-col gap-2">
          {shown.map((r) => (
            <ProjectCard
              key={r.id}
              t={t}
              record={r}
              isOpen={open.has(r.id)}
              props={props}
              menuOpen={menuFor === r.id}
              confirmDelete={confirmDelete === r.id}
              confirmRevert={confirmRevert === r.id}
              onToggleMenu={() => {
                setConfirmDelete(null);
                setConfirmRevert(null);
                setMenuFor((m) => (m === r.id ? null : r.id));
              }}
              closeMenu={closeMenu}
              setConfirmDelete={(v) => setConfirmDelete(v ? r.id : null)}
              setConfirmRevert={(v) => setConfirmRevert(v ? r.id : null)}
              format={{ when: (iso) => when.format(new Date(iso)), money: (n) => money.format(n), pct: (n) => pct.format(n) }}
            />
          ))}
        </ul>
      )}
    </div>
  );
}

function ProjectCard(p: {
  t: T;
  record: JobRecord;
  isOpen: boolean;
  props: ProjectsHomeProps;
  menuOpen: boolean;
  confirmDelete: boolean;
  confirmRevert: boolean;
  onToggleMenu: () => void;
  closeMenu: () => void;
  setConfirmDelete: (v: boolean) => void;
  setConfirmRevert: (v: boolean) => void;
  format: { when: (iso: string) => string; money: (n: number) => string; pct: (n: number) => string };
}) {
  const { t, record: r, props } = p;
  const perms = props.effectivePerms;
  const status = effectiveJobStatus(r);
  const actions = cardActions(r, perms);
  const seesCustomers = canDo(perms, 'visibility.customers');
  const cost = r.result?.total_cost;
  const applied = r.stockSync?.applied === true;
  const stamp = r.updatedAt || r.createdAt;
  const time = stamp ? p.format.when(stamp) : '';
  const act = (fn: () => void) => () => {
    p.closeMenu();
    fn();
  };
  const sizes = cardSheetSizes(r);
  // Sizes read left to right in every language, or "2440×1220" turns round in Arabic.
  const facts: ReactNode[] = [
    <>
      {r.materialName || '-'}
      {sizes.length > 0 && (
        <>
          {' '}
          <bdi dir="ltr">({sizes.join(', ')})</bdi>
        </>
      )}
    </>,
    t('savedModal.areasCount', { count: r.areas?.length ?? 0 }),
  ];
  if (r.result) {
    facts.push(t('savedModal.freshCount', { count: r.result.total_sheets ?? 0 }));
    facts.push(t('savedModal.waste', { pct: p.format.pct(r.result.total_waste_percent ?? 0) }));
  }
  if (canDo(perms, 'visibility.prices') && typeof cost === 'number' && cost > 0) facts.push(`${p.format.money(cost)} ${t('currency.symbol')}`);
  if (applied) facts.push(`✓ ${t('savedModal.stockDeducted')}`);
  else if (r.warehouseDispatchedAt) facts.push(`📦 ${t('warehouse.dispatchedBadge')}`);

  // The project's screen is drawn in slices between frames: a plan of hundreds of patterns never
  // holds the window while it appears.
  const open = () => startTransition(() => props.onOpenProjectTab(r));

  return (
    <li
      className={`relative flex flex-wrap items-center gap-x-3 gap-y-2 rounded-lg border border-subtle border-s-4 bg-surface px-3 py-2 ${p.isOpen ? 'ring-2 ring-gold' : ''}`}
      style={{ borderInlineStartColor: statusColor(status) }}
      data-testid="project-card"
    >
      <button type="button" className="min-w-0 flex-1 basis-72 text-start" onClick={open}>
        <div className="flex min-w-0 flex-wrap items-center gap-2">
          <span className="truncate text-sm font-semibold text-ink">{r.name}</span>
          <StatusBadge status={status} />
          {p.isOpen && <span className="text-2xs font-semibold text-gold-text">{t('savedModal.primaryLoadedBadge')}</span>}
          {seesCustomers && r.customerName && <span className="truncate text-xs text-ink-secondary">· 👤 {r.customerName}</span>}
        </div>
        <div className="mt-0.5 flex flex-wrap gap-x-1 text-2xs text-ink-muted">
          {facts.map((f, i) => (
            <span key={i}>
              {i > 0 && '• '}
              {f}
            </span>
          ))}
        </div>
      </button>
      <div className="flex shrink-0 flex-col items-end text-2xs text-ink-muted">
        <span>{time}</span>
        {/* Name and time each keep their own direction, so a date is not split around a name. */}
        {r.statusUpdatedBy && <span>{t('status.updatedBy', { by: `\u2068${r.statusUpdatedBy}\u2069`, time: `\u2068${time}\u2069` })}</span>}
      </div>
      <div className="flex shrink-0 items-center gap-1.5" data-menu={r.id}>
        {actions.advance && (
          <button type="button" className={btn} onClick={() => props.onChangeStatus(r, actions.advance!)}>
            {t('status.advanceTo', { status: t(`status.${actions.advance}`) })}
          </button>
        )}
        <button type="button" className={p.isOpen ? goldButton : btn} onClick={open}>
          {t('projects.openTab')} →
        </button>
        {actions.menu && (
          <button type="button" className={btn} title={t('projects.moreActions')} aria-label={t('projects.moreActions')} aria-expanded={p.menuOpen} onClick={p.onToggleMenu}>
            ⋯
          </button>
        )}
        {p.menuOpen && (
          <div role="menu" className="absolute end-2 top-full z-20 mt-1 w-60 rounded-md border border-subtle bg-surface p-1 shadow-lg">
            {actions.duplicate && (
              <button type="button" role="menuitem" className={menuItem} onClick={act(() => props.onDuplicateProject(r))}>
                ❐ {t('common.duplicate')}
              </button>
            )}
            {actions.download && (
              <button type="button" role="menuitem" className={menuItem} onClick={act(() => props.onExportJob(r))}>
                ⬇ {t('savedModal.exportBtn')}
              </button>
            )}
            {actions.targets.length > 0 && (
              <div className="mt-1 border-t border-subtle pt-1">
                <div className="px-2 py-1 text-2xs font-semibold uppercase text-ink-muted">{t('projects.statusLabel')}</div>
                {actions.targets.map((s) => (
                  <button key={s} type="button" role="menuitem" className={menuItem} onClick={act(() => props.onChangeStatus(r, s))}>
                    <span className={`h-2 w-2 rounded-full ${statusDotClass(s)}`} aria-hidden="true" />
                    {t(`status.${s}`)}
                  </button>
                ))}
              </div>
            )}
            {actions.revert &&
              (p.confirmRevert ? (
                <div className="flex gap-1 px-1 py-1">
                  <button type="button" className="flex-1 rounded bg-status-warning px-2 py-1 text-xs font-semibold text-canvas" onClick={act(() => props.onRevertStock(r))}>
                    {t('common.confirm')}
                  </button>
                  <button type="button" className={btn} aria-label={t('common.cancel')} onClick={() => p.setConfirmRevert(false)}>
                    ×
                  </button>
                </div>
              ) : (
                <button type="button" role="menuitem" className={`${menuItem} text-status-warning`} onClick={() => p.setConfirmRevert(true)}>
                  ↩ {t('savedModal.revertStockBtn')}
                </button>
              ))}
            {actions.remove &&
              (p.confirmDelete ? (
                <div className="flex gap-1 px-1 py-1">
                  <button type="button" className="flex-1 rounded bg-status-danger px-2 py-1 text-xs font-semibold text-canvas" onClick={act(() => props.onDeleteProject(r.id))}>
                    {t('savedModal.confirmDeleteBtn')}
                  </button>
                  <button type="button" className={btn} aria-label={t('common.cancel')} onClick={() => p.setConfirmDelete(false)}>
                    ×
                  </button>
                </div>
              ) : (
                <button type="button" role="menuitem" className={`${menuItem} text-status-danger`} onClick={() => p.setConfirmDelete(true)}>
                  ✕ {t('common.delete')}
                </button>
              ))}
          </div>
        )}
      </div>
    </li>
  );
}
