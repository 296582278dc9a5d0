import { useEffect, useId, type ReactNode } from 'react';

export const DIALOG_BUTTON =
  'inline-flex h-8 shrink-0 items-center justify-center rounded border border-strong bg-elevated px-3 text-xs font-semibold text-ink hover:border-gold disabled:cursor-not-allowed disabled:opacity-50';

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
  children: ReactNode;
}) {
  const { onClose } = props;
  const titleId = useId();

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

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
          <button type="button" onClick={onClose} className={DIALOG_BUTTON}>
            {props.closeLabel}
          </button>
        </header>
        {props.children}
      </div>
    </div>
  );
}
