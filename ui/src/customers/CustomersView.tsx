import { useMemo, useState, type FormEvent } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { canDo, canSeeStatus } from '../rbac/rbacModel';
import type { CustomerRow, RolePermissions } from '../ipc/records';
import type { JobRecord } from '../workspace/workspaceModel';
import { effectiveJobStatus } from '../jobs/recordHandlers';
import { btn, card, goldButton, StatusBadge } from '../jobs/StatusBadge';
import type { CustomerFields } from '../jobs/recordHandlers';
import { CommitInput } from '../kit/CommitInput.tsx';

export interface CustomersViewProps {
  customers: CustomerRow[];
  records: JobRecord[];
  activeCustomerId: string | null;
  effectivePerms: RolePermissions;
  onOpenCustomerTab: (id: string) => void;
  onCloseCustomerTab: (id: string) => void;
  onAddCustomer: (fields: CustomerFields) => CustomerRow | null | undefined;
  onUpdateCustomer: (customer: CustomerRow) => void;
  onDeleteCustomer: (id: string) => void;
  onOpenProject: (record: JobRecord) => void;
}

// A blank search shows everyone; the e-mail is searched too although the hint names only two.
export function filterCustomers(customers: readonly CustomerRow[], search: string): CustomerRow[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...customers];
  return customers.filter((c) => [c.name, c.phone, c.email].some((v) => (v ?? '').toLowerCase().includes(needle)));
}

const input = 'h-8 min-w-0 rounded-md border border-subtle bg-surface px-2 text-sm text-ink placeholder:text-ink-muted disabled:opacity-60';
const FIELDS = [
  ['name', 'customers.name'],
  ['phone', 'customers.phone'],
  ['email', 'customers.email'],
  ['address', 'customers.address'],
  ['note', 'customers.note'],
] as const;
type FieldKey = (typeof FIELDS)[number][0];

export function CustomersView(props: CustomersViewProps) {
  const { t, activePack } = useI18n();
  const perms = props.effectivePerms;
  const canWrite = canDo(perms, 'customer.write');
  const [search, setSearch] = useState('');
  const [formOpen, setFormOpen] = useState(false);
  const [form, setForm] = useState<Record<FieldKey, string>>({ name: '', phone: '', email: '', address: '', note: '' });
  const [pendingDelete, setPendingDelete] = useState<string | null>(null);

  const visibleRuns = useMemo(() => props.records.filter((r) => canSeeStatus(perms, effectiveJobStatus(r))), [props.records, perms]);
  const countOf = useMemo(() => {
    const m = new Map<string, number>();
    for (const r of visibleRuns) if (r.customerId) m.set(r.customerId, (m.get(r.customerId) ?? 0) + 1);
    return m;
  }, [visibleRuns]);
  const shown = props.customers.find((c) => c.id === props.activeCustomerId) ?? null;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const name = form.name.trim();
    if (!name) return;
    const opt = (v: string) => (v.trim() ? v.trim() : undefined);
    const added = props.onAddCustomer({ name, phone: opt(form.phone), email: opt(form.email), address: opt(form.address), note: opt(form.note) });
    setForm({ name: '', phone: '', email: '', address: '', note: '' });
    setFormOpen(false);
    if (added) props.onOpenCustomerTab(added.id);
  };

  if (shown) {
    const linked = visibleRuns.filter((r) => r.customerId === shown.id);
    const date = new Intl.DateTimeFormat(activePack.bcp47, { dateStyle: 'short' });
    const set = (key: FieldKey, text: string) => props.onUpdateCustomer({ ...shown, [key]: text, updated_at: new Date().toISOString() });
    return (
      <div data-tour="customers-module" className="flex flex-col gap-3">
        <section className={card}>
          <div className="mb-3 flex flex-wrap items-center gap-2">
            <h2 className="min-w-0 flex-1 truncate font-display text-base font-semibold text-ink">{shown.name}</h2>
            <span className="rounded-full bg-elevated px-2 py-0.5 text-2xs font-semibold text-ink-secondary">
              {t('customers.projectsCount', { count: linked.length })}
            </span>
            {canWrite &&
              (pendingDelete === shown.id ? (
                <>
                  <button
                    type="button"
                    className="h-7 rounded-md bg-status-danger px-2 text-xs font-semibold text-canvas"
                    onClick={() => {
                      setPendingDelete(null);
                      props.onDeleteCustomer(shown.id);
                      props.onCloseCustomerTab(shown.id);
                    }}
                  >
                    {t('common.confirm')}
                  </button>
                  <button type="button" className={btn} onClick={() => setPendingDelete(null)}>
                    {t('common.cancel')}
                  </button>
                </>
              ) : (
                <button type="button" className="h-7 rounded-md border border-status-danger px-2 text-xs text-status-danger" onClick={() => setPendingDelete(shown.id)}>
                  {t('customers.deleteConfirm')}
                </button>
              ))}
          </div>
          <div className="grid grid-cols-1 gap-2 sm:grid-cols-2">
            {FIELDS.map(([key, label]) => (
              <label key={key} className={`flex flex-col gap-1 text-xs text-ink-secondary ${key === 'note' ? 'sm:col-span-2' : ''}`}>
                {t(label)}
                <CommitInput className={input} value={shown[key] ?? ''} disabled={!canWrite} onCommit={(text) => set(key, text)} />
              </label>
            ))}
          </div>
        </section>
        <section className={card}>
          <h3 className="mb-2 text-sm font-semibold text-ink">{t('customers.linkedProjects', { count: linked.length })}</h3>
          {linked.length === 0 ? (
            <p className="text-xs text-ink-muted">{t('customers.noLinkedProjects')}</p>
          ) : (
            <ul className="flex flex-col gap-1">
              {linked.map((r) => (
                <li key={r.id}>
                  <button type="button" className="flex w-full flex-wrap items-center gap-2 rounded-md border border-subtle px-2 py-1.5 text-start hover:bg-elevated" onClick={() => props.onOpenProject(r)}>
                    <StatusBadge status={effectiveJobStatus(r)} />
                    <span className="min-w-0 truncate text-sm font-semibold text-ink">{r.name}</span>
                    <span className="truncate text-xs text-ink-muted">{r.materialName || '-'}</span>
                    <span className="ms-auto text-2xs text-ink-muted">{date.format(new Date(r.updatedAt || r.createdAt))} →</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
    );
  }

  const list = filterCustomers(props.customers, search);
  return (
    <div data-tour="customers-module" className="flex flex-col gap-3">
      <header className="flex flex-wrap items-center gap-2">
        <div className="min-w-0 flex-1 basis-64">
          <h2 className="font-display text-base font-semibold text-ink">{t('customers.title')}</h2>
          <p className="text-xs text-ink-muted">{t('customers.subtitle')}</p>
        </div>
        <input type="search" className={`${input} w-60`} placeholder={t('customers.searchPh')} aria-label={t('customers.searchPh')} value={search} onChange={(e) => setSearch(e.target.value)} />
        {canWrite && (
          <button type="button" className={goldButton} aria-expanded={formOpen} onClick={() => setFormOpen((o) => !o)}>
            {t('customers.newBtn')}
          </button>
        )}
      </header>
      {formOpen && canWrite && (
        <form onSubmit={submit} className={`${card} grid grid-cols-1 gap-2 sm:grid-cols-3`}>
          {FIELDS.map(([key, label]) => (
            <input
              key={key}
              className={`${input} ${key === 'note' ? 'sm:col-span-2' : ''}`}
              required={key === 'name'}
              placeholder={t(label)}
              aria-label={t(label)}
              value={form[key]}
              onChange={(e) => setForm((f) => ({ ...f, [key]: e.target.value }))}
            />
          ))}
          <button type="submit" className={`${goldButton} justify-center`}>
            {t('common.add')}
          </button>
        </form>
      )}
      {list.length === 0 ? (
        <p className="py-8 text-center text-sm text-ink-muted">{t('customers.empty')}</p>
      ) : (
        <ul className="grid grid-cols-1 gap-2 sm:grid-cols-2 xl:grid-cols-3">
          {list.map((c) => (
            <li key={c.id}>
              <button type="button" className={`${card} flex w-full flex-col gap-1 text-start hover:border-gold`} onClick={() => props.onOpenCustomerTab(c.id)} data-testid="customer-card">
                <span className="truncate text-sm font-semibold text-ink">{c.name}</span>
                {c.phone && <span className="text-xs text-ink-secondary">📞 {c.phone}</span>}
                {c.address && <span className="truncate text-xs text-ink-muted">{c.address}</span>}
                <span className="mt-1 flex items-center gap-2">
                  <span className="rounded-full bg-elevated px-2 py-0.5 text-2xs font-semibold text-ink-secondary">
                    {t('customers.projectsCount', { count: countOf.get(c.id) ?? 0 })}
                  </span>
                  <span className="ms-auto text-2xs font-semibold text-gold-text">{t('customers.openDetails')} →</span>
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
