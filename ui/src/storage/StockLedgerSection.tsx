import { useI18n } from '../i18n/i18nContext.ts';
import type { StockLedgerEntry } from '../ipc/records.ts';
import { SECTION } from './storageStyles.ts';
import { ledgerDelta, ledgerEvent } from './storageDialogModel.ts';

const COLUMNS = ['storageModal.ledgerColRev', 'storageModal.ledgerColStation', 'storageModal.ledgerColEvent', 'storageModal.ledgerColDelta'];

// The stock movements of the workspace, newest first: which revision, which station, what moved.
export function StockLedgerSection(props: { ledger: StockLedgerEntry[] }) {
  const { t, activePack } = useI18n();
  const { ledger } = props;
  return (
    <section className={SECTION}>
      <h3 className="text-sm font-bold">{t('storageModal.secLedgerTitle', { count: ledger.length })}</h3>
      {ledger.length === 0 ? (
        <p className="rounded-md border border-dashed border-strong px-3 py-4 text-center text-xs text-ink-muted">{t('storageModal.ledgerEmpty')}</p>
      ) : (
        <div className="max-h-64 overflow-y-auto rounded border border-subtle">
          <table className="w-full text-start text-xs">
            <thead className="sticky top-0 bg-elevated">
              <tr>
                {COLUMNS.map((column) => (
                  <th key={column} className="px-2 py-1.5 text-start font-semibold">
                    {t(column)}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {ledger.map((entry) => {
                const delta = ledgerDelta(entry);
                const at = new Date(entry.timestamp_ms);
                return (
                  <tr key={`${entry.tx_id}-${entry.revision}`} className="border-t border-subtle">
                    <td className="px-2 py-1 font-mono">#{entry.revision}</td>
                    <td className="px-2 py-1">
                      <div className="font-semibold">{entry.machine_label}</div>
                      <div className="text-2xs text-ink-muted">
                        {at.toLocaleDateString(activePack.bcp47, { dateStyle: 'short' })} {at.toLocaleTimeString(activePack.bcp47, { timeStyle: 'short' })}
                      </div>
                    </td>
                    <td className="px-2 py-1">{ledgerEvent(entry)}</td>
                    <td className="whitespace-nowrap px-2 py-1 font-mono" dir="ltr">
                      {delta.taken}
                      <span className="text-status-success">{delta.added}</span>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
