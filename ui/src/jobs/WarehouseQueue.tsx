import { useState } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { canDo, hasModule } from '../rbac/rbacModel';
import type { RolePermissions } from '../ipc/records';
import type { JobRecord, MaterialNode } from '../workspace/workspaceModel';
import { btn, card, goldButton, StatusBadge, successButton, warnButton } from './StatusBadge';
import { groupSheetsToPull, type SheetGroup } from './thermalSlip';
import { keepTotals } from './saveJob';
import { isDispatched, keptNotInStock, materialNameOf, returnOffcuts, returnTakesStock, warehouseLists, warehouseStatus } from './warehouse';

export type SlipMode = 'outgoing' | 'return';

export interface WarehouseQueueProps {
  records: JobRecord[];
  stockTree: MaterialNode[];
  effectivePerms: RolePermissions;
  onConfirmDispatch: (record: JobRecord) => void;
  onConfirmOffcutReturn: (record: JobRecord) => void;
  onCloseReturn: (record: JobRecord) => void;
  onReopenReturn: (record: JobRecord) => void;
  onRevertStock: (record: JobRecord) => void;
  onPrintSlip: (record: JobRecord, mode: SlipMode) => void;
  onSaveSlipPdf: (record: JobRecord, mode: SlipMode) => void;
  onOpenProject: (record: JobRecord) => void;
}

type T = ReturnType<typeof useI18n>['t'];

function Groups({ title, groups }: { title: string; groups: SheetGroup[] }) {
  return (
    <div className="min-w-0 flex-1 rounded-md border border-subtle bg-elevated/40 p-2">
      <div className="mb-1 text-2xs font-semibold uppercase tracking-wide text-ink-muted">{title}</div>
      {groups.length === 0 ? (
        <div className="text-xs text-ink-muted">—</div>
      ) : (
        groups.map((g) => (
          <div key={`${g.width}x${g.height}`} className="font-mono text-xs text-ink">
            <bdi dir="ltr">
              {g.count} × {g.width}×{g.height} mm
            </bdi>
          </div>
        ))
      )}
    </div>
  );
}

function CardHead({ record, props }: { record: JobRecord; props: WarehouseQueueProps }) {
  return (
    <div className="flex min-w-0 flex-wrap items-center gap-2">
      <StatusBadge status={warehouseStatus(record)} />
      <span className="min-w-0 truncate text-sm font-semibold text-ink">{record.name}</span>
      {canDo(props.effectivePerms, 'visibility.customers') && record.customerName && (
        <span className="truncate text-xs text-ink-secondary">👤 {record.customerName}</span>
      )}
      <span className="ms-auto truncate text-xs text-ink-muted">{materialNameOf(props.stockTree, record)}</span>
    </div>
  );
}

function SlipButtons({ record, mode, props, t }: { record: JobRecord; mode: SlipMode; props: WarehouseQueueProps; t: T }) {
  return (
    <>
      <button type="button" className={btn} onClick={() => props.onPrintSlip(record, mode)}>
        🧾 {t('warehouse.printSlipBtn')}
      </button>
      <button type="button" className={btn} onClick={() => props.onSaveSlipPdf(record, mode)}>
        {t('warehouse.saveSlipPdfBtn')}
      </button>
      {hasModule(props.effectivePerms, 'projects') && (
        <button type="button" className={btn} title={t('warehouse.openProjectBtn')} aria-label={t('warehouse.openProjectBtn')} onClick={() => props.onOpenProject(record)}>
          ↗
        </button>
      )}
    </>
  );
}

export function WarehouseQueue(props: WarehouseQueueProps) {
  const { t, activePack } = useI18n();
  const [showCompleted, setShowCompleted] = useState(false);
  // The return whose close without its kept pieces waits for a confirmation.
  const [confirmClose, setConfirmClose] = useState<string | null>(null);
  const lists = warehouseLists(props.records, props.effectivePerms);
  const canCommit = canDo(props.effectivePerms, 'stock.commit');
  const hm = new Intl.DateTimeFormat(activePack.bcp47, { hour: '2-digit', minute: '2-digit' });
  const dateTime = new Intl.DateTimeFormat(activePack.bcp47, { dateStyle: 'short', timeStyle: 'short' });
  const revertButton = (r: JobRecord) =>
    canCommit && r.stockSync?.applied ? (
      <button type="button" className={warnButton} onClick={() => props.onRevertStock(r)}>
        ↩ {t('savedModal.revertStockBtn')}
      </button>
    ) : null;

  return (
    <div data-tour="warehouse-queue" className="flex flex-col gap-4">
      <header>
        <h2 className="font-display text-base font-semibold text-ink">{t('warehouse.title')}</h2>
        <p className="text-xs text-ink-muted">{t('warehouse.subtitle')}</p>
      </header>

      <section className="flex flex-col gap-2" aria-labelledby="wh-out">
        <h3 id="wh-out" className="text-sm font-semibold text-ink">
          📤 {t('warehouse.outgoingTitle', { count: lists.outgoing.length })}
        </h3>
        {lists.outgoing.length === 0 && <p className="text-xs text-ink-muted">{t('warehouse.outgoingEmpty')}</p>}
        <div className="grid grid-cols-1 gap-2 xl:grid-cols-2">
          {lists.outgoing.map((r) => {
            const groups = groupSheetsToPull(r);
            const expected = returnOffcuts(r);
            const dispatched = isDispatched(r);
            return (
              <article key={r.id} className={card} data-testid="warehouse-outgoing">
                <CardHead record={r} props={props} />
                <div className="mt-2 flex flex-col gap-2 sm:flex-row">
                  <Groups title={t('warehouse.platesToPull')} groups={groups.plates} />
                  <Groups title={t('warehouse.offcutsToPull')} groups={groups.offcuts} />
                </div>
                {expected.length > 0 && (
                  <div className="mt-2 flex flex-wrap items-center gap-1 text-2xs text-ink-muted" data-testid="warehouse-expected">
                    <span>{t('warehouse.expectedReturnsHint')}</span>
                    {expected.map((o) => (
                      <span key={o.id} className="rounded bg-elevated px-1.5 py-0.5 font-mono text-ink-secondary" dir="ltr">
                        {o.quantity}×{o.width}×{o.height}
                      </span>
                    ))}
                  </div>
                )}
                <div className="mt-2 flex flex-wrap items-center gap-1.5">
                  {dispatched && (
                    <span className="text-xs font-semibold text-status-success">
                      ✓ {t('warehouse.dispatchedBadge')}
                      {r.warehouseDispatchedAt ? ` · ${hm.format(new Date(r.warehouseDispatchedAt))}` : ''}
                    </span>
                  )}
                  <span className="flex-1" />
                  <SlipButtons record={r} mode="outgoing" props={props} t={t} />
                  {canCommit && !dispatched && (
                    <button type="button" className={goldButton} onClick={() => props.onConfirmDispatch(r)}>
                      {t('warehouse.confirmDispatch')}
                    </button>
                  )}
                </div>
              </article>
            );
          })}
        </div>
      </section>

      <section className="flex flex-col gap-2" aria-labelledby="wh-ret">
        <div className="flex flex-wrap items-center gap-2">
          <h3 id="wh-ret" className="flex-1 text-sm font-semibold text-ink">
            📥 {t('warehouse.returnsTitle', { count: lists.returns.length })}
          </h3>
          {lists.completed.length > 0 && (
            <button type="button" className={btn} onClick={() => setShowCompleted((s) => !s)}>
              {showCompleted ? t('warehouse.hideCompletedBtn') : t('warehouse.showCompletedBtn', { count: lists.completed.length })}
            </button>
          )}
        </div>
        {lists.returns.length === 0 && <p className="text-xs text-ink-muted">{t('warehouse.returnsEmpty')}</p>}
        <div className="grid grid-cols-1 gap-2 xl:grid-cols-2">
          {lists.returns.map((r) => {
            const kept = returnOffcuts(r);
            const generated = kept.map((o) => ({ width: o.width, height: o.height, count: o.quantity }));
            const totals = keepTotals(r.result?.generated_offcuts ?? [], kept);
            const takes = returnTakesStock(r);
            const notInStock = keptNotInStock(r);
            const asking = confirmClose === r.id && notInStock > 0;
            return (
              <article key={r.id} className={card} data-testid="warehouse-return">
                <CardHead record={r} props={props} />
                <div className="mt-2 flex">
                  <Groups title={t('warehouse.offcutsReturned')} groups={generated} />
                </div>
                {totals.discarded > 0 && (
                  <p className="mt-1 text-2xs text-ink-secondary" data-testid="warehouse-return-kept">
                    {t(notInStock > 0 ? 'warehouse.returnKeepPending' : 'saveModal.footerKeep', { kept: totals.kept, discarded: totals.discarded })}
                  </p>
                )}
                <div className="mt-2 flex flex-wrap items-center gap-1.5">
                  {r.stockSync?.applied && !takes && <span className="text-xs font-semibold text-status-success">✓ {t('warehouse.stockSyncedBadge')}</span>}
                  <span className="flex-1" />
                  <SlipButtons record={r} mode="return" props={props} t={t} />
                  {canCommit && revertButton(r)}
                  {canCommit &&
                    (asking ? (
                      <span role="group" className="flex flex-wrap items-center gap-1.5" data-testid="warehouse-close-confirm">
                        <span className="text-xs text-status-warning">{t('warehouse.closeLosesKept', { count: notInStock })}</span>
                        <button
                          type="button"
                          className={warnButton}
                          onClick={() => {
                            setConfirmClose(null);
                            props.onCloseReturn(r);
                          }}
                        >
                          {t('common.confirm')}
                        </button>
                        <button type="button" className={btn} aria-label={t('common.cancel')} onClick={() => setConfirmClose(null)}>
                          ×
                        </button>
                      </span>
                    ) : takes ? (
                      <>
                        <button type="button" className={btn} onClick={() => (notInStock > 0 ? setConfirmClose(r.id) : props.onCloseReturn(r))}>
                          {t('warehouse.closeWithoutStockBtn')}
                        </button>
                        <button type="button" className={successButton} onClick={() => props.onConfirmOffcutReturn(r)}>
                          ✓ {t('warehouse.confirmOffcutReturnAndClose')}
                        </button>
                      </>
                    ) : (
                      <button type="button" className={successButton} onClick={() => props.onCloseReturn(r)}>
                        ✓ {t('warehouse.markReturnDoneBtn')}
                      </button>
                    ))}
                </div>
              </article>
            );
          })}
        </div>
        {showCompleted && (
          <ul className="flex flex-col gap-1" data-testid="warehouse-completed">
            {lists.completed.map((r) => (
              <li key={r.id} className="flex flex-wrap items-center gap-2 rounded-md border border-subtle bg-surface px-3 py-2">
                <div className="min-w-0 flex-1">
                  <div className="flex min-w-0 items-center gap-2 text-sm">
                    <span className="font-semibold text-status-success">✓ {t('warehouse.completedBadge')}</span>
                    <span className="truncate font-semibold text-ink">{r.name}</span>
                    <span className="truncate text-xs text-ink-muted">{materialNameOf(props.stockTree, r)}</span>
                  </div>
                  <div className="text-2xs text-ink-muted">
                    {r.warehouseReturnCompletedBy || '-'} · {r.warehouseReturnCompletedAt ? dateTime.format(new Date(r.warehouseReturnCompletedAt)) : ''}
                  </div>
                </div>
                <button type="button" className={btn} onClick={() => props.onPrintSlip(r, 'return')}>
                  🧾 {t('warehouse.printSlipBtn')}
                </button>
                {revertButton(r)}
                {canCommit && (
                  <button type="button" className={btn} onClick={() => props.onReopenReturn(r)}>
                    ↩ {t('warehouse.reopenReturnBtn')}
                  </button>
                )}
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}
