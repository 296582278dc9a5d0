// Holds the place of a screen that is not built yet, under the name it will have. The wording is
// fixed English on purpose: it leaves with the last of these screens and never reaches a table.
export function NotAvailablePanel({ name, tour, compact = false }: { name: string; tour?: string; compact?: boolean }) {
  return (
    <section
      data-tour={tour}
      data-placeholder={name}
      className={`flex flex-col items-center justify-center gap-1 rounded-lg border border-dashed border-strong bg-surface text-center ${
        compact ? 'p-3' : 'min-h-40 p-6'
      }`}
    >
      <p className="text-sm font-semibold text-ink-secondary">Not available yet</p>
      <p className="font-mono text-2xs text-ink-muted">{name}</p>
    </section>
  );
}
