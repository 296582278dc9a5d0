import { useEffect, useRef } from 'react';
import { allowedTargetStatuses, canDo, canTransition, nextStatus, statusBadgeClass } from '../rbac/rbacModel.ts';
import type { CustomerRow, RolePermissions } from '../ipc/records.ts';
import type { Translate } from '../i18n/translate.ts';
import type { JobRecord, JobStatus } from '../workspace/workspaceModel.ts';
import type { ProjectTab } from './projectTab';

interface IdentityPopoverProps {
  t: Translate;
  tab: ProjectTab;
  savedRecord: JobRecord | null;
  customers: CustomerRow[];
  perms: RolePermissions;
  canWriteProjects: boolean;
  showCustomers: boolean;
  quickCustomer: { open: boolean; text: string };
  onQuickCustomer: (state: { open: boolean; text: string }) => void;
  onCreateCustomer: (name: string) => void;
  onProjectName: (name: string) => void;
  onCustomer: (id: string | null, name: string | null) => void;
  onChangeStatus: (record: JobRecord, status: JobStatus) => void;
  onClose: () => void;
}

export function IdentityPopover(props: IdentityPopoverProps) {
  const { t, tab, savedRecord, perms } = props;
  const quickInput = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (props.quickCustomer.open) quickInput.current?.focus();
  }, [props.quickCustomer.open]);
  const hasResult = tab.result !== null;
  const next = nextStatus(tab.status);
  const others = savedRecord
    ? allowedTargetStatuses(perms, tab.status, hasResult).filter((s) => s !== next || !canTransition(perms, tab.status, next, hasResult))
    : [];
  const commitQuick = () => {
    const name = props.quickCustomer.text.trim();
    if (!name) return;
    props.onCreateCustomer(name);
    props.onQuickCustomer({ open: false, text: '' });
  };

  return (
    <div role="dialog" aria-label={t('projects.identityPopoverTitle')} className="absolute start-0 top-full z-30 mt-1 w-80 max-w-[calc(100vw-2rem)] rounded-lg border border-strong bg-surface p-3 shadow-xl" data-popover="identity">
      <div className="mb-2 flex items-center justify-between">
        <h3 className="text-sm font-semibold">{t('projects.identityPopoverTitle')}</h3>
        <button type="button" aria-label={t('common.close')} onClick={props.onClose} className="px-1 text-ink-muted hover:text-ink">
          ✕
        </button>
      </div>
      <label className="mb-1 block text-2xs font-medium text-ink-secondary" htmlFor="active-tab-project-name">
        {t('sidebar.projectNameLabel')}
      </label>
      <input
        id="active-tab-project-name"
        value={tab.projectName}
        placeholder={t('sidebar.projectNamePh')}
        disabled={!props.canWriteProjects}
        onChange={(e) => props.onProjectName(e.target.value)}
        className="mb-3 h-8 w-full rounded-md border border-subtle bg-canvas px-2 text-sm disabled:opacity-60"
      />
      {props.showCustomers && (
        <div className="mb-3">
          <label className="mb-1 block text-2xs font-medium text-ink-secondary" htmlFor="active-tab-customer">
            {t('projects.customerLabel')}
          </label>
          <div className="flex gap-1">
            <select
              id="active-tab-customer"
              value={tab.customerId ?? ''}
              disabled={!props.canWriteProjects}
              onChange={(e) => {
                const customer = props.customers.find((c) => c.id === e.target.value) ?? null;
                props.onCustomer(customer?.id ?? null, customer?.name ?? null);
              }}
              className="h-8 min-w-0 flex-1 rounded-md border border-subtle bg-canvas px-1 text-sm disabled:opacity-60"
            >
              <option value="">{t('projects.noCustomer')}</option>
              {props.customers.map((c) => (
                <option key={c.id} value={c.id}>
                  👤 {c.name}
                </option>
              ))}
            </select>
            {props.canWriteProjects && canDo(perms, 'customer.write') && !props.quickCustomer.open && (
              <button type="button" title={t('customers.newBtn')} onClick={() => props.onQuickCustomer({ open: true, text: '' })} className="h-8 w-8 rounded-md border border-subtle text-ink-secondary hover:text-ink">
                +
              </button>
            )}
          </div>
          {props.quickCustomer.open && (
            <div className="mt-1 flex gap-1">
              <input
                ref={quickInput}
                value={props.quickCustomer.text}
                placeholder={t('customers.name')}
                onChange={(e) => props.onQuickCustomer({ open: true, text: e.target.value })}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') commitQuick();
                  if (e.key === 'Escape') {
                    e.stopPropagation();
                    props.onQuickCustomer({ open: false, text: '' });
                  }
                }}
                className="h-8 min-w-0 flex-1 rounded-md border border-subtle bg-canvas px-2 text-sm"
              />
              <button type="button" onClick={commitQuick} className="h-8 w-8 rounded-md border border-subtle">
                ✓
              </button>
              <button type="button" onClick={() => props.onQuickCustomer({ open: false, text: '' })} className="h-8 w-8 rounded-md border border-subtle">
                ×
              </button>
            </div>
          )}
        </div>
      )}
      <div className="flex flex-wrap items-center gap-2">
        <span className="text-2xs font-medium text-ink-secondary">{t('projects.statusLabel')}</span>
        <span className={`rounded border px-1.5 py-0.5 text-2xs font-semibold ${statusBadgeClass(tab.status)}`}>{t(`status.${tab.status}`)}</span>
      </div>
      {savedRecord && (
        <div className="mt-2 flex flex-wrap gap-1.5">
          {next && canTransition(perms, tab.status, next, hasResult) && (
            <button type="button" onClick={() => props.onChangeStatus(savedRecord, next)} className="rounded-md bg-gold px-2 py-1 text-2xs font-semibold text-gold-on">
              {t('status.advanceTo', { status: t(`status.${next}`) })}
            </button>
          )}
          {others.length > 0 && (
            <select
              aria-label={t('projects.moreActions')}
              value=""
              onChange={(e) => e.target.value && props.onChangeStatus(savedRecord, e.target.value as JobStatus)}
              className="h-7 rounded-md border border-subtle bg-canvas px-1 text-2xs"
            >
              <option value="">{t('projects.moreActions')} ▾</option>
              {others.map((s) => (
                <option key={s} value={s}>
                  {t(`status.${s}`)}
                </option>
              ))}
            </select>
          )}
        </div>
      )}
    </div>
  );
}
