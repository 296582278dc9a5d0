import { DIALOG_BUTTON } from '../kit/DialogFrame.tsx';

// The storage dialog's text fields, main buttons and sections.
export const FIELD =
  'h-9 min-w-0 rounded-md border border-strong bg-canvas px-2 text-sm text-ink placeholder:text-ink-muted focus:border-gold focus:outline-none disabled:opacity-60';
export const GOLD = `${DIALOG_BUTTON} border-gold bg-gold text-gold-on hover:bg-gold-hover`;
export const SECTION = 'flex flex-col gap-3 rounded-lg border border-subtle bg-surface p-4';
