import { useEffect, useId, type ReactNode } from 'react';

export const DIALOG_BUTTON =
  'inline-flex h-8 shrink-0 items-center justify-center rounded border border-strong bg-elevated px-3 text-xs font-semibold text-ink hover:border-gold disabled:cursor-not-allowed disabled:opacity-50';

export const DIALOG_PRIMARY_BUTTON =
  'inline-flex h-8 shrink-0 items-center justify-center rounded bg-gold px-3 text-xs font-semibold text-gold-on hover:bg-gold-hover disabled:cursor-not-allowed disabled:opacity-50';

// The frame the root's dialogs share: a darkened backdrop, a centred panel labelled by its title,
// a header with a close button, and Escape to close. A click on the backdrop does nothing, so a
// stray click never throws away what the dialog shows.
export function DialogFrame(props: {
  title: ReactNode;
  subtitle?: ReactNode;
  closeLabel: string;
  onClose: () => void;
  widthClass?: string;
  headerStart?: ReactNode;
  zClass?: string;
  // A dialog holding a form the user fills in may keep Escape from closing it.
  escapeCloses?: boolean;
  footer?: ReactNode;
  // While work runs that must not be abandoned: the close button and Escape do nothing.
  closeDisabled?: boolean;
  // A fixed id for a title that other parts of the page name; otherwise one of React's own.
  titleId?: string;
  children: ReactNode;
}) {
  const { onClose, escapeCloses = true, closeDisabled = false } = props;
  const generatedId = useId();
  const titleId = props.titleId ?? generatedId;

  useEffect(() => {
    if (!escapeCloses || closeDisabled) return undefined;
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose, escapeCloses, closeDisabled]);

  return (
    <div className={`fixed inset-0 ${props.zClass ?? 'z-50'} flex items-center justify-center bg-[var(--canvas-backdrop)] p-4 backdrop-blur-sm`}>
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className={`flex max-h-[90vh] w-full ${props.widthClass ?? 'max-w-3xl'} flex-col overflow-hidden rounded-lg border border-strong bg-surface text-ink shadow-2xl`}
      >
        <header className="flex items-start gap-3 border-b border-subtle px-5 py-4">
          {props.headerStart}
          <div className="min-w-0 flex-1">
            <h2 id={titleId} className="font-display text-base font-bold">
              {props.title}
            </h2>
            {props.subtitle && <p className="mt-1 text-xs text-ink-muted">{props.subtitle}</p>}
          </div>
          <button type="button" onClick={onClose} disabled={closeDisabled} className={DIALOG_BUTTON}>
            {props.closeLabel}
          </button>
        </header>
        {props.children}
        {props.footer && <footer className="flex justify-end gap-2 border-t border-subtle px-5 py-3">{props.footer}</footer>}
      </div>
    </div>
  );
}

// The row of tab buttons under a dialog's header.
export function DialogTabs<T extends string>(props: {
  tabs: readonly { id: T; label: string }[];
  active: T;
  onSelect: (id: T) => void;
}) {
  return (
    <div role="tablist" className="flex flex-wrap gap-1 border-b border-subtle px-5 pt-2">
      {props.tabs.map(({ id, label }) => (
        <button
          key={id}
          type="button"
          role="tab"
          aria-selected={props.active === id}
          data-tab={id}
          onClick={() => props.onSelect(id)}
          className={`-mb-px rounded-t border px-3 py-1.5 text-xs font-semibold ${
            props.active === id ? 'border-subtle border-b-transparent bg-surface text-ink' : 'border-transparent text-ink-muted hover:text-ink'
          }`}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
